// Whether the wide vertex path runs: on AVX2, unless every scalar path is
// asked for.
#include "d3d/vertices_wide.h"

#include "d3d/span.h"

namespace vxd3d {

bool WideVerticesRun()
{
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool avx2 = SpanKernelRuns(SpanKernel::Avx2Gather);
    return avx2 && CurrentSpanKernel() != SpanKernel::None;
#else
    return false;
#endif
}

#if !(defined(__x86_64__) && defined(__GNUC__))
size_t ProcessVerticesWide(const WideVertexState &, const void *, size_t, ClipVertex *) { return 0; }
#endif

}  // namespace vxd3d
