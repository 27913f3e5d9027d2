// The device's fixed-function pipeline on small scenes whose pixels are
// worked out by hand in the comments.
#include <cmath>

#include "tests/platform/d3d/d3d_scene.h"

using namespace d3dtest;

namespace {

// With identity world, view and projection a model point is its own clip
// point (w = 1); these turn target pixels into model x and y.
struct Ortho {
    int w, h;
    float X(float sx) const { return sx * 2.0f / w - 1.0f; }
    float Y(float sy) const { return 1.0f - sy * 2.0f / h; }
};

// Two clockwise-on-screen triangles covering the pixel centres of
// [x0, x1) x [y0, y1).
std::vector<D3DLVERTEX> Rect(const Ortho &o, float x0, float y0, float x1, float y1, D3DCOLOR c, float z = 0.5f,
                             float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1)
{
    float a = o.X(x0 - 0.5f), b = o.X(x1 - 0.5f), t = o.Y(y0 - 0.5f), d = o.Y(y1 - 0.5f);
    D3DLVERTEX p0(D3DVECTOR(a, t, z), c, 0, u0, v0), p1(D3DVECTOR(b, t, z), c, 0, u1, v0);
    D3DLVERTEX p2(D3DVECTOR(b, d, z), c, 0, u1, v1), p3(D3DVECTOR(a, d, z), c, 0, u0, v1);
    return {p0, p1, p2, p0, p2, p3};
}

void DrawList(IDirect3DDevice7 *dev, std::vector<D3DLVERTEX> v)
{
    ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_LVERTEX, v.data(), (DWORD)v.size(), 0), D3D_OK);
}

// A target with identity transforms and lighting off, so that model x and
// y are clip coordinates, and o maps its pixels to them.
struct Flat : Scene {
    Ortho o;
    explicit Flat(int w = 8, int h = 8, const GUID &device = IID_IDirect3DRGBDevice, DDPIXELFORMAT fmt = Xrgb8888())
        : Scene(w, h, device, fmt), o{w, h}
    {
        if (!ok())
            return;
        D3DMATRIX id = Identity();
        dev->SetTransform(D3DTRANSFORMSTATE_WORLD, &id);
        dev->SetTransform(D3DTRANSFORMSTATE_VIEW, &id);
        dev->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &id);
        dev->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE);
    }
};

DWORD F(float f)
{
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}

// A 90-degree perspective camera at the origin looking along +z.
void Perspective(IDirect3DDevice7 *dev, float near_plane = 1.0f, float far_plane = 100.0f)
{
    D3DMATRIX id = Identity(), proj;
    ASSERT_EQ(D3DUtil_SetProjectionMatrix(proj, 3.14159265f / 2, 1.0f, near_plane, far_plane), S_OK);
    dev->SetTransform(D3DTRANSFORMSTATE_WORLD, &id);
    dev->SetTransform(D3DTRANSFORMSTATE_VIEW, &id);
    dev->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &proj);
}

// Directional light `index` along (x, y, z) with the given diffuse colour
// (white by default), switched on or off.
void SetDirectional(IDirect3DDevice7 *dev, DWORD index, float x, float y, float z, BOOL enable = TRUE,
                    D3DCOLORVALUE diffuse = {1.0f, 1.0f, 1.0f, 0.0f})
{
    D3DLIGHT7 l;
    D3DUtil_InitLight(l, D3DLIGHT_DIRECTIONAL, x, y, z);
    l.dcvDiffuse = diffuse;
    dev->SetLight(index, &l);
    dev->LightEnable(index, enable);
}

// A lit strip from x0 to x1 at depth 10 of the perspective view, facing
// the eye, as two triangles.
void DrawFacingStrip(IDirect3DDevice7 *dev, float x0, float x1)
{
    const D3DVECTOR n(0, 0, -1);
    D3DVERTEX v[6] = {D3DVERTEX(D3DVECTOR(x0, 9, 10), n, 0, 0),  D3DVERTEX(D3DVECTOR(x1, 9, 10), n, 0, 0),
                      D3DVERTEX(D3DVECTOR(x0, -9, 10), n, 0, 0), D3DVERTEX(D3DVECTOR(x1, 9, 10), n, 0, 0),
                      D3DVERTEX(D3DVECTOR(x1, -9, 10), n, 0, 0), D3DVERTEX(D3DVECTOR(x0, -9, 10), n, 0, 0)};
    EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_VERTEX, v, 6, 0), D3D_OK);
}

// The perspective view and a white material, for the lit strips.
void LightStrips(IDirect3DDevice7 *dev)
{
    Perspective(dev);
    D3DMATERIAL7 m;
    D3DUtil_InitMaterial(m, 1.0f, 1.0f, 1.0f, 1.0f);
    dev->SetMaterial(&m);
}

// A big clockwise triangle at depth 10 covering the centre of the
// perspective view, with normal n.
struct Face {
    D3DVERTEX v[3];
};
Face BigFace(const D3DVECTOR &n)
{
    return {{D3DVERTEX(D3DVECTOR(-10, 10, 10), n, 0, 0), D3DVERTEX(D3DVECTOR(10, 10, 10), n, 0, 0),
             D3DVERTEX(D3DVECTOR(0, -10, 10), n, 0, 0)}};
}

}  // namespace

TEST(D3DDevice, DefaultRenderStates)
{
    Scene s(8, 8);
    ASSERT_TRUE(s.ok());
    struct {
        D3DRENDERSTATETYPE state;
        DWORD value;
    } defaults[] = {
        {D3DRENDERSTATE_CULLMODE, D3DCULL_CCW},       {D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL},
        {D3DRENDERSTATE_LIGHTING, TRUE},              {D3DRENDERSTATE_SHADEMODE, D3DSHADE_GOURAUD},
        {D3DRENDERSTATE_ALPHABLENDENABLE, FALSE},     {D3DRENDERSTATE_COLORKEYENABLE, FALSE},
        {D3DRENDERSTATE_FOGENABLE, FALSE},            {D3DRENDERSTATE_SPECULARENABLE, FALSE},
        {D3DRENDERSTATE_TEXTUREPERSPECTIVE, TRUE},    {D3DRENDERSTATE_ZENABLE, D3DZB_TRUE},
        {D3DRENDERSTATE_ZWRITEENABLE, TRUE},          {D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE},
        {D3DRENDERSTATE_DESTBLEND, D3DBLEND_ZERO},    {D3DRENDERSTATE_AMBIENT, 0},
    };
    for (auto &d : defaults) {
        DWORD v = 0xBAD;
        ASSERT_EQ(s.dev->GetRenderState(d.state, &v), D3D_OK);
        EXPECT_EQ(v, d.value) << "state " << d.state;
    }
    DWORD op = 0;
    s.dev->GetTextureStageState(0, D3DTSS_COLOROP, &op);
    EXPECT_EQ(op, (DWORD)D3DTOP_MODULATE);
    s.dev->SetRenderState(D3DRENDERSTATE_AMBIENT, 0x22222222);
    DWORD amb = 0;
    s.dev->GetRenderState(D3DRENDERSTATE_AMBIENT, &amb);
    EXPECT_EQ(amb, 0x22222222u);
}

TEST(D3DDevice, DrawOutsideSceneFails)
{
    Scene s(8, 8);
    ASSERT_TRUE(s.ok());
    Ortho o{8, 8};
    auto v = Rect(o, 0, 0, 8, 8, 0xFFFFFFFF);
    EXPECT_EQ(s.dev->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_LVERTEX, v.data(), 6, 0), D3DERR_SCENE_NOT_IN_SCENE);
    EXPECT_EQ(s.dev->EndScene(), D3DERR_SCENE_NOT_IN_SCENE);
    EXPECT_EQ(s.dev->BeginScene(), D3D_OK);
    EXPECT_EQ(s.dev->BeginScene(), D3DERR_SCENE_IN_SCENE);
    EXPECT_EQ(s.dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0x999, v.data(), 6, 0), D3DERR_INVALIDVERTEXTYPE);
    EXPECT_EQ(s.dev->EndScene(), D3D_OK);
}

// Lighting of a 0x112 face: normal (0, 0, -1) toward the camera; light 0
// directional along (0, -1, 1), so N . L = 1 / sqrt 2 = 0.70711; light
// diffuse (1, 0.5, 1); material diffuse (0.8, 0.4, 0.2), ambient
// (0.5, 0.5, 0.5), emissive (0.1, 0, 0); ambient state 0x404040 (0.25098).
//   r = 0.1 + 0.25098 x 0.5 + 1 x 0.8 x 0.70711   = 0.79118 -> 202
//   g = 0   + 0.12549       + 0.5 x 0.4 x 0.70711 = 0.26691 -> 68
//   b = 0   + 0.12549       + 1 x 0.2 x 0.70711   = 0.26691 -> 68
// Light 1, shining from behind the face, adds nothing; light 2 is off.
TEST(D3DDevice, LitFaceColour)
{
    Scene s(16, 16);
    ASSERT_TRUE(s.ok());
    Perspective(s.dev);
    s.dev->SetRenderState(D3DRENDERSTATE_AMBIENT, 0x00404040);
    D3DMATERIAL7 m;
    D3DUtil_InitMaterial(m, 0.8f, 0.4f, 0.2f, 1.0f);
    m.ambient = {0.5f, 0.5f, 0.5f, 1.0f};
    m.emissive = {0.1f, 0.0f, 0.0f, 0.0f};
    s.dev->SetMaterial(&m);
    SetDirectional(s.dev, 0, 0.0f, -1.0f, 1.0f, TRUE, {1.0f, 0.5f, 1.0f, 0.0f});
    SetDirectional(s.dev, 1, 0.0f, 0.0f, -1.0f);
    SetDirectional(s.dev, 2, 0.0f, 0.0f, 1.0f, FALSE);

    Face f = BigFace(D3DVECTOR(0, 0, -1));
    s.Clear(0);
    ASSERT_EQ(s.DrawInScene(D3DPT_TRIANGLELIST, D3DFVF_VERTEX, f.v, 3), D3D_OK);
    EXPECT_RGB_NEAR(s.Pixel(8, 8), 202, 68, 68, 1);

    // Lighting off: a 0x112 vertex has no colour of its own and draws white.
    s.dev->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE);
    EXPECT_EQ(s.DrawInScene(D3DPT_TRIANGLELIST, D3DFVF_VERTEX, f.v, 3), D3D_OK);
    EXPECT_EQ(s.Pixel(8, 8), 0xFFFFFFu);
}

// Lights changed between the draws of one scene light only the later
// draws: each draw is lit as the lights stood when it was made, also when
// the lights return to a set an earlier draw used.
TEST(D3DDevice, EachDrawKeepsTheLightsItWasMadeWith)
{
    for (const GUID *device : {&IID_IDirect3DRGBDevice, &IID_IDirect3DHALDevice}) {
        Scene s(16, 16, *device);
        ASSERT_TRUE(s.ok());
        LightStrips(s.dev);
        const D3DCOLORVALUE red{1, 0, 0, 0}, blue{0, 0, 1, 0}, green{0, 1, 0, 0};
        auto strip = [&](float x0, float x1) { DrawFacingStrip(s.dev, x0, x1); };
        s.Clear(0);
        ASSERT_EQ(s.dev->BeginScene(), D3D_OK);
        SetDirectional(s.dev, 0, 0.0f, 0.0f, 1.0f, TRUE, red);
        SetDirectional(s.dev, 1, 0.0f, 0.0f, 1.0f, FALSE, green);
        strip(-9.0f, -4.0f);
        strip(-9.0f, -4.0f);  // the same lights again
        SetDirectional(s.dev, 0, 0.0f, 0.0f, 1.0f, TRUE, blue);
        strip(-2.5f, 2.5f);
        SetDirectional(s.dev, 0, 0.0f, 0.0f, 1.0f, TRUE, red);
        strip(4.0f, 9.0f);
        s.dev->LightEnable(1, TRUE);
        SetDirectional(s.dev, 0, 0.0f, 0.0f, 1.0f, FALSE, red);
        ASSERT_EQ(s.dev->EndScene(), D3D_OK);
        EXPECT_RGB_NEAR(s.Pixel(3, 8), 255, 0, 0, 1);
        EXPECT_RGB_NEAR(s.Pixel(8, 8), 0, 0, 255, 1);
        EXPECT_RGB_NEAR(s.Pixel(13, 8), 255, 0, 0, 1);
    }
}

// Every enabled light of a draw counts, the second as the first: changing
// only the second light between two draws of a scene, or between two
// scenes, changes the later draw.
TEST(D3DDevice, ASecondLightChangedAloneLightsTheLaterDraws)
{
    for (const GUID *device : {&IID_IDirect3DRGBDevice, &IID_IDirect3DHALDevice}) {
        Scene s(16, 16, *device);
        ASSERT_TRUE(s.ok());
        LightStrips(s.dev);
        const D3DCOLORVALUE red{1, 0, 0, 0}, green{0, 1, 0, 0}, blue{0, 0, 1, 0};
        auto strip = [&](float x0, float x1) { DrawFacingStrip(s.dev, x0, x1); };
        s.Clear(0);
        ASSERT_EQ(s.dev->BeginScene(), D3D_OK);
        SetDirectional(s.dev, 0, 0.0f, 0.0f, 1.0f, TRUE, red);
        SetDirectional(s.dev, 1, 0.0f, 0.0f, 1.0f, TRUE, green);
        strip(-9.0f, -4.0f);
        SetDirectional(s.dev, 1, 0.0f, 0.0f, 1.0f, TRUE, blue);
        strip(-2.5f, 2.5f);
        ASSERT_EQ(s.dev->EndScene(), D3D_OK);
        EXPECT_RGB_NEAR(s.Pixel(3, 8), 255, 255, 0, 1);
        EXPECT_RGB_NEAR(s.Pixel(8, 8), 255, 0, 255, 1);

        // The next scene: the second light again as the first draw had it.
        ASSERT_EQ(s.dev->BeginScene(), D3D_OK);
        SetDirectional(s.dev, 1, 0.0f, 0.0f, 1.0f, TRUE, green);
        strip(4.0f, 9.0f);
        ASSERT_EQ(s.dev->EndScene(), D3D_OK);
        EXPECT_RGB_NEAR(s.Pixel(13, 8), 255, 255, 0, 1);
    }
}

// Normals are used as given: a normal of length 2 doubles the diffuse term
// unless NORMALIZENORMALS is on. Light along +z onto a face with normal
// (0, 0, -2), material diffuse 0.25: 0.5 (128) as given, 0.25 (64) normalised.
TEST(D3DDevice, NormalsAreNotRenormalised)
{
    Scene s(8, 8);
    ASSERT_TRUE(s.ok());
    Perspective(s.dev);
    D3DMATERIAL7 m;
    D3DUtil_InitMaterial(m, 0.25f, 0.25f, 0.25f, 1.0f);
    s.dev->SetMaterial(&m);
    SetDirectional(s.dev, 0, 0.0f, 0.0f, 1.0f);
    Face f = BigFace(D3DVECTOR(0, 0, -2));
    s.Clear(0);
    EXPECT_EQ(s.DrawInScene(D3DPT_TRIANGLELIST, D3DFVF_VERTEX, f.v, 3), D3D_OK);
    EXPECT_RGB_NEAR(s.Pixel(4, 4), 128, 128, 128, 1);
    s.dev->SetRenderState(D3DRENDERSTATE_NORMALIZENORMALS, TRUE);
    EXPECT_EQ(s.DrawInScene(D3DPT_TRIANGLELIST, D3DFVF_VERTEX, f.v, 3), D3D_OK);
    EXPECT_RGB_NEAR(s.Pixel(4, 4), 64, 64, 64, 1);
}

// Linear vertex fog: a white face at view depth 30 with FOGSTART 10 and
// FOGEND 50 keeps (50 - 30) / 40 = 0.5 of its colour; fog colour blue:
// (0.5, 0.5, 1) -> (128, 128, 255). Without FOGENABLE it stays white.
TEST(D3DDevice, LinearVertexFog)
{
    Scene s(16, 16);
    ASSERT_TRUE(s.ok());
    Perspective(s.dev);
    s.dev->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE);
    s.dev->SetRenderState(D3DRENDERSTATE_FOGCOLOR, 0x000000FF);
    s.dev->SetRenderState(D3DRENDERSTATE_FOGTABLEMODE, D3DFOG_NONE);
    s.dev->SetRenderState(D3DRENDERSTATE_FOGVERTEXMODE, D3DFOG_LINEAR);
    s.dev->SetRenderState(D3DRENDERSTATE_FOGSTART, F(10.0f));
    s.dev->SetRenderState(D3DRENDERSTATE_FOGEND, F(50.0f));
    D3DLVERTEX v[3] = {D3DLVERTEX(D3DVECTOR(-30, 30, 30), 0xFFFFFFFF, 0, 0, 0),
                       D3DLVERTEX(D3DVECTOR(30, 30, 30), 0xFFFFFFFF, 0, 0, 0),
                       D3DLVERTEX(D3DVECTOR(0, -30, 30), 0xFFFFFFFF, 0, 0, 0)};
    s.Clear(0);
    EXPECT_EQ(s.DrawInScene(D3DPT_TRIANGLELIST, D3DFVF_LVERTEX, v, 3), D3D_OK);
    EXPECT_EQ(s.Pixel(8, 8), 0xFFFFFFu);

    s.dev->SetRenderState(D3DRENDERSTATE_FOGENABLE, TRUE);
    EXPECT_EQ(s.DrawInScene(D3DPT_TRIANGLELIST, D3DFVF_LVERTEX, v, 3), D3D_OK);
    EXPECT_RGB_NEAR(s.Pixel(8, 8), 128, 128, 255, 1);

    // Beyond FOGEND only the fog colour is left.
    for (auto &p : v) {
        p.x *= 2;
        p.y *= 2;
        p.z = 60;
    }
    s.Clear(0);
    EXPECT_EQ(s.DrawInScene(D3DPT_TRIANGLELIST, D3DFVF_LVERTEX, v, 3), D3D_OK);
    EXPECT_EQ(s.Pixel(8, 8), 0x0000FFu);
}

// Blending over a background of (64, 128, 192):
//  ONE/ONE with (32, 32, 32) gives (96, 160, 224); with (255, 255, 255) it
//  saturates at 255.
//  SRCALPHA/INVSRCALPHA with red at alpha 64/255 = 0.25098:
//   r = 0.25098 + 0.74902 x 0.25098 = 0.43897 -> 112
//   g = 0.74902 x 0.50196 = 0.37598 -> 96;  b = 0.74902 x 0.75294 -> 144.
TEST(D3DDevice, AdditiveAndAlphaBlending)
{
    Flat s;
    ASSERT_TRUE(s.ok());
    const Ortho &o = s.o;
    s.Clear(0x004080C0);
    s.dev->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    s.dev->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
    s.dev->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
    s.InScene([&] {
        DrawList(s.dev, Rect(o, 0, 0, 4, 8, 0xFF202020));
        DrawList(s.dev, Rect(o, 4, 0, 8, 4, 0xFFFFFFFF));
        s.dev->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
        s.dev->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
        DrawList(s.dev, Rect(o, 4, 4, 8, 8, 0x40FF0000));
    });
    EXPECT_EQ(s.Pixel(1, 1), 0x60A0E0u);
    EXPECT_EQ(s.Pixel(6, 1), 0xFFFFFFu);
    EXPECT_RGB_NEAR(s.Pixel(6, 6), 112, 96, 144, 1);

    // Blending off: the source replaces the background whatever the factors.
    s.Clear(0x004080C0);
    s.dev->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
    s.InScene([&] { DrawList(s.dev, Rect(o, 0, 0, 8, 8, 0x40FF0000)); });
    EXPECT_EQ(s.Pixel(3, 3), 0xFF0000u);
}

// Texture modulate with bilinear filtering: a 4 x 4 texture stretched over
// 8 x 8 pixels maps pixel x to u = x / 8, so pixels 1, 3, 5, 7 sit on texel
// centres (u x 4 - 0.5 = 0, 1, 2, 3) and show the texel times the diffuse
// colour (1, 0.5, 1); pixel 2 lies halfway between texels 0 and 1.
TEST(D3DDevice, TextureModulateBilinearAtTexelCentres)
{
    Flat s;
    ASSERT_TRUE(s.ok());
    const Ortho &o = s.o;
    std::vector<uint32_t> tex(16);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            tex[y * 4 + x] = 0xFF000000u | (uint32_t)(x * 80) << 16 | (uint32_t)(y * 80) << 8 | 0xC8;
    IDirectDrawSurface7 *t = s.Texture(4, 4, tex);
    ASSERT_NE(t, nullptr);
    s.dev->SetTexture(0, t);
    s.dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    s.dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    s.dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    s.dev->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
    s.dev->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
    s.Clear(0);
    s.InScene([&] {
        // u = x / 8 at pixel x: the rectangle's edges at -0.5 and 7.5 carry
        // u = -1/16 and 15/16.
        DrawList(s.dev, Rect(o, 0, 0, 8, 8, 0xFFFF80FF, 0.5f, -1.0f / 16, -1.0f / 16, 15.0f / 16, 15.0f / 16));
    });
    const float g = 128.0f / 255.0f;
    for (int ty = 0; ty < 4; ++ty)
        for (int tx = 0; tx < 4; ++tx) {
            uint32_t c = s.Pixel(2 * tx + 1, 2 * ty + 1);
            EXPECT_RGB_NEAR(c, tx * 80, (int)std::lround(ty * 80 * g), 200, 1) << tx << "," << ty;
        }
    // Halfway between texel (0, 0) and (1, 0): red 40.
    EXPECT_RGB_NEAR(s.Pixel(2, 1), 40, 0, 200, 1);

    // No texture: the stage gives the diffuse colour.
    s.dev->SetTexture(0, nullptr);
    s.InScene([&] { DrawList(s.dev, Rect(o, 0, 0, 8, 8, 0xFF336699)); });
    EXPECT_EQ(s.Pixel(5, 5), 0x336699u);
}

// Point filtering, wrap and clamp, and alpha from the texture: texture
// alpha 0 with SRCALPHA blending leaves the background; an X8R8G8B8
// texture has alpha 1 everywhere.
TEST(D3DDevice, TextureAddressingAndAlpha)
{
    Flat s;
    ASSERT_TRUE(s.ok());
    const Ortho &o = s.o;
    // 2 x 1: left texel red (opaque), right texel green (transparent).
    IDirectDrawSurface7 *t = s.Texture(2, 1, {0xFFFF0000, 0x0000FF00});
    s.dev->SetTexture(0, t);
    s.Clear(0x000000FF);
    s.InScene([&] {
        // u from 0 to 2 across 8 pixels: point sampling repeats red, green, red, green.
        DrawList(s.dev, Rect(o, 0, 0, 8, 4, 0xFFFFFFFF, 0.5f, 0, 0, 2, 1));
        s.dev->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP);
        DrawList(s.dev, Rect(o, 0, 4, 8, 8, 0xFFFFFFFF, 0.5f, 0, 0, 2, 1));
    });
    EXPECT_EQ(s.Pixel(0, 1), 0xFF0000u);
    EXPECT_EQ(s.Pixel(2, 1), 0x00FF00u);
    EXPECT_EQ(s.Pixel(4, 1), 0xFF0000u);
    EXPECT_EQ(s.Pixel(6, 1), 0x00FF00u);
    EXPECT_EQ(s.Pixel(0, 5), 0xFF0000u);
    EXPECT_EQ(s.Pixel(6, 5), 0x00FF00u);  // clamped to the last texel

    s.Clear(0x000000FF);
    s.dev->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    s.dev->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    s.dev->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    s.InScene([&] { DrawList(s.dev, Rect(o, 0, 0, 8, 8, 0xFFFFFFFF)); });
    EXPECT_EQ(s.Pixel(1, 1), 0xFF0000u);
    EXPECT_EQ(s.Pixel(6, 1), 0x0000FFu);

    IDirectDrawSurface7 *x = s.Texture(1, 1, {0x0000FF00}, Xrgb8888());
    s.dev->SetTexture(0, x);
    s.Clear(0x000000FF);
    s.InScene([&] { DrawList(s.dev, Rect(o, 0, 0, 8, 8, 0xFFFFFFFF)); });
    EXPECT_EQ(s.Pixel(3, 3), 0x00FF00u);
}

// Colour keys apply only with COLORKEYENABLE: a black source key on the
// texture lets the background show through its black texels.
TEST(D3DDevice, ColourKeyOnlyWhenEnabled)
{
    Flat s;
    ASSERT_TRUE(s.ok());
    const Ortho &o = s.o;
    IDirectDrawSurface7 *t = s.Texture(2, 1, {0xFF000000, 0xFFFFFFFF}, Xrgb8888());
    DDCOLORKEY key{0, 0};
    ASSERT_EQ(t->SetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
    s.dev->SetTexture(0, t);
    s.Clear(0x000000FF);
    s.InScene([&] {
        DrawList(s.dev, Rect(o, 0, 0, 8, 4, 0xFFFFFFFF));
        s.dev->SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, TRUE);
        DrawList(s.dev, Rect(o, 0, 4, 8, 8, 0xFFFFFFFF));
    });
    EXPECT_EQ(s.Pixel(1, 1), 0x000000u);
    EXPECT_EQ(s.Pixel(6, 1), 0xFFFFFFu);
    EXPECT_EQ(s.Pixel(1, 5), 0x0000FFu);
    EXPECT_EQ(s.Pixel(6, 5), 0xFFFFFFu);
}

// Back-face culling by the winding on screen: by default counter-clockwise
// triangles are dropped and clockwise ones drawn; CULL_CW the reverse;
// CULL_NONE draws both.
TEST(D3DDevice, BackFaceCulling)
{
    Flat s;
    ASSERT_TRUE(s.ok());
    // Clockwise on screen: top-left, top-right, bottom-left of the target.
    D3DLVERTEX cw[3] = {D3DLVERTEX(D3DVECTOR(-1, 1, 0.5f), 0xFFFF0000, 0, 0, 0),
                        D3DLVERTEX(D3DVECTOR(1, 1, 0.5f), 0xFFFF0000, 0, 0, 0),
                        D3DLVERTEX(D3DVECTOR(-1, -1, 0.5f), 0xFFFF0000, 0, 0, 0)};
    D3DLVERTEX ccw[3] = {cw[0], cw[2], cw[1]};
    struct Case {
        DWORD cull;
        bool cw_drawn, ccw_drawn;
    } cases[] = {{D3DCULL_CCW, true, false}, {D3DCULL_CW, false, true}, {D3DCULL_NONE, true, true}};
    for (const Case &c : cases) {
        s.dev->SetRenderState(D3DRENDERSTATE_CULLMODE, c.cull);
        s.Clear(0);
        EXPECT_EQ(s.DrawInScene(D3DPT_TRIANGLELIST, D3DFVF_LVERTEX, cw, 3), D3D_OK);
        EXPECT_EQ(s.Pixel(1, 1), c.cw_drawn ? 0xFF0000u : 0u) << "cull " << c.cull;
        s.Clear(0);
        EXPECT_EQ(s.DrawInScene(D3DPT_TRIANGLELIST, D3DFVF_LVERTEX, ccw, 3), D3D_OK);
        EXPECT_EQ(s.Pixel(1, 1), c.ccw_drawn ? 0xFF0000u : 0u) << "cull " << c.cull;
    }
}

// Strips and fans keep one winding for all their triangles: a 4-vertex
// strip and fan each fill the whole square under the default culling.
TEST(D3DDevice, StripsAndFansKeepTheirWinding)
{
    Flat s;
    ASSERT_TRUE(s.ok());
    D3DCOLOR c = 0xFF00FF00;
    // Strip order as the game's quads: (-,-), (-,+), (+,-), (+,+) in x, y.
    D3DLVERTEX strip[4] = {D3DLVERTEX(D3DVECTOR(-1, -1, 0.5f), c, 0, 0, 0), D3DLVERTEX(D3DVECTOR(-1, 1, 0.5f), c, 0, 0, 0),
                           D3DLVERTEX(D3DVECTOR(1, -1, 0.5f), c, 0, 0, 0), D3DLVERTEX(D3DVECTOR(1, 1, 0.5f), c, 0, 0, 0)};
    D3DLVERTEX fan[4] = {strip[1], strip[3], strip[2], strip[0]};
    s.dev->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    for (int pass = 0; pass < 2; ++pass) {
        s.Clear(0);
        s.InScene([&] {
            if (pass == 0)
                s.dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_LVERTEX, strip, 4, 0);
            else
                s.dev->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_LVERTEX, fan, 4, 0);
        });
        EXPECT_EQ(s.Count(0x00FF00u), 64) << "pass " << pass;
    }
    // Both triangles of the strip face the same way: with culling on, either
    // all of the square or none of it is drawn.
    for (DWORD cull : {(DWORD)D3DCULL_CW, (DWORD)D3DCULL_CCW}) {
        s.dev->SetRenderState(D3DRENDERSTATE_CULLMODE, cull);
        s.Clear(0);
        EXPECT_EQ(s.DrawInScene(D3DPT_TRIANGLESTRIP, D3DFVF_LVERTEX, strip, 4), D3D_OK);
        const int drawn = s.Count(0x00FF00u);
        EXPECT_TRUE(drawn == 0 || drawn == 64) << drawn;
    }
}

// Strips and fans too short for a triangle, and a line strip too short for
// a line, draw nothing and leave the scene whole: a draw after them in the
// same scene comes out as alone.
TEST(D3DDevice, StripsTooShortForAPrimitiveDrawNothing)
{
    struct Short {
        D3DPRIMITIVETYPE type;
        DWORD count;
    };
    const Short cases[] = {{D3DPT_TRIANGLESTRIP, 1}, {D3DPT_TRIANGLESTRIP, 2}, {D3DPT_TRIANGLEFAN, 1},
                           {D3DPT_TRIANGLEFAN, 2},   {D3DPT_LINESTRIP, 1},     {D3DPT_TRIANGLELIST, 2}};
    for (const GUID *device : {&IID_IDirect3DRGBDevice, &IID_IDirect3DHALDevice}) {
        Flat s(8, 8, *device);
        ASSERT_TRUE(s.ok());
        s.dev->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        const std::vector<D3DLVERTEX> whole = Rect(s.o, 0, 0, 8, 8, 0xFF00FF00);
        for (const Short &c : cases) {
            SCOPED_TRACE(testing::Message() << "type " << c.type << ", " << c.count << " vertices");
            D3DLVERTEX few[2] = {D3DLVERTEX(D3DVECTOR(-1, -1, 0.5f), 0xFFFF0000, 0, 0, 0),
                                 D3DLVERTEX(D3DVECTOR(1, 1, 0.5f), 0xFFFF0000, 0, 0, 0)};
            s.Clear(0);
            ASSERT_EQ(s.dev->BeginScene(), D3D_OK);
            EXPECT_EQ(s.dev->DrawPrimitive(c.type, D3DFVF_LVERTEX, few, c.count, 0), D3D_OK);
            EXPECT_EQ(s.dev->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_LVERTEX, (void *)whole.data(),
                                           (DWORD)whole.size(), 0),
                      D3D_OK);
            ASSERT_EQ(s.dev->EndScene(), D3D_OK);
            EXPECT_EQ(s.Count(0x00FF00u), 64);
        }
    }
}

// Depth: with LESSEQUAL the nearer face wins in either order; without
// z writes the first face leaves no depth and the second draws over it;
// with ZENABLE off the last one drawn wins.
TEST(D3DDevice, DepthTestOrder)
{
    Flat s;
    ASSERT_TRUE(s.ok());
    const Ortho &o = s.o;
    auto near_red = Rect(o, 0, 0, 8, 8, 0xFFFF0000, 0.25f);
    auto far_green = Rect(o, 0, 0, 8, 8, 0xFF00FF00, 0.75f);
    s.Clear(0);
    s.InScene([&] {
        DrawList(s.dev, near_red);
        DrawList(s.dev, far_green);
    });
    EXPECT_EQ(s.Pixel(4, 4), 0xFF0000u);

    s.Clear(0);
    s.InScene([&] {
        DrawList(s.dev, far_green);
        DrawList(s.dev, near_red);
    });
    EXPECT_EQ(s.Pixel(4, 4), 0xFF0000u);

    s.Clear(0);
    s.dev->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, FALSE);
    s.InScene([&] {
        DrawList(s.dev, near_red);
        DrawList(s.dev, far_green);
    });
    EXPECT_EQ(s.Pixel(4, 4), 0x00FF00u);

    s.dev->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
    s.dev->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_GREATER);
    s.Clear(0);
    s.InScene([&] { DrawList(s.dev, far_green); });  // 0.75 > 1.0 fails: nothing drawn
    EXPECT_EQ(s.Pixel(4, 4), 0u);

    s.dev->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
    s.dev->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE);
    s.Clear(0);
    s.InScene([&] {
        DrawList(s.dev, near_red);
        DrawList(s.dev, far_green);
    });
    EXPECT_EQ(s.Pixel(4, 4), 0x00FF00u);
}

// A floor triangle from behind the camera (z = -5) to z = 20, in the plane
// y = -1, under a 90-degree projection with near plane 1 on 100 x 100
// pixels. After clipping at z = 1 a pixel row y maps to depth
// z = 50 / (y - 50); at row 70 (z = 2.5) the floor spans x = -1 (screen 30)
// to x = -1 + 2 (z + 5) / 25 = -0.4 (screen 42). Unclipped, the vertex
// behind the camera would project to (60, 40) and smear the upper half.
TEST(D3DDevice, TriangleCrossingTheNearPlane)
{
    Scene s(100, 100);
    ASSERT_TRUE(s.ok());
    Perspective(s.dev, 1.0f, 100.0f);
    s.dev->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE);
    s.dev->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    D3DLVERTEX v[3] = {D3DLVERTEX(D3DVECTOR(-1, -1, -5), 0xFFFFFFFF, 0, 0, 0),
                       D3DLVERTEX(D3DVECTOR(-1, -1, 20), 0xFFFFFFFF, 0, 0, 0),
                       D3DLVERTEX(D3DVECTOR(1, -1, 20), 0xFFFFFFFF, 0, 0, 0)};
    s.Clear(0);
    ASSERT_EQ(s.DrawInScene(D3DPT_TRIANGLELIST, D3DFVF_LVERTEX, v, 3), D3D_OK);
    EXPECT_EQ(s.Pixel(36, 70), 0xFFFFFFu);
    EXPECT_EQ(s.Pixel(31, 70), 0xFFFFFFu);
    EXPECT_EQ(s.Pixel(41, 70), 0xFFFFFFu);
    EXPECT_EQ(s.Pixel(28, 70), 0u);
    EXPECT_EQ(s.Pixel(44, 70), 0u);
    // The far end: at row 53 (z = 16.7) the span is about screen 47 to 51.
    EXPECT_EQ(s.Pixel(49, 53), 0xFFFFFFu);
    // Nothing above the horizon of the far end, nothing near the wrong
    // projection of the vertex behind the camera.
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; x += 3)
            ASSERT_EQ(s.Pixel(x, y), 0u) << x << "," << y;
    // Wholly behind the near plane: nothing.
    for (auto &p : v)
        p.z = std::min(p.z, 0.5f);
    s.Clear(0);
    EXPECT_EQ(s.DrawInScene(D3DPT_TRIANGLELIST, D3DFVF_LVERTEX, v, 3), D3D_OK);
    EXPECT_EQ(s.Lit(), 0);
}

// POINTLIST draws one pixel per point: the pixel whose centre is nearest.
// Points under lighting take the material: with ambient state white and no
// light, ambient material (0.5, 0.25, 1) -> (128, 64, 255). A point in
// front of the near plane is not drawn.
TEST(D3DDevice, PointListPixels)
{
    Flat s;
    ASSERT_TRUE(s.ok());
    const Ortho &o = s.o;
    D3DLVERTEX pts[3] = {D3DLVERTEX(D3DVECTOR(o.X(3.0f), o.Y(5.0f), 0.5f), 0xFFFF0000, 0, 0, 0),
                         D3DLVERTEX(D3DVECTOR(o.X(6.4f), o.Y(1.6f), 0.5f), 0xFF00FF00, 0, 0, 0),
                         D3DLVERTEX(D3DVECTOR(o.X(1.0f), o.Y(1.0f), -0.5f), 0xFF0000FF, 0, 0, 0)};
    s.Clear(0);
    ASSERT_EQ(s.DrawInScene(D3DPT_POINTLIST, D3DFVF_LVERTEX, pts, 3), D3D_OK);
    EXPECT_EQ(s.Lit(), 2);
    EXPECT_EQ(s.Pixel(3, 5), 0xFF0000u);
    EXPECT_EQ(s.Pixel(6, 2), 0x00FF00u);

    s.dev->SetRenderState(D3DRENDERSTATE_LIGHTING, TRUE);
    s.dev->SetRenderState(D3DRENDERSTATE_AMBIENT, 0xFFFFFFFF);
    D3DMATERIAL7 m;
    D3DUtil_InitMaterial(m, 0, 0, 0, 1);
    m.ambient = {0.5f, 0.25f, 1.0f, 1.0f};
    s.dev->SetMaterial(&m);
    D3DVERTEX star(D3DVECTOR(o.X(2.0f), o.Y(6.0f), 0.5f), D3DVECTOR(0, 0, 0), 0, 0);
    s.Clear(0);
    EXPECT_EQ(s.DrawInScene(D3DPT_POINTLIST, D3DFVF_VERTEX, &star, 1), D3D_OK);
    EXPECT_RGB_NEAR(s.Pixel(2, 6), 128, 64, 255, 1);
}

// LINELIST: a horizontal line from pixel 1 to pixel 6 of row 2 lights
// pixels 1 to 5 (the last pixel is left for the next line); a vertical one
// likewise; colours run from one end to the other.
TEST(D3DDevice, LineListPixels)
{
    Flat s;
    ASSERT_TRUE(s.ok());
    const Ortho &o = s.o;
    D3DLVERTEX v[4] = {D3DLVERTEX(D3DVECTOR(o.X(1), o.Y(2), 0.5f), 0xFFFF0000, 0, 0, 0),
                       D3DLVERTEX(D3DVECTOR(o.X(6), o.Y(2), 0.5f), 0xFFFF0000, 0, 0, 0),
                       D3DLVERTEX(D3DVECTOR(o.X(7), o.Y(3), 0.5f), 0xFF000000, 0, 0, 0),
                       D3DLVERTEX(D3DVECTOR(o.X(7), o.Y(7), 0.5f), 0xFF0000FF, 0, 0, 0)};
    s.Clear(0);
    ASSERT_EQ(s.DrawInScene(D3DPT_LINELIST, D3DFVF_LVERTEX, v, 4), D3D_OK);
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(s.Pixel(x, 2), (x >= 1 && x <= 5) ? 0xFF0000u : 0u) << x;
    EXPECT_EQ(s.Pixel(7, 3), 0u);  // black end
    EXPECT_EQ(s.Pixel(7, 7), 0u);  // last pixel left out
    EXPECT_RGB_NEAR(s.Pixel(7, 5), 0, 0, 128, 1);  // halfway along
}

// Indexed triangle lists read their vertices through 16-bit indices.
TEST(D3DDevice, IndexedTriangleList)
{
    Flat s;
    ASSERT_TRUE(s.ok());
    D3DLVERTEX v[4] = {D3DLVERTEX(D3DVECTOR(-1, 1, 0.5f), 0xFF0000FF, 0, 0, 0),
                       D3DLVERTEX(D3DVECTOR(1, 1, 0.5f), 0xFF0000FF, 0, 0, 0),
                       D3DLVERTEX(D3DVECTOR(1, -1, 0.5f), 0xFF0000FF, 0, 0, 0),
                       D3DLVERTEX(D3DVECTOR(-1, -1, 0.5f), 0xFF0000FF, 0, 0, 0)};
    WORD idx[6] = {0, 1, 2, 0, 2, 3};
    s.Clear(0);
    WORD bad[3] = {0, 1, 7};
    s.InScene([&] {
        EXPECT_EQ(s.dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DFVF_LVERTEX, v, 4, idx, 6, 0), D3D_OK);
        EXPECT_EQ(s.dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DFVF_LVERTEX, v, 4, bad, 3, 0),
                  DDERR_INVALIDPARAMS);
    });
    EXPECT_EQ(s.Count(0x0000FFu), 64);
}

// A 16-bit 5-6-5 target: the clear colour and a drawn colour keep the high
// bits of each channel (dithering off).
TEST(D3DDevice, Rgb565Target)
{
    Flat s(8, 8, IID_IDirect3DRGBDevice, Rgb565());
    ASSERT_TRUE(s.ok());
    const Ortho &o = s.o;
    s.Clear(0x00FF8040);
    EXPECT_EQ(s.Pixel(0, 0), (0xF8u << 16) | (0x80u << 8) | 0x40u);
    s.InScene([&] { DrawList(s.dev, Rect(o, 4, 0, 8, 8, 0xFF0F0F0F)); });
    // 15 -> 5 bits 1 (8), 6 bits 3 (12).
    EXPECT_EQ(s.Pixel(6, 3), (8u << 16) | (12u << 8) | 8u);
}

// Sphere visibility under a 90-degree projection (near 1, far 100): the
// side planes are x = +-z and y = +-z. A sphere inside gives 0; one whose
// centre lies on a plane sets only that plane's union bit; one wholly
// outside sets the plane's intersection bit as well.
TEST(D3DDevice, ComputeSphereVisibility)
{
    Scene s(8, 8);
    ASSERT_TRUE(s.ok());
    Perspective(s.dev, 1.0f, 100.0f);
    struct Case {
        D3DVECTOR c;
        float r;
        DWORD expect;
    } cases[] = {
        {D3DVECTOR(0, 0, 50), 1, 0},
        {D3DVECTOR(-50, 0, 50), 5, D3DCLIP_LEFT},
        {D3DVECTOR(-70, 0, 50), 5, D3DCLIP_LEFT | D3DSTATUS_CLIPINTERSECTIONLEFT},
        {D3DVECTOR(50, 0, 50), 5, D3DCLIP_RIGHT},
        {D3DVECTOR(70, 0, 50), 5, D3DCLIP_RIGHT | D3DSTATUS_CLIPINTERSECTIONRIGHT},
        {D3DVECTOR(0, 50, 50), 5, D3DCLIP_TOP},
        {D3DVECTOR(0, 70, 50), 5, D3DCLIP_TOP | D3DSTATUS_CLIPINTERSECTIONTOP},
        {D3DVECTOR(0, -50, 50), 5, D3DCLIP_BOTTOM},
        {D3DVECTOR(0, -70, 50), 5, D3DCLIP_BOTTOM | D3DSTATUS_CLIPINTERSECTIONBOTTOM},
        {D3DVECTOR(0, 0, 1), 0.5f, D3DCLIP_FRONT},
        {D3DVECTOR(0, 0, 100), 1, D3DCLIP_BACK},
        {D3DVECTOR(0, 0, 150), 1, D3DCLIP_BACK | D3DSTATUS_CLIPINTERSECTIONBACK},
        // Behind the eye: outside the front plane and, since the side planes
        // meet at the eye, outside all four of them too.
        {D3DVECTOR(0, 0, -5), 1,
         D3DCLIP_FRONT | D3DSTATUS_CLIPINTERSECTIONFRONT | D3DCLIP_LEFT | D3DSTATUS_CLIPINTERSECTIONLEFT |
             D3DCLIP_RIGHT | D3DSTATUS_CLIPINTERSECTIONRIGHT | D3DCLIP_TOP | D3DSTATUS_CLIPINTERSECTIONTOP |
             D3DCLIP_BOTTOM | D3DSTATUS_CLIPINTERSECTIONBOTTOM},
    };
    for (const Case &c : cases) {
        D3DVECTOR centre = c.c;
        float r = c.r;
        DWORD status = 0xFFFFFFFF;
        ASSERT_EQ(s.dev->ComputeSphereVisibility(&centre, &r, 1, 0, &status), D3D_OK);
        EXPECT_EQ(status, c.expect) << c.c.x << "," << c.c.y << "," << c.c.z;
    }
    // Several spheres at once, and the world transform applies to them.
    D3DMATRIX world;
    D3DUtil_SetTranslateMatrix(world, 0, 0, 100);
    s.dev->SetTransform(D3DTRANSFORMSTATE_WORLD, &world);
    D3DVECTOR centres[2] = {D3DVECTOR(0, 0, -50), D3DVECTOR(0, 0, 50)};
    float radii[2] = {1, 1};
    DWORD status[2];
    ASSERT_EQ(s.dev->ComputeSphereVisibility(centres, radii, 2, 0, status), D3D_OK);
    EXPECT_EQ(status[0], 0u);
    EXPECT_EQ(status[1] & D3DSTATUS_CLIPINTERSECTIONALL, (DWORD)D3DSTATUS_CLIPINTERSECTIONBACK);
}

// The viewport maps clip space onto its rectangle and clips to it.
TEST(D3DDevice, ViewportMapsAndClips)
{
    Flat s;
    ASSERT_TRUE(s.ok());
    D3DVIEWPORT7 vp = {4, 0, 4, 4, 0.0f, 1.0f};
    ASSERT_EQ(s.dev->SetViewport(&vp), D3D_OK);
    D3DVIEWPORT7 back;
    s.dev->GetViewport(&back);
    EXPECT_EQ(back.dwX, 4u);
    D3DVIEWPORT7 too_big = {4, 4, 8, 8, 0.0f, 1.0f};
    EXPECT_NE(s.dev->SetViewport(&too_big), D3D_OK);
    s.dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00FF0000, 1.0f, 0);  // only the viewport
    const Ortho o{4, 4};
    s.InScene([&] { DrawList(s.dev, Rect(o, -10, -10, 20, 20, 0xFF00FF00)); });
    EXPECT_EQ(s.Pixel(5, 1), 0x00FF00u);
    EXPECT_EQ(s.Pixel(1, 1), 0u);
    EXPECT_EQ(s.Pixel(5, 6), 0u);
}

// Triangles whose corners all lie outside the viewport still cover it
// unless all three lie beyond the same side: here two corners always share
// a side and the third lies beyond the opposite one.
TEST(D3DDevice, TrianglesCoveringTheViewportFromOutside)
{
    Flat s;
    ASSERT_TRUE(s.ok());
    s.dev->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    D3DVIEWPORT7 vp = {2, 1, 4, 3, 0.0f, 1.0f};  // pixel centres x 2..5, y 1..3
    ASSERT_EQ(s.dev->SetViewport(&vp), D3D_OK);
    const Ortho o{4, 3};
    const float corners[][3][2] = {
        {{-10, -10}, {40, 2}, {-10, 20}},   // two beyond the left side
        {{16, -10}, {-30, 2}, {16, 20}},    // two beyond the right
        {{-10, -10}, {20, -10}, {4, 40}},   // two beyond the top
        {{-10, 20}, {20, 20}, {4, -30}},    // two beyond the bottom
    };
    for (const auto &c : corners) {
        D3DLVERTEX v[3];
        for (int i = 0; i < 3; ++i)
            v[i] = D3DLVERTEX(D3DVECTOR(o.X(c[i][0] - 2), o.Y(c[i][1] - 1), 0.5f), 0xFF00FF00, 0, 0, 0);
        s.Clear(0);
        ASSERT_EQ(s.DrawInScene(D3DPT_TRIANGLELIST, D3DFVF_LVERTEX, v, 3), D3D_OK);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const bool inside = x >= 2 && x < 6 && y >= 1 && y < 4;
                EXPECT_EQ(s.Pixel(x, y), inside ? 0x00FF00u : 0u) << "corner " << c[0][0] << " pixel " << x << "," << y;
            }
    }
}

// The game measures text with GetDC on the render target inside a scene.
TEST(D3DDevice, GetDCOnTargetDuringScene)
{
    Flat s;
    ASSERT_TRUE(s.ok());
    const Ortho &o = s.o;
    s.Clear(0);
    ASSERT_EQ(s.dev->BeginScene(), D3D_OK);
    HDC dc = nullptr;
    ASSERT_EQ(s.target->GetDC(&dc), DD_OK);
    DrawList(s.dev, Rect(o, 0, 0, 8, 8, 0xFF123456));
    s.target->ReleaseDC(dc);
    DrawList(s.dev, Rect(o, 0, 0, 4, 8, 0xFF654321));
    ASSERT_EQ(s.dev->EndScene(), D3D_OK);
    EXPECT_EQ(s.Pixel(6, 4), 0x123456u);
    EXPECT_EQ(s.Pixel(1, 4), 0x654321u);
}

TEST(D3DDevice, RenderTargetAndTextureReferences)
{
    Scene s(8, 8);
    ASSERT_TRUE(s.ok());
    IDirectDrawSurface7 *t = nullptr;
    ASSERT_EQ(s.dev->GetRenderTarget(&t), D3D_OK);
    EXPECT_EQ(t, s.target);
    t->Release();
    IDirectDrawSurface7 *tex = s.Texture(1, 1, {0xFFFFFFFF});
    s.dev->SetTexture(0, tex);
    IDirectDrawSurface7 *got = nullptr;
    s.dev->GetTexture(0, &got);
    EXPECT_EQ(got, tex);
    got->Release();
    s.dev->SetTexture(0, nullptr);
    s.dev->GetTexture(0, &got);
    EXPECT_EQ(got, nullptr);
}

// Draws are recorded and drawn later, yet every access to surface memory
// from outside the device sees them in call order: a Lock of the target in
// the middle of a scene, a texture changed through Lock between two draws
// that read it, and a texture released before EndScene.
TEST(D3DDevice, SurfaceAccessSeesDrawsInCallOrder)
{
    for (const GUID *device : {&IID_IDirect3DRGBDevice, &IID_IDirect3DHALDevice}) {
        Flat s(8, 8, *device);
        ASSERT_TRUE(s.ok());
        const Ortho &o = s.o;
        IDirectDrawSurface7 *tex = s.Texture(1, 1, {0xFF00FF00});
        ASSERT_NE(tex, nullptr);
        IDirectDrawSurface7 *doomed = vxd3dtarget::MakeTexture(s.dd, 1, 1, vxd3dtarget::Argb8888(),
                                                               [](int, int) { return 0xFF0000FFu; });
        ASSERT_NE(doomed, nullptr);
        s.Clear(0x00808080);
        ASSERT_EQ(s.dev->BeginScene(), D3D_OK);
        s.dev->SetTexture(0, tex);
        DrawList(s.dev, Rect(o, 0, 0, 2, 8, 0xFFFFFFFF));
        // The target, locked mid-scene, holds the clear and the first draw.
        DDSURFACEDESC2 ld;
        D3DUtil_InitSurfaceDesc(ld);
        ASSERT_EQ(s.target->Lock(nullptr, &ld, DDLOCK_WAIT, nullptr), DD_OK);
        EXPECT_EQ(vxd3dtarget::LockedRgb(ld, 1, 1), 0x00FF00u);
        EXPECT_EQ(vxd3dtarget::LockedRgb(ld, 5, 1), 0x808080u);
        s.target->Unlock(nullptr);
        // The texel turns red: only later draws see it.
        D3DUtil_InitSurfaceDesc(ld);
        ASSERT_EQ(tex->Lock(nullptr, &ld, DDLOCK_WAIT, nullptr), DD_OK);
        *(uint32_t *)ld.lpSurface = 0xFFFF0000;
        tex->Unlock(nullptr);
        DrawList(s.dev, Rect(o, 2, 0, 4, 8, 0xFFFFFFFF));
        // Drawn with, then let go of before the scene ends.
        s.dev->SetTexture(0, doomed);
        DrawList(s.dev, Rect(o, 4, 0, 6, 8, 0xFFFFFFFF));
        s.dev->SetTexture(0, nullptr);
        EXPECT_EQ(doomed->Release(), 0u);
        ASSERT_EQ(s.dev->EndScene(), D3D_OK);
        EXPECT_EQ(s.Pixel(1, 4), 0x00FF00u);
        EXPECT_EQ(s.Pixel(3, 4), 0xFF0000u);
        EXPECT_EQ(s.Pixel(5, 4), 0x0000FFu);
        EXPECT_EQ(s.Pixel(7, 4), 0x808080u);
    }
}
