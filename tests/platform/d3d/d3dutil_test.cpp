// The sample framework's helpers as the game relies on them.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>

#include "platform/d3dutil.h"

namespace {

void ExpectMatrix(const D3DMATRIX &m, const float (&e)[16])
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR((&m._11)[i], e[i], 1e-5f) << "element " << i;
}

}  // namespace

TEST(D3DUtil, ViewMatrixLooksAlongZ)
{
    D3DMATRIX m;
    ASSERT_EQ(D3DUtil_SetViewMatrix(m, D3DVECTOR(1, 2, 3), D3DVECTOR(1, 2, 4), D3DVECTOR(0, 1, 0)), S_OK);
    ExpectMatrix(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, -2, -3, 1});
}

// Looking along +x with y up: z = (1, 0, 0), y = (0, 1, 0), x = y x z =
// (0, 0, -1); the axes stand in the columns.
TEST(D3DUtil, ViewMatrixColumnsAreTheAxes)
{
    D3DMATRIX m;
    ASSERT_EQ(D3DUtil_SetViewMatrix(m, D3DVECTOR(0, 0, 0), D3DVECTOR(5, 0, 0), D3DVECTOR(0, 3, 0)), S_OK);
    ExpectMatrix(m, {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1});
    // An up vector with a component along the view is made perpendicular.
    D3DMATRIX n;
    ASSERT_EQ(D3DUtil_SetViewMatrix(n, D3DVECTOR(0, 0, 0), D3DVECTOR(5, 0, 0), D3DVECTOR(7, 3, 0)), S_OK);
    ExpectMatrix(n, {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1});
}

// Up along the view: (0, 1, 0) is tried and is parallel too, so (0, 0, 1)
// serves: y = (0, 0, 1), z = (0, 1, 0), x = (-1, 0, 0).
TEST(D3DUtil, ViewMatrixFallsBackToOtherUpVectors)
{
    D3DMATRIX m;
    ASSERT_EQ(D3DUtil_SetViewMatrix(m, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 2, 0), D3DVECTOR(0, 5, 0)), S_OK);
    ExpectMatrix(m, {-1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1});
    // Up along z while looking along z: (0, 1, 0) takes its place.
    ASSERT_EQ(D3DUtil_SetViewMatrix(m, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 2), D3DVECTOR(0, 0, 1)), S_OK);
    ExpectMatrix(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
}

TEST(D3DUtil, ViewMatrixUntouchedWhenEyeAndTargetMeet)
{
    D3DMATRIX m;
    for (int i = 0; i < 16; ++i)
        (&m._11)[i] = 7.0f;
    EXPECT_EQ(D3DUtil_SetViewMatrix(m, D3DVECTOR(1, 1, 1), D3DVECTOR(1, 1, 1), D3DVECTOR(0, 1, 0)), E_INVALIDARG);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ((&m._11)[i], 7.0f);
}

// The scene's projection: fov 0.75, aspect 0.75, near 10, far 50000.
TEST(D3DUtil, ProjectionMatrix)
{
    D3DMATRIX m;
    ASSERT_EQ(D3DUtil_SetProjectionMatrix(m, 0.75f, 0.75f, 10.0f, 50000.0f), S_OK);
    float c = std::cos(0.375f) / std::sin(0.375f), q = 50000.0f / (50000.0f - 10.0f);
    ExpectMatrix(m, {0.75f * c, 0, 0, 0, 0, c, 0, 0, 0, 0, q, 1, 0, 0, -q * 10.0f, 0});
    EXPECT_EQ(D3DUtil_SetProjectionMatrix(m, 0.75f, 0.75f, 10.0f, 10.001f), E_INVALIDARG);
}

// Row-vector rotations: Ry first row (cos, 0, -sin), third (sin, 0, cos);
// Rx second row (0, cos, sin), third (0, -sin, cos); Rz first row
// (cos, sin, 0), second (-sin, cos, 0).
TEST(D3DUtil, RotationConventions)
{
    const float a = 0.3f, c = std::cos(a), s = std::sin(a);
    D3DMATRIX m;
    D3DUtil_SetRotateYMatrix(m, a);
    ExpectMatrix(m, {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1});
    D3DUtil_SetRotateXMatrix(m, a);
    ExpectMatrix(m, {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1});
    D3DUtil_SetRotateZMatrix(m, a);
    ExpectMatrix(m, {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    // About the y axis the general rotation is Ry.
    D3DMATRIX r;
    D3DUtil_SetRotationMatrix(r, D3DVECTOR(0, 2, 0), a);
    ExpectMatrix(r, {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1});
}

TEST(D3DUtil, MaterialAndLightInitialisers)
{
    D3DMATERIAL7 m;
    std::memset(&m, 0xFF, sizeof(m));
    D3DUtil_InitMaterial(m, 0, 0, 0, 1);
    EXPECT_EQ(m.diffuse.a, 1.0f);
    EXPECT_EQ(m.ambient.a, 1.0f);
    EXPECT_EQ(m.diffuse.r, 0.0f);
    EXPECT_EQ(m.emissive.r, 0.0f);
    EXPECT_EQ(m.specular.a, 0.0f);
    EXPECT_EQ(m.power, 0.0f);

    D3DLIGHT7 l;
    D3DUtil_InitLight(l, D3DLIGHT_DIRECTIONAL, -400, -200, 400);
    EXPECT_EQ(l.dltType, D3DLIGHT_DIRECTIONAL);
    EXPECT_EQ(l.dcvDiffuse.r, 1.0f);
    EXPECT_EQ(l.dcvDiffuse.a, 0.0f);
    EXPECT_EQ(l.dcvSpecular.g, 1.0f);
    EXPECT_EQ(l.dcvAmbient.r, 0.0f);
    EXPECT_EQ(l.dvDirection.x, -400.0f);
    EXPECT_EQ(l.dvRange, std::sqrt(FLT_MAX));
    EXPECT_EQ(l.dvAttenuation0, 1.0f);
    EXPECT_EQ(l.dvAttenuation1, 0.0f);

    DDSURFACEDESC2 sd;
    D3DUtil_InitSurfaceDesc(sd, DDSD_CAPS, DDSCAPS_TEXTURE);
    EXPECT_EQ(sd.dwSize, sizeof(DDSURFACEDESC2));
    EXPECT_EQ(sd.ddpfPixelFormat.dwSize, sizeof(DDPIXELFORMAT));
    EXPECT_EQ(sd.ddsCaps.dwCaps, (DWORD)DDSCAPS_TEXTURE);
}
