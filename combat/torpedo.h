// Torpedo: the unguided rocket (kind 2). It draws the shared rocket model,
// flies straight, leaves orange smoke puffs and explodes with a sound and
// three sparks on a hit or when its flight time is up. It plays its own
// launch sound. The homing missile derives from it.
#pragma once

#include <cstdint>

#include "combat/projectile.h"

class Torpedo : public Projectile {
public:
    Torpedo(float x, float y, float z, D3DVECTOR direction, D3DVECTOR up_vector, Ship *target_ship,
            Ship *owner_ship);
    ~Torpedo() override;

    void Draw(IDirect3DDevice7 *device) override;
    void DrawTransparent(IDirect3DDevice7 *device) override;
    void Update(int32_t time, IDirect3DDevice7 *device) override;
    // The explosion, for a hit and for the end of flight.
    void TakeDamage(float amount) override;

    // The rocket template of model_list; not owned. Null when start-up has
    // none: the shot then flies and hits but draws and smokes nothing.
    SceneNode *model;
    int32_t trail_timer_ms;

protected:
    // world from pos, dir and up: the model's +z along dir, +y along up.
    void BuildFrame();
    // One update's move along dir at speed (per tick) over dt ticks; the
    // flight time counts down by the elapsed ms, and once it has run out
    // the shot explodes.
    void FlyStraight(float speed, float dt, int32_t elapsed);
    // Counts the trail timer down and makes at most one puff: orange for
    // the torpedo, pale grey (and a little larger) for the missile.
    void SmokeTrail(int32_t elapsed, bool grey);
};
