// Frames and helpers shared by the shots, effects and the surface marker.
#pragma once

#include <cstdint>

#include "platform/d3dtypes.h"

struct IDirect3DDevice7;

// The camera-facing frame of sprites, effects, shots and the atmosphere
// at w: d := eye - w, u := d + (0, 1000, 0), the inverse of the look-at
// view from w toward w + (u x d) with up d, so that the local +y points at
// the camera. guard_dx: when d.x is exactly 0, u gets x = 1 so that u x d
// stays non-zero for a camera straight above or below; the surface marker
// and the faded draw of a sprite effect take the plain form.
D3DMATRIX FacingFrame(const D3DVECTOR &w, const D3DVECTOR &eye, bool guard_dx);

// The world matrix of an oriented object at pos looking along dir with up:
// the model's +z along dir, +y along up.
D3DMATRIX OrientedFrame(const D3DVECTOR &pos, const D3DVECTOR &dir, const D3DVECTOR &up);

// A square of half side s in the node's x-z plane, normal (0, 1, 0), in
// triangle-strip order.
void FillFlatSquare(D3DVERTEX *v, float s);

// The frame animations of the sprite effects and the wave billboard.
// TakeAnimation reads record `index` of anim_list into the fields: first
// and shown frame its first texture, its frame count and play count;
// false, the fields untouched, when there is no such record.
bool TakeAnimation(int32_t index, int32_t &first_texture, int32_t &frame_texture, int32_t &frame_count,
                   int32_t &plays_left);
// After frame_texture has stepped on: past the last frame it goes back to
// the first while plays are left (counting one off); false when it has
// run past the last frame of the last play.
bool ReplayPastTheEnd(int32_t &frame_texture, int32_t first_texture, int32_t frame_count, int32_t &plays_left);

// True when the sphere lies wholly outside some clipping plane under the
// current world transform (a clip-intersection bit is set).
bool SphereOutOfView(IDirect3DDevice7 *device, const D3DVECTOR &centre, float radius);

// a - b as the 32-bit tick counter's difference: a wrapped counter still
// gives the small value.
inline uint32_t TickDifference(int32_t a, int32_t b)
{
    return static_cast<uint32_t>(a) - static_cast<uint32_t>(b);
}

// The tick factor of a walk or update at time: 1 on the first (last_time
// 0), else the ticks since last_time (the unsigned difference over
// tick_ms), capped at 1.5.
float TickFactor(int32_t time, int32_t last_time);
