/*
 * Defines the application globals, each starting null or zero.
 */
#include "engine/app.h"

HWND main_window = nullptr;
RECT window_rect = {0, 0, 0, 0};
int32_t play_requested = 0;
int32_t app_state = 0;
int32_t app_active = 0;
ResourcePack *resource_pack = nullptr;
int32_t sound_ready = 0;
