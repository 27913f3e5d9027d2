// How a ship is hurt, dies and comes back. A dead ship stays in the match:
// it bursts where it was and waits, dead, at a new spawn point.
#include <cmath>

#include "combat/asteroid.h"
#include "combat/settings.h"
#include "combat/ship.h"
#include "combat/sprite_effect.h"
#include "combat/tuning.h"
#include "combat/world.h"
#include "engine/app.h"
#include "engine/asset_indices.h"
#include "engine/numeric.h"
#include "engine/sound_manager_3d.h"

static const float two_pi = 6.2831855f;
// Spawn points lie on a sphere of this radius around the origin.
static const float spawn_radius = 15000.0f;

void Ship::TakeDamage(float amount)
{
    // Damage is truncated toward zero before it is subtracted; for example, 7.9 removes 7 health.
    health -= static_cast<int32_t>(amount);
    if (health > 0)
        return;
    // At 0 health or below, the ship bursts: 3 to 5 debris sprites, a wave explosion of 1.5 times
    // its radius, and one of three explosion samples.
    dead = 1;
    SpawnDebris(3 + RandomInt(3), 1.0f);
    const float angle = RandomFloat(two_pi);
    AddEffect(game_world.explosions,
              new SpriteEffect(position, 1.0f, 1.0f, 1.0f, 1.5f * radius, angle, 0.01f, 0.3f, 6, wave_frame_ms, 0));
    if (sound_enabled && sound_ready && explosion_sound_first >= 0)
        sound_manager.PlayAt(explosion_sound_first + RandomInt(3), position.x, position.y, position.z, 0);
    // Respawn runs in the same call, so the burst stays where the ship died while the ship waits,
    // dead, at its new point.
    Respawn();
}

void Ship::SpawnDebris(int32_t count, float scale)
{
    for (int32_t i = 0; i < count; ++i) {
        D3DVECTOR d;
        float *axes[3] = {&d.x, &d.y, &d.z};
        for (float *axis : axes) {
            *axis = 1.0f + RandomFloat(2.0f);
            if (RandomInt(2) == 0)
                *axis = -*axis;
        }
        // The direction is drawn even for i == 0, so every burst uses the same number of random
        // draws.
        const D3DVECTOR p = i == 0 ? position : position + Normalize(d) * radius * debris_spread;
        const int32_t animation = RandomInt(3);
        const float angle = RandomFloat(two_pi);
        // Each burst is between 2.5 and 5 times the ship radius, times scale.
        const float size = (RandomFloat(2.5f) + 2.5f) * radius * scale;
        AddEffect(game_world.effects, new SpriteEffect(p, 1.0f, 1.0f, 1.0f, size, angle, 0.01f, 0.02f, animation,
                                                       debris_frame_ms, 0));
    }
}

void Ship::Respawn()
{
    dead = 1;
    respawn_ms = respawn_delay_ms;
    fade = 0.0f;
    health = base_health + bonus_health;
    weapon = 0;
    fire = 0;
    // The launchers and the missile timer start part-way through a reload, not ready.
    launcher_ms[0] = RandomInt(launcher_reload_ms);
    launcher_ms[1] = RandomInt(launcher_reload_ms);
    missile_ms = RandomInt(missile_refire_ms);
    torpedo_ms = gun_ms = spray_ms = spray_count = spray_window_ms = 0;

    D3DVECTOR point;
    int32_t draws = 0;
    do {
        // y lies between -R and R, and the circle at that height has radius sqrt(R² - y²); for
        // example, y = 9000 gives r = 12000.
        const float a = RandomFloat(two_pi);
        const float y = RandomFloat(2.0f * spawn_radius) - spawn_radius;
        // Rounding may leave y a hair beyond the radius.
        const float r = std::sqrt(std::fmax(0.0f, spawn_radius * spawn_radius - y * y));
        point = D3DVECTOR(std::cos(a) * r, y, std::sin(a) * r);
    } while (!game_world.IsSpawnPointFree(point, nullptr) && ++draws < max_placement_draws);

    position = point;
    // The ship faces the origin. up is crossed from forward and the direction toward (1000, 0, 0),
    // so it is perpendicular to forward.
    forward = -Normalize(position);
    up = Normalize(CrossProduct(D3DVECTOR(1000.0f, 0.0f, 0.0f) - position, forward));
    yaw = 0.0f;
    pitch = 0.0f;
    UpdateWorldMatrix();
}

void Ship::CollideAsteroid(Asteroid *asteroid)
{
    if (!asteroid || !asteroid->model)
        return;
    // The tests run in the same sphere, box and mesh order as a shot's. A crash deals the ship's
    // whole health, so it always kills, and costs one point.
    const float reach = asteroid->model_radius * asteroid->scale + radius;
    if (Magnitude(asteroid->position - position) > reach)
        return;
    if (!asteroid->model->HitsBox(asteroid->world, position, radius))
        return;
    if (!asteroid->model->HitsMesh(asteroid->world, position))
        return;
    TakeDamage(static_cast<float>(health));
    score -= 1;
    game_world.ReportAsteroidCrash(list_index);
}

// The parent matrix is unused; the template boxes are placed by this ship's world matrix.
int32_t Ship::HitsBox(D3DMATRIX, D3DVECTOR point, float sphere_radius)
{
    if (!model)
        return 0;
    return model->HitsBox(world, point, sphere_radius);
}
