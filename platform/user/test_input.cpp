/*
 * Test hooks that push key presses into SDL's event queue, so they take the same path into
 * virtual-key messages as real keys. Others set a window's foreground and minimized state
 * directly.
 */
#include <SDL.h>

#include "platform/testing/input.h"
#include "user/key_map.h"
#include "user/window.h"
#include "user/window_system.h"

namespace vx::testing {
namespace {

// The virtual key is turned back into an SDL key code and scancode. A null window gives SDL window
// id 0, and nothing is pushed where SDL's video cannot start.
void PushKey(HWND window, WORD virtual_key, bool down, bool repeat)
{
    if (!vx::user::EnsureVideo())
        return;
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = window ? window->sdl_id : 0;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.sym = vx::user::SdlFromVirtualKey(virtual_key);
    event.key.keysym.scancode = SDL_GetScancodeFromKey(event.key.keysym.sym);
    SDL_PushEvent(&event);
}

} // namespace

void InjectKeyDown(HWND window, WORD virtual_key, bool repeat) { PushKey(window, virtual_key, true, repeat); }
void InjectKeyUp(HWND window, WORD virtual_key) { PushKey(window, virtual_key, false, false); }

void SetWindowActive(HWND window, bool active)
{
    // Deactivating clears the foreground only where window holds it.
    if (active)
        vx::user::SetForeground(window);
    else if (vx::user::ForegroundWindow() == window)
        vx::user::SetForeground(nullptr);
}

void SetWindowMinimized(HWND window, bool minimized) { vx::user::SetMinimized(window, minimized); }

} // namespace vx::testing
