#include <SDL.h>

#include "user/window.h"
#include "user/window_system.h"

int ShowCursor(BOOL show)
{
    // The platform keeps a display count; the cursor shows while it is >= 0.
    static int display_count = 0;
    display_count += show ? 1 : -1;
    if (vx::user::EnsureVideo())
        SDL_ShowCursor(display_count >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return display_count;
}

int GetSystemMetrics(int index)
{
    int width, height;
    vx::user::DesktopSize(&width, &height);
    switch (index) {
    case SM_CXSCREEN: return width;
    case SM_CYSCREEN: return height;
    default: return 0;
    }
}

// Icons and cursors are only named here; the layer draws the system's own.
HICON LoadIconA(HINSTANCE, LPCSTR name)
{
    static int icon;
    return name ? reinterpret_cast<HICON>(&icon) : nullptr;
}

HCURSOR LoadCursorA(HINSTANCE, LPCSTR name)
{
    static int cursor;
    return name ? reinterpret_cast<HCURSOR>(&cursor) : nullptr;
}
