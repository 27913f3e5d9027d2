#include "combat/lens_flare.h"

#include "combat/world.h"

LensFlareElement MakeLensFlareElement(int32_t kind, float axis_position, float size, float red, float green,
                                      float blue)
{
    LensFlareElement e;
    e.kind = kind;
    e.axis_position = axis_position;
    e.size = size;
    e.red = red;
    e.green = green;
    e.blue = blue;
    e.position = D3DVECTOR(0.0f, 0.0f, 0.0f);
    e.drawn_size = 0.0f;
    return e;
}

// The occlusion test and the twelve flare squares come with the flare's code.
void World::DrawLensFlare(IDirect3DDevice7 *) {}
