// Picks the vector span the process draws with: what VX_SIMD names, else the
// widest the processor runs; between AVX2's two fetches, the faster on a
// short trial, since whether a hardware gather beats plain loads depends on
// the core (and not on anything the processor reports).
#include "d3d/span.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vxd3d {
namespace {

bool CpuHas(SpanKernel k)
{
#if defined(__x86_64__) && defined(__GNUC__)
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    switch (k) {
    case SpanKernel::None: return true;
    case SpanKernel::Avx2Gather:
    case SpanKernel::Avx2Loads: return avx2;
    case SpanKernel::Avx512:
        return avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
    default: return false;
    }
#else
    return k == SpanKernel::None;
#endif
}

// Rows of a turned, minified bilinear texture over 16-bit depth (what the
// small far triangles of a frame read), then the same point-sampled: both
// fetch through gathers. Every run does the same work (the depth test
// always passes). The best of several alternating runs of each.
void TrialFetches(double &gather_ns, double &loads_ns)
{
    constexpr int kTex = 256, kW = 128, kRows = 12;
    std::vector<uint32_t> texture((size_t)kTex * kTex), color((size_t)kW * kRows);
    std::vector<uint16_t> depth((size_t)kW * kRows);
    uint32_t seed = 1;
    for (uint32_t &t : texture)
        t = seed = seed * 1664525u + 1013904223u;
    SpanState st;
    st.color_bits = (uint8_t *)color.data();
    st.color_pitch = kW * 4;
    st.depth_bits = (uint8_t *)depth.data();
    st.depth_pitch = kW * 2;
    st.zfunc = 8;
    st.zwrite = true;
    st.tex = (const int32_t *)texture.data();
    st.tex_pitch = st.tex_w = st.tex_h = kTex;
    st.fw = st.fh = (float)kTex;
    float ddx[A_COUNT] = {};
    const float step = 1.7f / kTex;  // texels per pixel
    ddx[A_U] = step * 0.866f;
    ddx[A_V] = step * 0.5f;
    SpanRow rows[kRows];
    for (int r = 0; r < kRows; ++r) {
        rows[r] = SpanRow{r, 0, 0, kW - 1, {}};
        rows[r].base[A_RHW] = 1.0f;
        rows[r].base[A_U] = 0.1f + r * step * -0.5f;
        rows[r].base[A_V] = 0.2f + r * step * 0.866f;
    }
    const SpanArgs sa{rows, kRows, ddx, true, false, 0, 0, 0x01000100u, 0x01000100u};
    auto time = [&](SpanFn (*pick)(int, int, int)) {
        const SpanFn bilinear = pick(2, 0, 2), point = pick(1, 0, 2);
        const auto t0 = std::chrono::steady_clock::now();
        bilinear(st, sa);
        point(st, sa);
        return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    };
    time(&PickSpanAvx2);  // caches and pages warm
    time(&PickSpanAvx2Loads);
    gather_ns = loads_ns = HUGE_VAL;
    for (int i = 0; i < 8; ++i) {
        gather_ns = std::fmin(gather_ns, time(&PickSpanAvx2));
        loads_ns = std::fmin(loads_ns, time(&PickSpanAvx2Loads));
    }
}

SpanKernel FasterAvx2()
{
    double gather_ns, loads_ns;
    TrialFetches(gather_ns, loads_ns);
    return loads_ns < gather_ns ? SpanKernel::Avx2Loads : SpanKernel::Avx2Gather;
}

SpanKernel Choose()
{
    const char *wanted = std::getenv("VX_SIMD");
    if (wanted) {
        if (!std::strcmp(wanted, "avx2") && CpuHas(SpanKernel::Avx2Gather))
            return FasterAvx2();
        for (int k = 0; k < (int)SpanKernel::Count; ++k)
            if (!std::strcmp(wanted, SpanKernelName((SpanKernel)k)) && CpuHas((SpanKernel)k))
                return (SpanKernel)k;
    }
    if (CpuHas(SpanKernel::Avx512))
        return SpanKernel::Avx512;
    if (CpuHas(SpanKernel::Avx2Gather))
        return FasterAvx2();
    return SpanKernel::None;
}

constexpr int kChosen = (int)SpanKernel::Count;
std::atomic<int> g_current{kChosen};

}  // namespace

bool SpanKernelRuns(SpanKernel k) { return CpuHas(k); }

bool TrialSpanFetches(double &gather_ns, double &loads_ns)
{
    if (!CpuHas(SpanKernel::Avx2Gather))
        return false;
    TrialFetches(gather_ns, loads_ns);
    return true;
}

const char *SpanKernelName(SpanKernel k)
{
    switch (k) {
    case SpanKernel::None: return "none";
    case SpanKernel::Avx2Gather: return "avx2-gather";
    case SpanKernel::Avx2Loads: return "avx2-nogather";
    case SpanKernel::Avx512: return "avx512";
    default: return "?";
    }
}

SpanKernel ChosenSpanKernel()
{
    static const SpanKernel chosen = Choose();
    return chosen;
}

void UseSpanKernel(SpanKernel k)
{
    g_current.store(k == SpanKernel::Count || !SpanKernelRuns(k) ? kChosen : (int)k, std::memory_order_relaxed);
}

SpanKernel CurrentSpanKernel()
{
    const int k = g_current.load(std::memory_order_relaxed);
    return k == kChosen ? ChosenSpanKernel() : (SpanKernel)k;
}

SpanFn PickSpan(int tex, int blend, int depth)
{
    switch (CurrentSpanKernel()) {
    case SpanKernel::Avx512: return PickSpanAvx512(tex, blend, depth);
    case SpanKernel::Avx2Gather: return PickSpanAvx2(tex, blend, depth);
    case SpanKernel::Avx2Loads: return PickSpanAvx2Loads(tex, blend, depth);
    default: return nullptr;
    }
}

#if !(defined(__x86_64__) && defined(__GNUC__))
SpanFn PickSpanAvx2(int, int, int) { return nullptr; }
SpanFn PickSpanAvx2Loads(int, int, int) { return nullptr; }
SpanFn PickSpanAvx512(int, int, int) { return nullptr; }
#endif

}  // namespace vxd3d
