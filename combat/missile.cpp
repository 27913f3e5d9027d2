/*
 * Implements the homing missile: a torpedo that chases the nearest enemy of its side, turns a
 * limited amount toward it on each update and flies on at missile_speed. Followable checks the
 * target against the world's ship list on every update, so a removed or dead target is replaced.
 * When no enemy remains, the missile marks itself dead and calls TakeDamage(0). Home works in the
 * missile's own frame, found by inverting its world matrix.
 */
#include "combat/missile.h"

#include "combat/ship.h"
#include "combat/shot_frames.h"
#include "combat/tuning.h"
#include "combat/world.h"
#include "engine/matrix_math.h"

static const float too_short = 0.00001f;

// The target is followed only while it is a ship of the match: a pointer
// that has left the ship list is treated like a dead target.
static bool Followable(Ship *ship)
{
    return ship && game_world.ships.IndexOf(ship) >= 0 && !ship->dead;
}

Missile::Missile(float x, float y, float z, D3DVECTOR direction, D3DVECTOR up_vector, Ship *target_ship,
                 Ship *owner_ship, int32_t side_number)
    : Torpedo(x, y, z, direction, up_vector, target_ship, owner_ship), side(side_number)
{
    weapon_kind = 3;
    damage = missile_damage;
    flight_ms = missile_flight_ms;
    if (!target) {
        target = game_world.FindNearestEnemy(side, pos);
        // No enemy at all: the shot ends silently.
        if (!target)
            dead = 1;
    }
    // A missile without a model gets an effect size of zero.
    effect_size = 2.5f * (model ? model->radius : 0.0f);
    owner_immunity_ms = missile_arming_ms;
    BuildFrame();
}

Missile::~Missile() {}

void Missile::Update(int32_t t, IDirect3DDevice7 *)
{
    // Runs at most once per time stamp, and a dead missile does nothing more.
    if (dead == 1 || last_time == t)
        return;
    if (!Followable(target)) {
        target = game_world.FindNearestEnemy(side, pos);
        if (!target) {
            dead = 1;
            TakeDamage(0.0f);
            return;
        }
    }
    const StepTime step = ComputeStepTime(t, last_time);
    // The first update only records the time and builds the frame, because a step needs a previous
    // time.
    if (last_time != 0) {
        Home(step.dt);
        // (dir × up) × dir is up with its part along dir removed, which keeps up perpendicular
        // after the turn.
        const D3DVECTOR square_up = CrossProduct(CrossProduct(dir, up), dir);
        // An up along the new direction has nothing perpendicular to it: keep it.
        if (Magnitude(square_up) > too_short)
            up = square_up / Magnitude(square_up);
        FlyStraight(missile_speed, step.dt, step.elapsed);
    }
    BuildFrame();
    // The countdown uses elapsed milliseconds and may go below zero.
    if (owner_immunity_ms > 0)
        owner_immunity_ms -= step.elapsed;
    SmokeTrail(step.elapsed, true);
    last_time = t;
}

void Missile::Home(float dt)
{
    D3DMATRIX inverse = world;
    MatrixInvert(inverse, world);
    D3DVECTOR local = target->position;
    TransformPoint(local, target->position, inverse);
    // In the missile's frame z points ahead, so x and y give the target's sideways offset from the
    // nose.
    const D3DVECTOR lateral(local.x, local.y, 0.0f);
    const float m = Magnitude(lateral);

    bool aim = false;
    if (m <= too_short) {
        aim = local.z >= 0.0f;
    } else if (local.z > too_short) {
        // The direction after one full turn step toward the target.
        const D3DVECTOR step = Normalize(lateral / m * (dt * missile_turn) + D3DVECTOR(0.0f, 0.0f, dt * missile_speed));
        const D3DVECTOR n = Normalize(local);
        // Aim is true when, on x or on y, the target lies between the nose and the direction a
        // full turn step would reach, so turning would overshoot it.
        aim = (n.x > 0.0f && n.x < step.x) || (n.x < 0.0f && step.x < n.x) || (n.y > 0.0f && n.y < step.y) ||
              (n.y < 0.0f && step.y < n.y);
    }

    D3DVECTOR steer(0.0f, 0.0f, 0.0f);
    if (aim) {
        const D3DVECTOR d = target->position - pos;
        if (Magnitude(d) > too_short)
            dir = d / Magnitude(d);
    } else {
        D3DVECTOR w = pos;
        TransformPoint(w, lateral, world);
        w = w - pos;
        if (Magnitude(w) > too_short)
            steer = w / Magnitude(w);
    }
    // The sideways steer, weighted by missile_turn, is blended with the current heading, weighted
    // by missile_speed. When aiming, steer stays zero and the direct heading is kept.
    const D3DVECTOR n = steer * missile_turn + dir * missile_speed;
    if (Magnitude(n) > too_short)
        dir = n / Magnitude(n);
}
