// A bolt and an effect drawn through the software device: the squares must
// come out facing the camera, where they stand, in their emissive colours.
#include <cstdlib>

#include "combat/plasma_bolt.h"
#include "combat/sprite_effect.h"
#include "combat/shots_fixture.h"
#include "tests/platform/d3d/d3d_scene.h"
#include "bench/d3d_png.h"

namespace {

const int size = 64;
LPDIRECTDRAWSURFACE7 white_texture = nullptr;
LPDIRECTDRAWSURFACE7 WhiteTexture(int32_t index) { return index >= 0 ? white_texture : nullptr; }

using ShotsRenderTest = ShotsTest;

TEST_F(ShotsRenderTest, BoltAndEffectShowTheirColoursWhereTheyStand)
{
    d3dtest::Scene s(size, size);
    ASSERT_TRUE(s.ok());
    white_texture = s.Texture(4, 4, std::vector<uint32_t>(16, 0xFFFFFFFFu));
    texture_surface_hook = WhiteTexture;
    bolt_texture = 0;

    // The camera 150 units before the origin, a little above, looking at it.
    const D3DVECTOR eye(0.0f, 20.0f, -150.0f);
    game_world.camera.eye = eye;
    D3DMATRIX view, proj;
    D3DUtil_SetViewMatrix(view, eye, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 1, 0));
    D3DUtil_SetProjectionMatrix(proj, 3.14159265f / 2, 1.0f, 1.0f, 5000.0f);
    s.dev->SetTransform(D3DTRANSFORMSTATE_VIEW, &view);
    s.dev->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &proj);
    s.dev->SetRenderState(D3DRENDERSTATE_LIGHTING, TRUE);
    s.dev->SetRenderState(D3DRENDERSTATE_AMBIENT, 0xFFFFFFFF);
    s.dev->SetRenderState(D3DRENDERSTATE_ZENABLE, FALSE);
    s.dev->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    s.dev->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
    s.dev->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
    s.dev->LightEnable(0, FALSE);
    s.Clear(0x00000000);
    s.dev->BeginScene();

    PlasmaBolt bolt(-60, 0, 0, D3DVECTOR(0, 0, 1), D3DVECTOR(0, 1, 0), nullptr, nullptr, 0.0f, 1.0f, 0.5f, 0);
    bolt.Update(1000, s.dev);
    bolt.DrawTransparent(s.dev);
    SpriteEffect effect(D3DVECTOR(60, 0, 0), 1.0f, 0.0f, 0.0f, 20.0f, 0.3f, 0.0f, 0.0f, 0, 50, 0);
    effect.Update(1000, s.dev);
    s.dev->EndScene();

    if (const char *path = std::getenv("VX_SHOTS_PNG"))
        vxbench::WritePng(path, s.Pixels(), size, size);

    // Bolt left of centre, effect right of it, both on the horizon line.
    EXPECT_RGB_NEAR(s.Pixel(size / 2 - 13, size / 2 + 4), 0, 255, 128, 8);
    EXPECT_RGB_NEAR(s.Pixel(size / 2 + 13, size / 2 + 4), 255, 0, 0, 8);
    EXPECT_EQ(s.Pixel(size / 2, size / 2 + 4), 0u);
    EXPECT_EQ(s.Pixel(1, 1), 0u);
    EXPECT_EQ(s.Pixel(size - 2, size - 2), 0u);
    texture_surface_hook = nullptr;
    bolt_texture = -1;
    white_texture = nullptr;
}

} // namespace
