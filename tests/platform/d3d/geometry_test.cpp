// The vertex half of the device on its own: what a draw hands on to the
// rasterizer.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "d3d/geometry.h"
#include "d3d/span.h"
#include "platform/d3dutil.h"

using namespace vxd3d;

// A draw wholly on the screen, none of it culled, gives exactly the screen
// vertices that its room is taken for beforehand, whatever its length:
// strips and fans too short for a triangle, and line strips too short for a
// line, give none and take no room.
TEST(Geometry, ADrawOnTheScreenGivesWhatItsRoomWasTakenFor)
{
    GeomState g;
    g.viewport = {0, 0, 64, 64, 0.0f, 1.0f};
    g.lighting = false;
    g.cull = 1;  // D3DCULL_NONE
    // A zigzag: every three in a row, and every two with the first, make a
    // triangle of some size.
    D3DTLVERTEX zigzag[7];
    for (int i = 0; i < 7; ++i)
        zigzag[i] = {(float)(i * 8), (float)(i % 2 ? 35 : 5), 0.5f, 1.0f, 0xFFFFFFFF, 0, 0, 0};
    for (D3DPRIMITIVETYPE type : {D3DPT_POINTLIST, D3DPT_LINELIST, D3DPT_LINESTRIP, D3DPT_TRIANGLELIST,
                                  D3DPT_TRIANGLESTRIP, D3DPT_TRIANGLEFAN}) {
        for (DWORD count = 0; count <= 7; ++count) {
            SCOPED_TRACE(testing::Message() << "type " << type << ", " << count << " vertices");
            ClipVertices scratch;
            ScreenVertices out;
            ASSERT_TRUE(ProcessDraw(g, type, D3DFVF_TLVERTEX, zigzag, 7, nullptr, count, scratch, out));
            EXPECT_EQ(out.size(), ScreenVerticesGiven(type, count));
            EXPECT_LE(out.capacity(), 3u * 7u);
        }
    }
}

// Eight vertices at a time give every bit of what one at a time gives: for
// lit and unlit draws, normals kept or normalised (some of them zero, one
// NaN), linear, exponential and no fog, and positions inside the view and
// past each of its planes, in draws whose length is not a multiple of eight.
TEST(Geometry, WideVerticesAreThoseOfTheScalarPath)
{
    if (!SpanKernelRuns(SpanKernel::Avx2Gather))
        GTEST_SKIP() << "no AVX2 here: only the scalar path runs";
    uint32_t seed = 77u;
    auto unit = [&] { return (float)((seed = seed * 1664525u + 1013904223u) >> 8) / 16777216.0f; };
    auto spread = [&](float r) { return (unit() * 2 - 1) * r; };
    D3DLIGHT7 lights[3] = {};
    for (D3DLIGHT7 &l : lights) {
        l.dltType = D3DLIGHT_DIRECTIONAL;
        l.dvDirection = D3DVECTOR(spread(1), spread(1), spread(1));
        l.dcvDiffuse = {unit(), unit(), unit(), 1.0f};
        l.dcvAmbient = {unit() * 0.2f, unit() * 0.2f, unit() * 0.2f, 1.0f};
    }
    for (int k = 0; k < 48; ++k) {
        GeomState g;
        g.viewport = {4, 2, 320, 200, 0.1f, 0.85f};
        D3DMATRIX turn_x, turn_y;
        D3DUtil_SetRotateXMatrix(turn_x, unit() * 6.28f);
        D3DUtil_SetRotateYMatrix(turn_y, unit() * 6.28f);
        g.world = turn_x * turn_y;
        g.world._41 = spread(50);
        g.world._42 = spread(50);
        g.world._43 = 100 + spread(60);
        if (k % 3 == 0) {
            g.world._11 *= 2.5f;  // a scaled world shortens the normals
            g.world._22 *= 0.5f;
        }
        D3DUtil_SetIdentityMatrix(g.view);
        D3DUtil_SetProjectionMatrix(g.proj, 1.0f, 0.625f, 1.0f, 220.0f);
        g.lighting = k % 4 != 3;
        g.normalize_normals = k % 2 == 0;
        g.ambient = 0x20304050u;
        g.material.diffuse = {unit(), unit(), unit(), unit()};
        g.material.ambient = {unit(), unit(), unit(), 1.0f};
        g.material.emissive = {unit() * 0.3f, unit() * 0.3f, unit() * 0.3f, 0.0f};
        g.lights = lights;
        g.light_count = (size_t)(k % 4);
        g.fog = k % 5 != 0;
        g.fog_vertex_mode = k % 7 == 0 ? 1 : 3;  // EXP or LINEAR
        g.fog_start = 60.0f;
        g.fog_end = 60.0f + unit() * 150.0f;
        const DWORD count = 8 * (1 + k % 5) + k % 8;
        std::vector<D3DVERTEX> v(count);
        for (DWORD i = 0; i < count; ++i) {
            D3DVECTOR n(spread(1), spread(1), spread(1));
            if (i % 11 == 3)
                n = D3DVECTOR(0, 0, 0);
            if (i == 13)
                n.x = std::numeric_limits<float>::quiet_NaN();
            v[i] = D3DVERTEX(D3DVECTOR(spread(120), spread(90), spread(150)), n, spread(2), spread(2));
        }
        ClipVertices wide, scalar;
        ASSERT_TRUE(ProcessVertices(g, D3DFVF_VERTEX, v.data(), count, wide));
        UseSpanKernel(SpanKernel::None);
        ASSERT_TRUE(ProcessVertices(g, D3DFVF_VERTEX, v.data(), count, scalar));
        UseSpanKernel(SpanKernel::Count);
        int outside = 0;
        for (DWORD i = 0; i < count; ++i) {
            const ClipVertex &a = wide[i], &b = scalar[i];
            SCOPED_TRACE(testing::Message() << "draw " << k << ", vertex " << i);
            auto same = [](float x, float y) { return std::memcmp(&x, &y, sizeof x) == 0; };
            const float fa[] = {a.x, a.y, a.z, a.w, a.r, a.g, a.b, a.a, a.sr, a.sg, a.sb, a.fog, a.u, a.v};
            const float fb[] = {b.x, b.y, b.z, b.w, b.r, b.g, b.b, b.a, b.sr, b.sg, b.sb, b.fog, b.u, b.v};
            for (size_t f = 0; f < sizeof fa / sizeof fa[0]; ++f)
                ASSERT_TRUE(same(fa[f], fb[f])) << "field " << f << ": " << fa[f] << " against " << fb[f];
            ASSERT_EQ(a.pretransformed, b.pretransformed);
            ASSERT_EQ(a.outcode, b.outcode);
            ASSERT_EQ(a.offscreen, b.offscreen);
            outside += a.outcode != 0;
            if (a.outcode == 0) {
                ASSERT_TRUE(same(a.sx, b.sx) && same(a.sy, b.sy) && same(a.sz, b.sz) && same(a.rhw, b.rhw));
            }
        }
        if (k == 47) {
            EXPECT_GT(outside, 0);
        }
    }
}
