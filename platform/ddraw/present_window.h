// Showing a presented frame in its window on a real display.
#pragma once

#include <string>

#include "gdi/pixels.h"

struct SDL_Window;

namespace vx::ddraw {

// Converts `area` of the canvas once, in rows, into what the window shows
// and shows it: scaled to the window with its aspect kept and black bars.
void ShowInWindow(HWND window, const gdi::Canvas &canvas, const RECT &area);

// Whether SDL's accelerated renderer would draw on a GPU on this display;
// asked once (present_path.cpp).
bool RendererIsAccelerated(SDL_Window *window);
// Whether an OpenGL renderer of this name draws on the CPU (or is unknown).
bool IsSoftwareRenderer(const std::string &name);

} // namespace vx::ddraw
