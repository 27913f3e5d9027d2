// A window of the user layer: what a window handle points to.
#pragma once

#include <string>

#include "platform/user.h"

struct SDL_Window;

struct HWND__ {
    WNDPROC procedure = nullptr;
    std::string class_name;
    std::string title;
    DWORD style = 0;
    RECT rect{};              // screen rectangle
    RECT saved_rect{};        // before exclusive full screen
    bool full_screen = false;
    bool visible = false;
    bool minimized = false;
    SDL_Window *sdl = nullptr;
    unsigned sdl_id = 0;
};

namespace vx::user {

// The live window behind a handle, or null for a destroyed or foreign one.
HWND__ *LookupWindow(HWND window);
// The window whose SDL id this is, or null.
HWND WindowFromSdlId(unsigned id);

// The window that has the keyboard, or null.
HWND ForegroundWindow();
// Makes `window` the foreground window (or clears it with null) and tells
// the observers of every window whose activity changed.
void SetForeground(HWND window);
// A window minimised or restored; observers are told.
void SetMinimized(HWND window, bool minimized);

// Takes the window's place and size from SDL after the system moved it.
void UpdateWindowRectFromSdl(HWND window);

// Turns waiting SDL events into messages of the queue.
void PumpEvents();

// Queues what the system sends a window whose activity changed, so that a
// thread waiting for messages wakes: WM_ACTIVATEAPP when the activity
// comes from or goes to another program (`other` null), WM_ACTIVATE, then
// WM_SETFOCUS or WM_KILLFOCUS.
void QueueActivationMessages(HWND window, bool active, HWND other);
// Drops what waits for a window that is being destroyed.
void DiscardMessagesOf(HWND window);

} // namespace vx::user
