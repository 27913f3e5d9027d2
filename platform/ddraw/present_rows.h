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

// Writes `area` of the canvas into a 0x00RRGGBB buffer of out_w x out_h
// (rows `pitch` bytes apart), placed by Place; the bars are filled black
// when `bars` is set (a buffer that keeps its contents needs them once).
// `scratch` holds the filtered method's rows between calls.
ScaleMethod PresentRows(const gdi::Canvas &canvas, const RECT &area, uint32_t *out, ptrdiff_t pitch, int out_w,
                        int out_h, bool bars, std::vector<uint32_t> *scratch);

} // namespace vx::ddraw
