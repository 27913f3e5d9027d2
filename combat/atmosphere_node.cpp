#include "combat/atmosphere_node.h"

#include "combat/shot_frames.h"
#include "combat/world.h"
#include "engine/matrix_math.h"
#include "platform/d3dutil.h"

AtmosphereNode::AtmosphereNode() : SpinningNode(0.0f) {}

AtmosphereNode::~AtmosphereNode() = default;

void AtmosphereNode::RenderTree(int32_t time, D3DMATRIX parent, IDirect3DDevice7 *device)
{
    parent_matrix = parent;
    const D3DMATRIX m = local * parent;
    D3DVECTOR centre(0.0f, 0.0f, 0.0f);
    TransformPoint(centre, D3DVECTOR(0.0f, 0.0f, 0.0f), m);

    D3DMATRIX facing, scale, quarter;
    facing = FacingFrame(centre, game_world.camera.eye, true);
    D3DUtil_SetScaleMatrix(scale, 1.08f, 1.08f, 1.08f);
    // The quarter turn takes the model's +z onto +y, which the facing frame
    // points at the camera.
    D3DUtil_SetRotateXMatrix(quarter, -1.5707963267948966f);
    world = local * scale * quarter * facing;
    last_time = time;

    // Drawn at every walk: no visibility test, no spin.
    Draw(device);
    ForEachChild([&](SceneNode *child) { child->RenderTree(time, world, device); });
}
