// Ship drawing: the template under the ship's matrix in the opaque pass;
// engine flames, glows and the name tag in the blended pass.
#include <cmath>

#include "combat/settings.h"
#include "combat/ship.h"
#include "combat/world.h"
#include "engine/asset_indices.h"
#include "engine/globals.h"
#include "engine/matrix_math.h"
#include "engine/texture_surface.h"
#include "platform/d3d.h"

static bool SphereVisible(IDirect3DDevice7 *device, D3DVECTOR centre, float radius)
{
    DWORD status = 0;
    device->ComputeSphereVisibility(&centre, &radius, 1, 0, &status);
    return (status & D3DSTATUS_CLIPINTERSECTIONALL) == 0;
}

void Ship::Draw(IDirect3DDevice7 *device)
{
    if (!model)
        return;
    D3DMATRIX m = identity_matrix;
    device->SetTransform(D3DTRANSFORMSTATE_WORLD, &m);
    if (!SphereVisible(device, position, model->radius))
        return;
    if (!dead)
        model->RenderTree(last_time, world, device);
    else
        model->RenderTreeFaded(last_time, world, device, fade);
}

void Ship::DrawTransparent(IDirect3DDevice7 *device)
{
    if (dead || !model)
        return;
    const SceneNode &t = *model;
    DrawEngine(device, t.main_engine_pos[0], t.main_engine_fwd[0], t.flame_size[0] * flame_scale, 5.0f, 4.0f);
    if (t.six_engines)
        DrawEngine(device, t.main_engine_pos[1], t.main_engine_fwd[1], t.flame_size[1] * flame_scale, 5.0f, 4.0f);
    // Side engines: 0 Engine02, 1 Engine05, 2 Engine03, 3 Engine04.
    if (yaw != 0.0f) {
        const int n = yaw > 0.0f ? 3 : 2;
        DrawEngine(device, t.side_engine_pos[n], t.side_engine_fwd[n], std::fabs(yaw) * t.flame_size[2 + n], 7.0f,
                   6.0f);
    }
    if (pitch != 0.0f) {
        const int n = pitch < 0.0f ? 0 : 1;
        DrawEngine(device, t.side_engine_pos[n], t.side_engine_fwd[n], std::fabs(pitch) * t.flame_size[2 + n],
                   7.0f, 6.0f);
    }
    if (show_names)
        DrawNameTag(device);
}

// One engine: template position p and forward point q, size s, visibility
// factor k, length factor l. The flame lies along the engine's axis turned
// to the camera; the glow lies across the axis.
void Ship::DrawEngine(IDirect3DDevice7 *device, const D3DVECTOR &p, const D3DVECTOR &q, float s, float k, float l)
{
    D3DVECTOR at = p;
    TransformPoint(at, p, world);
    D3DMATRIX m = identity_matrix;
    device->SetTransform(D3DTRANSFORMSTATE_WORLD, &m);
    if (!SphereVisible(device, at, k * s))
        return;
    const D3DVECTOR e = at - game_world.camera.eye;
    if (Magnitude(e) <= 0.00001f)
        return;

    flame_quad[0].x = flame_quad[1].x = -s;
    flame_quad[2].x = flame_quad[3].x = s;
    flame_quad[1].z = flame_quad[3].z = l * s;
    const float corners[4][2] = {{-s, s}, {-s, -s}, {s, s}, {s, -s}};
    for (int i = 0; i < 4; ++i) {
        glow_quad[i].x = corners[i][0];
        glow_quad[i].y = corners[i][1];
        glow_quad[i].z = 0.0f;
    }

    D3DVECTOR f = q;
    TransformPoint(f, q, world);
    const D3DVECTOR axis = f - at;

    // The view routine falls back to other up vectors when this one runs
    // along the axis (a flame seen end on).
    D3DMATRIX flame = identity_matrix;
    ObjectFrame(flame, at, f, CrossProduct(axis, CrossProduct(axis, e)));
    device->SetMaterial(&flame_material);
    device->SetTexture(0, TextureSurface(tail_texture));
    device->SetTransform(D3DTRANSFORMSTATE_WORLD, &flame);
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_VERTEX, flame_quad, 4, 0);

    D3DMATRIX glow = identity_matrix;
    ObjectFrame(glow, at, f, CrossProduct(axis, CrossProduct(axis, up)));
    device->SetTexture(0, TextureSurface(tail_texture >= 0 ? tail_texture + 1 : -1));
    device->SetTransform(D3DTRANSFORMSTATE_WORLD, &glow);
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_VERTEX, glow_quad, 4, 0);
}
