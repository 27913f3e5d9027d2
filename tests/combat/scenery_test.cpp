// Scenery: the model-frame factory, spinning nodes, the atmosphere halo and
// the star and sun sprites.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "combat/atmosphere_node.h"
#include "combat/sky_sprites.h"
#include "combat/spinning_node.h"
#include "combat/world.h"
#include "engine/asset_indices.h"
#include "engine/globals.h"
#include "engine/recording_device.h"
#include "engine/texture_surface.h"
#include "platform/d3dutil.h"

namespace {

const float pi = 3.14159265358979f;

D3DMATRIX Identity()
{
    D3DMATRIX m;
    D3DUtil_SetIdentityMatrix(m);
    return m;
}

D3DMATRIX Translation(float x, float y, float z)
{
    D3DMATRIX m;
    D3DUtil_SetTranslateMatrix(m, x, y, z);
    return m;
}

// A device that reports every sphere as wholly outside the view.
class BlindDevice : public RecordingDevice {
public:
    // Writes a fixed status into the single result and records the query, so tests can count
    // visibility checks.
    HRESULT ComputeSphereVisibility(LPD3DVECTOR, LPD3DVALUE, DWORD, DWORD, LPDWORD results) override
    {
        *results = 0x00001000;
        Note("spherevisibility");
        return D3D_OK;
    }
};

// A child whose Draw only records "child draw", showing whether a parent went on to draw its
// children.
class NoteNode : public SceneNode {
public:
    explicit NoteNode(RecordingDevice *d) : device_(d) {}
    void Draw(IDirect3DDevice7 *) override { device_->Note("child draw"); }

private:
    // Not owned; the test's device outlives the node.
    RecordingDevice *device_;
};

TEST(CreateModelNode, RadarNamesGiveSpinningNodes)
{
    struct Case {
        const char *name;
        float speed; // 0: a plain node
    };
    // Names containing "RadarS" spin at 1.5 and "RadarF" at 2.1, case-sensitive and anywhere in
    // the name. When both appear, as in "RadarF_RadarS", the result is 1.5. A zero speed means a
    // plain SceneNode is expected.
    const Case cases[] = {
        {"RadarS", 1.5f},       {"Ship_RadarS01", 1.5f}, {"xRadarFy", 2.1f},
        {"RadarF_RadarS", 1.5f}, {"radars", 0.0f},       {"RADARF", 0.0f},
        {"Hull", 0.0f},
    };
    for (const Case &c : cases) {
        bool seen_plus = false, seen_minus = false;
        // The sign of the spin is picked at random, so each name is built 40 times and both
        // directions must turn up.
        for (int k = 0; k < 40; ++k) {
            SceneNode *node = CreateModelNode(c.name);
            SpinningNode *spin = dynamic_cast<SpinningNode *>(node);
            if (c.speed == 0.0f) {
                EXPECT_EQ(spin, nullptr) << c.name;
            } else {
                ASSERT_NE(spin, nullptr) << c.name;
                EXPECT_NEAR(std::fabs(spin->spin_speed), c.speed, 1e-6f) << c.name;
                (spin->spin_speed > 0 ? seen_plus : seen_minus) = true;
            }
            // CreateModelNode hands ownership to the caller.
            delete node;
        }
        if (c.speed != 0.0f) {
            EXPECT_TRUE(seen_plus && seen_minus) << c.name << ": either way round";
        }
    }
}

TEST(SpinningNode, TurnIsCappedAtOneAndAHalfTicks)
{
    RecordingDevice device;
    SpinningNode node(1.5f);
    // The first walk has no earlier time and turns by one tick's worth, 1.5.
    node.RenderTree(1000, Identity(), &device);
    EXPECT_NEAR(node.spin_angle, 1.5f, 1e-5f); // first walk: one tick
    // 100 ms later the turn is only 2.25, i.e. 1.5 times the speed: the elapsed time is capped.
    node.RenderTree(1100, Identity(), &device);
    EXPECT_NEAR(node.spin_angle, 1.5f + 2.25f, 1e-5f);
    // The same time again does not turn it (a shared template).
    node.RenderTree(1100, Identity(), &device);
    EXPECT_NEAR(node.spin_angle, 3.75f, 1e-5f);
}

TEST(SpinningNode, AngleStaysInRangeBothWays)
{
    RecordingDevice device;
    // A positive speed, its negative, a tiny negative one and 6.0, just under 2π. Over 200 walks
    // the angle must wrap into [0, 2π) whichever way it turns.
    for (float speed : {1.3f, -1.3f, -0.0017f, 6.0f}) {
        SpinningNode node(speed);
        for (int i = 1; i <= 200; ++i) {
            node.RenderTree(i * 40, Identity(), &device);
            ASSERT_GE(node.spin_angle, 0.0f) << speed;
            ASSERT_LT(node.spin_angle, 2.0f * pi) << speed;
        }
    }
}

TEST(SpinningNode, TiltSwingsBackPastItsLimits)
{
    RecordingDevice device;
    SpinningNode node(0.0f);
    // Tilt moves 0.5 per walk with no spin, so the reversal points can be read directly off the
    // angle.
    node.tilt_rate = 0.5f;
    float highest = 0, lowest = 0;
    std::vector<float> seen;
    for (int i = 1; i <= 20; ++i) {
        node.RenderTree(i * 40, Identity(), &device);
        seen.push_back(node.tilt_angle);
        highest = std::fmax(highest, node.tilt_angle);
        lowest = std::fmin(lowest, node.tilt_angle);
    }
    // 0.5, 1.0, 1.5, 2.0 (past pi/2: turns), 1.5, ... -2.0 (turns), -1.5 ...
    EXPECT_NEAR(seen[3], 2.0f, 1e-5f);
    EXPECT_NEAR(seen[4], 1.5f, 1e-5f);
    EXPECT_NEAR(highest, 2.0f, 1e-5f);
    EXPECT_NEAR(lowest, -2.0f, 1e-5f);
}

TEST(SpinningNode, WorldHasTheTurnInFrontOfLocal)
{
    RecordingDevice device;
    SpinningNode node(pi / 2.0f);
    node.local = Translation(10, 0, 0);
    node.RenderTree(40, Translation(0, 5, 0), &device);
    // A point on +x of the node turns to -z (Ry(pi/2)), then moves.
    const D3DMATRIX &w = node.world;
    const D3DVECTOR p(1, 0, 0);
    // The point has only an x part, so the row-vector product needs just the first row plus the
    // translation row.
    const float x = p.x * w._11 + w._41, y = p.x * w._12 + w._42, z = p.x * w._13 + w._43;
    EXPECT_NEAR(x, 10.0f, 1e-4f);
    EXPECT_NEAR(y, 5.0f, 1e-4f);
    EXPECT_NEAR(z, -1.0f, 1e-4f);
}

TEST(SpinningNode, OutOfViewDrawsNothingAndSkipsChildren)
{
    BlindDevice device;
    SpinningNode node(1.0f);
    // A nonzero radius makes the node ask the device about its bounding sphere. BlindDevice says
    // it is out of view, so there is exactly one query and no child draw.
    node.radius = 5.0f;
    node.AddChild(new NoteNode(&device));
    node.RenderTree(40, Identity(), &device);
    EXPECT_TRUE(device.Find("child draw").empty());
    EXPECT_EQ(device.Find("spherevisibility").size(), 1u);

    RecordingDevice seeing;
    SpinningNode visible(1.0f);
    // With a device that reports nothing hidden, the child is drawn exactly once.
    visible.AddChild(new NoteNode(&seeing));
    visible.RenderTree(40, Identity(), &seeing);
    EXPECT_EQ(seeing.Find("child draw").size(), 1u);
}

TEST(SpinningNode, HitsBoxWantsTheSphereInsideAndTurnsChildren)
{
    SpinningNode node(0.0f);
    // A box of ±10 on every axis. Radius 9 at the centre fits; radius 11 exceeds the half-extent;
    // radius 2 at x 9 pokes out past 10.
    node.box_min_x = node.box_min_y = node.box_min_z = -10;
    node.box_max_x = node.box_max_y = node.box_max_z = 10;
    // Wholly inside hits; larger than half the box never hits the node itself.
    EXPECT_EQ(node.HitsBox(Identity(), D3DVECTOR(0, 0, 0), 9.0f), 1);
    EXPECT_EQ(node.HitsBox(Identity(), D3DVECTOR(0, 0, 0), 11.0f), 0);
    EXPECT_EQ(node.HitsBox(Identity(), D3DVECTOR(9, 0, 0), 2.0f), 0);

    // A child on the node's +x axis lies on -z after a quarter turn.
    SceneNode *child = new SceneNode();
    child->local = Translation(50, 0, 0);
    child->box_min_x = child->box_min_y = child->box_min_z = -5;
    child->box_max_x = child->box_max_y = child->box_max_z = 5;
    node.AddChild(child);
    node.spin_angle = pi / 2.0f;
    // A sphere where the child lands after the quarter turn hits, while one at the child's
    // unturned place misses. HitsBox therefore applies spin_angle to the children.
    EXPECT_EQ(node.HitsBox(Identity(), D3DVECTOR(0, 0, -50), 11.0f), 1);
    EXPECT_EQ(node.HitsBox(Identity(), D3DVECTOR(50, 0, 0), 1.0f), 0);
    // A hit test does not turn the node.
    EXPECT_NEAR(node.spin_angle, pi / 2.0f, 1e-6f);
}

TEST(OrbitingNode, PublishesItsPosition)
{
    RecordingDevice device;
    OrbitingNode node(pi / 2.0f);
    // The render walk writes the node's current place into the global orbiter_position, which the
    // checks read.
    node.RenderTree(40, Identity(), &device);
    EXPECT_NEAR(orbiter_position.x, 2000.0f, 0.05f);
    EXPECT_NEAR(orbiter_position.y, -300.0f, 0.05f);
    EXPECT_NEAR(orbiter_position.z, 0.0f, 0.05f);
}

class CameraTest : public ::testing::Test {
protected:
    // Camera eye, texture hook and sprite texture ranges are globals. Stars draw their textures
    // from indices 20 to 29 and suns from 6 to 15, which the star test relies on.
    void SetUp() override
    {
        saved_eye_ = game_world.camera.eye;
        texture_surface_hook = FakeTextureSurface;
        D3DUtil_SetIdentityMatrix(identity_matrix);
        star_first_texture = 20;
        star_texture_count = 10;
        sun_first_texture = 6;
        sun_texture_count = 10;
    }
    // Restores the eye and drops the hook, so later tests do not inherit this fixture's camera or
    // fake textures.
    void TearDown() override
    {
        game_world.camera.eye = saved_eye_;
        texture_surface_hook = nullptr;
    }
    D3DVECTOR saved_eye_;
};

TEST_F(CameraTest, AtmosphereFacesTheCameraWhateverTheParentTurn)
{
    RecordingDevice device;
    const D3DVECTOR centre(100, -50, 300);
    // Among the eyes are points straight above and below the centre, where the direction to the
    // camera is parallel to the usual up axis.
    const D3DVECTOR eyes[] = {D3DVECTOR(0, 0, -4000), D3DVECTOR(3000, 200, 300), D3DVECTOR(100, 900, 300),
                              D3DVECTOR(100, -900, 300), D3DVECTOR(-500, 1200, -2500)};
    for (const D3DVECTOR &eye : eyes) {
        game_world.camera.eye = eye;
        AtmosphereNode halo;
        D3DMATRIX turn;
        D3DUtil_SetRotateYMatrix(turn, 0.7f);
        // Each halo is walked under a plain translation and under a Y-turned one. The same result
        // from both shows the halo undoes whatever turn the parent carries.
        for (const D3DMATRIX &parent : {Translation(centre.x, centre.y, centre.z),
                                        turn * Translation(centre.x, centre.y, centre.z)}) {
            halo.RenderTree(40, parent, &device);
            const D3DMATRIX &w = halo.world;
            // The model's +z axis (third row) points at the camera, 1.08 long.
            const D3DVECTOR z_axis(w._31, w._32, w._33);
            const D3DVECTOR to_eye = Normalize(eye - centre);
            EXPECT_NEAR(Magnitude(z_axis), 1.08f, 1e-4f);
            EXPECT_NEAR(DotProduct(Normalize(z_axis), to_eye), 1.0f, 1e-4f);
            // The origin sits at the planet's centre.
            EXPECT_NEAR(w._41, centre.x, 1e-2f);
            EXPECT_NEAR(w._42, centre.y, 1e-2f);
            EXPECT_NEAR(w._43, centre.z, 1e-2f);
        }
    }
}

TEST_F(CameraTest, StarsKeepAwayFromTheSunAndOnTheSphere)
{
    game_world.camera.eye = D3DVECTOR(0, 0, 0);
    int near_band = 0, far_band = 0;
    // 3000 random stars around an eye at the origin. Each must lie on the 7000 sphere, be more
    // than 1000 from sun_sky_point, use two different textures in [20, 30) and have a radius from
    // 30 to 70.
    for (int i = 0; i < 3000; ++i) {
        StarSprite star;
        const float r = Magnitude(star.position);
        ASSERT_NEAR(r, 7000.0f, 1.0f);
        const float s = Magnitude(star.position - sun_sky_point);
        ASSERT_GT(s, 1000.0f);
        ASSERT_NE(star.texture_a, star.texture_b);
        ASSERT_GE(star.texture_a, 20);
        ASSERT_LT(star.texture_a, 30);
        ASSERT_GE(star.radius, 30.0f);
        ASSERT_LE(star.radius, 70.0f);
        // Stars are counted in the shells 1000 to 2000 and 2000 to 3000 from the sun point to
        // compare their densities.
        if (s < 2000.0f)
            ++near_band;
        else if (s < 3000.0f)
            ++far_band;
    }
    // The ring nearer the sun point is the thinner one (its area is smaller
    // too, but not by this much: the acceptance chance falls toward it).
    EXPECT_LT(near_band * 2, far_band);
}

TEST_F(CameraTest, StarTwinklesAndFadesBetweenTwoTextures)
{
    game_world.camera.eye = D3DVECTOR(0, 0, 0);
    RecordingDevice device;
    StarSprite star;
    // Fixed twinkle settings make every step a known 0.01, up to a depth of 0.15.
    star.twinkle_rate = 0.01f;
    star.twinkle_depth = 0.15f;
    star.twinkle = 0.0f;
    const float blend_before = star.blend;

    // The first walk only notes the time.
    star.RenderTree(1000, Identity(), &device);
    EXPECT_TRUE(device.calls.empty());
    EXPECT_EQ(star.last_time, 1000);
    EXPECT_EQ(star.twinkle, 0.0f);
    EXPECT_EQ(star.blend, blend_before);

    // Rises by 0.01 a walk to the depth, turns there, falls to minus the
    // depth, turns again; never leaves the range.
    float previous = 0.0f, highest = 0.0f, lowest = 0.0f;
    int turns = 0;
    float direction = 1.0f;
    // A full swing from +0.15 to -0.15 takes 30 walks at 0.01, so 80 walks 40 ms apart reach both
    // limits and turn at least twice.
    for (int i = 1; i <= 80; ++i) {
        star.RenderTree(1000 + 40 * i, Identity(), &device);
        const float step = star.twinkle - previous;
        ASSERT_LE(std::fabs(step), 0.01f + 1e-5f) << i;
        if (std::fabs(step) > 1e-5f && (step > 0) != (direction > 0)) {
            // A turn happens only at a limit.
            ASSERT_NEAR(std::fabs(previous), 0.15f, 1e-5f) << i;
            direction = -direction;
            ++turns;
        }
        ASSERT_LE(std::fabs(star.twinkle), 0.15f + 1e-6f) << i;
        ASSERT_NE(star.texture_a, star.texture_b) << i;
        highest = std::fmax(highest, star.twinkle);
        lowest = std::fmin(lowest, star.twinkle);
        previous = star.twinkle;
    }
    EXPECT_NEAR(highest, 0.15f, 1e-6f);
    EXPECT_NEAR(lowest, -0.15f, 1e-6f);
    EXPECT_GE(turns, 2);

    // At blend 0.3 the two passes weigh 0.3 and 0.7 (a walk at the same time
    // does not move the blend).
    star.blend = 0.3f;
    device.calls.clear();
    star.RenderTree(star.last_time, Identity(), &device);
    // One material per texture pass: emissive red is (star_color[0] + twinkle) times that pass's
    // weight, 0.3 for texture_a and 0.7 for texture_b.
    const std::vector<DeviceCall> materials = device.Find("material");
    ASSERT_EQ(materials.size(), 2u);
    const float base = star.star_color[0] + star.twinkle;
    EXPECT_NEAR(materials[0].material.emissive.r, base * 0.3f, 1e-5f);
    EXPECT_NEAR(materials[1].material.emissive.r, base * 0.7f, 1e-5f);
    EXPECT_EQ(device.Find("texture0=tex" + std::to_string(star.texture_a)).size(), 1u);
    EXPECT_EQ(device.Find("texture0=tex" + std::to_string(star.texture_b)).size(), 1u);
    const std::vector<DeviceCall> draws = device.Find("draw ");
    ASSERT_EQ(draws.size(), 2u);
    // Both passes draw the same 4-vertex quad from the star's own vertex array with D3DFVF_VERTEX.
    for (const DeviceCall &d : draws) {
        EXPECT_EQ(d.vertex_count, 4u);
        EXPECT_EQ(d.vertices, star.vertices);
        EXPECT_EQ(d.fvf, static_cast<DWORD>(D3DFVF_VERTEX));
    }
}

TEST_F(CameraTest, SunCrossFadesAndUpdateDrawsAtItsPosition)
{
    game_world.camera.eye = D3DVECTOR(10, 20, 30);
    RecordingDevice device;
    SunSprite sun(900.0f, D3DVECTOR(4000, 2000, -4000));
    EXPECT_EQ(sun.radius, 900.0f);
    EXPECT_NE(sun.texture_a, sun.texture_b);
    // As with the star, the first Update only notes the time and issues no device calls.
    sun.Update(1000, &device);
    EXPECT_TRUE(device.calls.empty());
    // Thirty updates 40 ms apart let the cross-fade run. The two textures must stay different and
    // the blend must stay within [0, 1].
    for (int i = 1; i <= 30; ++i) {
        sun.Update(1000 + 40 * i, &device);
        ASSERT_NE(sun.texture_a, sun.texture_b);
        ASSERT_GE(sun.blend, 0.0f);
        ASSERT_LE(sun.blend, 1.0f);
    }
    // Update draws with the identity as parent: at the position itself,
    // facing the eye.
    EXPECT_NEAR(sun.world._41, 4000.0f, 0.05f);
    EXPECT_NEAR(sun.world._42, 2000.0f, 0.05f);
    EXPECT_NEAR(sun.world._43, -4000.0f, 0.05f);
    // The sun faces the eye with its model +y axis (second row), unlike the atmosphere, which uses
    // +z.
    const D3DVECTOR normal(sun.world._21, sun.world._22, sun.world._23);
    EXPECT_NEAR(DotProduct(Normalize(normal), Normalize(game_world.camera.eye - sun.position)), 1.0f, 1e-4f);

    sun.blend = 0.25f;
    device.calls.clear();
    // Walking at last_time keeps the blend at 0.25. The passes weigh 0.25 and 0.75, seen in
    // emissive green, and the parent's translation of 1 shows up in world x.
    sun.RenderTree(sun.last_time, Translation(1, 2, 3), &device);
    const std::vector<DeviceCall> materials = device.Find("material");
    ASSERT_EQ(materials.size(), 2u);
    EXPECT_NEAR(materials[0].material.emissive.g, 0.25f, 1e-6f);
    EXPECT_NEAR(materials[1].material.emissive.g, 0.75f, 1e-6f);
    // The parent moves it.
    EXPECT_NEAR(sun.world._41, 4001.0f, 0.05f);
}

} // namespace
