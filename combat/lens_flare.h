// One element of the lens flare: a camera-facing flare texture placed along
// the line from a point ahead of the eye through the sun's direction.
#pragma once

#include <cstdint>

#include "platform/d3dtypes.h"

struct LensFlareElement {
    // Texture index flare_texture + kind.
    int32_t kind;
    // Place along the flare line.
    float axis_position;
    float size;
    float red, green, blue;
    // Recomputed each drawn frame.
    D3DVECTOR position;
    float drawn_size;
};

LensFlareElement MakeLensFlareElement(int32_t kind, float axis_position, float size, float red, float green,
                                      float blue);
