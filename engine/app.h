// The application's globals: the game window, what a frame draws, and the
// objects start-up creates for the whole run.
#pragma once

#include <cstdint>

#include "platform/win32.h"

class ResourcePack;

extern HWND main_window;
// The window's rectangle right after its creation.
extern RECT window_rect;
// Set by the About dialog's Play button.
extern int32_t play_requested;
// What a frame draws: 3 the match; 1 and 2 the menu pages.
extern int32_t app_state;
// 1 while the window is the foreground window and not minimised.
extern int32_t app_active;
// Opened by start-up, never deleted.
extern ResourcePack *resource_pack;
// DirectSound started.
extern int32_t sound_ready;
