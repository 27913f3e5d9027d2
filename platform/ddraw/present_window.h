// Showing a presented frame in its window on a real display.
#pragma once

#include "gdi/pixels.h"

namespace vx::ddraw {

// Converts `area` of the canvas once, in rows, into what the window shows
// and shows it: scaled to the window with its aspect kept and black bars.
// A whole frame (what Flip presents) first waits for the display's next
// refresh by sleeping, unless the clock is driven.
void ShowInWindow(HWND window, const gdi::Canvas &canvas, const RECT &area);

} // namespace vx::ddraw
