// The vector span, written once over an instruction set V: V gives the lane
// count N, the vector types (GCC vector extensions: F float, I int32,
// U uint32, US uint16, all of one width), K a set of lanes (a
// vector of all-ones lanes, or a mask register), and the few operations
// that the extensions do not spell. Included only by the files that build
// it for one instruction set each; every function here depends on V, so
// each build stays inside its own file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "d3d/span.h"

namespace vxd3d {
namespace simd {

// The address `lanes` elements before p, for a masked move whose first
// live lane is `lanes`: the lanes before it are never touched.
template <class T>
T *Back(T *p, int lanes)
{
    return reinterpret_cast<T *>(reinterpret_cast<std::uintptr_t>(p) - sizeof(T) * (std::size_t)lanes);
}

template <class V>
struct Ops {
    using F = typename V::F;
    using I = typename V::I;
    using U = typename V::U;
    using US = typename V::US;

    // A broadcast: F{} + v would cost an add, and turn -0 into +0.
    static F Splat(float v) { return V::Broadcast(v); }
    static I Splat(int32_t v) { return I{} + v; }
    static F LaneF()
    {
        F l{};
        for (int i = 0; i < V::N; ++i)
            l[i] = (float)i;
        return l;
    }
    static I LaneI()
    {
        I l{};
        for (int i = 0; i < V::N; ++i)
            l[i] = i;
        return l;
    }
    static F Clamp01(F v) { return V::Min(V::Max(v, F{}), Splat(1.0f)); }
    // Within +-kTexelLimit; a NaN lane takes the low end (the maximum
    // answers its second operand then).
    static F LimitTexel(F v) { return V::Min(V::Max(v, Splat(-kTexelLimit)), Splat(kTexelLimit)); }
    static I Trunc(F v) { return __builtin_convertvector(v, I); }
    static I Srl32(I v, int n) { return (I)((U)v >> n); }
    static I Srl16(I v, int n) { return (I)((US)v >> n); }
    // 16-bit lanes wrap: products of a byte and a weight up to 256 fill
    // all sixteen bits, so the arithmetic is unsigned.
    static I Mul16(I a, I b) { return (I)((US)a * (US)b); }
    static I Add16(I a, I b) { return (I)((US)a + (US)b); }
    static I Sub16(I a, I b) { return (I)((US)a - (US)b); }
    // Texel index of i on an axis of n texels: clamped, or wrapped on a
    // power of two.
    static int32_t AddrOne(int32_t i, int n, bool clamp)
    {
        if (clamp)
            return i < 0 ? 0 : (i >= n ? n - 1 : i);
        return i & (n - 1);
    }
    static I Addr(I i, int n, bool clamp)
    {
        if (clamp)
            return V::MinI(V::MaxI(i, I{}), Splat(n - 1));
        return i & (n - 1);
    }
    // a * wa + b * wb in 1/256 steps, for two 8-bit channels, one in each
    // 16-bit half of a lane (0x00XX00YY).
    static I Mix(I a, I b, I wa, I wb) { return Srl16(Add16(Mul16(a, wa), Mul16(b, wb)), 8); }
};

template <class V, int TEX, int BLEND, int DEPTH>
void Span(const SpanState &c, const SpanArgs &a)
{
    using O = Ops<V>;
    using F = typename V::F;
    using I = typename V::I;
    using K = typename V::K;  // a set of lanes
    constexpr int N = V::N;
    const float *D = a.ddx;
    const F lane = O::LaneF();
    const F zero{}, one = O::Splat(1.0f), c255 = O::Splat(255.0f), c256 = O::Splat(256.0f), half = O::Splat(0.5f);
    const int32_t *tex = c.tex;
    const I alpha_or = O::Splat((int32_t)(c.or_mask >> 8) & 0x00FF0000);
    const F fw = O::Splat(c.fw), fh = O::Splat(c.fh);
    const F dz = O::Splat(D[A_Z]), drhw = O::Splat(D[A_RHW]);
    const F dr = O::Splat(D[A_R]), dg = O::Splat(D[A_G]), db = O::Splat(D[A_B]), da = O::Splat(D[A_A]);
    const F df = O::Splat(D[A_FOG]), du = O::Splat(D[A_U]), dv = O::Splat(D[A_V]);
    const I sign = O::Splat((int32_t)0x80000000u);
    const I byte = O::Splat(255);
    const I m16 = O::Splat(0x00FF00FF);
    const I w256 = O::Splat(0x01000100);
    const I alpha_one = O::Splat(0x01000000);  // weight 256 in the alpha lane
    const I rgb_mask = O::Splat(0x00FFFFFF);
    const I onei = O::Splat(1);
    const I tpitch = O::Splat(c.tex_pitch);
    const I const_rb = O::Splat((int32_t)a.rb8), const_ag = O::Splat((int32_t)a.ag8);
    const I const_drb = O::Splat((int32_t)a.drb), const_dag = O::Splat((int32_t)a.dag);
    const I fog_rb = O::Splat((int32_t)c.fog_rb8), fog_g = O::Splat((int32_t)c.fog_g8);
    const bool white = a.drb == 0x01000100u && a.dag == 0x01000100u;

    // The rows' pixels fill the lanes in order: a group may hold the end of
    // one row and the start of the next, so that short rows do not leave
    // most lanes idle. A pixel's values depend only on its row and on its
    // distance from the row's start, whichever lane it lands in. At most
    // two rows share a group, so their moves are written out, not looped.
    struct Stretch {
        const SpanRow *row;
        int first, count;  // lanes
        int x;             // pixel of lane `first`
        uint8_t *At(uint8_t *bits, int pitch, int bytes) const
        {
            return bits + (std::ptrdiff_t)row->y * pitch + (std::ptrdiff_t)x * bytes;
        }
    };
    const SpanRow *next = a.rows, *const rows_end = a.rows + a.count;
    int taken = 0;  // pixels of *next already in a group
    auto skip_empty = [&] {
        while (next < rows_end && next->x1 < next->first)
            ++next;
    };
    // Up to `room` pixels of the next row, from lane `first` on.
    auto take = [&](int first, int room) {
        const int left = next->x1 - next->first + 1 - taken;
        const Stretch p{next, first, left < room ? left : room, next->first + taken};
        taken += p.count;
        if (p.count == left) {
            ++next;
            taken = 0;
            skip_empty();
        }
        return p;
    };
    // One group, built for one row or two, so that the one-row case carries
    // nothing of the other.
    auto group = [&](auto two, const Stretch &p0, const Stretch &p1) {
        constexpr bool two_rows = decltype(two)::value;
        const SpanRow *row = p0.row;
        const int x = p0.x;
        const int count = two_rows ? p1.first + p1.count : p0.count;
        // Lanes from the second row's first on take its values (lanes past
        // the last pixel extend it).
        const K second = V::Not(V::FirstLanes(p1.first));
        auto base = [&](int k) {
            const F b = O::Splat(row->base[k]);
            return two_rows ? (F)V::Select(second, (I)O::Splat(p1.row->base[k]), (I)b) : b;
        };
        const F bz = base(A_Z), brhw = base(A_RHW);
        const F br = base(A_R), bg = base(A_G), bb = base(A_B), ba = base(A_A);
        const F bf = base(A_FOG), bu = base(A_U), bv = base(A_V);
        F n;
        if (two_rows) {
            const I n0 = O::LaneI() + (x - row->x0), n1 = O::LaneI() + (p1.x - p1.row->x0 - p1.first);
            n = __builtin_convertvector(V::Select(second, n1, n0), F);
        } else {
            n = O::Splat((float)(x - row->x0)) + lane;
        }
        uint32_t *crow = (uint32_t *)(c.color_bits + (std::ptrdiff_t)row->y * c.color_pitch);
        uint8_t *zrow = DEPTH ? c.depth_bits + (std::ptrdiff_t)row->y * c.depth_pitch : nullptr;
        auto color_at = [&](const Stretch &p) { return (int32_t *)p.At(c.color_bits, c.color_pitch, 4); };
        auto depth_at = [&](const Stretch &p) { return p.At(c.depth_bits, c.depth_pitch, DEPTH); };
        K mask = V::FirstLanes(count);
        I zi{}, zold{};
        if (DEPTH) {
            const F z = O::Clamp01(bz + dz * n);
            I zs, os;
            if (DEPTH == 2) {
                zi = O::Trunc(z * O::Splat(65535.0f));
                if (two_rows) {
                    zold = V::LoadZ16Lanes(zold, (const uint16_t *)depth_at(p0), 0, p0.count);
                    zold = V::LoadZ16Lanes(zold, (const uint16_t *)depth_at(p1), p1.first, p1.count);
                } else {
                    zold = V::LoadZ16((const uint16_t *)zrow + x, count);
                }
                zs = zi;
                os = zold;
            } else {
                zi = O::Trunc(z * O::Splat(16777215.0f)) << 8;
                if (two_rows) {
                    zold = V::LoadLanes(zold, (const int32_t *)depth_at(p0), 0, p0.count);
                    zold = V::LoadLanes(zold, (const int32_t *)depth_at(p1), p1.first, p1.count);
                } else {
                    zold = V::Load((const int32_t *)zrow + x, count);
                }
                zs = zi ^ sign;
                os = zold ^ sign;
            }
            K pass;
            switch (c.zfunc) {
            case 1: pass = V::NoLanes(); break;
            case 2: pass = V::Gt(os, zs); break;
            case 3: pass = V::Eq(zs, os); break;
            case 5: pass = V::Gt(zs, os); break;
            case 6: pass = V::Not(V::Eq(zs, os)); break;
            case 7: pass = V::Not(V::Gt(os, zs)); break;
            case 8: pass = V::Not(V::NoLanes()); break;
            default: pass = V::Not(V::Gt(zs, os)); break;
            }
            mask = V::And(mask, pass);
        }
        if (!V::Any(mask))
            return;

        F w = one;
        if (a.persp) {
            const F rhw = brhw + drhw * n;
            w = (F)((I)(one / rhw) & (rhw > zero));
        }
        // The colour where it varies, made only once the group is known to
        // be drawn (a cloud layer's groups mostly read clear texels).
        auto colour = [&](F base_of, F step) { return O::Clamp01((base_of + step * n) * w); };
        // Colours from here on in 8-bit fixed point, two channels to a word:
        // rb = 0x00RR00BB and ag = 0x00AA00GG; weights count in 1/256.
        I rb, ag;
        if (TEX) {
            const F u = (bu + du * n) * w;
            const F v = (bv + dv * n) * w;
            // The texel as 0x00RR00BB and 0x00AA00GG; a texture without
            // alpha reads as opaque, also after filtering (255s mix to 255).
            I t_rb, t_ag;
            if (TEX == 2) {
                const F su = O::LimitTexel(u * fw - half), sv = O::LimitTexel(v * fh - half);
                const F flu = V::Floor(su), flv = V::Floor(sv);
                const I fu = O::Trunc((su - flu) * c256);
                const I fv = O::Trunc((sv - flv) * c256);
                const I iu = O::Trunc(flu), iv = O::Trunc(flv);
                const I u0 = O::Addr(iu, c.tex_w, c.clamp_u), u1 = O::Addr(iu + onei, c.tex_w, c.clamp_u);
                // The texel rows' offsets, for the fetches lane by lane only.
                auto row_offsets = [&](I &v0, I &v1) {
                    v0 = O::Addr(iv, c.tex_h, c.clamp_v) * tpitch;
                    v1 = O::Addr(iv + onei, c.tex_h, c.clamp_v) * tpitch;
                };
                I t00, t10, t01, t11;
                // Magnified, the lanes often read one or two pairs of
                // neighbouring rows and fewer texels of them than there
                // are lanes: row loads and in-register picks then do the
                // work of the gathers.
                // Along a row u and v run one way, so a row's lowest
                // values lie at its ends; lanes of several rows need all.
                const I umin = two_rows ? V::MinOfLanes(u0) : V::MinOfEnds(u0);
                const I vmin = two_rows ? V::MinOfLanes(iv) : V::MinOfEnds(iv);
                const int32_t ubase = umin[0], vbase = vmin[0];
                const I rel = u0 - umin, vrel = iv - vmin;
                const bool pairs = V::All(V::Eq(u1, u0 + onei));
                if (pairs && V::All(V::LeU(rel, O::Splat(N - 2))) && V::All(V::LeU(vrel, onei))) {
                    const int valid = c.tex_w - ubase;
                    const int32_t *from = tex + ubase;
                    auto row = [&](int32_t i) {
                        return V::LoadRow(from + O::AddrOne(i, c.tex_h, c.clamp_v) * c.tex_pitch, valid);
                    };
                    const I rel1 = rel + onei;
                    const I row_a = row(vbase), row_b = row(vbase + 1);
                    const I a0 = V::Permute(row_a, rel), a1 = V::Permute(row_a, rel1);
                    const I b0 = V::Permute(row_b, rel), b1 = V::Permute(row_b, rel1);
                    if (V::All(V::Eq(vrel, I{}))) {
                        t00 = a0;
                        t10 = a1;
                        t01 = b0;
                        t11 = b1;
                    } else {
                        const I row_c = row(vbase + 2);
                        const I c0 = V::Permute(row_c, rel), c1 = V::Permute(row_c, rel1);
                        const K upper = V::Eq(vrel, I{});
                        t00 = V::Select(upper, a0, b0);
                        t10 = V::Select(upper, a1, b1);
                        t01 = V::Select(upper, b0, c0);
                        t11 = V::Select(upper, b1, c1);
                    }
                } else if (pairs) {
                    // No lane wraps or clamps across u: each pair of texels
                    // side by side comes in one 64-bit fetch.
                    I v0, v1;
                    row_offsets(v0, v1);
                    V::GatherPairs(tex, v0 + u0, t00, t10);
                    V::GatherPairs(tex, v1 + u0, t01, t11);
                } else {
                    I v0, v1;
                    row_offsets(v0, v1);
                    t00 = V::Gather(tex, v0 + u0);
                    t10 = V::Gather(tex, v0 + u1);
                    t01 = V::Gather(tex, v1 + u0);
                    t11 = V::Gather(tex, v1 + u1);
                }
                if (BLEND == 2 && !(DEPTH && c.zwrite) && !alpha_or[0]) {
                    // A pixel whose four texels are all clear leaves the
                    // target as it is, whatever its weights: it is dropped
                    // before they are applied.
                    const I any = t00 | t10 | t01 | t11;
                    mask = V::And(mask, V::Not(V::Eq(O::Srl32(any, 24), I{})));
                    if (!V::Any(mask))
                        return;
                }
                const I fu16 = fu | (fu << 16), fv16 = fv | (fv << 16);
                const I iu16 = O::Sub16(w256, fu16), iv16 = O::Sub16(w256, fv16);
                // Across, then down, with the channels kept apart.
                const I top_rb = O::Mix(t00 & m16, t10 & m16, iu16, fu16);
                const I top_ag = O::Mix(O::Srl32(t00, 8) & m16, O::Srl32(t10, 8) & m16, iu16, fu16);
                const I bottom_rb = O::Mix(t01 & m16, t11 & m16, iu16, fu16);
                const I bottom_ag = O::Mix(O::Srl32(t01, 8) & m16, O::Srl32(t11, 8) & m16, iu16, fu16);
                t_rb = O::Mix(top_rb, bottom_rb, iv16, fv16);
                t_ag = O::Mix(top_ag, bottom_ag, iv16, fv16);
            } else {
                const I iu = O::Trunc(V::Floor(O::LimitTexel(u * fw)));
                const I iv = O::Trunc(V::Floor(O::LimitTexel(v * fh)));
                const I off = O::Addr(iv, c.tex_h, c.clamp_v) * tpitch + O::Addr(iu, c.tex_w, c.clamp_u);
                const I t = V::Gather(tex, off);
                t_rb = t & m16;
                t_ag = O::Srl32(t, 8) & m16;
            }
            // Modulate by the diffuse colour; alpha comes from the texture.
            // White (all weights 256) leaves the texel as it is.
            if (a.need_color || !white) {
                I d_rb = const_drb, d_ag = const_dag;
                if (a.need_color) {
                    const F r = colour(br, dr), g = colour(bg, dg), b = colour(bb, db);
                    const I dri = V::Round(r * c256), dgi = V::Round(g * c256), dbi = V::Round(b * c256);
                    d_rb = (dri << 16) | dbi;
                    d_ag = alpha_one | dgi;
                }
                rb = O::Srl16(O::Mul16(t_rb, d_rb), 8);
                ag = O::Srl16(O::Mul16(t_ag | alpha_or, d_ag), 8);
            } else {
                rb = t_rb;
                ag = t_ag | alpha_or;
            }
        } else if (a.need_color) {
            const F r = colour(br, dr), g = colour(bg, dg), b = colour(bb, db), al = colour(ba, da);
            const I ir = O::Trunc(r * c255 + half), ig = O::Trunc(g * c255 + half);
            const I ib = O::Trunc(b * c255 + half), ia = O::Trunc(al * c255 + half);
            rb = (ir << 16) | ib;
            ag = (ia << 16) | ig;
        } else {
            rb = const_rb;
            ag = const_ag;
        }
        if (c.fog) {
            const F f = O::Clamp01((bf + df * n) * w);
            const I fi = V::Round(f * c256);
            // A weight of 256 (all near things) leaves the colour as it is.
            if (V::Any(V::And(mask, V::Not(V::Eq(fi, O::Splat(256)))))) {
                const I f16 = fi | (fi << 16), nf16 = O::Sub16(w256, f16);
                rb = O::Srl16(O::Add16(O::Mul16(rb, f16), O::Mul16(fog_rb, nf16)), 8);
                // Alpha is not fogged: its weight stays 256.
                const I fa16 = fi | alpha_one, nfa16 = O::Splat(256) - fi;
                ag = O::Srl16(O::Add16(O::Mul16(ag, fa16), O::Mul16(fog_g, nfa16)), 8);
            }
        }
        const I g_only = ag & byte;
        I px, d{};
        if (BLEND == 0) {
            px = rb | (g_only << 8);
        } else {
            if (!(DEPTH && c.zwrite)) {
                // Pixels that leave the target as it is (nothing added, or
                // no alpha) need neither a read nor a write.
                const K none = BLEND == 1 ? V::Eq(rb | g_only, I{}) : V::Eq(O::Srl32(ag, 16), I{});
                mask = V::And(mask, V::Not(none));
                if (!V::Any(mask))
                    return;
            }
            if (two_rows) {
                d = V::LoadLanes(d, color_at(p0), 0, p0.count);
                d = V::LoadLanes(d, color_at(p1), p1.first, p1.count);
            } else {
                d = V::Load((const int32_t *)crow + x, count);
            }
            if (BLEND == 1) {
                px = V::AddSaturateU8(rb | (g_only << 8), d);
            } else {
                I k = O::Srl32(ag, 16);
                k = k + O::Srl32(k, 7);  // 255 -> 256
                const I k16 = k | (k << 16), ik16 = O::Sub16(w256, k16);
                const I orb = O::Srl16(O::Add16(O::Mul16(rb, k16), O::Mul16(d & m16, ik16)), 8);
                const I og = O::Srl16(O::Add16(O::Mul16(g_only, k16), O::Mul16(O::Srl32(d, 8) & byte, ik16)), 8);
                px = orb | (og << 8);
            }
            px &= rgb_mask;
        }
        if (two_rows) {
            auto store = [&](const Stretch &p) {
                V::StoreLanes(color_at(p), p.first, p.count, mask, px);
                if (DEPTH == 4 && c.zwrite)
                    V::StoreLanes((int32_t *)depth_at(p), p.first, p.count, mask, zi);
                else if (DEPTH == 2 && c.zwrite)
                    V::StoreZ16Lanes((uint16_t *)depth_at(p), p.first, p.count, V::Select(mask, zi, zold));
            };
            store(p0);
            store(p1);
            return;
        }
        if (BLEND == 0)
            V::Store((int32_t *)crow + x, count, mask, px);
        else
            V::StoreOver((int32_t *)crow + x, count, mask, px, d);
        if (DEPTH && c.zwrite) {
            if (DEPTH == 4)
                V::StoreOver((int32_t *)zrow + x, count, mask, zi, zold);
            else
                V::StoreZ16((uint16_t *)zrow + x, count, V::Select(mask, zi, zold));
        }
    };
    skip_empty();
    while (next < rows_end) {
        const Stretch p0 = take(0, N);
        // A stretch shorter than the group ended its row; the next row
        // fills the rest of it, and goes on in the groups after.
        const bool two_rows = p0.count < N && next < rows_end;
        if (two_rows)
            group(std::true_type{}, p0, take(p0.count, N - p0.count));
        else
            group(std::false_type{}, p0, p0);
    }
}

template <class V, int TEX, int BLEND>
SpanFn PickDepth(int depth)
{
    return depth == 0 ? &Span<V, TEX, BLEND, 0> : depth == 2 ? &Span<V, TEX, BLEND, 2> : &Span<V, TEX, BLEND, 4>;
}

template <class V, int TEX>
SpanFn PickBlend(int blend, int depth)
{
    return blend == 0 ? PickDepth<V, TEX, 0>(depth)
                      : blend == 1 ? PickDepth<V, TEX, 1>(depth) : PickDepth<V, TEX, 2>(depth);
}

template <class V>
SpanFn Pick(int tex, int blend, int depth)
{
    return tex == 0 ? PickBlend<V, 0>(blend, depth)
                    : tex == 1 ? PickBlend<V, 1>(blend, depth) : PickBlend<V, 2>(blend, depth);
}

}  // namespace simd
}  // namespace vxd3d
