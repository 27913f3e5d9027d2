// The vector span is built once per instruction set (on AVX2 once per way
// of fetching texels) from one source; every build must give the same
// pixels and depths for the same span, over every state it handles,
// magnified and minified textures, wrap and clamp, short and long spans. Rows drawn in one call share groups of lanes: they must
// come out as they do one call each.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "d3d/span.h"

using namespace vxd3d;

namespace {

struct Lcg {
    uint32_t s;
    uint32_t Next() { return s = s * 1664525u + 1013904223u; }
    float Unit() { return (float)(Next() >> 8) / 16777216.0f; }
    int Below(int n) { return (int)(Next() >> 8) % n; }
};

// The kernels this processor runs; the tests need two to compare.
std::vector<SpanFn (*)(int, int, int)> Builds()
{
    std::vector<SpanFn (*)(int, int, int)> builds;
    if (SpanKernelRuns(SpanKernel::Avx2Gather))
        builds.push_back(&PickSpanAvx2);
    if (SpanKernelRuns(SpanKernel::Avx2Loads))
        builds.push_back(&PickSpanAvx2Loads);
    if (SpanKernelRuns(SpanKernel::Avx512))
        builds.push_back(&PickSpanAvx512);
    return builds;
}

constexpr int kW = 64, kRows = 4;

struct Buffers {
    std::vector<uint32_t> color;
    std::vector<uint16_t> depth16;
    std::vector<uint32_t> depth32;
};

Buffers RandomStart(Lcg &rng)
{
    Buffers start;
    start.color.resize((size_t)kW * kRows);
    start.depth16.resize((size_t)kW * kRows);
    start.depth32.resize((size_t)kW * kRows);
    for (uint32_t &c : start.color)
        c = rng.Next() & 0x00FFFFFF;
    for (uint16_t &z : start.depth16)
        z = (uint16_t)rng.Next();
    for (uint32_t &z : start.depth32)
        z = rng.Next() & 0xFFFFFF00u;
    return start;
}

// Draws the rows on every build, all in one call and a row per call: the
// results agree, and only the rows' own pixels change. A row that starts
// late gives the pixels the whole row gives from there on.
void ExpectBuildsAgree(int tex, int blend, int depth, const SpanState &st, const SpanArgs &sa, const Buffers &start,
                       int k)
{
    std::vector<SpanFn> fns;
    for (auto pick : Builds()) {
        fns.push_back(pick(tex, blend, depth));
        ASSERT_NE(fns.back(), nullptr);
    }
    const int count = sa.count;
    auto run = [&](SpanFn f, bool row_by_row, const SpanArgs &args) {
        Buffers buf = start;
        SpanState s = st;
        s.color_bits = (uint8_t *)buf.color.data();
        s.depth_bits = depth == 2 ? (uint8_t *)buf.depth16.data() : (uint8_t *)buf.depth32.data();
        if (!row_by_row) {
            f(s, args);
            return buf;
        }
        for (int r = 0; r < count; ++r) {
            SpanArgs one = args;
            one.rows = &args.rows[r];
            one.count = 1;
            f(s, one);
        }
        return buf;
    };
    // The first build with all rows in one call against every build so,
    // then each build a row per call.
    const Buffers a = run(fns[0], false, sa);
    for (size_t o = 0; o < fns.size() * 2; ++o) {
        if (o == 0)
            continue;
        const Buffers b = run(fns[o % fns.size()], o >= fns.size(), sa);
        ASSERT_EQ(a.color, b.color) << "case " << k << " against build " << o % fns.size() << " rows one by one "
                                    << (o >= fns.size()) << " tex " << tex << " blend " << blend << " depth "
                                    << depth << " rows " << count;
        ASSERT_EQ(a.depth16, b.depth16) << "case " << k << " against " << o;
        ASSERT_EQ(a.depth32, b.depth32) << "case " << k << " against " << o;
    }
    // Only the rows' own pixels change.
    for (int y = 0; y < kRows; ++y) {
        for (int x = 0; x < kW; ++x) {
            if (y >= count || x < sa.rows[y].first || x > sa.rows[y].x1) {
                ASSERT_EQ(a.color[(size_t)y * kW + x], start.color[(size_t)y * kW + x]) << "case " << k;
            }
        }
    }
    std::vector<SpanRow> whole(sa.rows, sa.rows + count);
    for (SpanRow &row : whole)
        row.first = row.x0;
    SpanArgs whole_args = sa;
    whole_args.rows = whole.data();
    const Buffers w = run(fns.back(), false, whole_args);
    for (int y = 0; y < count; ++y)
        for (int x = sa.rows[y].first; x <= sa.rows[y].x1; ++x) {
            const size_t i = (size_t)y * kW + x;
            ASSERT_EQ(a.color[i], w.color[i]) << "case " << k << " late start, pixel " << x << "," << y;
            ASSERT_EQ(a.depth16[i], w.depth16[i]) << "case " << k << " late start";
            ASSERT_EQ(a.depth32[i], w.depth32[i]) << "case " << k << " late start";
        }
}

}  // namespace

TEST(Span, EveryInstructionSetGivesTheSamePixels)
{
    if (Builds().size() < 2)
        GTEST_SKIP() << "this processor runs at most one of the builds";
    Lcg rng{12345u};
    const int tw = 32, th = 16;
    std::vector<uint32_t> texture((size_t)tw * th);
    for (uint32_t &t : texture)
        t = rng.Next();
    const Buffers start = RandomStart(rng);

    for (int k = 0; k < 2000; ++k) {
        const int tex = rng.Below(3), blend = rng.Below(3);
        const int depth = (int[]){0, 2, 4}[rng.Below(3)];

        SpanState st;
        st.color_pitch = kW * 4;
        st.depth_pitch = depth == 2 ? kW * 2 : kW * 4;
        st.zfunc = (int[]){2, 4, 5, 7, 8}[rng.Below(5)];
        st.zwrite = rng.Below(2) == 0;
        st.fog = rng.Below(2) == 0;
        st.fog_rb8 = rng.Next() & 0x00FF00FF;
        st.fog_g8 = rng.Next() & 0xFF;
        st.tex = (const int32_t *)texture.data();
        st.tex_pitch = tw;
        st.tex_w = tw;
        st.tex_h = th;
        st.clamp_u = rng.Below(2) == 0;
        st.clamp_v = rng.Below(2) == 0;
        st.fw = (float)tw;
        st.fh = (float)th;
        st.or_mask = rng.Below(2) ? 0xFF000000u : 0;

        // One to four rows, as a triangle gives them: one per target row,
        // each with its own start and length (an empty one now and then).
        const int count = 1 + rng.Below(kRows);
        SpanRow rows[kRows];
        float ddx[A_COUNT];
        for (int i = 0; i < A_COUNT; ++i)
            ddx[i] = (rng.Unit() - 0.5f) * 0.05f;
        // Texture steps from strongly magnified to minified, either way.
        const float scale = (float[]){0.002f, 0.01f, 0.1f, 1.0f}[rng.Below(4)];
        ddx[A_U] = (rng.Unit() - 0.5f) * scale;
        ddx[A_V] = (rng.Unit() - 0.5f) * scale * 0.3f;
        ddx[A_RHW] = (rng.Unit() - 0.5f) * 0.01f;
        for (int r = 0; r < count; ++r) {
            SpanRow &row = rows[r];
            float *base = row.base;
            for (int i = 0; i < A_COUNT; ++i)
                base[i] = rng.Unit();
            base[A_U] = (rng.Unit() - 0.5f) * 3.0f;
            base[A_V] = (rng.Unit() - 0.5f) * 3.0f;
            base[A_RHW] = 0.5f + rng.Unit();
            const int x0 = rng.Below(24), len = (int[]){0, 1, 2, 5, 8, 15, 16, 17, 33, 40}[rng.Below(10)];
            row.y = r;
            row.x0 = x0;
            row.x1 = x0 + len - 1;
            // Now and then the row's start is skipped, as a texture's
            // margin skips it.
            row.first = rng.Below(3) ? x0 : x0 + rng.Below(len + 1);
        }
        SpanArgs sa{rows, count, ddx, rng.Below(2) == 0, rng.Below(2) == 0, 0, 0, 0, 0};
        const uint32_t c8[3] = {rng.Next() & 0xFF, rng.Next() & 0xFF, rng.Next() & 0xFF};
        sa.rb8 = c8[0] << 16 | c8[2];
        sa.ag8 = (rng.Next() & 0xFF) << 16 | c8[1];
        // Weights of 256 too, which leave the texel as it is.
        const bool white = rng.Below(3) == 0;
        sa.drb = white ? 0x01000100u : (c8[0] + 1) << 16 | (c8[2] + 1);
        sa.dag = white ? 0x01000100u : 0x01000000u | (c8[1] + 1);

        ExpectBuildsAgree(tex, blend, depth, st, sa, start, k);
        if (HasFatalFailure())
            return;
    }
}

// An explosion's sprites: turned, magnified one to three times, so that a
// group of lanes reaches across many texel rows, over a texture with clear
// areas, additive and the other blends, on 16-bit depth. The fog weight
// sits at or just under 256 (near things), changing within a group.
TEST(Span, TurnedSpritesNearTheFogStartGiveTheSamePixelsOnEveryBuild)
{
    if (Builds().size() < 2)
        GTEST_SKIP() << "this processor runs at most one of the builds";
    Lcg rng{777u};
    const int tw = 64, th = 64;
    std::vector<uint32_t> texture((size_t)tw * th);
    for (int y = 0; y < th; ++y)
        for (int x = 0; x < tw; ++x)
            texture[(size_t)y * tw + x] = ((x / 8 + y / 8) % 3 == 0) ? 0u : rng.Next();
    const Buffers start = RandomStart(rng);

    for (int k = 0; k < 1000; ++k) {
        const int blend = (int[]){1, 1, 0, 2}[rng.Below(4)];
        SpanState st;
        st.color_pitch = kW * 4;
        st.depth_pitch = kW * 2;
        st.zfunc = 4;
        st.zwrite = rng.Below(4) == 0;
        st.fog = rng.Below(4) != 0;
        st.fog_rb8 = rng.Below(2) ? 0 : rng.Next() & 0x00FF00FF;
        st.fog_g8 = rng.Below(2) ? 0 : rng.Next() & 0xFF;
        st.tex = (const int32_t *)texture.data();
        st.tex_pitch = tw;
        st.tex_w = tw;
        st.tex_h = th;
        st.clamp_u = st.clamp_v = rng.Below(2) == 0;
        st.fw = (float)tw;
        st.fh = (float)th;

        const int count = 1 + rng.Below(kRows);
        SpanRow rows[kRows];
        float ddx[A_COUNT] = {};
        const float turn = rng.Unit() * 6.2831853f, texels = 1.0f / (1.0f + 2.0f * rng.Unit());
        ddx[A_U] = std::cos(turn) * texels / tw;
        ddx[A_V] = std::sin(turn) * texels / th;
        ddx[A_Z] = (rng.Unit() - 0.5f) * 0.01f;
        ddx[A_RHW] = rng.Below(2) ? 0.0f : (rng.Unit() - 0.5f) * 0.002f;
        ddx[A_FOG] = (rng.Unit() - 0.5f) * 0.0004f;
        const float fog = (float[]){1.0f, 0.999f, 0.998f, 1.003f}[rng.Below(4)];
        for (int r = 0; r < count; ++r) {
            SpanRow &row = rows[r];
            float *base = row.base;
            for (int i = 0; i < A_COUNT; ++i)
                base[i] = rng.Unit();
            base[A_RHW] = 1.0f;
            base[A_FOG] = fog;
            base[A_U] = rng.Unit() * 2.0f - 0.5f;
            base[A_V] = rng.Unit() * 2.0f - 0.5f;
            const int x0 = rng.Below(24), len = (int[]){1, 7, 16, 17, 31, 40}[rng.Below(6)];
            row.y = r;
            row.x0 = x0;
            row.x1 = x0 + len - 1;
            // Now and then the row's start is skipped, as a texture's
            // margin skips it.
            row.first = rng.Below(3) ? x0 : x0 + rng.Below(len + 1);
        }
        SpanArgs sa{rows, count, ddx, ddx[A_RHW] != 0.0f, false, 0, 0, 0, 0};
        sa.drb = (rng.Next() & 0xFF) << 16 | (rng.Next() & 0xFF);
        sa.dag = 0x01000000u | (rng.Next() & 0xFF);

        ExpectBuildsAgree(2, blend, 2, st, sa, start, k);
        if (HasFatalFailure())
            return;
    }
}
