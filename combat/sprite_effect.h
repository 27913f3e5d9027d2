// SpriteEffect: a flat textured square that faces the camera and plays one
// animation of anim_list (explosion debris, shot sparks, smoke puffs, shock
// waves). While it plays it may turn in its plane, grow and fade its
// colour; it dies after the last frame of its last play. The match's
// explosions and effects lists own the effects; the blended pass updates
// (and so draws) each once per frame and deletes the dead ones.
#pragma once

#include <cstdint>

#include "engine/scene_node.h"
#include "platform/d3dtypes.h"

class TListMy;

class SpriteEffect : public SceneNode {
public:
    SpriteEffect(D3DVECTOR where, float red, float green, float blue, float size, float start_angle,
                 float spin, float growth, int32_t animation, int32_t frame_time_ms, int32_t fade_flag);
    ~SpriteEffect() override;

    void Draw(IDirect3DDevice7 *device) override;
    void DrawFaded(IDirect3DDevice7 *device, float factor) override;
    // Advances and, unless dead, draws.
    void Update(int32_t time, IDirect3DDevice7 *device) override;
    void UpdateAndDrawFaded(int32_t time, IDirect3DDevice7 *device, float factor) override;

    int32_t plays_left;
    float spin_rate;
    float growth_rate;
    D3DVECTOR position;
    float angle;
    float scale;
    float base_color[3];
    int32_t start_time;
    int32_t fade_ms;
    int32_t fade;
    int32_t anim_index;
    int32_t first_texture;
    int32_t frame_texture;
    int32_t frame_count;
    int32_t frame_ms;
    int32_t frame_time;
    // Four vertices, owned.
    D3DVERTEX *quad;
    D3DMATERIAL7 material;

private:
    // Steps 1 to 4 of an update: tick factor, frame advance, growth, spin.
    float Advance(int32_t t, bool set_start);
    void BuildWorld(bool guard_dx);
    void DrawWith(IDirect3DDevice7 *device, D3DMATERIAL7 &m);
};

// Appends an effect to one of the match's effect lists; deletes it when
// the list is full, so that it does not leak.
void AddEffect(TListMy &list, SpriteEffect *effect);
