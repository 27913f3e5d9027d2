// What the rest of the layer needs of the user layer's windows: the SDL
// window behind a handle and its end, exclusive full screen, and activity
// changes.
#pragma once

#include <string>

#include "platform/win32.h"

struct SDL_Window;

namespace vx::user {

// Starts SDL's video (the real display or the dummy driver) once. Where
// SDL takes Wayland and its renderer there draws on the CPU, the video
// runs on the X display (Xwayland) instead, unless a way to the screen is
// asked for (VX_PRESENT). Under the display's deadline (display_server.h):
// a server that does not answer in time ends the program.
bool EnsureVideo();

// Why the video runs on the X display rather than on Wayland, where SDL
// put it; empty where it runs where SDL put it.
const std::string &VideoDriverChosenBecause();

// EnsureVideo, and a display that windows are seen on: false, said once
// on stderr, where SDL reaches none and fell back to its offscreen driver
// unasked.
bool EnsureDisplayForWindows();

// Gives an SDL window on X the class that all the programs' windows share
// (the name of their desktop entry), before it is first shown.
void NameWindowClass(SDL_Window *window);

// True when SDL runs a real display (not the dummy or offscreen driver).
bool HasRealDisplay();

// False only where the window's X display is known to run no window
// manager (none has set the root window's _NET_SUPPORTING_WM_CHECK).
bool WindowManagerRuns(SDL_Window *window);

// The SDL window behind a window handle; null for none.
SDL_Window *SdlWindowOf(HWND window);

// Exclusive full screen: a borderless window covering the desktop, shown
// and activated. Leaving puts the window back where it was.
void EnterFullScreen(HWND window);
void LeaveFullScreen(HWND window);

// Called whenever a window becomes active (foreground and not minimised)
// or stops being so.
using ActivationObserver = void (*)(HWND window, bool active, void *context);
void AddActivationObserver(ActivationObserver observer, void *context);
void RemoveActivationObserver(ActivationObserver observer, void *context);

bool IsWindowActive(HWND window);

// Called just before a window's SDL window is destroyed, so that what
// draws into it (a renderer and its textures, which SDL does not free with
// the window) can go first.
using SdlWindowEndObserver = void (*)(SDL_Window *window);
void AddSdlWindowEndObserver(SdlWindowEndObserver observer);

// The desktop size (GetSystemMetrics, display modes). A test may fix it;
// 0 x 0 goes back to the display's own.
void DesktopSize(int *width, int *height);
void SetDesktopSizeOverride(int width, int height);

} // namespace vx::user
