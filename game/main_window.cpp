/*
 * Routes the main window's messages: keys go to the game world, Escape closes the window, and
 * destruction shuts everything down and ends the message loop.
 */
#include "combat/world.h"
#include "game/app_shell.h"
#include "game/display_setup.h"

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_DESTROY:
        ShutdownAll(window);
        PostQuitMessage(0);
        return 0;
    case WM_ACTIVATE: return 0;
    case WM_KEYDOWN:
        game_world.OnKeyDown(LOWORD(wparam));
        if (wparam == VK_ESCAPE) {
            // DefWindowProcA handles WM_CLOSE by destroying the window, which leads to WM_DESTROY.
            PostMessageA(window, WM_CLOSE, 0, 0);
            return 0;
        }
        break;
    case WM_KEYUP: game_world.OnKeyUp(LOWORD(wparam)); break;
    default: break;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}
