/*
 * Translates keys both ways between SDL key codes and virtual-key codes, and from a virtual-key
 * code to the character a key-down types. Letters, digits and F1–F12 map by their offset within
 * each run, keypad digits by their index in a table, and all other keys by a linear search of one
 * pair table that both directions share.
 */
#include "user/key_map.h"

#include "platform/user.h"

namespace vx::user {
namespace {

struct KeyPair {
    SDL_Keycode sdl;
    WORD vk;
};

// Searched front to back, so where two SDL keys share a virtual key, the reverse lookup gives the
// one listed first: VK_SHIFT gives SDLK_LSHIFT and VK_RETURN gives SDLK_RETURN.
const KeyPair kKeys[] = {
    {SDLK_BACKSPACE, VK_BACK},  {SDLK_TAB, VK_TAB},           {SDLK_RETURN, VK_RETURN},
    {SDLK_KP_ENTER, VK_RETURN}, {SDLK_LSHIFT, VK_SHIFT},      {SDLK_RSHIFT, VK_SHIFT},
    {SDLK_LCTRL, VK_CONTROL},   {SDLK_RCTRL, VK_CONTROL},     {SDLK_LALT, VK_MENU},
    {SDLK_RALT, VK_MENU},       {SDLK_PAUSE, VK_PAUSE},       {SDLK_CAPSLOCK, VK_CAPITAL},
    {SDLK_ESCAPE, VK_ESCAPE},   {SDLK_SPACE, VK_SPACE},       {SDLK_PAGEUP, VK_PRIOR},
    {SDLK_PAGEDOWN, VK_NEXT},   {SDLK_END, VK_END},           {SDLK_HOME, VK_HOME},
    {SDLK_LEFT, VK_LEFT},       {SDLK_UP, VK_UP},             {SDLK_RIGHT, VK_RIGHT},
    {SDLK_DOWN, VK_DOWN},       {SDLK_INSERT, VK_INSERT},     {SDLK_DELETE, VK_DELETE},
    {SDLK_KP_MULTIPLY, VK_MULTIPLY}, {SDLK_KP_PLUS, VK_ADD},  {SDLK_KP_MINUS, VK_SUBTRACT},
    {SDLK_KP_PERIOD, VK_DECIMAL},    {SDLK_KP_DIVIDE, VK_DIVIDE},
};

// Indexed by digit, so no order of SDL's keypad codes is assumed; VK_NUMPAD0 + i maps to entry i.
const SDL_Keycode kKeypadDigits[10] = {SDLK_KP_0, SDLK_KP_1, SDLK_KP_2, SDLK_KP_3, SDLK_KP_4,
                                       SDLK_KP_5, SDLK_KP_6, SDLK_KP_7, SDLK_KP_8, SDLK_KP_9};

} // namespace

WORD VirtualKeyFromSdl(SDL_Keycode key)
{
    // Letters come back upper case: SDLK_c, two past SDLK_a, gives 'A' + 2 = 'C'.
    if (key >= SDLK_a && key <= SDLK_z)
        return static_cast<WORD>('A' + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9)
        return static_cast<WORD>('0' + (key - SDLK_0));
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return static_cast<WORD>(VK_F1 + (key - SDLK_F1));
    for (int i = 0; i < 10; ++i)
        if (key == kKeypadDigits[i])
            return static_cast<WORD>(VK_NUMPAD0 + i);
    for (const KeyPair &pair : kKeys)
        if (pair.sdl == key)
            return pair.vk;
    return 0;
}

SDL_Keycode SdlFromVirtualKey(WORD vk)
{
    if (vk >= 'A' && vk <= 'Z')
        return SDLK_a + (vk - 'A');
    if (vk >= '0' && vk <= '9')
        return SDLK_0 + (vk - '0');
    if (vk >= VK_F1 && vk <= VK_F12)
        return SDLK_F1 + (vk - VK_F1);
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9)
        return kKeypadDigits[vk - VK_NUMPAD0];
    for (const KeyPair &pair : kKeys)
        if (pair.vk == vk)
            return pair.sdl;
    return SDLK_UNKNOWN;
}

char CharacterOfKey(WORD vk, bool shift)
{
    // Letters are lower case unless shift is held: 'Q' gives 'q' without shift and 'Q' with it.
    if (vk >= 'A' && vk <= 'Z')
        return static_cast<char>(shift ? vk : vk - 'A' + 'a');
    // Shifted top-row digits give 0, while keypad digits give their digit with or without shift.
    if (vk >= '0' && vk <= '9' && !shift)
        return static_cast<char>(vk);
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9)
        return static_cast<char>('0' + (vk - VK_NUMPAD0));
    switch (vk) {
    case VK_SPACE: return ' ';
    case VK_RETURN: return '\r';
    case VK_BACK: return '\b';
    case VK_TAB: return '\t';
    case VK_ESCAPE: return 0x1B;
    default: return 0;
    }
}

} // namespace vx::user
