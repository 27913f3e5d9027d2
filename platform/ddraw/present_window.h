// Showing a presented frame in its window on a real display.
#pragma once

#include <string>

#include "gdi/pixels.h"

struct SDL_Renderer;

namespace vx::ddraw {

// Converts `area` of the canvas once, in rows, into what the window shows
// and shows it: scaled to the window with its aspect kept and black bars.
// A whole frame (what Flip presents) first waits for the display's next
// refresh by sleeping, unless the clock is driven.
void ShowInWindow(HWND window, const gdi::Canvas &canvas, const RECT &area);

// Whether a renderer SDL made draws on a GPU: accelerated by SDL's word
// and, for OpenGL, not on a CPU rasteriser; `what` names it
// (present_path.cpp).
bool RendererOnGpu(SDL_Renderer *renderer, std::string *what);
// Whether an OpenGL renderer of this name draws on the CPU.
bool IsSoftwareRenderer(const std::string &name);

} // namespace vx::ddraw
