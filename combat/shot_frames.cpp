/*
 * Builds the world matrices and small helpers that the sprite, shot and effect code share: look-at
 * frames inverted into world matrices, a flat quad, a capped tick factor, animation frame stepping
 * and a sphere cull against the device's current world transform.
 */
#include "combat/shot_frames.h"

#include "combat/tuning.h"
#include "engine/anim_desc.h"
#include "engine/globals.h"
#include "engine/matrix_math.h"
#include "platform/d3d.h"
#include "platform/d3dutil.h"

// Inverting the look-at view gives a world matrix whose origin is w. For w at the origin and eye
// (0, 0, 10), u x d is (10000, 0, 0), so local +y runs toward the eye. For a camera straight
// above, d = (0, 10, 0), and the guarded u = (1, 1010, 0) gives u x d = (0, 0, 10).
D3DMATRIX FacingFrame(const D3DVECTOR &w, const D3DVECTOR &eye, bool guard_dx)
{
    const D3DVECTOR d = eye - w;
    const D3DVECTOR u = d + D3DVECTOR(guard_dx && d.x == 0.0f ? 1.0f : 0.0f, 1000.0f, 0.0f);
    D3DMATRIX view, frame;
    D3DUtil_SetIdentityMatrix(view);
    D3DUtil_SetIdentityMatrix(frame);
    D3DUtil_SetViewMatrix(view, w, w + CrossProduct(u, d), d);
    MatrixInvert(frame, view);
    return frame;
}

D3DMATRIX OrientedFrame(const D3DVECTOR &pos, const D3DVECTOR &dir, const D3DVECTOR &up)
{
    D3DMATRIX view, frame;
    D3DUtil_SetIdentityMatrix(view);
    D3DUtil_SetIdentityMatrix(frame);
    D3DUtil_SetViewMatrix(view, pos, pos + dir, up);
    MatrixInvert(frame, view);
    return frame;
}

void FillFlatSquare(D3DVERTEX *v, float s)
{
    const D3DVECTOR n(0.0f, 1.0f, 0.0f);
    v[0] = D3DVERTEX(D3DVECTOR(-s, 0.0f, -s), n, 0.0f, 0.0f);
    v[1] = D3DVERTEX(D3DVECTOR(-s, 0.0f, s), n, 0.0f, 1.0f);
    v[2] = D3DVERTEX(D3DVECTOR(s, 0.0f, -s), n, 1.0f, 0.0f);
    v[3] = D3DVERTEX(D3DVECTOR(s, 0.0f, s), n, 1.0f, 1.0f);
}

float TickFactor(int32_t time, int32_t last_time)
{
    if (last_time == 0)
        return 1.0f;
    // A gap of three tick_ms gives 3, which is cut to 1.5.
    const float dt = static_cast<float>(TickDifference(time, last_time)) / tick_ms;
    return dt > 1.5f ? 1.5f : dt;
}

bool TakeAnimation(int32_t index, int32_t &first_texture, int32_t &frame_texture, int32_t &frame_count,
                   int32_t &plays_left)
{
    const AnimDesc *anim = static_cast<const AnimDesc *>(anim_list.GetItem(index));
    if (!anim)
        return false;
    first_texture = frame_texture = anim->first_texture;
    frame_count = anim->frame_count;
    plays_left = anim->play_count;
    return true;
}

bool ReplayPastTheEnd(int32_t &frame_texture, int32_t first_texture, int32_t frame_count, int32_t &plays_left)
{
    // With first 10 and count 4, frame 14 with two plays left goes back to 10 with one left; frame
    // 14 with one play left gives false.
    if (frame_texture < first_texture + frame_count)
        return true;
    if (plays_left <= 1)
        return false;
    frame_texture = first_texture;
    --plays_left;
    return true;
}

bool SphereOutOfView(IDirect3DDevice7 *device, const D3DVECTOR &centre, float radius)
{
    D3DVECTOR c = centre;
    D3DVALUE r = radius;
    DWORD status = 0;
    device->ComputeSphereVisibility(&c, &r, 1, 0, &status);
    return (status & D3DSTATUS_CLIPINTERSECTIONALL) != 0;
}
