// Projectile: the base of every shot (plasma bolts, torpedoes, missiles).
// Shots live in the match's projectiles list, which owns them; the match
// frame updates them, runs their hit tests, draws them and deletes the
// dead ones. The base holds what all shots share and does the hit tests,
// kill credit and sparks; moving and drawing belong to the derived classes.
#pragma once

#include <cstdint>

#include "engine/scene_node.h"
#include "platform/d3dtypes.h"

class Asteroid;
class Ship;

// Live shots that hold a launch sound; launch sounds stop at
// max_shot_sounds.
extern int32_t shot_sounds_playing;

// 1 when a launch sound may start now: sound on, DirectSound up, the
// sample registered and fewer than max_shot_sounds counted shots alive.
int32_t LaunchSoundAllowed(int32_t sample);

class Projectile : public SceneNode {
public:
    Projectile(float x, float y, float z, D3DVECTOR direction, D3DVECTOR up_vector, Ship *target_ship,
               Ship *owner_ship);
    ~Projectile() override;

    void Draw(IDirect3DDevice7 *device) override;
    void DrawTransparent(IDirect3DDevice7 *device) override;
    void Update(int32_t time, IDirect3DDevice7 *device) override;
    // Ends the shot with the hit sound and two sparks; the amount is ignored.
    void TakeDamage(float amount) override;

    // Hit test; the asteroid takes no damage.
    virtual void HitAsteroid(Asteroid *asteroid);
    // Hit test, damage, kill credit and event message.
    virtual void HitShip(Ship *ship);
    // Explosion sparks around prev_pos into the match's effects list.
    virtual void SpawnSparks(int32_t count, float scale);

    int32_t sound_counted;
    // 0 plasma gun, 1 plasma spray gun, 2 torpedo, 3 missile.
    int32_t weapon_kind;
    int32_t owner_index;
    float effect_size;
    float damage;
    int32_t owner_immunity_ms;
    int32_t flight_ms;
    int32_t fade_ms;
    D3DVECTOR prev_pos;
    D3DVECTOR pos;
    D3DVECTOR dir;
    D3DVECTOR up;
    // Not owned.
    Ship *target;
    Ship *owner;

protected:
    // Releases this shot's launch-sound count, at most once.
    void ReleaseSoundCount();
};
