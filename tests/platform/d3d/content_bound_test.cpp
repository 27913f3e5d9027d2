// A texture's content bound and the rows it narrows: the bound holds every
// texel that counts as a filter reads the texture (wrapped or clamped past
// its edges), and no pixel that may read one of them is cut from a row.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "d3d/content_bound.h"

using namespace vxd3d;

namespace {

struct Lcg {
    uint32_t s;
    uint32_t Next() { return s = s * 1664525u + 1013904223u; }
    int Below(int n) { return (int)((Next() >> 8) % (uint32_t)n); }
    double Unit() { return (Next() >> 8) / 16777216.0; }
};

bool InBound(const ContentBound &b, int u, int v)
{
    return !b.empty && u >= b.u0 && u <= b.u1 && v >= b.v0 && v <= b.v1 && u + v >= b.s0 && u + v <= b.s1 &&
           u - v >= b.d0 && u - v <= b.d1;
}

}  // namespace

// Against every texel of the widened texture, looked up as the filter does.
TEST(ContentBound, IsTheOctagonOfTheCountingTexelsOfTheWidenedTexture)
{
    Lcg rng{99u};
    for (int k = 0; k < 3000; ++k) {
        // Wide enough for rows of several blocks and a partial one.
        const int w = 1 + rng.Below(70), h = 1 + rng.Below(20), pitch = w + rng.Below(3);
        const bool clamp_u = rng.Below(2), clamp_v = rng.Below(2);
        const uint32_t mask = rng.Below(2) ? 0x00FFFFFFu : 0xFF000000u;
        // Mostly clear, with a few texels that count and some that count
        // only under the other mask; now and then none at all.
        const int live_per_mille = (int[]){0, 5, 30, 200, 900}[rng.Below(5)];
        std::vector<uint32_t> texels((size_t)pitch * h, 0);
        for (uint32_t &t : texels)
            t = rng.Below(1000) < live_per_mille ? rng.Next() | 0x01010101u : (rng.Next() & ~mask);
        const ContentBound got = FindContentBound(texels.data(), pitch, w, h, mask, clamp_u, clamp_v);

        auto addr = [](int i, int n, bool clamp) { return clamp ? std::clamp(i, 0, n - 1) : (i + n) % n; };
        ContentBound want;
        want.u0 = want.v0 = want.s0 = want.d0 = INT_MAX;
        want.u1 = want.v1 = want.s1 = want.d1 = INT_MIN;
        for (int v = -1; v <= h; ++v)
            for (int u = -1; u <= w; ++u) {
                if (!(texels[(size_t)addr(v, h, clamp_v) * pitch + addr(u, w, clamp_u)] & mask))
                    continue;
                want.empty = false;
                want.u0 = std::min(want.u0, u);
                want.u1 = std::max(want.u1, u);
                want.v0 = std::min(want.v0, v);
                want.v1 = std::max(want.v1, v);
                want.s0 = std::min(want.s0, u + v);
                want.s1 = std::max(want.s1, u + v);
                want.d0 = std::min(want.d0, u - v);
                want.d1 = std::max(want.d1, u - v);
            }
        SCOPED_TRACE(::testing::Message() << "case " << k << ": " << w << "x" << h << (clamp_u ? " clamp" : " wrap")
                                          << (clamp_v ? "/clamp" : "/wrap"));
        ASSERT_EQ(got.empty, want.empty);
        if (want.empty)
            continue;
        EXPECT_EQ(got.u0, want.u0);
        EXPECT_EQ(got.u1, want.u1);
        EXPECT_EQ(got.v0, want.v0);
        EXPECT_EQ(got.v1, want.v1);
        EXPECT_EQ(got.s0, want.s0);
        EXPECT_EQ(got.s1, want.s1);
        EXPECT_EQ(got.d0, want.d0);
        ASSERT_EQ(got.d1, want.d1);
    }
}

// Turned, scaled and perspective mappings of a texture onto a row of 120
// pixels: every pixel whose bilinear taps or point texel fall in the bound
// stays in the row.
TEST(ContentClip, KeepsEveryPixelThatMayReadTheBound)
{
    Lcg rng{4242u};
    int cut = 0;
    for (int k = 0; k < 400; ++k) {
        const float fw = (float)(8 << rng.Below(4)), fh = (float)(8 << rng.Below(4));
        ContentBound b;
        b.empty = false;
        b.u0 = -1 + rng.Below((int)fw);
        b.u1 = b.u0 + rng.Below((int)fw / 2 + 1);
        b.v0 = -1 + rng.Below((int)fh);
        b.v1 = b.v0 + rng.Below((int)fh / 2 + 1);
        b.s0 = b.u0 + b.v0 + rng.Below(4);
        b.s1 = b.u1 + b.v1 - rng.Below(4);
        b.d0 = b.u0 - b.v1 + rng.Below(4);
        b.d1 = b.u1 - b.v0 - rng.Below(4);
        // u = U / Q over the screen: turned by any angle, 0.3 to 3 pixels a
        // texel, with a divisor that changes by up to a factor of 4 over the
        // rows drawn.
        const double turn = rng.Unit() * 6.283185307, texel_px = 0.3 + rng.Unit() * 2.7;
        const double su = std::cos(turn) / texel_px / fw, sv = std::sin(turn) / texel_px / fh;
        const ScreenPlane q = {1.0, (rng.Unit() - 0.5) * 0.02, (rng.Unit() - 0.5) * 0.02};
        const ScreenPlane u = {rng.Unit() * q.c, su, (rng.Unit() - 0.5) * 0.05};
        const ScreenPlane v = {rng.Unit() * q.c, sv, (rng.Unit() - 0.5) * 0.05};
        const ContentClip clip(b, fw, fh, u, v, q);
        for (int y = 0; y < 40; ++y) {
            int64_t lo = 0, hi = 119;
            clip.NarrowRow(y, lo, hi);
            for (int x = 0; x < 120; ++x) {
                const double qq = q.c + q.dx * x + q.dy * y;
                const float s = (float)((u.c + u.dx * x + u.dy * y) / qq * fw);
                const float t = (float)((v.c + v.dx * x + v.dy * y) / qq * fh);
                const int iu = (int)std::floor(s - 0.5f), iv = (int)std::floor(t - 0.5f);
                bool reads = InBound(b, (int)std::floor(s), (int)std::floor(t));
                for (int du = 0; du < 2; ++du)
                    for (int dv = 0; dv < 2; ++dv)
                        reads = reads || InBound(b, iu + du, iv + dv);
                const bool kept = x >= lo && x <= hi;
                ASSERT_TRUE(kept || !reads) << "case " << k << " pixel " << x << "," << y;
                cut += !kept;
            }
        }
    }
    EXPECT_GT(cut, 0);
}

// One texel at (10, 10), a pixel a texel: the row through it keeps only
// the pixels near it, rows far from it keep none, and an empty bound keeps
// nothing.
TEST(ContentClip, KeepsOnlyWhatLiesNearTheBound)
{
    ContentBound b;
    b.empty = false;
    b.u0 = b.u1 = b.v0 = b.v1 = 10;
    b.s0 = b.s1 = 20;
    b.d0 = b.d1 = 0;
    const ScreenPlane u = {0.0, 1.0 / 32, 0.0}, v = {0.0, 0.0, 1.0 / 32}, q = {1.0, 0.0, 0.0};
    const ContentClip clip(b, 32.0f, 32.0f, u, v, q);
    int64_t lo = 0, hi = 31;
    clip.NarrowRow(10, lo, hi);
    EXPECT_GE(lo, 6);
    EXPECT_LE(hi, 14);
    EXPECT_LE(lo, 9);
    EXPECT_GE(hi, 11);
    lo = 0, hi = 31;
    clip.NarrowRow(25, lo, hi);
    EXPECT_GT(lo, hi);

    const ContentClip none(ContentBound{}, 32.0f, 32.0f, u, v, q);
    lo = 0, hi = 31;
    none.NarrowRow(10, lo, hi);
    EXPECT_GT(lo, hi);
}

// The cache answers each texture, mask and addressing as a fresh look
// would, also for a texture that changed once the cache was cleared.
TEST(ContentBoundCache, AnswersAsAFreshLookForEachTextureAndMask)
{
    const int w = 16, h = 16;
    std::vector<uint32_t> a((size_t)w * h, 0), b((size_t)w * h, 0);
    a[3 * w + 5] = 0x00FF0000u;   // a colour that counts when added
    a[12 * w + 9] = 0x80000000u;  // an alpha that counts when blended
    b[0] = 0x00000001u;           // on the edge: wrapping reads it past the others
    auto same = [](const ContentBound &x, const ContentBound &y) {
        return x.empty == y.empty && (x.empty || (x.u0 == y.u0 && x.u1 == y.u1 && x.v0 == y.v0 && x.v1 == y.v1 &&
                                                  x.s0 == y.s0 && x.s1 == y.s1 && x.d0 == y.d0 && x.d1 == y.d1));
    };
    ContentBoundCache cache;
    for (int round = 0; round < 2; ++round)
        for (const std::vector<uint32_t> *t : {&a, &b})
            for (uint32_t mask : {0x00FFFFFFu, 0xFF000000u})
                for (bool clamp : {false, true}) {
                    const ContentBound got = cache.Find(t->data(), w, w, h, mask, clamp, clamp);
                    EXPECT_TRUE(same(got, FindContentBound(t->data(), w, w, h, mask, clamp, clamp)))
                        << "round " << round << (t == &a ? " a" : " b") << std::hex << " mask " << mask << " clamp "
                        << clamp;
                }
    cache.Clear();
    a[3 * w + 5] = 0;
    a[7 * w + 7] = 0x00000100u;
    EXPECT_TRUE(same(cache.Find(a.data(), w, w, h, 0x00FFFFFFu, false, false),
                     FindContentBound(a.data(), w, w, h, 0x00FFFFFFu, false, false)));
}

// Against the cells of every texel of the asked rectangle, looked up as the
// filter does, asked in any order (a cell is looked at when first asked
// about), on sizes that end in part of a cell.
TEST(ContentCells, AnyInIsWhetherATexelOfTheRectangleCounts)
{
    Lcg rng{4242u};
    ContentCells cells;
    for (int k = 0; k < 400; ++k) {
        const int w = 1 + rng.Below(40), h = 1 + rng.Below(40), pitch = w + rng.Below(3);
        const uint32_t mask = rng.Below(2) ? 0x00FFFFFFu : 0xFF000000u;
        const int live_per_mille = (int[]){0, 2, 10, 60}[rng.Below(4)];
        std::vector<uint32_t> texels((size_t)pitch * h, 0);
        for (uint32_t &t : texels)
            t = rng.Below(1000) < live_per_mille ? rng.Next() | 0x01010101u : (rng.Next() & ~mask);
        cells.Reset(texels.data(), pitch, w, h, mask);
        auto addr = [](int i, int n, bool clamp) { return clamp ? std::clamp(i, 0, n - 1) : ((i % n) + n) % n; };
        for (int q = 0; q < 40; ++q) {
            const bool clamp_u = rng.Below(2), clamp_v = rng.Below(2);
            const int u0 = rng.Below(w + 20) - 10, v0 = rng.Below(h + 20) - 10;
            const int u1 = u0 + rng.Below(rng.Below(2) ? 4 : w + 4), v1 = v0 + rng.Below(rng.Below(2) ? 4 : h + 4);
            // The cells the rectangle's texels lie in, and whether one holds
            // a texel that counts.
            const int cell = ContentCells::kCell, cols = (w + cell - 1) / cell, rows = (h + cell - 1) / cell;
            std::vector<bool> read((size_t)cols * rows, false);
            for (int v = v0; v <= v1; ++v)
                for (int u = u0; u <= u1; ++u)
                    read[(size_t)(addr(v, h, clamp_v) / cell) * cols + addr(u, w, clamp_u) / cell] = true;
            bool want = false;
            for (int v = 0; v < h; ++v)
                for (int u = 0; u < w; ++u)
                    want = want || (read[(size_t)(v / cell) * cols + u / cell] && (texels[(size_t)v * pitch + u] & mask));
            ASSERT_EQ(cells.AnyIn(u0, u1, v0, v1, clamp_u, clamp_v), want)
                << "case " << k << ": " << w << "x" << h << " columns " << u0 << ".." << u1 << " rows " << v0 << ".."
                << v1 << (clamp_u ? " clamp" : " wrap") << (clamp_v ? "/clamp" : "/wrap");
        }
    }
}

// The cache's cells answer as fresh ones for each texture and mask, and
// anew once cleared, also for a texture that changed in between.
TEST(ContentBoundCache, CellsAnswerAsFreshOnes)
{
    const int w = 32, h = 16;
    std::vector<uint32_t> a((size_t)w * h, 0), b((size_t)w * h, 0);
    a[3 * w + 5] = 0x00FF0000u;
    a[12 * w + 20] = 0x80000000u;
    b[15 * w + 31] = 0x00000001u;
    ContentBoundCache cache;
    auto agree = [&](const std::vector<uint32_t> &t, uint32_t mask) {
        ContentCells fresh;
        fresh.Reset(t.data(), w, w, h, mask);
        for (int v = -2; v < h; v += 3)
            for (int u = -2; u < w; u += 3) {
                ContentCells &cached = cache.FindCells(t.data(), w, w, h, mask);
                if (cached.AnyIn(u, u + 4, v, v + 4, false, false) != fresh.AnyIn(u, u + 4, v, v + 4, false, false))
                    return false;
            }
        return true;
    };
    for (int round = 0; round < 2; ++round)
        for (const std::vector<uint32_t> *t : {&a, &b})
            for (uint32_t mask : {0x00FFFFFFu, 0xFF000000u})
                EXPECT_TRUE(agree(*t, mask)) << "round " << round << (t == &a ? " a" : " b") << std::hex << " mask "
                                             << mask;
    cache.Clear();
    a[3 * w + 5] = 0;
    a[9 * w + 9] = 0x00000100u;
    EXPECT_TRUE(agree(a, 0x00FFFFFFu));
}
