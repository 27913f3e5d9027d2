// SpriteObject: a scene node with a vertex buffer of its own and a
// position; the base of the star and sun sprites, asteroids and markers.
#pragma once

#include <cstdint>

#include "engine/scene_node.h"
#include "platform/d3dtypes.h"

class SpriteObject : public SceneNode {
public:
    SpriteObject();
    ~SpriteObject() override;

    // Draws nothing: the derived sprites draw themselves.
    void Draw(IDirect3DDevice7 *device) override;
    // Only records the time.
    void Update(int32_t time, IDirect3DDevice7 *device) override;

    int32_t vertex_count;
    // Owned.
    D3DVERTEX *vertices;
    D3DVECTOR position;
};
