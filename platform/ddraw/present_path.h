// What renderer SDL makes and whether it draws on a GPU: shared by the game
// and by the judge it runs in a process of its own (present_probe.cpp).
#pragma once

#include <string>

struct SDL_Renderer;
struct SDL_Window;

namespace vx::ddraw {

// SDL's renderer, accelerated where it can be, synchronised to the refresh
// when asked; its software renderer last.
SDL_Renderer *MakeRenderer(SDL_Window *window, bool vsync);
// Whether a renderer SDL made draws on a GPU: accelerated by SDL's word
// and, for OpenGL, not on a CPU rasteriser; `what` names it.
bool RendererOnGpu(SDL_Renderer *renderer, std::string *what);
// Whether an OpenGL renderer of this name draws on the CPU.
bool IsSoftwareRenderer(const std::string &name);

} // namespace vx::ddraw
