// The vector path of the pixel pipeline: one row's share of a triangle,
// many pixels at a time, for the states a frame mostly uses: 32-bit
// target, 16/32-bit or no depth, no texture or a 32-bit texture (point or
// bilinear, wrap on power-of-two sizes or clamp) modulated by the diffuse
// colour, vertex fog, and no blending, ONE/ONE or SRCALPHA/INVSRCALPHA.
// Lanes never depend on each other or on where a band starts, so every
// device and every band split gives the same pixels. Built for AVX2 (with
// gathers or with plain loads for the texels) and for AVX-512.
#pragma once

#include <cstdint>

namespace vxd3d {

// Texel coordinates are limited to +-kTexelLimit before they become
// integers, so that a texel's index, its neighbour's and the difference of
// two lanes' fit 32 bits whatever the vertices hold. The bound is a
// multiple of every power-of-two side, so wrapping stays continuous, and
// lies where a float no longer tells neighbouring texels apart.
constexpr float kTexelLimit = 16777216.0f;

// Attributes of a span, at its first pixel and as steps per pixel.
enum { A_Z, A_RHW, A_R, A_G, A_B, A_A, A_SR, A_SG, A_SB, A_FOG, A_U, A_V, A_COUNT };

// What the vector path reads of a primitive's state.
struct SpanState {
    uint8_t *color_bits = nullptr;
    int color_pitch = 0;
    uint8_t *depth_bits = nullptr;
    int depth_pitch = 0;
    int zfunc = 4;
    bool zwrite = false;
    bool fog = false;
    uint32_t fog_rb8 = 0, fog_g8 = 0;  // the fog colour as 0x00RR00BB and 0x000000GG
    const int32_t *tex = nullptr;
    int tex_pitch = 0;  // in texels
    int tex_w = 1, tex_h = 1;
    bool clamp_u = false, clamp_v = false;
    float fw = 1.0f, fh = 1.0f;
    uint32_t or_mask = 0;  // ORed into every texel (alpha of X8R8G8B8)
};

// One row's share of a triangle: pixels `first` to x1 (inclusive) of row
// y, with the attributes given at x0 <= first. A row keeps the x0 the
// triangle's edge gives it when its start is skipped, so that a pixel's
// values never depend on where drawing starts.
struct SpanRow {
    int y, x0, first, x1;
    float base[A_COUNT];  // attributes at x0
};

// Rows of one triangle, drawn in one call. Each row lies on its own target
// row: two rows may share a group of lanes, read and written together.
struct SpanArgs {
    const SpanRow *rows;
    int count;
    const float *ddx;  // attribute steps per pixel
    bool persp, need_color;
    // The colour when it is the same everywhere, as 0x00RR00BB / 0x00AA00GG
    // in 8-bit steps, and as modulation weights in 1/256 steps.
    uint32_t rb8, ag8, drb, dag;
};

using SpanFn = void (*)(const SpanState &, const SpanArgs &);

// The builds of the vector path. AVX2 comes twice: fetching texels with the
// hardware gathers, or with plain loads where gathers are slow.
enum class SpanKernel { None, Avx2Gather, Avx2Loads, Avx512, Count };

// Whether this processor runs the kernel (None always).
bool SpanKernelRuns(SpanKernel k);
// The name VX_SIMD gives the kernel: "none", "avx2-gather", "avx2-nogather",
// "avx512".
const char *SpanKernelName(SpanKernel k);
// The kernel for this process, fixed at the first call: the one VX_SIMD
// names, else the widest the processor runs; on AVX2 (also VX_SIMD=avx2)
// the fetch is the faster on a short trial of both (a few hundred
// microseconds).
SpanKernel ChosenSpanKernel();
// The kernel that draws from now on (benchmarks and tests compare them);
// Count goes back to the chosen one. Only between frames.
void UseSpanKernel(SpanKernel k);
SpanKernel CurrentSpanKernel();
// The trial: the best time of each AVX2 fetch on its span (false when the
// processor has no AVX2).
bool TrialSpanFetches(double &gather_ns, double &loads_ns);

// tex: 0 none, 1 point, 2 bilinear; blend: 0 none, 1 ONE/ONE,
// 2 SRCALPHA/INVSRCALPHA; depth: 0 none, 2 or 4 bytes. Null when the
// current kernel is None.
SpanFn PickSpan(int tex, int blend, int depth);

// The builds for each instruction set (null where not built).
SpanFn PickSpanAvx2(int tex, int blend, int depth);
SpanFn PickSpanAvx2Loads(int tex, int blend, int depth);
SpanFn PickSpanAvx512(int tex, int blend, int depth);

}  // namespace vxd3d
