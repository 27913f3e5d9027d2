// Which way a frame reaches the screen, judged by the renderer SDL really
// made: on a GPU, its accelerated renderer scales and shows a frame for
// almost nothing; where OpenGL runs on the CPU (Mesa's llvmpipe, softpipe
// or swrast) or SDL has only its software renderer, the window's own
// framebuffer (X11 shared memory) is far cheaper wherever the video driver
// has one.
#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "ddraw/present_path.h"
#include "user/leak_check.h"

namespace vx::ddraw {

SDL_Renderer *MakeRenderer(SDL_Window *window, bool vsync)
{
    const Uint32 wait = vsync ? SDL_RENDERER_PRESENTVSYNC : 0;
    for (Uint32 flags : {SDL_RENDERER_ACCELERATED | wait, Uint32(SDL_RENDERER_ACCELERATED), wait, Uint32(0),
                         Uint32(SDL_RENDERER_SOFTWARE)})
        if (SDL_Renderer *renderer = SDL_CreateRenderer(window, -1, flags))
            return renderer;
    return nullptr;
}

bool IsSoftwareRenderer(const std::string &name)
{
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (const char *software : {"llvmpipe", "softpipe", "swrast", "software rasterizer"})
        if (lower.find(software) != std::string::npos)
            return true;
    return false;
}

bool RendererOnGpu(SDL_Renderer *renderer, std::string *what)
{
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0) {
        *what = std::string("an unknown renderer (") + SDL_GetError() + ")";
        return false;
    }
    *what = info.name ? info.name : "?";
    if (!(info.flags & SDL_RENDERER_ACCELERATED)) {
        *what += " (not accelerated)";
        return false;
    }
    // An OpenGL renderer leaves its context current on this thread once made.
    if (std::strncmp(what->c_str(), "opengl", 6) == 0 && SDL_GL_GetCurrentContext()) {
        using GetString = const unsigned char *(*)(unsigned);
        auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
        const unsigned kRenderer = 0x1F01;
        const unsigned char *name = get_string ? get_string(kRenderer) : nullptr;
        if (name && *name) {
            *what += std::string(" on ") + reinterpret_cast<const char *>(name);
            if (IsSoftwareRenderer(reinterpret_cast<const char *>(name)))
                return false;
        }
    }
    return true;
}

Verdict JudgeRenderer(std::string *what)
{
    SDL_Window *window = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS);
    if (!window) {
        *what = SDL_GetError();
        return Verdict::kNoRenderer;
    }
    Verdict verdict = Verdict::kNoRenderer;
    if (SDL_Renderer *renderer = MakeRenderer(window, false)) {
        vx::user::KeepGlDriverLoaded();
        verdict = RendererOnGpu(renderer, what) ? Verdict::kGpu : Verdict::kCpu;
        SDL_DestroyRenderer(renderer);
    } else {
        *what = SDL_GetError();
    }
    SDL_DestroyWindow(window);
    return verdict;
}

namespace {

constexpr struct {
    Verdict verdict;
    const char *word;
} kWords[] = {{Verdict::kGpu, "gpu"}, {Verdict::kCpu, "cpu"}, {Verdict::kNoRenderer, "none"}};

} // namespace

std::string VerdictLine(Verdict verdict, const std::string &what)
{
    std::string line;
    for (const auto &w : kWords)
        if (w.verdict == verdict)
            line = std::string(w.word) + " " + what;
    // One line, whatever the driver's words hold.
    for (char &c : line)
        if (c == '\n' || c == '\r')
            c = ' ';
    return line;
}

Verdict ReadVerdictLine(const std::string &line, std::string *what)
{
    const size_t space = line.find(' ');
    const std::string word = line.substr(0, space);
    for (const auto &w : kWords)
        if (word == w.word) {
            *what = space == std::string::npos ? "" : line.substr(space + 1);
            return w.verdict;
        }
    return Verdict::kNoAnswer;
}

} // namespace vx::ddraw
