// The vector span on AVX-512 (sixteen pixels at a time, with F, BW, DQ and
// VL). Built with those flags and called only when the processor has them.
#include <immintrin.h>

// GCC 12 warns of the deliberately undefined upper halves inside its own
// 512-bit conversion and extraction intrinsics.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "d3d/span_simd.h"

namespace vxd3d {
namespace {

struct Avx512 {
    static constexpr int N = 16;
    typedef float F __attribute__((vector_size(64)));
    typedef int32_t I __attribute__((vector_size(64)));
    typedef uint32_t U __attribute__((vector_size(64)));
    typedef uint16_t US __attribute__((vector_size(64)));

    typedef __mmask16 K;  // mask registers

    static __m512i M(I v) { return (__m512i)v; }
    static K CountMask(int count) { return (K)((1u << count) - 1u); }
    static K FirstLanes(int count) { return CountMask(count); }
    static K NoLanes() { return 0; }
    static K Eq(I a, I b) { return _mm512_cmpeq_epi32_mask(M(a), M(b)); }
    static K Gt(I a, I b) { return _mm512_cmpgt_epi32_mask(M(a), M(b)); }
    static K LeU(I a, I b) { return _mm512_cmple_epu32_mask(M(a), M(b)); }
    static K And(K a, K b) { return (K)(a & b); }
    static K Not(K a) { return (K)~a; }
    static F Broadcast(float v) { return (F)_mm512_set1_ps(v); }
    static F Min(F a, F b) { return (F)_mm512_min_ps((__m512)a, (__m512)b); }
    static F Max(F a, F b) { return (F)_mm512_max_ps((__m512)a, (__m512)b); }
    static I MinI(I a, I b) { return (I)_mm512_min_epi32(M(a), M(b)); }
    static I MaxI(I a, I b) { return (I)_mm512_max_epi32(M(a), M(b)); }
    static F Floor(F v) { return (F)_mm512_roundscale_ps((__m512)v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC); }
    static I Round(F v) { return (I)_mm512_cvtps_epi32((__m512)v); }
    static bool Any(K m) { return m != 0; }
    static bool All(K m) { return m == 0xFFFF; }
    static I Select(K m, I a, I b) { return (I)_mm512_mask_blend_epi32(m, M(b), M(a)); }
    static I AddSaturateU8(I a, I b) { return (I)_mm512_adds_epu8(M(a), M(b)); }
    static I Gather(const int32_t *base, I idx) { return (I)_mm512_i32gather_epi32(M(idx), base, 4); }

    // Texels idx and idx + 1 of every lane, as two vectors: one 64-bit
    // fetch per lane, then the low and the high halves picked out in order.
    static void GatherPairs(const int32_t *base, I idx, I &first, I &second)
    {
        const __m512i lo = _mm512_i32gather_epi64(_mm512_castsi512_si256(M(idx)), base, 4);
        const __m512i hi = _mm512_i32gather_epi64(_mm512_extracti64x4_epi64(M(idx), 1), base, 4);
        const __m512i even = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
        const __m512i odd = _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
        first = (I)_mm512_permutex2var_epi32(lo, even, hi);
        second = (I)_mm512_permutex2var_epi32(lo, odd, hi);
    }

    static I Permute(I table, I idx) { return (I)_mm512_permutexvar_epi32(M(idx), M(table)); }
    // N texels from p, of which the first `valid` may be read.
    static I LoadRow(const int32_t *p, int valid)
    {
        return valid >= N ? (I)_mm512_loadu_si512(p) : (I)_mm512_maskz_loadu_epi32(CountMask(valid), p);
    }

    static I Load(const int32_t *p, int count)
    {
        return count == N ? (I)_mm512_loadu_si512(p) : (I)_mm512_maskz_loadu_epi32(CountMask(count), p);
    }
    static void Store(int32_t *p, int count, K mask, I v)
    {
        _mm512_mask_storeu_epi32(p, (K)(mask & CountMask(count)), M(v));
    }
    static void StoreOver(int32_t *p, int count, K mask, I v, I old)
    {
        if (count == N)
            _mm512_storeu_si512(p, M(Select(mask, v, old)));
        else
            Store(p, count, mask, v);
    }
    // Lanes first .. first + count - 1 of a group from p on (the pixel of
    // lane `first`), for groups that hold pixels of several rows.
    static K Lanes(int first, int count) { return (K)(CountMask(count) << first); }
    static I LoadLanes(I old, const int32_t *p, int first, int count)
    {
        return (I)_mm512_mask_loadu_epi32(M(old), Lanes(first, count), simd::Back(p, first));
    }
    static void StoreLanes(int32_t *p, int first, int count, K mask, I v)
    {
        _mm512_mask_storeu_epi32(simd::Back(p, first), (K)(mask & Lanes(first, count)), M(v));
    }
    static I LoadZ16Lanes(I old, const uint16_t *p, int first, int count)
    {
        const K m = Lanes(first, count);
        const __m256i raw = _mm256_maskz_loadu_epi16(m, simd::Back(p, first));
        return Select(m, (I)_mm512_cvtepu16_epi32(raw), old);
    }
    static void StoreZ16Lanes(uint16_t *p, int first, int count, I v)
    {
        _mm256_mask_storeu_epi16(simd::Back(p, first), Lanes(first, count), _mm512_cvtepi32_epi16(M(v)));
    }
    // The least lane, and the lesser of the first and the last, in every lane.
    static I MinOfLanes(I v) { return (I)_mm512_set1_epi32(_mm512_reduce_min_epi32(M(v))); }
    static I MinOfEnds(I v)
    {
        const __m512i last = _mm512_permutexvar_epi32(_mm512_set1_epi32(N - 1), M(v));
        return (I)_mm512_min_epi32(_mm512_broadcastd_epi32(_mm512_castsi512_si128(M(v))), last);
    }
    static I LoadZ16(const uint16_t *p, int count)
    {
        const __m256i raw = count == N ? _mm256_loadu_si256((const __m256i *)p)
                                       : _mm256_maskz_loadu_epi16(CountMask(count), p);
        return (I)_mm512_cvtepu16_epi32(raw);
    }
    static void StoreZ16(uint16_t *p, int count, I v)
    {
        const __m256i packed = _mm512_cvtepi32_epi16(M(v));  // values fit in 16 bits
        if (count == N)
            _mm256_storeu_si256((__m256i *)p, packed);
        else
            _mm256_mask_storeu_epi16(p, CountMask(count), packed);
    }
};

}  // namespace

SpanFn PickSpanAvx512(int tex, int blend, int depth) { return simd::Pick<Avx512>(tex, blend, depth); }

}  // namespace vxd3d
