/*
 * Implements what every shot shares: hit tests against asteroids and ships, ending a shot with its
 * hit sound and sparks, and settling kill credit through the match's ship list. A hit test runs a
 * cheap sphere test first, then box and mesh tests, and calls TakeDamage when all of them pass.
 * HitShip also passes the shot's damage to the ship and scores the kill. The counter
 * shot_sounds_playing goes up when PlayLaunchSound sets a shot's sound_counted flag.
 * ReleaseSoundCount lowers it again, once per flagged shot. Moving and drawing are empty here.
 */
#include "combat/projectile.h"

#include "combat/asteroid.h"
#include "combat/settings.h"
#include "combat/ship.h"
#include "combat/sprite_effect.h"
#include "combat/tuning.h"
#include "combat/world.h"
#include "engine/app.h"
#include "engine/asset_indices.h"
#include "engine/globals.h"
#include "engine/numeric.h"
#include "engine/sound_manager_3d.h"

// Raised by PlayLaunchSound together with a shot's sound_counted flag, and lowered only through
// ReleaseSoundCount.
int32_t shot_sounds_playing = 0;

static const float two_pi = 6.2831853f;

int32_t LaunchSoundAllowed(int32_t sample)
{
    return sound_enabled && sound_ready && sample >= 0 && shot_sounds_playing < max_shot_sounds;
}

// dir and up are stored as unit vectors; for example, direction (0, 3, 4) becomes (0, 0.6, 0.8).
// With no owner ship, owner_index is 0.
Projectile::Projectile(float x, float y, float z, D3DVECTOR direction, D3DVECTOR up_vector, Ship *target_ship,
                       Ship *owner_ship)
    : sound_counted(0), weapon_kind(0), owner_index(owner_ship ? owner_ship->list_index : 0), effect_size(10.0f),
      damage(0.0f), owner_immunity_ms(1000), flight_ms(1000), fade_ms(1000), prev_pos(x, y, z), pos(x, y, z),
      dir(direction / Magnitude(direction)), up(up_vector / Magnitude(up_vector)), target(target_ship),
      owner(owner_ship)
{
    // dead and radius are SceneNode members, so they are set in the body; a derived class cannot
    // list them in its own initialiser list.
    dead = 0;
    radius = 10.0f;
}

Projectile::~Projectile() {}

void Projectile::ReleaseSoundCount()
{
    // Clearing the flag makes any later call do nothing, so one shot lowers the counter at most
    // once.
    if (sound_counted == 1) {
        --shot_sounds_playing;
        sound_counted = 0;
    }
}

void Projectile::Draw(IDirect3DDevice7 *) {}
void Projectile::DrawTransparent(IDirect3DDevice7 *) {}
void Projectile::Update(int32_t, IDirect3DDevice7 *) {}

void Projectile::TakeDamage(float)
{
    if (sound_enabled && sound_ready && hit_sound_first >= 0)
        sound_manager.PlayAt(hit_sound_first, pos.x, pos.y, pos.z, 0);
    dead = 1;
    SpawnSparks(2, 1.0f);
}

void Projectile::HitAsteroid(Asteroid *asteroid)
{
    if (!asteroid)
        return;
    // The reach is the scaled asteroid radius plus the shot radius; for example, model_radius 50,
    // scale 2 and shot radius 10 give 110. The negated <= also rejects a NaN distance.
    if (!(Magnitude(asteroid->position - pos) <= asteroid->scale * asteroid->model_radius + radius))
        return;
    // Without a template there is nothing to hit.
    SceneNode *model = asteroid->model;
    if (!model)
        return;
    if (!model->HitsBox(asteroid->world, pos, radius))
        return;
    if (!model->HitsMesh(asteroid->world, pos))
        return;
    // prev_pos stays: the sparks start where the shot was before this move.
    TakeDamage(0.0f);
}

void Projectile::HitShip(Ship *ship)
{
    // TakeDamage sets dead, so a shot that has already hit damages nothing more.
    if (dead || !ship)
        return;
    // While owner_immunity_ms is positive, the shooter's own ship is passed over.
    if (ship == owner && owner_immunity_ms > 0)
        return;
    if (ship->dead)
        return;
    if (!(Magnitude(pos - ship->position) <= ship->radius + radius))
        return;
    // Ship::HitsBox ignores this matrix argument and tests against the ship's own world matrix.
    if (!ship->HitsBox(identity_matrix, pos, radius))
        return;
    ship->TakeDamage(damage);
    // Credit is settled only when this hit killed the ship. A ship killed by a shot from its own
    // list slot loses a point. Otherwise the ship at owner_index gains a point for an enemy and
    // loses one for a team-mate.
    if (ship->dead) {
        if (ship->list_index == owner_index) {
            ship->score -= 1;
            game_world.ReportSuicide(ship->list_index);
        } else if (Ship *killer = static_cast<Ship *>(game_world.ships.GetItem(owner_index))) {
            // A killer outside the list gets neither credit nor a message.
            if (killer->side != ship->side)
                killer->score += 1;
            else
                killer->score -= 1;
            game_world.ReportKill(ship->list_index, owner_index, weapon_kind);
        }
    }
    // Unlike an asteroid hit, the sparks start at the hit point.
    prev_pos = pos;
    TakeDamage(0.0f);
}

void Projectile::SpawnSparks(int32_t count, float scale)
{
    for (int32_t i = 0; i < count; ++i) {
        float v[3];
        for (float &c : v) {
            c = 1.0f + RandomFloat(2.0f);
            if (RandomInt(2) == 0)
                c = -c;
        }
        const D3DVECTOR offset(v[0], v[1], v[2]);
        // Every spark except the first lies radius * debris_spread away from prev_pos, in a random
        // direction. The first spark is moved onto prev_pos only after its direction is drawn, so
        // the sequence of random draws does not depend on i.
        D3DVECTOR p = prev_pos + offset / Magnitude(offset) * radius * debris_spread;
        if (i == 0)
            p = prev_pos;
        // One draw after the other, in this order.
        const float size = (1.0f + RandomFloat(1.0f)) * effect_size * scale;
        const float angle = RandomFloat(two_pi);
        const int32_t animation = RandomInt(3);
        AddEffect(game_world.effects, new SpriteEffect(p, 1.0f, 1.0f, 1.0f, size, angle, 0.01f, 0.02f, animation,
                                                       debris_frame_ms, 0));
    }
}
