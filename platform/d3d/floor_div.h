// Floor division of the edge arithmetic (b > 0 throughout).
#pragma once

#include <cstdint>

namespace vxd3d {

inline int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b) != 0 && a < 0)
        --q;
    return q;
}

// floor(a / b) and the remainder a - q * b in [0, b). Every triangle's
// edges need six of these, and a double division, which the processor
// overlaps, does them faster than the integer one. It is exact while
// |a| < 2^50: the double quotient then lies within 1/(8b) of a / b, nearer
// than any integer that a / b is not, so its floor is the true floor.
inline void FloorDivMod(int64_t a, int64_t b, int64_t &q, int64_t &r)
{
    constexpr int64_t kExact = (int64_t)1 << 50;
    if (a <= -kExact || a >= kExact) {
        q = FloorDiv(a, b);
    } else {
        const double c = (double)a / (double)b;
        q = (int64_t)c;
        q -= (double)q > c;
    }
    r = a - q * b;
}

}  // namespace vxd3d
