/*
 * Checks how a Ship draws itself. Draw renders the model template with the ship's world matrix,
 * faded when dead. DrawTransparent adds engine flames, their glows and the pilot's name tag, and
 * CreateNameTag and SizeNameTag build and scale the tag quad. Most tests read the RecordingDevice
 * log (render lines, "transform WORLD", draws, materials, textures) to count draws and recover the
 * matrix in force at each one. The final test renders through a software device and samples
 * pixels. ShipDrawTest points the global journal at its device and fixes the camera before each
 * test.
 */
#include <cstring>

#include "combat/ship_fixtures.h"
#include "engine/surface_cache.h"

namespace {

// Reports every sphere with the left-plane clip status and records the query. The test below
// expects a ship given this answer to draw nothing at all.
class CullingDevice : public RecordingDevice {
public:
    HRESULT ComputeSphereVisibility(LPD3DVECTOR, LPD3DVALUE, DWORD, DWORD, LPDWORD results) override
    {
        *results = D3DSTATUS_CLIPINTERSECTIONLEFT;
        Note("spherevisibility");
        return D3D_OK;
    }
};

class ShipDrawTest : public ShipTest {
protected:
    void SetUp() override
    {
        ShipTest::SetUp();
        // Drawing code logs through the global journal, so it must point at this fixture's device
        // for the log checks to see those calls.
        journal = &device;
        // The cache size at start decides in TearDown whether the tag textures registered here are
        // cleared.
        cache_base_ = texture_cache.GetCount();
        game_world.camera.eye = D3DVECTOR(0, 0, -1000);
        game_world.camera.view_up = D3DVECTOR(0, 1, 0);
    }
    void TearDown() override
    {
        // Take out the tag textures this test registered.
        if (cache_base_ == 0)
            texture_cache.Clear();
        ShipTest::TearDown();
    }
    int Draws() const { return static_cast<int>(device.Find("draw ").size()); }
    // The world transform in force at the n-th draw.
    D3DMATRIX TransformAtDraw(int n) const
    {
        D3DMATRIX m{};
        int seen = 0;
        for (const DeviceCall &c : device.calls) {
            if (c.line == "transform WORLD")
                m = c.matrix;
            if (c.line.compare(0, 5, "draw ") == 0 && seen++ == n)
                return m;
        }
        return m;
    }
    int32_t cache_base_ = 0;
};

TEST_F(ShipDrawTest, ALivingShipDrawsItsTemplateWithItsMatrixADeadOneFaded)
{
    Ship *ship = Place(0, D3DVECTOR(0, 0, 500));
    ship->model = templates[0];
    ship->Draw(&device);
    // Template 0 logs as ship02, and its recorded parent matrix must be the ship's world matrix
    // byte for byte.
    EXPECT_EQ(device.Find("render ship02").size(), 1u);
    EXPECT_EQ(std::memcmp(&templates[0]->last_parent, &ship->world, sizeof ship->world), 0);
    ship->dead = 1;
    ship->fade = 0.25f;
    ship->Draw(&device);
    EXPECT_EQ(device.Find("render faded ship02").size(), 1u);
    EXPECT_FLOAT_EQ(templates[0]->last_fade, 0.25f);
    // A dead ship shows no flames and no tag.
    device.calls.clear();
    ship->DrawTransparent(&device);
    EXPECT_TRUE(device.calls.empty());
}

TEST_F(ShipDrawTest, AShipOutOfViewIssuesNoDrawing)
{
    CullingDevice culling;
    Ship *ship = Place(0, D3DVECTOR(0, 0, 500));
    // The culling device also becomes the journal, so drawing from anywhere in the ship would show
    // up in its log.
    journal = &culling;
    ship->Draw(&culling);
    ship->DrawTransparent(&culling);
    EXPECT_TRUE(culling.Find("render").empty());
    EXPECT_TRUE(culling.Find("draw").empty());
}

TEST_F(ShipDrawTest, MainFlamesAlwaysJetsOnlyWithInput)
{
    // Names off, so every draw counted here is a flame or a glow.
    show_names = 0;
    Ship *ship = Place(0, D3DVECTOR(0, 0, 500));
    ship->model = templates[0];
    ship->DrawTransparent(&device);
    EXPECT_EQ(Draws(), 2); // flame and glow of Engine01
    device.calls.clear();
    ship->model = templates[1]; // six engines
    ship->DrawTransparent(&device);
    EXPECT_EQ(Draws(), 4);

    device.calls.clear();
    ship->model = templates[0];
    // Yaw input makes steering jets fire on top of the main engine, raising the draw count from 2
    // to 4.
    ship->yaw = -1.0f;
    ship->flame_scale = 0.8f;
    ship->DrawTransparent(&device);
    ASSERT_EQ(Draws(), 4);
    // The last engine drawn is Engine03 at its full size, no flicker:
    // flame_size[4] = 6, flame length 6 x 6.
    EXPECT_FLOAT_EQ(ship->flame_quad[2].x, 6.0f);
    EXPECT_FLOAT_EQ(ship->flame_quad[1].z, 36.0f);
    EXPECT_FLOAT_EQ(ship->glow_quad[0].y, 6.0f);
    // Flames use texture 10 and glows 11, each bound twice for two engines. The material is pale
    // blue, with emissive blue 1 and red 0.4.
    EXPECT_EQ(device.Find("texture0=tex10").size(), 2u);
    EXPECT_EQ(device.Find("texture0=tex11").size(), 2u);
    const DeviceCall material = device.Find("material")[0];
    EXPECT_FLOAT_EQ(material.material.emissive.b, 1.0f);
    EXPECT_FLOAT_EQ(material.material.emissive.r, 0.4f);
}

TEST_F(ShipDrawTest, AFlameRunsAlongItsEngineAndFacesTheCamera)
{
    show_names = 0;
    Ship *ship = Place(0, D3DVECTOR(0, 0, 500), D3DVECTOR(0, 0, 1));
    game_world.camera.eye = D3DVECTOR(300, 200, -1000);
    ship->DrawTransparent(&device);
    ASSERT_EQ(Draws(), 2);
    const D3DMATRIX flame = TransformAtDraw(0);
    const D3DVECTOR p = Apply(D3DVECTOR(0, 0, 0), flame);
    // The flame's origin must sit on the main engine's position carried into world space by the
    // ship's matrix.
    const D3DVECTOR engine = Apply(ship->model->main_engine_pos[0], ship->world);
    EXPECT_NEAR(Magnitude(p - engine), 0.0f, 1e-2f);
    const D3DVECTOR along = Apply(D3DVECTOR(0, 0, 1), flame) - p;
    EXPECT_NEAR(Degrees(along, D3DVECTOR(0, 0, -1)), 0.0f, 0.01f); // the engine points back
    const D3DVECTOR normal = Apply(D3DVECTOR(0, 1, 0), flame) - p;
    const D3DVECTOR to_eye = game_world.camera.eye - engine;
    // The face turns to the camera as far as the axis allows.
    const D3DVECTOR across = to_eye - DotProduct(to_eye, along) * along;
    EXPECT_NEAR(Degrees(normal, across), 0.0f, 0.05f);
    // The glow lies across the axis.
    const D3DMATRIX glow = TransformAtDraw(1);
    // The glow's +z normal lies along the flame axis, so the glow is seen head-on from behind the
    // engine.
    const D3DVECTOR glow_normal = Apply(D3DVECTOR(0, 0, 1), glow) - Apply(D3DVECTOR(0, 0, 0), glow);
    EXPECT_NEAR(Degrees(glow_normal, along), 0.0f, 0.01f);
}

TEST_F(ShipDrawTest, AFlameSeenEndOnStillGetsAFrame)
{
    show_names = 0;
    Ship *ship = Place(0, D3DVECTOR(0, 0, 500), D3DVECTOR(0, 0, 1));
    // The eye on the engine's axis, behind the ship.
    game_world.camera.eye = D3DVECTOR(0, 0, -1000);
    ship->DrawTransparent(&device);
    ASSERT_EQ(Draws(), 2);
    const D3DMATRIX flame = TransformAtDraw(0);
    const D3DVECTOR p = Apply(D3DVECTOR(0, 0, 0), flame);
    EXPECT_NEAR(Degrees(Apply(D3DVECTOR(0, 0, 1), flame) - p, D3DVECTOR(0, 0, -1)), 0.0f, 0.01f);
}

TEST_F(ShipDrawTest, ATagIsMadeOnceUnderThePilotsName)
{
    Ship *ship = Place(0, D3DVECTOR(0, 0, 0));
    // The tag texture is registered in texture_cache under pilot_name. A second call adds no cache
    // entry and keeps the same quad pointer.
    ship->CreateNameTag();
    ASSERT_GE(ship->tag_texture, 0);
    EXPECT_EQ(texture_cache.IndexOf(ship->pilot_name), ship->tag_texture);
    ASSERT_NE(ship->tag_quad, nullptr);
    const int32_t count = texture_cache.GetCount();
    const D3DVERTEX *quad = ship->tag_quad;
    ship->CreateNameTag();
    EXPECT_EQ(texture_cache.GetCount(), count);
    EXPECT_EQ(ship->tag_quad, quad);

    // In a team match the texture still carries the name alone.
    game_type = 1;
    Ship *blue = Add(new Ship(1, "Dark Wolf"));
    blue->CreateNameTag();
    EXPECT_EQ(texture_cache.IndexOf("Dark Wolf"), blue->tag_texture);
    EXPECT_EQ(texture_cache.IndexOf("Dark Wolf (Blue)"), -1);
}

TEST_F(ShipDrawTest, AShipOfAnEarlierPilotsNameTakesOverItsTag)
{
    Ship *first = Place(0, D3DVECTOR(0, 0, 0));
    first->CreateNameTag();
    // A second ship with the same pilot name reuses the first one's texture and width instead of
    // registering its own.
    Ship *again = Add(new Ship(0, first->pilot_name));
    again->CreateNameTag();
    EXPECT_EQ(again->tag_texture, first->tag_texture);
    ASSERT_NE(again->tag_quad, nullptr);
    EXPECT_EQ(again->tag_width, first->tag_width);
    // A picture of the pilot's name is no tag: the ship goes without.
    texture_cache.AddDeferred("tail01.jpg", 0);
    Ship *odd = Add(new Ship(0, "tail01.jpg"));
    odd->model = templates[0];
    odd->CreateNameTag();
    EXPECT_EQ(odd->tag_quad, nullptr);
    EXPECT_EQ(odd->tag_texture, -1);
    odd->SizeNameTag();
    odd->RedrawNameTag();
    odd->DrawTransparent(&device);
    EXPECT_EQ(Draws(), 2); // the flame and glow only
}

TEST_F(ShipDrawTest, TagsScaleWithTheCameraDistance)
{
    Ship *ship = Place(0, D3DVECTOR(0, 0, 0));
    ship->CreateNameTag();
    ship->tag_width = 64.0f;
    ship->tag_height = 16.0f;
    const struct {
        float distance, k;
    } rows[] = {{300.0f, 1.0f}, {10.0f, 0.1f}, {5.0f, 0.1f}, {50000.0f, 50.0f}, {80000.0f, 50.0f},
                {155.0f, 0.55f}};
    for (const auto &row : rows) {
        game_world.camera.eye = D3DVECTOR(0, 0, -row.distance);
        ship->SizeNameTag();
        // Half-height and half-width come from the 64 × 16 tag times k. The quad lies in its local
        // xz plane: x spans ±hh and z runs from -50 back by the full width. The near edge stays 50
        // from the ship at any scale.
        const float hh = row.k * 8.0f, hw = row.k * 32.0f;
        EXPECT_NEAR(ship->tag_quad[0].x, -hh, 1e-3f * row.k) << row.distance;
        EXPECT_NEAR(ship->tag_quad[3].x, hh, 1e-3f * row.k);
        EXPECT_NEAR(ship->tag_quad[0].z, -50.0f - 2.0f * hw, 1e-2f * row.k);
        EXPECT_NEAR(ship->tag_quad[3].z, -50.0f, 1e-3f);
        EXPECT_EQ(ship->tag_quad[3].tu, 0.0f);
        EXPECT_EQ(ship->tag_quad[0].tv, 1.0f);
    }
}

TEST_F(ShipDrawTest, ATagStandsRightOfTheShipUprightFacingTheCamera)
{
    Ship *ship = Place(0, D3DVECTOR(0, 0, 0));
    ship->CreateNameTag();
    ship->tag_width = 64.0f;
    ship->tag_height = 16.0f;
    game_world.camera.eye = D3DVECTOR(0, 0, -300);
    ship->SizeNameTag();
    device.calls.clear();
    ship->DrawTransparent(&device);
    // The tag is the third draw, after the flame and glow.
    ASSERT_EQ(Draws(), 3);
    const D3DMATRIX frame = TransformAtDraw(2);
    const D3DVERTEX *v = ship->tag_quad;
    // Screen right is +x, up +y for this camera. The texture's top-left
    // corner (vertex 3) sits next to the ship at the top.
    const D3DVECTOR top_left = Apply(D3DVECTOR(v[3].x, v[3].y, v[3].z), frame);
    const D3DVECTOR bottom_right = Apply(D3DVECTOR(v[0].x, v[0].y, v[0].z), frame);
    // Vertex 3 (local x 8, z -50) lands at world (50, 8) and vertex 0 (x -8, z -114) at (114, -8).
    // Local -z becomes screen right and local +x screen up.
    EXPECT_NEAR(top_left.x, 50.0f, 1e-2f);
    EXPECT_NEAR(top_left.y, 8.0f, 1e-2f);
    EXPECT_NEAR(bottom_right.x, 50.0f + 64.0f, 1e-2f);
    EXPECT_NEAR(bottom_right.y, -8.0f, 1e-2f);
    EXPECT_NEAR(top_left.z, 0.0f, 1e-2f);
    const D3DVECTOR normal = Apply(D3DVECTOR(0, 1, 0), frame) - Apply(D3DVECTOR(0, 0, 0), frame);
    EXPECT_NEAR(Degrees(normal, D3DVECTOR(0, 0, -1)), 0.0f, 0.01f);
    const DeviceCall material = device.Find("material").back();
    // The tag is lit in green emissive, with no specular red.
    EXPECT_FLOAT_EQ(material.material.emissive.g, 1.0f);
    EXPECT_FLOAT_EQ(material.material.specular.r, 0.0f);
}

TEST_F(ShipDrawTest, NoTagNearTheCamerasUpAxisOrWithNamesOff)
{
    Ship *ship = Place(0, D3DVECTOR(0, 0, 0));
    ship->CreateNameTag();
    // Seen from 20 degrees off straight above: hidden.
    game_world.camera.eye = D3DVECTOR(0, 1000.0f * std::cos(0.349f), -1000.0f * std::sin(0.349f));
    ship->DrawTransparent(&device);
    EXPECT_EQ(Draws(), 2);
    device.calls.clear();
    game_world.camera.eye = D3DVECTOR(0, 1000.0f * std::cos(0.4887f), -1000.0f * std::sin(0.4887f)); // 28 degrees
    ship->DrawTransparent(&device);
    EXPECT_EQ(Draws(), 3);
    device.calls.clear();
    show_names = 0;
    ship->DrawTransparent(&device);
    EXPECT_EQ(Draws(), 2);
}

} // namespace

// ---- through the software device ----

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/platform/d3d/d3d_scene.h"

namespace {

using namespace d3dtest;

// Software surfaces for texture indices 10 to 12: flame, glow and the tag index set below.
IDirectDrawSurface7 *render_textures[3] = {};

// Maps indices 10, 11 and 12 onto the three surfaces; any other index gets null.
LPDIRECTDRAWSURFACE7 RenderTextureHook(int32_t index)
{
    if (index >= 10 && index <= 12)
        return render_textures[index - 10];
    return nullptr;
}

TEST_F(ShipDrawTest, FlamesTrailBehindTheEngineAndTheTagStandsToTheRight)
{
    // A 256-pixel-square software scene, with each texture an 8 × 8 block of white so that colours
    // come from materials alone.
    const int size = 256;
    Scene s(size, size);
    ASSERT_TRUE(s.ok());
    const std::vector<uint32_t> white(64, 0xFFFFFFFFu);
    for (int i = 0; i < 3; ++i)
        render_textures[i] = s.Texture(8, 8, white);
    texture_surface_hook = RenderTextureHook;

    // The camera 300 in front, looking along +z; the ship flies along +x,
    // so its main engine (local z -40) sits at x -40 and burns toward -x.
    templates[0]->flame_size[0] = 10.0f;
    Ship *ship = Place(0, D3DVECTOR(0, 0, 0), D3DVECTOR(1, 0, 0));
    ship->model = templates[0];
    ship->flame_scale = 1.0f;
    ship->CreateNameTag();
    ship->tag_texture = 12;
    ship->tag_width = 64.0f;
    ship->tag_height = 16.0f;
    game_world.camera.eye = D3DVECTOR(0, 0, -300);
    ship->SizeNameTag();

    D3DMATRIX view, proj;
    D3DUtil_SetViewMatrix(view, game_world.camera.eye, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 1, 0));
    // A 90-degree field at aspect 1 maps ±300 units at the ship's distance onto ±128 pixels.
    D3DUtil_SetProjectionMatrix(proj, 3.14159265f / 2, 1.0f, 1.0f, 10000.0f);
    s.dev->SetTransform(D3DTRANSFORMSTATE_VIEW, &view);
    s.dev->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &proj);
    // No culling or depth test, lighting under full white ambient, and additive ONE/ONE blending
    // onto black. Overlapping sprites simply add up and empty pixels stay 0.
    s.dev->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    s.dev->SetRenderState(D3DRENDERSTATE_LIGHTING, TRUE);
    s.dev->SetRenderState(D3DRENDERSTATE_AMBIENT, 0xFFFFFFFF);
    s.dev->SetRenderState(D3DRENDERSTATE_ZENABLE, FALSE);
    s.dev->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    s.dev->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
    s.dev->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
    s.Clear(0x00000000);
    s.dev->BeginScene();
    ship->DrawTransparent(s.dev);
    s.dev->EndScene();

    // When VX_SHIP_FRAME names a path, the frame is written there as a binary PPM (P6) for
    // viewing.
    if (const char *path = std::getenv("VX_SHIP_FRAME")) {
        if (FILE *f = std::fopen(path, "wb")) {
            std::fprintf(f, "P6 %d %d 255\n", size, size);
            for (uint32_t c : s.Pixels()) {
                const unsigned char rgb[3] = {(unsigned char)R(c), (unsigned char)G(c), (unsigned char)B(c)};
                std::fwrite(rgb, 1, 3, f);
            }
            std::fclose(f);
        }
    }

    // One world unit is 128 / 300 pixels at this distance; the centre is
    // pixel 128. The flame's middle, world x -60, is pale blue.
    const uint32_t flame = s.Pixel(128 - 26, 128);
    EXPECT_GT(B(flame), 200);
    EXPECT_GT(B(flame), R(flame));
    // The tag's middle (x 82) is white, the ship's other side dark.
    const uint32_t tag = s.Pixel(128 + 35, 128);
    EXPECT_GT(R(tag), 200);
    EXPECT_GT(G(tag), 200);
    // 20 pixels is about 47 units below the centre line, outside the tag's ±8 height.
    EXPECT_EQ(s.Pixel(128 + 35, 128 + 20), 0u); // below the tag
    EXPECT_EQ(s.Pixel(128, 40), 0u);
    EXPECT_EQ(s.Pixel(128 - 26, 128 + 20), 0u); // beside the flame
    // Texture lookups go back to FakeTextureSurface before the scene and its surfaces go out of
    // scope.
    texture_surface_hook = FakeTextureSurface;
}

} // namespace
