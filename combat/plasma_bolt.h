// PlasmaBolt: the shot of the plasma gun (kind 0) and of the plasma spray
// gun (kind 1): a glowing camera-facing square that flies straight, keeps
// its strength for a while, then fades out, losing brightness and damage
// together. It draws in the blended pass only.
#pragma once

#include <cstdint>

#include "combat/projectile.h"

class PlasmaBolt : public Projectile {
public:
    PlasmaBolt(float x, float y, float z, D3DVECTOR direction, D3DVECTOR up_vector, Ship *target_ship,
               Ship *owner_ship, float red, float green, float blue, int32_t kind);
    ~PlasmaBolt() override;

    void Draw(IDirect3DDevice7 *device) override;
    void DrawTransparent(IDirect3DDevice7 *device) override;
    void Update(int32_t time, IDirect3DDevice7 *device) override;

    float base_colour[3];
    float fade_factor;
    // Four vertices, owned.
    D3DVERTEX *vertices;
    D3DMATERIAL7 material;
};
