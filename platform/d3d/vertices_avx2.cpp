// The wide vertex path on AVX2. Built with -mavx2 alone: without FMA no
// product and sum are fused, so every value rounds as on the scalar path.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "d3d/vertices_wide.h"

namespace vxd3d {
namespace {

// Eight vectors of eight lanes turned into eight vectors of one lane each:
// eight vertices' fields into eight fields' vertices, and back.
void Transpose8(const __m256 r[8], __m256 f[8])
{
    // Unpacklo/unpackhi interleave pairs of rows within each 128-bit half, the shuffles gather
    // four values of one field per half, and permute2f128 joins the low halves (0x20) into fields
    // 0 to 3 and the high halves (0x31) into fields 4 to 7, so f[i] lane j ends up as r[j] lane i.
    const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
    const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
    const __m256 t4 = _mm256_unpacklo_ps(r[4], r[5]), t5 = _mm256_unpackhi_ps(r[4], r[5]);
    const __m256 t6 = _mm256_unpacklo_ps(r[6], r[7]), t7 = _mm256_unpackhi_ps(r[6], r[7]);
    const __m256 s0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 s1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 s2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 s3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 s4 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 s5 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 s6 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 s7 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(3, 2, 3, 2));
    f[0] = _mm256_permute2f128_ps(s0, s4, 0x20);
    f[1] = _mm256_permute2f128_ps(s1, s5, 0x20);
    f[2] = _mm256_permute2f128_ps(s2, s6, 0x20);
    f[3] = _mm256_permute2f128_ps(s3, s7, 0x20);
    f[4] = _mm256_permute2f128_ps(s0, s4, 0x31);
    f[5] = _mm256_permute2f128_ps(s1, s5, 0x31);
    f[6] = _mm256_permute2f128_ps(s2, s6, 0x31);
    f[7] = _mm256_permute2f128_ps(s3, s7, 0x31);
}

// A vertex goes out in three moves: x to a, sr to outcode (pretransformed
// false, its padding zero), sx to rhw; offscreen on its own.
static_assert(offsetof(ClipVertex, a) == 28 && offsetof(ClipVertex, sr) == 32 && offsetof(ClipVertex, v) == 52 &&
                  offsetof(ClipVertex, pretransformed) == 56 && offsetof(ClipVertex, outcode) == 60 &&
                  offsetof(ClipVertex, sx) == 64 && offsetof(ClipVertex, rhw) == 76 &&
                  offsetof(ClipVertex, offscreen) == 80,
              "ClipVertex laid out otherwise");

// Less and Greater are ordered comparisons, so a NaN lane yields false. Pick takes `yes` in lanes
// whose mask has its top bit set, which every comparison result here has or lacks as a whole.
inline __m256 Splat(float v) { return _mm256_set1_ps(v); }
inline __m256 Add(__m256 a, __m256 b) { return _mm256_add_ps(a, b); }
inline __m256 Sub(__m256 a, __m256 b) { return _mm256_sub_ps(a, b); }
inline __m256 Mul(__m256 a, __m256 b) { return _mm256_mul_ps(a, b); }
inline __m256 Less(__m256 a, __m256 b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
inline __m256 Greater(__m256 a, __m256 b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
inline __m256 Pick(__m256 mask, __m256 yes, __m256 no) { return _mm256_blendv_ps(no, yes, mask); }

// a x + b y + c z + d, summed from the left.
inline __m256 Row(__m256 x, __m256 y, __m256 z, float a, float b, float c, float d)
{
    // Without fused multiply-add, each product and each sum rounds separately, and the sum is
    // built in this left-to-right order to match the scalar path's bits.
    return Add(Add(Add(Mul(x, Splat(a)), Mul(y, Splat(b))), Mul(z, Splat(c))), Splat(d));
}

// NaN becomes 0.
inline __m256 Clamp01(__m256 v)
{
    const __m256 one = Splat(1.0f), zero = _mm256_setzero_ps();
    // Worked values: 1.5 fails Less(v, 1) and becomes 1, -0.2 fails Greater(v, 0) and becomes 0,
    // and 0.3 passes both and stays 0.3.
    return Pick(Greater(v, zero), Pick(Less(v, one), v, one), zero);
}

// Bit `bit` in the lanes where mask holds.
inline __m256i Bit(__m256 mask, int bit) { return _mm256_and_si256(_mm256_castps_si256(mask), _mm256_set1_epi32(1 << bit)); }

}  // namespace

// Only whole blocks of eight are processed, and the rest is left to the caller. For example, a
// count of 21 gives 2 blocks, 16 vertices written and 16 returned.
size_t ProcessVerticesWide(const WideVertexState &s, const void *vertices, size_t count, ClipVertex *out)
{
    // Both matrices are bound here even when fog is off, so s.wvp and s.wv must both point to
    // valid matrices.
    const D3DMATRIX &m = *s.wvp, &e = *s.wv;
    const float *at = (const float *)vertices;
    const size_t blocks = count / 8;
    const __m256 zero = _mm256_setzero_ps(), one = Splat(1.0f);
    // Each block is 64 floats: eight 32-byte vertices of eight floats each, loaded unaligned.
    for (size_t b = 0; b < blocks; ++b, at += 64) {
        __m256 rows[8], f[8];
        for (int i = 0; i < 8; ++i)
            rows[i] = _mm256_loadu_ps(at + 8 * i);
        // After this, f[0..2] hold the positions, f[3..5] the normals and f[6..7] the texture
        // coordinates of the eight vertices.
        Transpose8(rows, f);
        const __m256 x = f[0], y = f[1], z = f[2];
        // Each clip coordinate pairs the position with one matrix column (_11, _21, _31, _41 for
        // x), so the position is a row vector times the matrix with w taken as 1.
        const __m256 cx = Row(x, y, z, m._11, m._21, m._31, m._41);
        const __m256 cy = Row(x, y, z, m._12, m._22, m._32, m._42);
        const __m256 cz = Row(x, y, z, m._13, m._23, m._33, m._43);
        const __m256 cw = Row(x, y, z, m._14, m._24, m._34, m._44);
        // A vertex is inside in x when -gx·w <= cx <= gx·w. Bit 0 marks beyond -x, bit 1 beyond
        // +x, bits 2 and 3 the same for y, bit 4 z < 0 and bit 5 z > w. For example, gx = 1, cw =
        // 2 and cx = -3 give -3 + 2 = -1 < 0, so bit 0 is set. A NaN sets no bit.
        const __m256 gxw = Mul(Splat(s.gx), cw), gyw = Mul(Splat(s.gy), cw);
        __m256i outcode = Bit(Less(Add(cx, gxw), zero), 0);
        outcode = _mm256_or_si256(outcode, Bit(Less(Sub(gxw, cx), zero), 1));
        outcode = _mm256_or_si256(outcode, Bit(Less(Add(cy, gyw), zero), 2));
        outcode = _mm256_or_si256(outcode, Bit(Less(Sub(gyw, cy), zero), 3));
        outcode = _mm256_or_si256(outcode, Bit(Less(cz, zero), 4));
        outcode = _mm256_or_si256(outcode, Bit(Less(Sub(cw, cz), zero), 5));
        // The screen position; kept only where no plane is crossed.
        const __m256 rhw = _mm256_div_ps(one, cw);
        // The x term adds 1 and the y term subtracts from 1, so y is flipped. With vpx = 0, vhw =
        // 320 and cx = cw, sx = 0 + 2·320 = 640.
        const __m256 sx = Add(Splat(s.vpx), Mul(Add(one, Mul(cx, rhw)), Splat(s.vhw)));
        const __m256 sy = Add(Splat(s.vpy), Mul(Sub(one, Mul(cy, rhw)), Splat(s.vhh)));
        const __m256 sz = Add(Splat(s.min_z), Mul(Mul(cz, rhw), Splat(s.vdz)));
        // Offscreen bits are 0 left of s.left, 1 right of s.right, 2 above s.top and 3 below
        // s.bottom.
        __m256i offscreen = Bit(Less(sx, Splat(s.left)), 0);
        offscreen = _mm256_or_si256(offscreen, Bit(Greater(sx, Splat(s.right)), 1));
        offscreen = _mm256_or_si256(offscreen, Bit(Less(sy, Splat(s.top)), 2));
        offscreen = _mm256_or_si256(offscreen, Bit(Greater(sy, Splat(s.bottom)), 3));
        // cmpeq gives all-ones lanes where the outcode is 0, so offscreen bits survive only for
        // vertices that cross no clip plane, and every other vertex gets 0.
        const __m256i inside = _mm256_cmpeq_epi32(outcode, _mm256_setzero_si256());
        offscreen = _mm256_and_si256(offscreen, inside);

        // Without fog, every vertex carries fog 1.
        __m256 fog = one;
        if (s.fog) {
            const __m256 eye_z = Row(x, y, z, e._13, e._23, e._33, e._43);
            const float span = s.fog_end - s.fog_start;
            // Fog falls linearly from 1 at fog_start to 0 at fog_end. With start 10, end 110 and
            // eye z 60, fog is (110 - 60) / 100 = 0.5.
            fog = Clamp01(_mm256_div_ps(Sub(Splat(s.fog_end), eye_z), Splat(span)));
        }
        // Unlit vertices get 1 in every colour channel and in alpha.
        __m256 r = one, g = one, bl = one, a = one;
        if (s.light) {
            r = Splat(s.base_r);
            g = Splat(s.base_g);
            bl = Splat(s.base_b);
            if (s.lights > 0) {
                const __m256 nx = f[3], ny = f[4], nz = f[5];
                const float(&n)[3][3] = s.nm;
                // The normal is multiplied by nm as a row vector, summed in the same left-to-right
                // order.
                __m256 Nx = Add(Add(Mul(nx, Splat(n[0][0])), Mul(ny, Splat(n[1][0]))), Mul(nz, Splat(n[2][0])));
                __m256 Ny = Add(Add(Mul(nx, Splat(n[0][1])), Mul(ny, Splat(n[1][1]))), Mul(nz, Splat(n[2][1])));
                __m256 Nz = Add(Add(Mul(nx, Splat(n[0][2])), Mul(ny, Splat(n[1][2]))), Mul(nz, Splat(n[2][2])));
                if (s.normalize) {
                    // A zero-length normal (or NaN length) fails Greater(len, 0) and stays as it
                    // was, so no lane divides by zero.
                    const __m256 len = _mm256_sqrt_ps(Add(Add(Mul(Nx, Nx), Mul(Ny, Ny)), Mul(Nz, Nz)));
                    const __m256 some = Greater(len, zero);
                    Nx = Pick(some, _mm256_div_ps(Nx, len), Nx);
                    Ny = Pick(some, _mm256_div_ps(Ny, len), Ny);
                    Nz = Pick(some, _mm256_div_ps(Nz, len), Nz);
                }
                for (int k = 0; k < s.lights; ++k) {
                    const WideVertexState::Light &l = s.light_of[k];
                    const __m256 d = Add(Add(Mul(Nx, Splat(l.dir_x)), Mul(Ny, Splat(l.dir_y))), Mul(Nz, Splat(l.dir_z)));
                    // As the scalar path skips only d <= 0, a NaN is added.
                    const __m256 lit = _mm256_cmp_ps(d, zero, _CMP_NLE_UQ);
                    // Lights are added one at a time in index order, so the sums round as on the
                    // scalar path. Lanes not lit keep their running value.
                    r = Pick(lit, Add(r, Mul(Splat(l.diffuse_r), d)), r);
                    g = Pick(lit, Add(g, Mul(Splat(l.diffuse_g), d)), g);
                    bl = Pick(lit, Add(bl, Mul(Splat(l.diffuse_b), d)), bl);
                }
            }
            // Clamping comes only after every light is added, so running sums may exceed 1 before
            // this.
            r = Clamp01(r);
            g = Clamp01(g);
            bl = Clamp01(bl);
            a = Clamp01(Splat(s.alpha));
        }

        // The three groups map onto ClipVertex bytes 0–31 (cx to a), 32–63 (fog at 44, texture
        // coordinates at 48 and 52, and outcode at 60) and 64–79 (sx to rhw).
        const __m256 first[8] = {cx, cy, cz, cw, r, g, bl, a};
        const __m256 second[8] = {zero, zero, zero, fog, f[6], f[7], zero, _mm256_castsi256_ps(outcode)};
        const __m256 third[8] = {sx, sy, sz, rhw, zero, zero, zero, zero};
        __m256 v1[8], v2[8], v3[8];
        // Transposing back turns each group into one vector per vertex: v1[i], v2[i] and v3[i]
        // belong to vertex i of the block.
        Transpose8(first, v1);
        Transpose8(second, v2);
        Transpose8(third, v3);
        // The offscreen bits go through an aligned array and memcpy, so each vertex's field is
        // written with no alignment or type demand on out.
        alignas(32) uint32_t off[8];
        _mm256_store_si256((__m256i *)off, offscreen);
        // out must hold room for blocks·8 ClipVertex entries.
        char *o = (char *)(out + 8 * b);
        for (int i = 0; i < 8; ++i, o += sizeof(ClipVertex)) {
            _mm256_storeu_ps((float *)o, v1[i]);
            _mm256_storeu_ps((float *)(o + offsetof(ClipVertex, sr)), v2[i]);
            // Only the low 128 bits (sx, sy, sz, rhw) are stored, so the zero lanes of `third`
            // never overwrite bytes past rhw.
            _mm_storeu_ps((float *)(o + offsetof(ClipVertex, sx)), _mm256_castps256_ps128(v3[i]));
            std::memcpy(o + offsetof(ClipVertex, offscreen), &off[i], sizeof off[i]);
        }
    }
    return blocks * 8;
}

}  // namespace vxd3d
