/*
 * Flies the AI ships; Update runs once per time stamp. A dead ship counts down respawn_ms and
 * fades in. A living ship picks a target and takes an aim point just ahead of it, then either
 * points straight at it or steers sideways. Dodging the nearest asteroid in its path overrides
 * that steering. The ship then moves, smooths its yaw and pitch inputs, updates its matrix and
 * timers, and fires when ChooseWeapon allows. ResetPilot clears target and dodge state; Respawn
 * runs it after Ship::Respawn.
 */
#include "combat/pilot.h"

#include <cmath>

#include "combat/asteroid.h"
#include "combat/tuning.h"
#include "combat/world.h"
#include "engine/matrix_math.h"
#include "engine/numeric.h"

static const float min_length = 0.00001f;

AiShip::AiShip(int32_t side_number) : Ship(side_number)
{
    ResetPilot();
}

AiShip::~AiShip() {}

void AiShip::ResetPilot()
{
    dodge_steer = D3DVECTOR(0.0f, 0.0f, 0.0f);
    dodge_yaw = 0.0f;
    dodge_pitch = 0.0f;
    dodge_ms = -1;
    target = nullptr;
    // A random start spreads the first retargets of the ships apart.
    retarget_ms = RandomInt(30000);
}

void AiShip::Respawn()
{
    Ship::Respawn();
    ResetPilot();
}

// Moves v toward goal by at most rate, never past it.
static float Approach(float v, float goal, float rate)
{
    if (v < goal) {
        v += rate;
        if (v > goal)
            v = goal;
    } else if (v > goal) {
        v -= rate;
        if (v < goal)
            v = goal;
    }
    return v;
}

void AiShip::Update(int32_t time, IDirect3DDevice7 *)
{
    // The previous update's inputs, kept so the new ones can be approached gradually at the end.
    float y0 = yaw;
    float p0 = pitch;
    const StepTime step = ComputeStepTime(time, last_time);
    const float dt = step.dt;
    const int32_t elapsed = step.elapsed;
    if (last_time == time)
        return;

    if (dead) {
        // At or below zero the ship lives again at once. Otherwise fade rises toward 1 as
        // respawn_ms falls, e.g. half the delay left gives 0.5.
        if (respawn_ms <= 0) {
            dead = 0;
        } else {
            respawn_ms -= elapsed;
            fade = 1.0f - static_cast<float>(respawn_ms) / static_cast<float>(respawn_delay_ms);
            if (respawn_ms < 0)
                dead = 0;
        }
        last_time = time;
        return;
    }

    // Target.
    yaw = 0.0f;
    pitch = 0.0f;
    retarget_ms -= elapsed;
    // When the timer runs out, the target is dropped, which forces a fresh random pick below.
    if (retarget_ms < 0) {
        retarget_ms = ai_retarget_ms;
        target = nullptr;
    }
    if (!target || target->dead)
        target = game_world.PickRandomEnemy(side, position);

    // Aim point just ahead of the target, or the centre without one.
    D3DVECTOR aim(0.0f, 0.0f, 0.0f);
    if (target)
        aim = target->position + 2.0f * dt * target->forward;

    D3DMATRIX inverse = world;
    MatrixInvert(inverse, world);
    D3DVECTOR q = aim;
    TransformPoint(q, aim, inverse);
    const D3DVECTOR lateral(q.x, q.y, 0.0f);
    const float m = Magnitude(lateral);

    bool direct = false;
    if (m <= min_length) {
        direct = q.z >= 0.0f;
    } else if (q.z > min_length) {
        D3DVECTOR s = dt * turn_step * lateral / m;
        s.z = dt * ship_speed;
        s = Normalize(s);
        const D3DVECTOR n = Normalize(q);
        // Direct is true when the aim lies within about 1 degree of the nose (cosine 0.99984), or
        // when a full turn step would pass it on x or y.
        direct = n.z >= 0.99984f || (n.x > 0.0f && s.x > n.x) || (n.x < 0.0f && s.x < n.x) ||
                 (n.y > 0.0f && s.y > n.y) || (n.y < 0.0f && s.y < n.y);
    }

    D3DVECTOR steer(0.0f, 0.0f, 0.0f);
    if (direct) {
        const D3DVECTOR d = aim - position;
        const float len = Magnitude(d);
        if (len > min_length)
            forward = d / len;
    } else {
        // These raw offsets are only the jet inputs; they are normalised and smoothed later.
        yaw = q.x;
        pitch = q.y;
        D3DVECTOR w = lateral;
        TransformPoint(w, lateral, world);
        w = w - position;
        const float len = Magnitude(w);
        if (len > min_length)
            steer = w / len;
    }

    // The nearest asteroid within reach whose shrunken sphere the flight
    // line meets ahead.
    float best = 1000000.0f;
    Asteroid *found = nullptr;
    const float f2 = DotProduct(forward, forward);
    for (int32_t i = 0; i < game_world.asteroids.GetCount(); ++i) {
        Asteroid *rock = static_cast<Asteroid *>(game_world.asteroids.GetItem(i));
        if (!rock)
            continue;
        const D3DVECTOR k = rock->position;
        const float r = rock->model_radius * rock->scale;
        const float d = Magnitude(k - position);
        // Only asteroids closer than the best so far, within reach (shrunken radius plus ship
        // radius plus turning_radius) and in front are tested.
        if (!(d < best))
            continue;
        const float rs = 0.96f * r;
        if (!(d <= rs + radius + turning_radius))
            continue;
        if (!(DotProduct(k - position, forward) > 0.0f))
            continue;
        const D3DVECTOR p = position - k;
        const float b = 2.0f * DotProduct(p, forward);
        const float c = DotProduct(p, p) - rs * rs;
        const float disc = b * b - 4.0f * f2 * c;
        if (!(disc > 0.0f))
            continue;
        const float t1 = (-b + std::sqrt(disc)) / (2.0f * f2);
        const float t2 = (-b - std::sqrt(disc)) / (2.0f * f2);
        // A positive root means the flight line meets the sphere ahead, or the ship is already
        // inside it.
        if (t1 > 0.0f || t2 > 0.0f) {
            best = d;
            found = rock;
        }
    }

    if (found) {
        D3DVECTOR y = found->position;
        TransformPoint(y, found->position, inverse);
        y.z = 0.0f;
        // The negated sideways offset of the asteroid is the escape direction. An asteroid right
        // on the nose axis falls back to +x.
        y = -y;
        const float ylen = Magnitude(y);
        y = ylen > min_length ? y / ylen : D3DVECTOR(1.0f, 0.0f, 0.0f);
        yaw = y.x;
        pitch = y.y;
        D3DVECTOR w = y;
        TransformPoint(w, y, world);
        w = w - position;
        const float len = Magnitude(w);
        if (len > min_length) {
            steer = w / len;
            dodge_yaw = yaw;
            dodge_pitch = pitch;
            dodge_steer = steer;
            // The dodge is replayed for ai_dodge_ms, so the ship keeps turning away after the
            // asteroid drops out of the test.
            dodge_ms = ai_dodge_ms;
        } else {
            steer = D3DVECTOR(0.0f, 0.0f, 0.0f);
        }
    } else if (dodge_ms > 0) {
        yaw = dodge_yaw;
        pitch = dodge_pitch;
        steer = dodge_steer;
        dodge_ms -= elapsed;
    }

    // Turn at the player's full rate, whatever dt is.
    const D3DVECTOR v = ship_speed * forward + turn_step * steer;
    const float vlen = Magnitude(v);
    if (vlen > min_length)
        forward = v / vlen;
    // Squares up against the new heading, as the missile does.
    up = Normalize(CrossProduct(CrossProduct(forward, up), forward));
    position = position + (forward * ship_speed) * dt;

    // The stored inputs only drive the steering jets: unit length, then
    // smoothed toward at ai_steer_rate per tick.
    D3DVECTOR input(yaw, pitch, 0.0f);
    const float ilen = Magnitude(input);
    input = ilen > min_length ? input / ilen : D3DVECTOR(0.0f, 0.0f, 0.0f);
    yaw = input.x > 1.0f ? 1.0f : input.x;
    pitch = input.y > 1.0f ? 1.0f : input.y;
    // For example, if ai_steer_rate*dt were 0.2, a change of input from 0 to 1 would take five
    // updates.
    y0 = Approach(y0, yaw, ai_steer_rate * dt);
    p0 = Approach(p0, pitch, ai_steer_rate * dt);
    yaw = y0 > 1.0f ? 1.0f : y0;
    pitch = p0 > 1.0f ? 1.0f : p0;

    FlickerFlames(dt);
    UpdateWorldMatrix();
    CountDownTimers(elapsed);

    // The fire flag is recomputed on every update from the weapon choice.
    fire = ChooseWeapon(1.0f) ? 1 : 0;
    if (fire)
        FireWeapon(false);

    AnimateCrosshair(elapsed);
    last_time = time;
}
