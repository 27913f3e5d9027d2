// Meshes drawn through the software device: the batches' vertex layouts and
// draw calls must come out as pixels where the geometry is.
#include <gtest/gtest.h>

#include "engine/mesh.h"
#include "engine/mesh_fixtures.h"
#include "platform/kernel.h"
#include "tests/platform/d3d/d3d_scene.h"

using namespace d3dtest;

namespace {

const int size = 64;

// Camera at the origin looking along +z with a 90-degree view; the cube
// turned a little about y and x and placed 5 units ahead.
void SetUpView(Scene &s)
{
    D3DMATRIX id = Identity(), proj;
    D3DUtil_SetProjectionMatrix(proj, 3.14159265f / 2, 1.0f, 1.0f, 100.0f);
    s.dev->SetTransform(D3DTRANSFORMSTATE_VIEW, &id);
    s.dev->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &proj);
    D3DMATRIX ry, rx, t;
    D3DUtil_SetRotateYMatrix(ry, 0.5f);
    D3DUtil_SetRotateXMatrix(rx, 0.4f);
    D3DUtil_SetTranslateMatrix(t, 0.0f, 0.0f, 5.0f);
    D3DMATRIX world = ry * rx * t;
    s.dev->SetTransform(D3DTRANSFORMSTATE_WORLD, &world);
    s.dev->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    s.dev->SetRenderState(D3DRENDERSTATE_ZENABLE, TRUE);
    s.dev->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
}

TEST(MeshRenderTest, LitFlatCubeShowsItsMaterialWhereItStands)
{
    Scene s(size, size);
    ASSERT_TRUE(s.ok());
    MaterialScope materials;
    const int32_t m = materials.Add(-1, 1.0f);
    Mesh cube;
    FillCube(cube, std::vector<int32_t>(12, m));
    cube.BuildBatches(m, 1);

    SetUpView(s);
    s.dev->SetRenderState(D3DRENDERSTATE_LIGHTING, TRUE);
    s.dev->SetRenderState(D3DRENDERSTATE_AMBIENT, 0xFFFFFFFF);
    s.Clear(0x000000FF);
    s.dev->BeginScene();
    cube.Draw(s.dev);
    s.dev->EndScene();

    // Full ambient light on ambient (0.5, 0.5, 0.5) plus the emissive
    // (0.2, 0.3, 0.4): about (0.7, 0.8, 0.9) wherever the cube covers.
    EXPECT_RGB_NEAR(s.Pixel(size / 2, size / 2), 179, 204, 230, 8);
    // The corners of the view show the background.
    EXPECT_EQ(s.Pixel(1, 1), 0x0000FFu);
    EXPECT_EQ(s.Pixel(size - 2, size - 2), 0x0000FFu);
}

TEST(MeshRenderTest, PrelitCubeShowsItsVertexColoursWithLightingOff)
{
    Scene s(size, size);
    ASSERT_TRUE(s.ok());
    MaterialScope materials;
    const int32_t m = materials.Add(-1, 1.0f);
    Mesh cube;
    FillCube(cube, std::vector<int32_t>(12, m));
    cube.smooth = 1;
    cube.prelit = 1;
    crt_srand(99);
    cube.BuildBatches(m, 1);

    SetUpView(s);
    s.dev->SetRenderState(D3DRENDERSTATE_LIGHTING, TRUE);
    s.Clear(0x00FFFFFF);
    s.dev->BeginScene();
    cube.Draw(s.dev);
    s.dev->EndScene();

    // Pre-lit colours: red 0.05..0.17, green 0..0.09, blue 0.05..0.13.
    const uint32_t c = s.Pixel(size / 2, size / 2);
    EXPECT_GE(R(c), 12);
    EXPECT_LE(R(c), 44);
    EXPECT_LE(G(c), 23);
    EXPECT_GE(B(c), 12);
    EXPECT_LE(B(c), 34);
    EXPECT_EQ(s.Pixel(1, 1), 0xFFFFFFu);
    // Lighting is switched back on after the batch.
    DWORD lighting = 0;
    s.dev->GetRenderState(D3DRENDERSTATE_LIGHTING, &lighting);
    EXPECT_EQ(lighting, static_cast<DWORD>(TRUE));
}

} // namespace
