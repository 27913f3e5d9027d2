// The one blit routine behind BitBlt, StretchBlt, PatBlt, SetDIBitsToDevice
// and StretchDIBits: nearest-neighbour mapping, colour conversion between
// layouts (with GDI's monochrome rules) and raster operations.
#pragma once

#include "gdi/objects.h"

namespace vx::gdi {

struct BlitSource {
    const Canvas *canvas = nullptr; // null for operations without source
    COLORREF bk_color = RGB(255, 255, 255); // the source DC's background (colour to monochrome)
    int x = 0, y = 0, width = 0, height = 0; // source rectangle, y from the top
};

// Blits into `dest` the rectangle (x, y, width, height); negative sizes
// mirror. Returns false on bad arguments.
bool BlitToDc(DcObject *dest, int x, int y, int width, int height, const BlitSource &source, DWORD rop);

} // namespace vx::gdi
