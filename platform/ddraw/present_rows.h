// Presenting a frame by rows: a primary surface's pixels converted once,
// straight into the buffer that is shown, scaled to it with the aspect
// kept and black bars around.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gdi/pixels.h"

namespace vx::ddraw {

// Where a w x h frame lands in an out_w x out_h buffer: as large as fits
// with its aspect kept, centred.
struct Placement {
    int x = 0, y = 0, width = 0, height = 0;
};
Placement Place(int w, int h, int out_w, int out_h);

// One row of `width` pixels from (x, y) of the canvas as 0x00RRGGBB.
void ConvertRow(const gdi::Canvas &canvas, int x, int y, int width, uint32_t *out);

// How a frame reaches the buffer, the cheapest that gives exact pixels.
enum class ScaleMethod {
    kCopy,      // same size: rows converted in place
    kInteger,   // a whole-number ratio on both axes: each pixel repeated
    kFiltered,  // any other ratio: bilinear, two source rows at a time
};

// The buffer that is shown. Rows of 0x00RRGGBB are written in place
// unless `pack` is given: then each finished row of `n` such pixels is
// packed by it into the buffer's own layout (a 16-bit display's), so the
// frame still goes straight into the buffer.
struct RowTarget {
    uint8_t *pixels = nullptr;
    ptrdiff_t pitch = 0;
    int width = 0, height = 0;
    int bytes_per_pixel = 4;
    void (*pack)(const uint32_t *row, uint8_t *out, int n, const void *context) = nullptr;
    const void *context = nullptr;
};

// A buffer's own layout where it is not 0x00RRGGBB (a 16-bit display's):
// bytes a pixel (2 to 4), and for red, green and blue how many low bits
// are dropped and where the rest go.
struct PixelLayout {
    int bytes = 4;
    int loss[3] = {0, 0, 0}, shift[3] = {16, 8, 0};
};
// Packs n 0x00RRGGBB pixels into that layout, each channel's top bits
// (as SDL converts); a RowTarget's pack with the layout as its context.
void PackRow(const uint32_t *row, uint8_t *out, int n, const void *layout);

// What the scaler keeps between presents: its rows and, for the sizes it
// last scaled between, where each output pixel reads.
struct PresentScratch {
    std::vector<uint32_t> rows;
    std::vector<int32_t> xs, ys;
    // Per block of output pixels filtered across: where it reads, whether
    // its neighbours lie within one load, their offsets, the weights.
    std::vector<int32_t> block_base, offsets;
    std::vector<uint8_t> block_fits, x_weights;
    int steps_for[4] = {0, 0, 0, 0}; // frame w, h and placed w, h of xs and ys
};

// Writes `area` of the canvas into the target, placed by Place; the bars
// are filled black when `bars` is set (a buffer that keeps its contents
// needs them once).
ScaleMethod PresentRows(const gdi::Canvas &canvas, const RECT &area, const RowTarget &target, bool bars,
                        PresentScratch *scratch);

} // namespace vx::ddraw
