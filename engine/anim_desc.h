// One animation of the sprite effects: its frames are consecutive entries
// of texture_cache named prefix + two-digit number + ".jpg".
#pragma once

#include <cstdint>

struct AnimDesc {
    // The caller's text, not copied: it must live as long as the record.
    const char *prefix;
    int32_t first_frame;
    int32_t frame_count;
    // How many times an effect plays it (1 = once).
    int32_t play_count;
    // texture_cache index of the first frame.
    int32_t first_texture;
    // 0 plain frames, 1 frames with alpha from a companion image.
    int32_t kind;
};
