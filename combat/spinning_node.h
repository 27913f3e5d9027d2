// SpinningNode: a scene node that turns about its local y axis (and may roll
// about x and swing about z) by itself whenever a tree walk reaches it; its
// turn stands in front of its local matrix. Radar dishes of the models, the
// planet's layers and the atmosphere halo are spinning nodes.
// OrbitingNode and WaveBillboard derive from it; the game creates neither.
#pragma once

#include <cstdint>

#include "engine/scene_node.h"
#include "platform/d3dtypes.h"

class SpinningNode : public SceneNode {
public:
    explicit SpinningNode(float speed);
    ~SpinningNode() override;

    void RenderTreeWithTexture(int32_t time, D3DMATRIX parent, IDirect3DDevice7 *device, int32_t texture) override;
    void RenderTree(int32_t time, D3DMATRIX parent, IDirect3DDevice7 *device) override;
    void RenderTreeTransparent(int32_t time, D3DMATRIX parent, IDirect3DDevice7 *device) override;
    // The sphere must lie wholly inside this node's box; children are asked
    // for an overlap as usual, in the turned frame.
    int32_t HitsBox(D3DMATRIX parent, D3DVECTOR point, float radius) override;

    // tilt_rate := spin_speed, negated at random.
    void SetRandomTilt();

    // Ry(spin_angle) x Rx(roll_angle) x Rz(tilt_angle).
    D3DMATRIX SpinMatrix() const;

    float spin_angle;
    float spin_speed;
    float roll_angle;
    float roll_rate;
    float tilt_angle;
    float tilt_rate;

protected:
    // Advances the angles by the ticks since last_time (1 on the first walk).
    void AdvanceSpin(int32_t time);
    // Steps 1 to 3 of every walk; false when the node is out of view.
    bool BeginWalk(int32_t time, const D3DMATRIX &parent, IDirect3DDevice7 *device);
};

// Position of the orbiting body, read by the falling asteroids.
extern D3DVECTOR orbiter_position;

// A body circling the origin at (0, -300, 2000) turned about y by its angle,
// with its +z axis toward the origin; publishes orbiter_position.
class OrbitingNode : public SpinningNode {
public:
    explicit OrbitingNode(float speed);
    ~OrbitingNode() override;

    void RenderTree(int32_t time, D3DMATRIX parent, IDirect3DDevice7 *device) override;
};

// The tree a WaveBillboard draws (not owned; the game never sets it).
extern SceneNode *billboard_model;

// An animated camera-facing model playing the shock-wave animation.
class WaveBillboard : public SpinningNode {
public:
    WaveBillboard(float x, float y, float z);
    ~WaveBillboard() override;

    void Update(int32_t time, IDirect3DDevice7 *device) override;

    int32_t plays_left;
    D3DVECTOR position;
    int32_t anim_index;
    int32_t first_texture;
    int32_t frame_texture;
    int32_t frame_count;
    int32_t frame_ms;
    int32_t frame_time;
};

// The node the model loaders put a mesh object of that name into: a spinning
// node for radar dishes ("RadarS" 1.5, "RadarF" 2.1 radians per tick, either
// way round at random), else a plain node. Owned by the caller.
SceneNode *CreateModelNode(const char *name);

// Wraps an angle into [0, 2 pi) the way the spinning nodes do.
float WrapSpinAngle(float angle);
