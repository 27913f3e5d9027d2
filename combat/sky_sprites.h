// The sky's camera-facing squares: StarSprite, one background star on the
// sphere of radius 7000 round the camera that twinkles and cross-fades
// between two star textures, and SunSprite, the sun's glare cross-fading
// between two sun textures. Both are drawn with additive blending in two
// passes whose weights sum to one.
#pragma once

#include <cstdint>

#include "combat/sprite_object.h"
#include "platform/d3dtypes.h"

// The point of the sky in the sun's direction that stars keep away from.
extern const D3DVECTOR sun_sky_point;

class StarSprite : public SpriteObject {
public:
    StarSprite();
    ~StarSprite() override;

    void Draw(IDirect3DDevice7 *device) override;
    void RenderTree(int32_t time, D3DMATRIX parent, IDirect3DDevice7 *device) override;
    void Update(int32_t time, IDirect3DDevice7 *device) override;

    int32_t texture_a;
    int32_t texture_b;
    float blend;
    D3DMATERIAL7 material_a;
    D3DMATERIAL7 material_b;
    float twinkle_depth;
    float twinkle_rate;
    float twinkle;
    float star_color[3];
};

class SunSprite : public SpriteObject {
public:
    SunSprite(float size, D3DVECTOR position);
    ~SunSprite() override;

    void Draw(IDirect3DDevice7 *device) override;
    void RenderTree(int32_t time, D3DMATRIX parent, IDirect3DDevice7 *device) override;
    void Update(int32_t time, IDirect3DDevice7 *device) override;

    int32_t texture_a;
    int32_t texture_b;
    float blend;
    D3DMATERIAL7 material_a;
    D3DMATERIAL7 material_b;
};
