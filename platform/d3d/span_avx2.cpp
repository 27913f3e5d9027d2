// The vector span on AVX2 (eight pixels at a time). Built with -mavx2 -mfma
// and called only when the processor has both.
#include <immintrin.h>

#include "d3d/span_simd.h"

namespace vxd3d {
namespace {

// Fewer than eight 16-bit depths: moves of fixed size, which the compiler
// writes out, where a copy of the count's size would call the library.
inline void CopyDepths(uint16_t *to, const uint16_t *from, int count)
{
    if (count & 4) {
        std::memcpy(to, from, 8);
        to += 4;
        from += 4;
    }
    if (count & 2) {
        std::memcpy(to, from, 4);
        to += 2;
        from += 2;
    }
    if (count & 1)
        *to = *from;
}

struct Avx2 {
    static constexpr int N = 8;
    typedef float F __attribute__((vector_size(32)));
    typedef int32_t I __attribute__((vector_size(32)));
    typedef uint32_t U __attribute__((vector_size(32)));
    typedef uint16_t US __attribute__((vector_size(32)));

    typedef I K;  // all-ones lanes

    static __m256i M(I v) { return (__m256i)v; }
    static K FirstLanes(int count) { return (I)CountMask(count); }
    static K NoLanes() { return I{}; }
    static K Eq(I a, I b) { return a == b; }
    static K Gt(I a, I b) { return a > b; }
    static K LeU(I a, I b) { return (U)a <= (U)b; }
    static K And(K a, K b) { return a & b; }
    static K Not(K a) { return ~a; }
    static F Broadcast(float v) { return (F)_mm256_set1_ps(v); }
    static F Min(F a, F b) { return (F)_mm256_min_ps((__m256)a, (__m256)b); }
    static F Max(F a, F b) { return (F)_mm256_max_ps((__m256)a, (__m256)b); }
    static I MinI(I a, I b) { return (I)_mm256_min_epi32(M(a), M(b)); }
    static I MaxI(I a, I b) { return (I)_mm256_max_epi32(M(a), M(b)); }
    static F Floor(F v) { return (F)_mm256_floor_ps((__m256)v); }
    static I Round(F v) { return (I)_mm256_cvtps_epi32((__m256)v); }
    static bool Any(I m) { return !_mm256_testz_si256(M(m), M(m)); }
    static bool All(I m) { return _mm256_movemask_epi8(M(m)) == -1; }
    static I Select(I m, I a, I b) { return (I)_mm256_blendv_epi8(M(b), M(a), M(m)); }
    static I AddSaturateU8(I a, I b) { return (I)_mm256_adds_epu8(M(a), M(b)); }
    static I Gather(const int32_t *base, I idx) { return (I)_mm256_i32gather_epi32((const int *)base, M(idx), 4); }

    // Texels idx and idx + 1 of every lane, as two vectors: one 64-bit
    // fetch per lane. The indices go in the order 0 1 4 5 | 2 3 6 7 so
    // that the unpacks give the pixels back in order.
    static void GatherPairs(const int32_t *base, I idx, I &first, I &second)
    {
        const long long *q = (const long long *)base;
        const __m256i p = _mm256_permute4x64_epi64(M(idx), _MM_SHUFFLE(3, 1, 2, 0));
        __m256i a = _mm256_i32gather_epi64(q, _mm256_castsi256_si128(p), 4);
        __m256i b = _mm256_i32gather_epi64(q, _mm256_extracti128_si256(p, 1), 4);
        a = _mm256_shuffle_epi32(a, _MM_SHUFFLE(3, 1, 2, 0));
        b = _mm256_shuffle_epi32(b, _MM_SHUFFLE(3, 1, 2, 0));
        first = (I)_mm256_unpacklo_epi64(a, b);
        second = (I)_mm256_unpackhi_epi64(a, b);
    }

    static I Permute(I table, I idx) { return (I)_mm256_permutevar8x32_epi32(M(table), M(idx)); }
    // N texels from p, of which the first `valid` may be read.
    static I LoadRow(const int32_t *p, int valid)
    {
        return valid >= N ? (I)_mm256_loadu_si256((const __m256i *)p)
                          : (I)_mm256_maskload_epi32((const int *)p, CountMask(valid));
    }

    static __m256i CountMask(int count) { return _mm256_cmpgt_epi32(_mm256_set1_epi32(count), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)); }

    // Masked moves are slow on some cores (and a masked store stalls the
    // next overlapping load), so whole groups use plain moves and merge;
    // only a span's last, partial group goes through the mask.
    static I Load(const int32_t *p, int count)
    {
        return count == N ? (I)_mm256_loadu_si256((const __m256i *)p)
                          : (I)_mm256_maskload_epi32((const int *)p, CountMask(count));
    }
    static void Store(int32_t *p, int count, I mask, I v)
    {
        if (count == N) {
            if (!All(mask))
                v = Select(mask, v, (I)_mm256_loadu_si256((const __m256i *)p));
            _mm256_storeu_si256((__m256i *)p, M(v));
        } else {
            _mm256_maskstore_epi32((int *)p, M(mask), M(v));
        }
    }
    // Same, when the old values are already at hand.
    static void StoreOver(int32_t *p, int count, I mask, I v, I old)
    {
        if (count == N)
            _mm256_storeu_si256((__m256i *)p, M(Select(mask, v, old)));
        else
            _mm256_maskstore_epi32((int *)p, M(mask), M(v));
    }
    // Lanes first .. first + count - 1 of a group from p on (the pixel of
    // lane `first`), for groups that hold pixels of several rows.
    static K Lanes(int first, int count) { return (I)CountMask(first + count) & ~(I)CountMask(first); }
    static I LoadLanes(I old, const int32_t *p, int first, int count)
    {
        const I m = Lanes(first, count);
        return Select(m, (I)_mm256_maskload_epi32((const int *)simd::Back(p, first), M(m)), old);
    }
    static void StoreLanes(int32_t *p, int first, int count, I mask, I v)
    {
        _mm256_maskstore_epi32((int *)simd::Back(p, first), M(mask & Lanes(first, count)), M(v));
    }
    static I LoadZ16Lanes(I old, const uint16_t *p, int first, int count)
    {
        alignas(16) uint16_t tmp[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        CopyDepths(tmp + first, p, count);
        return Select(Lanes(first, count), (I)_mm256_cvtepu16_epi32(_mm_load_si128((const __m128i *)tmp)), old);
    }
    static void StoreZ16Lanes(uint16_t *p, int first, int count, I v)
    {
        alignas(16) uint16_t tmp[8];
        _mm_store_si128((__m128i *)tmp, _mm_packus_epi32(_mm256_castsi256_si128(M(v)), _mm256_extracti128_si256(M(v), 1)));
        CopyDepths(p, tmp + first, count);
    }
    // The least lane, and the lesser of the first and the last, in every lane.
    static I MinOfLanes(I v)
    {
        __m256i m = _mm256_min_epi32(M(v), _mm256_permute2x128_si256(M(v), M(v), 1));
        m = _mm256_min_epi32(m, _mm256_shuffle_epi32(m, _MM_SHUFFLE(1, 0, 3, 2)));
        return (I)_mm256_min_epi32(m, _mm256_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1)));
    }
    static I MinOfEnds(I v)
    {
        const __m256i last = _mm256_permutevar8x32_epi32(M(v), _mm256_set1_epi32(N - 1));
        return (I)_mm256_min_epi32(_mm256_broadcastd_epi32(_mm256_castsi256_si128(M(v))), last);
    }
    static I LoadZ16(const uint16_t *p, int count)
    {
        __m128i raw;
        if (count == N) {
            raw = _mm_loadu_si128((const __m128i *)p);
        } else {
            alignas(16) uint16_t tmp[8] = {0, 0, 0, 0, 0, 0, 0, 0};
            CopyDepths(tmp, p, count);
            raw = _mm_load_si128((const __m128i *)tmp);
        }
        return (I)_mm256_cvtepu16_epi32(raw);
    }
    static void StoreZ16(uint16_t *p, int count, I v)
    {
        const __m128i packed = _mm_packus_epi32(_mm256_castsi256_si128(M(v)), _mm256_extracti128_si256(M(v), 1));
        if (count == N) {
            _mm_storeu_si128((__m128i *)p, packed);
        } else {
            alignas(16) uint16_t tmp[8];
            _mm_store_si128((__m128i *)tmp, packed);
            CopyDepths(p, tmp, count);
        }
    }
};

// The same span with the texel fetches as plain loads, for processors whose
// gathers cost more than the loads they stand for (microcoded on the first
// Zen cores, slow on older Intel ones). The indices go out through memory
// once and every lane's texel, or pair of texels side by side, comes in one
// scalar load.
struct Avx2Loads : Avx2 {
    static I Gather(const int32_t *base, I idx)
    {
        alignas(32) int32_t at[8];
        _mm256_store_si256((__m256i *)at, M(idx));
        __m128i lo = _mm_cvtsi32_si128(base[at[0]]);
        __m128i hi = _mm_cvtsi32_si128(base[at[4]]);
        lo = _mm_insert_epi32(lo, base[at[1]], 1);
        hi = _mm_insert_epi32(hi, base[at[5]], 1);
        lo = _mm_insert_epi32(lo, base[at[2]], 2);
        hi = _mm_insert_epi32(hi, base[at[6]], 2);
        lo = _mm_insert_epi32(lo, base[at[3]], 3);
        hi = _mm_insert_epi32(hi, base[at[7]], 3);
        return (I)_mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
    }

    static void GatherPairs(const int32_t *base, I idx, I &first, I &second)
    {
        alignas(32) int32_t at[8];
        _mm256_store_si256((__m256i *)at, M(idx));
        auto two = [&](int i, int j) {
            const __m128d low = _mm_castsi128_pd(_mm_loadl_epi64((const __m128i *)(base + at[i])));
            return _mm_castpd_ps(_mm_loadh_pd(low, (const double *)(base + at[j])));
        };
        // Pairs 0 1 | 4 5 and 2 3 | 6 7: the even and the odd words of
        // each half are then the lanes in order.
        const __m256 a = _mm256_set_m128(two(4, 5), two(0, 1));
        const __m256 b = _mm256_set_m128(two(6, 7), two(2, 3));
        first = (I)_mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
        second = (I)_mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    }
};

}  // namespace

SpanFn PickSpanAvx2(int tex, int blend, int depth) { return simd::Pick<Avx2>(tex, blend, depth); }
SpanFn PickSpanAvx2Loads(int tex, int blend, int depth) { return simd::Pick<Avx2Loads>(tex, blend, depth); }

}  // namespace vxd3d
