// Picks the widest vector span the processor runs. VX_SIMD=avx2 or
// VX_SIMD=none narrows the choice (for benchmarks and comparisons).
#include "d3d/span.h"

#include <cstdlib>
#include <cstring>

namespace vxd3d {
namespace {

enum class Isa { None, Avx2, Avx512 };

Isa Best()
{
#if defined(__x86_64__) && defined(__GNUC__)
    __builtin_cpu_init();
    Isa best = Isa::None;
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        best = Isa::Avx2;
    if (best == Isa::Avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl"))
        best = Isa::Avx512;
    const char *wanted = std::getenv("VX_SIMD");
    if (wanted && !std::strcmp(wanted, "none"))
        best = Isa::None;
    else if (wanted && !std::strcmp(wanted, "avx2") && best == Isa::Avx512)
        best = Isa::Avx2;
    return best;
#else
    return Isa::None;
#endif
}

}  // namespace

SpanFn PickSpan(int tex, int blend, int depth)
{
    static const Isa isa = Best();
    switch (isa) {
    case Isa::Avx512: return PickSpanAvx512(tex, blend, depth);
    case Isa::Avx2: return PickSpanAvx2(tex, blend, depth);
    default: return nullptr;
    }
}

#if !(defined(__x86_64__) && defined(__GNUC__))
SpanFn PickSpanAvx2(int, int, int) { return nullptr; }
SpanFn PickSpanAvx512(int, int, int) { return nullptr; }
#endif

}  // namespace vxd3d
