/*
 * Implements short-lived animated billboards. Each SpriteEffect takes a run of textures from the
 * animation table and steps through them at a fixed frame time while it grows and spins. It is
 * marked dead when ReplayPastTheEnd reports the run is over. Update and UpdateAndDrawFaded both go
 * through Advance, then BuildWorld, then DrawWith, which culls by the scaled radius before drawing
 * the four-vertex strip. AddEffect hands a new effect to a list and deletes it if the list refuses
 * it.
 */
#include "combat/sprite_effect.h"

#include <cstring>

#include "combat/shot_frames.h"
#include "combat/tuning.h"
#include "combat/world.h"
#include "engine/globals.h"
#include "engine/texture_surface.h"
#include "engine/tlistmy.h"
#include "platform/d3d.h"
#include "platform/d3dutil.h"

void AddEffect(TListMy &list, SpriteEffect *effect)
{
    // A negative result from Add means the list did not take the effect, so it is deleted here.
    // After a successful Add the list holds the pointer.
    if (list.Add(effect) < 0)
        delete effect;
}

SpriteEffect::SpriteEffect(D3DVECTOR where, float red, float green, float blue, float size, float start_angle,
                           float spin, float growth, int32_t animation, int32_t frame_time_ms, int32_t fade_flag)
    : plays_left(0), spin_rate(spin), growth_rate(growth), position(where), angle(start_angle), scale(1.0f),
      base_color{red, green, blue}, start_time(0), fade_ms(0), fade(fade_flag), anim_index(animation),
      first_texture(-1), frame_texture(-1), frame_count(0), frame_ms(frame_time_ms), frame_time(0),
      quad(nullptr)
{
    std::memset(&material, 0, sizeof material);
    material.diffuse.a = 1.0f;
    material.ambient.a = 1.0f;
    material.emissive.r = red;
    material.emissive.g = green;
    material.emissive.b = blue;
    radius = size;

    // An index outside anim_list reads as no record: the effect is dead
    // from the start and never drawn.
    if (!TakeAnimation(anim_index, first_texture, frame_texture, frame_count, plays_left))
        dead = 1;
    // The fade lasts one pass through the frames: 8 frames at 60 ms fade over 480 ms. A record
    // with no frames leaves fade_ms at 0, which Update treats as no fade.
    fade_ms = frame_ms * frame_count;
    quad = new D3DVERTEX[4];
    FillFlatSquare(quad, size);
}

SpriteEffect::~SpriteEffect()
{
    delete[] quad;
    quad = nullptr;
}

float SpriteEffect::Advance(int32_t t, bool set_start)
{
    // dt is the elapsed time as a tick factor. start_time is set only on the first call, and only
    // when set_start is true, so the faded path never starts the fade clock.
    const float dt = TickFactor(t, last_time);
    if (last_time == 0 && set_start)
        start_time = t;
    last_time = t;

    // A frame_time of 0 means the frame clock has not started, so the first call only starts it.
    // After that the texture advances at most once per call, once frame_ms has passed, even after
    // a long gap.
    if (frame_time == 0) {
        frame_time = t;
    } else if (TickDifference(t, frame_time) >= static_cast<uint32_t>(frame_ms)) {
        // Stepping past the last texture is left to ReplayPastTheEnd. When it reports the end, the
        // effect is marked dead, but this call still updates scale and angle.
        ++frame_texture;
        if (!ReplayPastTheEnd(frame_texture, first_texture, frame_count, plays_left))
            dead = 1;
        frame_time = t;
    }

    // Growth and spin are per tick, scaled by dt.
    scale += dt * growth_rate;
    angle += dt * spin_rate;
    return dt;
}

void SpriteEffect::BuildWorld(bool guard_dx)
{
    D3DMATRIX s, r;
    D3DUtil_SetScaleMatrix(s, scale, 1.0f, scale);
    D3DUtil_SetRotateYMatrix(r, angle);
    world = s * r * FacingFrame(position, game_world.camera.eye, guard_dx);
}

void SpriteEffect::Update(int32_t t, IDirect3DDevice7 *device)
{
    // A dead effect is neither advanced nor drawn.
    if (dead)
        return;
    Advance(t, true);
    if (fade == 1 && fade_ms > 0) {
        // f runs from 0 at start_time to 1 after fade_ms. For example, 240 ms into a 480 ms fade
        // gives f = 0.5 and half the base colour.
        const float f = TickDifference(t, start_time) / static_cast<float>(fade_ms);
        material.emissive.r = (1.0f - f) * base_color[0];
        material.emissive.g = (1.0f - f) * base_color[1];
        material.emissive.b = (1.0f - f) * base_color[2];
    }
    BuildWorld(true);
    // Advance may have just marked the effect dead, so the flag is checked again before drawing.
    if (dead == 0)
        Draw(device);
}

void SpriteEffect::UpdateAndDrawFaded(int32_t t, IDirect3DDevice7 *device, float factor)
{
    if (dead)
        return;
    Advance(t, false);
    BuildWorld(false);
    if (dead == 0)
        DrawFaded(device, factor);
}

void SpriteEffect::DrawWith(IDirect3DDevice7 *device, D3DMATERIAL7 &m)
{
    // The cull test runs under an identity world transform, so position is taken in world space.
    // The effect's own matrix is set only after the test passes.
    D3DMATRIX identity = identity_matrix;
    device->SetTransform(D3DTRANSFORMSTATE_WORLD, &identity);
    if (SphereOutOfView(device, position, radius * scale))
        return;
    device->SetMaterial(&m);
    device->SetTexture(0, TextureSurface(frame_texture));
    device->SetTransform(D3DTRANSFORMSTATE_WORLD, &world);
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_VERTEX, quad, 4, 0);
}

void SpriteEffect::Draw(IDirect3DDevice7 *device)
{
    DrawWith(device, material);
}

void SpriteEffect::DrawFaded(IDirect3DDevice7 *device, float factor)
{
    // A scaled copy is drawn so the stored material stays unchanged. Alpha stays 1 and factor
    // scales only the colours: factor 0.5 turns an emissive 0.8 into 0.4.
    D3DMATERIAL7 m;
    std::memset(&m, 0, sizeof m);
    m.diffuse.a = 1.0f;
    m.ambient.a = 1.0f;
    m.diffuse.r = factor * material.diffuse.r;
    m.diffuse.g = factor * material.diffuse.g;
    m.diffuse.b = factor * material.diffuse.b;
    m.ambient.r = factor * material.ambient.r;
    m.ambient.g = factor * material.ambient.g;
    m.ambient.b = factor * material.ambient.b;
    m.emissive.r = factor * material.emissive.r;
    m.emissive.g = factor * material.emissive.g;
    m.emissive.b = factor * material.emissive.b;
    DrawWith(device, m);
}
