/*
 * Tests SurfaceMarker, a named icon placed on a sphere from a latitude and longitude, which pops
 * up for a short time after the camera has passed closest to it. The walk tests move the shared
 * game_world camera between calls to UpdateAndDraw, 100 ms apart, so the marker sees its distance
 * to the eye fall and then rise. ViewDevice records the draws and textures. Other tests set the
 * popup fields by hand to check growth and fade at fixed times, and check the label that
 * CreateLabel makes. Tests that add to the shared texture_cache clear it before they end.
 */
#include <cmath>

#include "combat/surface_marker.h"
#include "engine/surface_cache.h"
#include "combat/shots_fixture.h"

namespace {

using MarkerTest = ShotsTest;

TEST_F(MarkerTest, DegreesAndMinutes)
{
    // The part after the point is read as minutes: 0.30 is 30/60 = 0.5 degree, so 12.30 gives
    // 12.5, and 0.45 gives 45/60 = 0.75.
    EXPECT_NEAR(MarkerDegrees(12.30f), 12.5f, 1e-4f);
    EXPECT_NEAR(MarkerDegrees(0.45f), 0.75f, 1e-4f);
    EXPECT_NEAR(MarkerDegrees(-12.30f), -13.0f + 0.7f * 10.0f / 6.0f, 1e-4f);
}

TEST_F(MarkerTest, PlaceOnTheSphere)
{
    SurfaceMarker zero(5, 10.0f, 1000.0f, 0.0f, 0.0f, "Origin");
    // With latitude and longitude both 0, the marker sits on +z at the sphere radius 1000.
    // Latitude 90 moves it to +y, and that case uses a looser tolerance because the sine and
    // cosine of 90 degrees are not exact in float.
    ExpectNear(zero.position, D3DVECTOR(0, 0, 1000));
    EXPECT_STREQ(zero.name_text, "Origin");
    // No label texture exists until CreateLabel is called, and the icon square has 4 vertices.
    EXPECT_EQ(zero.label_texture, -1);
    EXPECT_EQ(zero.vertex_count, 4);
    SurfaceMarker north(5, 10.0f, 1000.0f, 90.0f, 0.0f, "Pole");
    ExpectNear(north.position, D3DVECTOR(0, 1000, 0), 1e-2f);
}

class MarkerWalk : public MarkerTest {
protected:
    // Walks the marker every 100 ms with the eye at each point of the path.
    void Walk(SurfaceMarker &m, const std::vector<D3DVECTOR> &path, int32_t &t, ViewDevice &device)
    {
        for (const D3DVECTOR &eye : path) {
            game_world.camera.eye = eye;
            t += 100;
            m.UpdateAndDraw(t, &device, identity_matrix);
        }
    }
    // Builds steps + 1 eye points, spaced evenly from from_x to to_x at y 0 and z 1500.
    // Pass(-3000, -100, 29) gives -3000, -2900, ..., -100, each 100 apart.
    std::vector<D3DVECTOR> Pass(float from_x, float to_x, int steps)
    {
        std::vector<D3DVECTOR> path;
        for (int k = 0; k <= steps; ++k)
            path.push_back(D3DVECTOR(from_x + (to_x - from_x) * k / steps, 0, 1500));
        return path;
    }
};

TEST_F(MarkerWalk, PopsUpAfterTheClosestApproachOnly)
{
    ViewDevice device;
    SurfaceMarker m(5, 10.0f, 1000.0f, 0.0f, 0.0f, "Place");
    int32_t t = 1000;
    // Out the countdown while far away and receding.
    Walk(m, std::vector<D3DVECTOR>(60, D3DVECTOR(-3000, 0, 1500)), t, device);
    // Sixty calls at one far point advance time by 6000 ms, long enough for the countdown to reach
    // 0 before the pass begins.
    EXPECT_EQ(m.countdown_ms, 0);
    Walk(m, Pass(-3000, -100, 29), t, device); // only approaching
    // While the eye only approaches, the distance to the marker at (0, 0, 1000) keeps falling, so
    // nothing pops up.
    EXPECT_EQ(m.active, 0);
    game_world.camera.eye = D3DVECTOR(0, 0, 1500);
    t += 100;
    m.UpdateAndDraw(t, &device, identity_matrix); // the closest point
    EXPECT_EQ(m.active, 0);
    game_world.camera.eye = D3DVECTOR(100, 0, 1500);
    t += 100;
    m.UpdateAndDraw(t, &device, identity_matrix); // the distance grew
    // The first rise in distance after a fall starts the popup, and popup_start records the time
    // of that call.
    EXPECT_EQ(m.active, 1);
    EXPECT_EQ(m.popup_start, t);
}

TEST_F(MarkerWalk, NeverPopsUpWhenOnlyReceding)
{
    ViewDevice device;
    SurfaceMarker m(5, 10.0f, 1000.0f, 0.0f, 0.0f, "Place");
    int32_t t = 1000;
    Walk(m, Pass(0, 3000, 100), t, device);
    // Starting at the closest point, the distance rises from the first step but was never seen
    // falling. So across 100 steps the marker stays inactive and draws nothing.
    EXPECT_EQ(m.active, 0);
    EXPECT_EQ(device.Draws(), 0);
}

TEST_F(MarkerWalk, PopupGrowsFadesAndEndsAfterTheShortTime)
{
    ViewDevice device;
    SurfaceMarker m(5, 10.0f, 1000.0f, 0.0f, 0.0f, "Place");
    // The popup state is set by hand so that each case can be checked at a chosen time after
    // popup_start, with no walk.
    m.last_time = 1000;
    m.countdown_ms = 0;
    m.active = 1;
    m.popup_start = 1000;
    game_world.camera.eye = D3DVECTOR(0, 0, 1500);
    struct Case {
        int32_t at;
        float a, s;
    } cases[] = {{125, 0.5f, 0.125f}, {1250, 1.0f, 1.25f}, {2000, 0.5f, 2.0f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.at);
        device.calls.clear();
        m.UpdateAndDraw(1000 + c.at, &device, identity_matrix);
        EXPECT_EQ(m.active, 1);
        EXPECT_NEAR(m.material.emissive.r, c.a, 1e-4f);
        // popup_progress is the elapsed fraction of a 2500 ms popup, so 1250 ms gives 0.5.
        EXPECT_NEAR(m.popup_progress, c.at / 2500.0f, 1e-5f);
        // Subtracting the image of the origin removes the translation, so the length left is the
        // scale that the world matrix applies.
        const D3DVECTOR x = Apply(D3DVECTOR(1, 0, 0), m.world) - Apply(D3DVECTOR(0, 0, 0), m.world);
        EXPECT_NEAR(Magnitude(x), c.s, 1e-4f);
        // Icon only: no label square was made.
        EXPECT_EQ(device.Draws(), 1);
        // The one draw uses the icon texture, index 5 from the constructor.
        EXPECT_EQ(device.Find("texture0=")[0].line, "texture0=tex5");
    }
    device.calls.clear();
    // At 2501 ms the 2500 ms popup is over: the marker goes inactive, its progress resets to 0,
    // and nothing is drawn.
    m.UpdateAndDraw(1000 + 2501, &device, identity_matrix);
    EXPECT_EQ(m.active, 0);
    EXPECT_EQ(m.popup_progress, 0.0f);
    EXPECT_EQ(device.Draws(), 0);
}

TEST_F(MarkerTest, LabelFromAnExistingTextureMakesNoSquare)
{
    // A texture registered under the label's own text is found by CreateLabel, which reuses that
    // index instead of building a label square.
    const int32_t index = texture_cache.AddDeferred("Harbour", 0);
    ASSERT_GE(index, 0);
    SurfaceMarker m(5, 10.0f, 1000.0f, 0.0f, 0.0f, "Harbour");
    m.CreateLabel();
    EXPECT_EQ(m.label_texture, index);
    EXPECT_EQ(m.label_vertices, nullptr);
    ViewDevice device;
    m.Draw(&device);
    EXPECT_EQ(device.Draws(), 1);
    // texture_cache is shared across tests, so each test that fills it clears it.
    texture_cache.Clear();
}

} // namespace

namespace {

TEST_F(MarkerTest, LabelSquareStandsBesideTheIcon)
{
    // No display and no font: the smallest texture, 2 x 2.
    SurfaceMarker m(5, 10.0f, 1000.0f, 0.0f, 0.0f, "Quay");
    m.CreateLabel();
    ASSERT_GE(m.label_texture, 0);
    ASSERT_NE(m.label_vertices, nullptr);
    // For a 2 x 2 label, vertex 0 is the centre (11, -11) minus 1 on x and z, and vertex 3 is the
    // centre plus 1.
    EXPECT_EQ(m.label_width, 2.0f);
    EXPECT_EQ(m.label_height, 2.0f);
    // cx = h / 2 + radius = 11, cz = -radius - w / 2 = -11.
    ExpectNear(D3DVECTOR(m.label_vertices[0].x, m.label_vertices[0].y, m.label_vertices[0].z), D3DVECTOR(10, 0, -12));
    ExpectNear(D3DVECTOR(m.label_vertices[3].x, m.label_vertices[3].y, m.label_vertices[3].z), D3DVECTOR(12, 0, -10));
    EXPECT_EQ(m.label_vertices[0].tu, 1.0f);
    EXPECT_EQ(m.label_vertices[3].tv, 0.0f);
    const int32_t index = m.label_texture;
    m.CreateLabel(); // once only
    EXPECT_EQ(m.label_texture, index);
    ViewDevice device;
    m.Draw(&device);
    // With a label square present, Draw issues two draws: the icon first, then the label square.
    // Each has its own world transform, and the label's transform is facing_matrix.
    const std::vector<DeviceCall> draws = device.Find("draw ");
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[1].vertices, m.label_vertices);
    const std::vector<DeviceCall> transforms = device.Find("transform WORLD");
    ASSERT_EQ(transforms.size(), 2u);
    EXPECT_EQ(std::memcmp(&transforms[1].matrix, &m.facing_matrix, sizeof(D3DMATRIX)), 0);
    texture_cache.Clear();
}

} // namespace
