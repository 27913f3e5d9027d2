// vx_present_probe: makes SDL's renderer on a hidden window, as the game
// would, and says on its standard output whether it draws on a GPU, in
// the line present_path.h gives. The game runs it (beside itself) with
// the video driver to judge, so that judging loads no OpenGL driver (nor
// its threads and caches) into a game that then shows its frames through
// the window's framebuffer, or moves to another display.
#include <SDL.h>

#include <cstdio>
#include <string>

#include "ddraw/present_path.h"

int main()
{
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    std::string what;
    vx::ddraw::Verdict verdict = vx::ddraw::Verdict::kNoRenderer;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        what = SDL_GetError();
    else
        verdict = vx::ddraw::JudgeRenderer(&what);
    printf("%s\n", vx::ddraw::VerdictLine(verdict, what).c_str());
    fflush(stdout);
    SDL_Quit();
    return 0;
}
