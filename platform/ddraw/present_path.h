// What renderer SDL makes and whether it draws on a GPU: shared by the game
// and by the judge it runs in a process of its own (present_probe.cpp),
// with the one line in which the judge answers.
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

// What judging the renderer found: kNoAnswer where the judge said nothing
// that could be read.
enum class Verdict { kGpu, kCpu, kNoRenderer, kNoAnswer };

// Makes SDL's renderer on a hidden window of its own, as the game would,
// on the video SDL runs, and says whether it draws on a GPU; `what` names
// the renderer, or why there is none.
Verdict JudgeRenderer(std::string *what);

// The judge's answer as one line ("gpu NAME", "cpu NAME", "none WHY"),
// and back; reading gives kNoAnswer for any other line.
std::string VerdictLine(Verdict verdict, const std::string &what);
Verdict ReadVerdictLine(const std::string &line, std::string *what);

} // namespace vx::ddraw
