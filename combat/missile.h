// Missile: the homing rocket (kind 3), a torpedo with a target. It follows
// the nearest living enemy of its side with a limited turn per update,
// points straight at it once it lies within one turn step of the nose,
// takes a new target when the old one dies and explodes when none is left.
// After its arming time it can hit its own owner.
#pragma once

#include <cstdint>

#include "combat/torpedo.h"

class Missile : public Torpedo {
public:
    Missile(float x, float y, float z, D3DVECTOR direction, D3DVECTOR up_vector, Ship *target_ship,
            Ship *owner_ship, int32_t side_number);
    ~Missile() override;

    void Update(int32_t time, IDirect3DDevice7 *device) override;

    int32_t side;

private:
    // Turns dir toward the target for one update of dt ticks.
    void Home(float dt);
};
