/*
 * Implements plasma bolts: glowing squares that fly straight. Update moves the bolt along dir at
 * bolt_speed and spends flight_ms first. During fade_ms it lowers both damage and emissive colour
 * linearly, and it marks the bolt dead when the fade ends. Update also rebuilds a camera-facing
 * frame each time. Bolts are drawn only in the transparent pass.
 */
#include "combat/plasma_bolt.h"

#include <cstring>

#include "combat/ship.h"
#include "combat/shot_frames.h"
#include "combat/tuning.h"
#include "combat/world.h"
#include "engine/asset_indices.h"
#include "engine/globals.h"
#include "engine/texture_surface.h"
#include "platform/d3d.h"
#include "platform/d3dutil.h"

PlasmaBolt::PlasmaBolt(float x, float y, float z, D3DVECTOR direction, D3DVECTOR up_vector, Ship *target_ship,
                       Ship *owner_ship, float red, float green, float blue, int32_t kind)
    : Projectile(x, y, z, direction, up_vector, target_ship, owner_ship), base_colour{red, green, blue},
      fade_factor(1.0f), vertices(nullptr)
{
    weapon_kind = kind;
    std::memset(&material, 0, sizeof material);
    D3DUtil_InitMaterial(material, 0.0f, 0.0f, 0.0f, 1.0f);
    material.emissive.r = red;
    material.emissive.g = green;
    material.emissive.b = blue;
    damage = bolt_damage;
    owner_immunity_ms = 1000;
    flight_ms = bolt_flight_ms;
    fade_ms = bolt_fade_ms;
    effect_size = bolt_size;
    radius = bolt_size;
    // The bolt owns this four-vertex square and frees it in the destructor.
    vertices = new D3DVERTEX[4];
    FillFlatSquare(vertices, radius);
}

PlasmaBolt::~PlasmaBolt()
{
    ReleaseSoundCount();
    delete[] vertices;
    vertices = nullptr;
}

void PlasmaBolt::Draw(IDirect3DDevice7 *) {}

void PlasmaBolt::Update(int32_t t, IDirect3DDevice7 *)
{
    if (last_time == t)
        return;
    // The first update only records the time and sets the frame, because movement needs a previous
    // time.
    if (last_time != 0) {
        const StepTime step = ComputeStepTime(t, last_time);
        prev_pos = pos;
        pos = pos + dir * bolt_speed * step.dt;
        if (flight_ms > 0) {
            flight_ms -= step.elapsed;
        } else if (fade_ms > 0) {
            fade_ms -= step.elapsed;
            if (fade_ms > 0) {
                // fade_factor falls from 1 to 0, e.g. half of bolt_fade_ms left gives 0.5 and
                // halves both damage and colour.
                fade_factor = static_cast<float>(fade_ms) / static_cast<float>(bolt_fade_ms);
                damage = bolt_damage * fade_factor;
                material.emissive.r = base_colour[0] * fade_factor;
                material.emissive.g = base_colour[1] * fade_factor;
                material.emissive.b = base_colour[2] * fade_factor;
            } else {
                dead = 1;
            }
        } else {
            // A bolt with neither flight nor fade time left dies.
            dead = 1;
        }
    }
    world = FacingFrame(pos, game_world.camera.eye, true);
    last_time = t;
}

void PlasmaBolt::DrawTransparent(IDirect3DDevice7 *device)
{
    if (dead == 1)
        return;
    D3DMATRIX identity = identity_matrix;
    // The identity transform makes the culling test use the bolt's world position.
    device->SetTransform(D3DTRANSFORMSTATE_WORLD, &identity);
    if (SphereOutOfView(device, pos, radius))
        return;
    device->SetMaterial(&material);
    device->SetTexture(0, TextureSurface(bolt_texture));
    device->SetTransform(D3DTRANSFORMSTATE_WORLD, &world);
    // The facing frame from Update places and turns the square toward the camera.
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_VERTEX, vertices, 4, 0);
}
