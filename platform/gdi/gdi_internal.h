// What the rest of the layer (DirectDraw) needs of GDI: a device context
// that draws straight into a surface's pixels, and its end.
#pragma once

#include "gdi/pixels.h"

namespace vx::gdi {

// A DC over `canvas` (which must stay valid while the DC lives), with the
// default state of a new DC.
HDC CreateCanvasDC(const Canvas &canvas);
// Deletes a DC made by CreateCanvasDC; false for any other handle.
bool DestroyCanvasDC(HDC dc);

} // namespace vx::gdi
