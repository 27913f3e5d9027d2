#include <SDL.h>
#include <cstring>

#include "user/window_system.h"

namespace vx::user {

bool EnsureVideo()
{
    static bool started = false;
    if (started)
        return true;
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // Our message loop polls; SDL must not install its own signal handlers.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        return false;
    started = true;
    return true;
}

bool HasRealDisplay()
{
    if (!EnsureVideo())
        return false;
    const char *driver = SDL_GetCurrentVideoDriver();
    return driver && strcmp(driver, "dummy") != 0 && strcmp(driver, "offscreen") != 0;
}

namespace {
int desktop_override_width = 0, desktop_override_height = 0;
}

void SetDesktopSizeOverride(int width, int height)
{
    desktop_override_width = width;
    desktop_override_height = height;
}

void DesktopSize(int *width, int *height)
{
    int w = 1024, h = 768;
    if (desktop_override_width > 0 && desktop_override_height > 0) {
        w = desktop_override_width;
        h = desktop_override_height;
    } else if (EnsureVideo()) {
        SDL_DisplayMode mode;
        if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) {
            w = mode.w;
            h = mode.h;
        }
    }
    if (width)
        *width = w;
    if (height)
        *height = h;
}

} // namespace vx::user
