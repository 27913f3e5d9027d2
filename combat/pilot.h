// AiShip: a ship flown by the program. It chases a random living enemy,
// renewed every 30 seconds or when the target dies, turns toward a point
// just ahead of it at the player's turn rate, dodges asteroids in its path,
// fires whenever its weapon choice finds a solution (plasma shots without
// launch sounds) and, after a death, counts down and fades in at its new
// spawn point.
#pragma once

#include <cstdint>

#include "combat/ship.h"

class AiShip : public Ship {
public:
    explicit AiShip(int32_t side);
    ~AiShip() override;

    void Update(int32_t time, IDirect3DDevice7 *device) override;
    void Respawn() override;

    int32_t retarget_ms;
    // The ship being chased; not owned. Ships stay in the match until it is
    // cleared, which deletes this ship too.
    Ship *target;
    float dodge_yaw, dodge_pitch;
    D3DVECTOR dodge_steer;
    // -1: no dodge yet.
    int32_t dodge_ms;

private:
    void ResetPilot();
};
