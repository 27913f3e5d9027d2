// vx_present_probe: makes SDL's renderer on a hidden window, as the game
// would, and says on its standard output whether it draws on a GPU:
//   gpu <renderer>   cpu <renderer>   none <why>
// The game runs it once at its start, so that judging loads no OpenGL
// driver (nor its threads and caches) into a game that then shows its
// frames through the window's framebuffer.
#include <SDL.h>

#include <cstdio>
#include <string>

#include "ddraw/present_path.h"

int main()
{
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    std::string answer;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        answer = std::string("none ") + SDL_GetError();
    } else if (SDL_Window *window = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS)) {
        if (SDL_Renderer *renderer = vx::ddraw::MakeRenderer(window, false)) {
            std::string what;
            answer = vx::ddraw::RendererOnGpu(renderer, &what) ? "gpu " : "cpu ";
            answer += what;
            SDL_DestroyRenderer(renderer);
        } else {
            answer = std::string("none ") + SDL_GetError();
        }
        SDL_DestroyWindow(window);
    } else {
        answer = std::string("none ") + SDL_GetError();
    }
    for (char &c : answer)
        if (c == '\n' || c == '\r')
            c = ' ';
    printf("%s\n", answer.c_str());
    fflush(stdout);
    SDL_Quit();
    return 0;
}
