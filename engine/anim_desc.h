// One animation of the sprite effects: its frames are consecutive entries
// of texture_cache named prefix + two-digit number + ".jpg".
#pragma once

#include <cstdint>

#include "engine/owned_name.h"

struct AnimDesc {
    // Its own copy of the prefix it was given.
    OwnedName prefix;
    int32_t first_frame;
    int32_t frame_count;
    // How many times an effect plays it (1 = once).
    int32_t play_count;
    // texture_cache index of the first frame.
    int32_t first_texture;
    // 0 plain frames, 1 frames with alpha from a companion image.
    int32_t kind;
};
