/*
 * Implements the unguided torpedo shot. The constructor plays the launch sound when rationing
 * allows, takes the shared rocket model and sets flight time and damage from the tuning block.
 * Each Update moves the shot straight, rebuilds its matrix and drops a smoke puff at the engine
 * point when the trail timer runs out. TakeDamage plays the hit sound, marks the shot dead and
 * spawns sparks, both on a hit and when the flight time ends.
 */
#include "combat/torpedo.h"

#include "combat/settings.h"
#include "combat/ship.h"
#include "combat/shot_frames.h"
#include "combat/sprite_effect.h"
#include "combat/tuning.h"
#include "combat/world.h"
#include "engine/app.h"
#include "engine/asset_indices.h"
#include "engine/globals.h"
#include "engine/matrix_math.h"
#include "engine/numeric.h"
#include "engine/sound_manager_3d.h"
#include "platform/d3d.h"

static const float two_pi = 6.2831853f;

Torpedo::Torpedo(float x, float y, float z, D3DVECTOR direction, D3DVECTOR up_vector, Ship *target_ship,
                 Ship *owner_ship)
    : Projectile(x, y, z, direction, up_vector, target_ship, owner_ship), model(nullptr), trail_timer_ms(0)
{
    // The rationing asks for the first fire sample; the launch plays the
    // third, registered two places after it.
    if (LaunchSoundAllowed(fire_sound_first)) {
        sound_manager.PlayAt(fire_sound_first + 2, pos.x, pos.y, pos.z, 0);
        // sound_counted records that this shot holds a slot in shot_sounds_playing; the destructor
        // gives it back through ReleaseSoundCount.
        ++shot_sounds_playing;
        sound_counted = 1;
    }
    weapon_kind = 2;
    model = static_cast<SceneNode *>(model_list.GetItem(rocket_model_index));
    const float model_radius = model ? model->radius : 0.0f;
    radius = model_radius;
    // Effects scale with the model: a model radius of 2 gives effect_size 7 and orange puffs of
    // 0.4 * 7 = 2.8. With no model, radius and puff size are both 0.
    effect_size = 3.5f * model_radius;
    trail_timer_ms = 0;
    flight_ms = torpedo_flight_ms;
    damage = torpedo_damage;
}

Torpedo::~Torpedo()
{
    ReleaseSoundCount();
}

void Torpedo::BuildFrame()
{
    world = OrientedFrame(pos, dir, up);
}

void Torpedo::FlyStraight(float speed, float dt, int32_t elapsed)
{
    prev_pos = pos;
    pos = pos + dir * speed * dt;
    // The shot still moves on the step where the countdown reaches 0 or less. It explodes on the
    // next move after that.
    if (flight_ms > 0) {
        flight_ms -= elapsed;
    } else {
        dead = 1;
        TakeDamage(0.0f);
    }
}

void Torpedo::SmokeTrail(int32_t elapsed, bool grey)
{
    // The timer carries its overshoot: with a 30 ms interval and 25 ms updates it goes from 0 to
    // -25, then back up to 5. Each call makes at most one puff, however long the gap.
    trail_timer_ms -= elapsed;
    if (trail_timer_ms >= 0)
        return;
    trail_timer_ms += trail_interval_ms;
    if (!model)
        return;
    D3DVECTOR p = pos;
    // The puff starts at the model's first main engine point, carried into world space by the
    // current frame, so BuildFrame must run before this.
    TransformPoint(p, model->main_engine_pos[0], world);
    // The draws in the order of the effect's arguments: colour, angle,
    // animation.
    float red = 1.0f, green, blue = 0.0f, size;
    if (grey) {
        red = 0.8f + RandomFloat(0.2f);
        green = 0.8f + RandomFloat(0.2f);
        blue = 0.8f + RandomFloat(0.2f);
        size = 0.45f * effect_size;
    } else {
        green = 0.6f + RandomFloat(0.2f);
        size = 0.4f * effect_size;
    }
    const float angle = RandomFloat(two_pi);
    const int32_t animation = 3 + RandomInt(3);
    AddEffect(game_world.effects,
              new SpriteEffect(p, red, green, blue, size, angle, 0.01f, 0.15f, animation, smoke_frame_ms, 0));
}

void Torpedo::Update(int32_t t, IDirect3DDevice7 *)
{
    // A repeated timestamp does nothing. The very first call does not move the shot; it only
    // builds the frame and may puff.
    if (last_time == t)
        return;
    const StepTime step = ComputeStepTime(t, last_time);
    if (last_time != 0)
        FlyStraight(torpedo_speed, step.dt, step.elapsed);
    BuildFrame();
    SmokeTrail(step.elapsed, false);
    last_time = t;
}

void Torpedo::TakeDamage(float)
{
    if (sound_enabled && sound_ready && hit_sound_first >= 0)
        sound_manager.PlayAt(hit_sound_first + 1, pos.x, pos.y, pos.z, 0);
    dead = 1;
    SpawnSparks(3, 1.0f);
}

void Torpedo::DrawTransparent(IDirect3DDevice7 *) {}

void Torpedo::Draw(IDirect3DDevice7 *device)
{
    // The cull test runs under an identity world transform, so pos is treated as world space.
    if (dead == 1 || !model)
        return;
    D3DMATRIX identity = identity_matrix;
    device->SetTransform(D3DTRANSFORMSTATE_WORLD, &identity);
    if (SphereOutOfView(device, pos, model->radius))
        return;
    model->RenderTree(last_time, world, device);
}
