// The edge arithmetic's fast floor division must give exactly what the
// integer division gives: near multiples of the divisor, across zero, and
// at the largest values the edges reach.
#include <gtest/gtest.h>

#include <cstdint>

#include "d3d/floor_div.h"

using namespace vxd3d;

namespace {

void Expect(int64_t a, int64_t b)
{
    int64_t q = 0, r = 0;
    FloorDivMod(a, b, q, r);
    int64_t want = a / b;
    if (a % b != 0 && a < 0)
        --want;
    ASSERT_EQ(q, want) << a << " / " << b;
    ASSERT_EQ(r, a - want * b) << a << " / " << b;
    ASSERT_GE(r, 0);
    ASSERT_LT(r, b);
}

}  // namespace

TEST(FloorDiv, MatchesTheIntegerDivision)
{
    const int64_t divisors[] = {1, 3, 255, 256, 65536, 1000003, (int64_t)1 << 37, ((int64_t)1 << 37) - 1};
    uint64_t s = 88172645463325252ull;
    auto next = [&] {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    };
    for (int64_t b : divisors) {
        // Exact multiples and their neighbours, on both sides of zero and
        // on both sides of the bound where the integer division takes over.
        for (int64_t k : {(int64_t)0, (int64_t)1, (int64_t)7, (int64_t)1 << 20, ((int64_t)1 << 50) / b,
                          ((int64_t)1 << 50) / b + 1, ((int64_t)1 << 55) / b})
            for (int64_t d = -1; d <= 1; ++d) {
                Expect(k * b + d, b);
                Expect(-k * b + d, b);
            }
        for (int i = 0; i < 20000; ++i) {
            const int shift = (int)(next() % 58);
            const int64_t a = (int64_t)(next() >> (64 - shift - 1)) * ((next() & 1) ? 1 : -1);
            Expect(a, b);
        }
    }
}
