// The player's simulation step: flight from the yaw and pitch input, the
// timers, the weapon choice with the lock level, firing, the crosshair and
// the flame flicker.
#include "combat/ship.h"

#include "combat/tuning.h"
#include "engine/numeric.h"

void Ship::Update(int32_t time, IDirect3DDevice7 *)
{
    const StepTime step = ComputeStepTime(time, last_time);
    const float dt = step.dt;
    if (last_time == time)
        return;
    if (dead) {
        // A dead player's ship waits for the Space key where it respawned.
        last_time = time;
        return;
    }

    // The ship flies along its old heading; the heading turns by a fixed
    // angle per step because dt cancels in the direction.
    const D3DVECTOR left = Normalize(CrossProduct(forward, up));
    const D3DVECTOR next = position + (ship_speed * forward) * dt;
    const D3DVECTOR steered = next + dt * (turn_step * pitch * up - turn_step * yaw * left);
    forward = Normalize(steered - position);
    up = Normalize(CrossProduct(CrossProduct(forward, up), forward));
    position = next;
    UpdateWorldMatrix();

    CountDownTimers(step.elapsed);

    const bool lock = ChooseWeapon(2.0f);
    if (lock) {
        lock_level += 0.2f * dt;
        if (lock_level > 1.0f)
            lock_level = 1.0f;
    } else {
        lock_level -= 0.2f * dt;
        if (lock_level < 0.0f)
            lock_level = 0.0f;
    }

    if (fire)
        FireWeapon(true);

    AnimateCrosshair(step.elapsed);
    FlickerFlames(dt);
    last_time = time;
}

void Ship::CountDownTimers(int32_t elapsed)
{
    int32_t *timers[] = {&launcher_ms[0], &launcher_ms[1], &gun_ms, &spray_ms, &missile_ms, &torpedo_ms};
    for (int32_t *t : timers) {
        *t -= elapsed;
        if (*t < 0)
            *t = 0;
    }
    spray_window_ms -= elapsed;
    if (spray_window_ms < 0) {
        spray_window_ms = 0;
        spray_count = 0;
    }
}

void Ship::AnimateCrosshair(int32_t elapsed)
{
    crosshair_ms -= elapsed;
    if (crosshair_ms <= 0) {
        ++crosshair_frame;
        crosshair_ms += crosshair_frame_ms;
        if (crosshair_frame >= 23) {
            crosshair_frame = 0;
            crosshair_ms += crosshair_pause_ms + RandomInt(1000);
        }
    }
}

void Ship::FlickerFlames(float dt)
{
    if (flame_scale < flame_target) {
        flame_scale += flame_flicker_rate * dt;
        if (flame_scale > flame_target) {
            flame_scale = flame_target;
            flame_target = 0.8f + RandomFloat(0.2f);
        }
    } else if (flame_scale > flame_target) {
        flame_scale -= flame_flicker_rate * dt;
        if (flame_scale < flame_target) {
            flame_scale = flame_target;
            flame_target = 0.8f + RandomFloat(0.2f);
        }
    }
}
