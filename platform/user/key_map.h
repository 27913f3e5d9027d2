// Between SDL's key codes and the platform's virtual-key codes.
#pragma once

#include <SDL.h>

#include "platform/win32.h"

namespace vx::user {

// The virtual-key code of an SDL key, or 0 for a key the platform's
// keyboard messages don't name here.
WORD VirtualKeyFromSdl(SDL_Keycode key);

// The SDL key of a virtual-key code (for injected keys), or SDLK_UNKNOWN.
SDL_Keycode SdlFromVirtualKey(WORD vk);

// The character TranslateMessage makes of a key-down, or 0 for none.
char CharacterOfKey(WORD vk, bool shift);

} // namespace vx::user
