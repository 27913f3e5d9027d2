/*
 * Implements the match's rocks. Asteroid turns in place: Update advances its angles by the elapsed
 * ticks, rebuilds world, and Draw renders the shared template with that matrix. FallingAsteroid
 * moves along drift, which gravity bends toward the origin. Each update it also fades with
 * distance from its start, drops smoke sprites into game_world.effects, and bursts into debris
 * sprites on the planet or orbiter before drawing itself. A zero last_time marks an update that
 * only records the time and builds world.
 */
#include "combat/asteroid.h"

#include <cmath>

#include "combat/shot_frames.h"
#include "combat/sprite_effect.h"
#include "combat/tuning.h"
#include "combat/world.h"
#include "engine/globals.h"
#include "engine/numeric.h"
#include "platform/d3d.h"
#include "platform/d3dutil.h"

SceneNode *falling_asteroid_model = nullptr;
// While this stays zero, the orbiter test never hits, since a magnitude is never below zero.
float orbiter_radius = 0.0f;

static const float two_pi = 6.2831853f;

float WrapAngle(float a)
{
    if (a > two_pi)
        a -= std::floor(a / two_pi) * two_pi;
    if (a < 0.0f)
        a += (1.0f - std::trunc(a / two_pi)) * two_pi;
    return a;
}

// A vector of length 1, or the vector itself when it has no length.
static D3DVECTOR SafeNormal(const D3DVECTOR &v)
{
    const float m = Magnitude(v);
    // A zero vector comes back unchanged instead of being divided by zero.
    return m > 0.0f ? v / m : v;
}

Asteroid::Asteroid(float scale_factor, float x, float y, float z, SceneNode *template_node)
{
    Init(scale_factor, D3DVECTOR(x, y, z), template_node);
}

Asteroid::Asteroid(float scale_factor, D3DVECTOR start, SceneNode *template_node)
{
    Init(scale_factor, start, template_node);
}

void Asteroid::Init(float scale_factor, D3DVECTOR start, SceneNode *template_node)
{
    last_time = 0;
    scale = scale_factor;
    model = template_node;
    // A null template gives radius zero, and Draw skips a rock without a model.
    model_radius = template_node ? template_node->radius : 0.0f;
    fade_level = 1.0f;
    angles[0] = angles[1] = angles[2] = 0.0f;

    for (float &r : spin_rates) {
        r = asteroid_spin_min + RandomFloat(asteroid_spin_range);
        if (RandomInt(2) == 0)
            r = -r;
    }
    // Normalizing keeps only the axis mix: every rock turns at a total rate of asteroid_spin_min.
    // For example, rates (1, -1, 1) become ±min/√3 each.
    const D3DVECTOR rates = Normalize(D3DVECTOR(spin_rates[0], spin_rates[1], spin_rates[2])) * asteroid_spin_min;
    spin_rates[0] = rates.x;
    spin_rates[1] = rates.y;
    spin_rates[2] = rates.z;

    position = start;
    start_position = start;
    trail_point = start;
    trail_distance = 0.0f;
    // Kept, never applied to a plain asteroid.
    drift = SafeNormal(-position) * asteroid_drift_speed;
}

Asteroid::~Asteroid() {}

void Asteroid::TurnAngles(float dt)
{
    for (int i = 0; i < 3; ++i)
        angles[i] = WrapAngle(angles[i] + dt * spin_rates[i]);
}

void Asteroid::BuildWorld()
{
    D3DMATRIX s, r0, r1, r2, t;
    D3DUtil_SetScaleMatrix(s, scale, scale, scale);
    D3DUtil_SetRotateYMatrix(r0, angles[0]);
    D3DUtil_SetRotateYMatrix(r1, angles[1]);
    D3DUtil_SetRotateYMatrix(r2, angles[2]);
    D3DUtil_SetTranslateMatrix(t, position);
    // Scale applies first, then the turns, then the move to position. All three turns are about y,
    // so they add up to one turn by their sum.
    world = s * r0 * r1 * r2 * t;
}

void Asteroid::Update(int32_t t, IDirect3DDevice7 *)
{
    // The first update has no earlier time for TickFactor, so it does not turn. A t of zero would
    // keep the rock in this first-update state.
    if (last_time == 0) {
        last_time = t;
        // The first frame of a match draws and hit-tests the rock where it
        // stands rather than at the origin.
        BuildWorld();
        return;
    }
    TurnAngles(TickFactor(t, last_time));
    BuildWorld();
    last_time = t;
}

void Asteroid::Draw(IDirect3DDevice7 *device)
{
    if (dead == 1 || !model)
        return;
    D3DMATRIX identity = identity_matrix;
    device->SetTransform(D3DTRANSFORMSTATE_WORLD, &identity);
    if (SphereOutOfView(device, position, model_radius * scale))
        return;
    // last_time is the time of the latest Update.
    model->RenderTree(last_time, world, device);
}

FallingAsteroid::FallingAsteroid(float scale_factor, float x, float y, float z, D3DVECTOR direction)
    : Asteroid(scale_factor, 0.0f, 0.0f, 0.0f, falling_asteroid_model)
{
    fade_level = 1.0f;
    drift = SafeNormal(direction) * (fall_speed_min + RandomFloat(fall_speed_range));
    start_position = D3DVECTOR(x, y, z);
    position = start_position;
    trail_point = start_position;
    last_time = 0;
}

void FallingAsteroid::Update(int32_t t, IDirect3DDevice7 *device)
{
    if (last_time == 0) {
        last_time = t;
        BuildWorld();
        return;
    }
    const float dt = TickFactor(t, last_time);
    const D3DVECTOR step = drift * dt;
    // The position moves by the old drift before gravity changes it.
    position = position + step;
    if (fall_gravity_on != 0)
        drift = drift - SafeNormal(position) * fall_gravity * dt;
    TurnAngles(dt);

    const float s = Magnitude(start_position - position);
    // With fade_start 100 and length 50, s = 125 gives (150 - 125) / 50 = 0.5. Beyond 150 the rock
    // dies.
    fade_level = s > fall_fade_start ? (fall_fade_start + fall_fade_length - s) / fall_fade_length : 1.0f;
    if (s > fall_fade_start + fall_fade_length)
        dead = 1;

    if (Magnitude(position) < planet_radius) {
        // The count is at least 1, and Burst makes count - 1 explosions. A rock hitting both the
        // planet and the orbiter in one update bursts twice.
        Burst(1 + RandomInt(fall_burst_range), position.x, position.y, position.z);
        dead = 1;
    }
    if (Magnitude(position - orbiter_position) < orbiter_radius) {
        Burst(1 + RandomInt(fall_burst_range), position.x, position.y, position.z);
        dead = 1;
    }

    if (dead == 0) {
        trail_distance += Magnitude(step);
        const float spacing = model_radius * scale * fall_trail_spacing;
        // Without a size there is no spacing to step by.
        while (spacing > 0.0f && trail_distance > spacing) {
            // Each puff lies exactly one spacing further along from the last, and the remainder
            // carries over. A long step can therefore add several puffs.
            trail_point = trail_point + SafeNormal(position - trail_point) * spacing;
            trail_distance -= spacing;
            const float g = fade_level * 0.5f;
            const float angle = RandomFloat(two_pi);
            const int32_t animation = 3 + RandomInt(3);
            AddEffect(game_world.effects, new SpriteEffect(trail_point, g, g, g, 1.7f * model_radius * scale, angle,
                                                           0.01f, 0.02f, animation, wave_frame_ms, 1));
        }
    }

    // The rock is drawn where it flies.
    BuildWorld();
    // A rock that died in this update is not drawn, because Draw returns on dead.
    Draw(device);
    last_time = t;
}

void FallingAsteroid::Burst(int32_t count, float x, float y, float z)
{
    const D3DVECTOR centre(x, y, z);
    for (int32_t i = 0; i < count - 1; ++i) {
        const float b = model_radius * scale;
        const float dx = 1.0f + RandomFloat(2.0f);
        const float dy = 1.0f + RandomFloat(2.0f);
        const float dz = 1.0f + RandomFloat(2.0f);
        D3DVECTOR p = centre + Normalize(D3DVECTOR(dx, dy, dz)) * b * debris_spread;
        // The first explosion sits at the centre itself; the others are offset by b *
        // debris_spread.
        if (i == 0)
            p = centre;
        const float floor_height = b * 0.5f + planet_radius;
        // Points lower than half the rock's size above the planet surface are lifted out to that
        // height.
        if (Magnitude(p) < floor_height)
            p = SafeNormal(p) * floor_height;
        const float angle = RandomFloat(two_pi);
        const int32_t animation = RandomInt(3);
        AddEffect(game_world.effects, new SpriteEffect(p, fade_level, fade_level, fade_level, 2.0f * b, angle, 0.01f,
                                                       0.02f, animation, debris_frame_ms, 0));
    }
}
