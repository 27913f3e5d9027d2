/*
 * Implements nodes that animate their own rotation while the scene tree is walked, along with a
 * body circling the origin, a camera-facing animated billboard and a factory that picks a node
 * type from a mesh name. Each render walk of a SpinningNode advances its angles by the ticks since
 * its last walk and rebuilds world as spin times local times parent. It then culls its sphere, and
 * only after that draws itself and hands world to its children. Hit tests reuse the current angles
 * without advancing them.
 */
#include "combat/spinning_node.h"

#include <cmath>
#include <cstring>

#include "combat/shot_frames.h"
#include "combat/tuning.h"
#include "combat/world.h"
#include "engine/globals.h"
#include "engine/matrix_math.h"
#include "engine/numeric.h"
#include "platform/d3d.h"
#include "platform/d3dutil.h"

SceneNode *billboard_model = nullptr;

namespace {

const float two_pi = 6.2831853071795864f;
const float half_pi = 1.5707963267948966f;

} // namespace

// Angles above 2 pi lose whole turns. Negative ones gain 1 - trunc(angle / 2 pi) turns, so -1
// becomes about 5.28 and -7 becomes -7 + 4 pi, about 5.57.
float WrapSpinAngle(float angle)
{
    if (angle > two_pi)
        angle -= std::floor(angle / two_pi) * two_pi;
    else if (angle < 0.0f) {
        const float n = std::trunc(angle / two_pi);
        angle += (1.0f - n) * two_pi;
    }
    return angle;
}

SpinningNode::SpinningNode(float speed)
    : spin_angle(0.0f), spin_speed(speed), roll_angle(0.0f), roll_rate(0.0f), tilt_angle(0.0f), tilt_rate(0.0f)
{
}

SpinningNode::~SpinningNode() = default;

void SpinningNode::SetRandomTilt()
{
    tilt_rate = spin_speed;
    if (RandomInt(2) == 0)
        tilt_rate = -tilt_rate;
}

// With D3D's row vectors, a vertex is turned about y first, then about x, then about z.
D3DMATRIX SpinningNode::SpinMatrix() const
{
    D3DMATRIX ry, rx, rz;
    D3DUtil_SetRotateYMatrix(ry, spin_angle);
    D3DUtil_SetRotateXMatrix(rx, roll_angle);
    D3DUtil_SetRotateZMatrix(rz, tilt_angle);
    return ry * rx * rz;
}

void SpinningNode::AdvanceSpin(int32_t time)
{
    const float dt = TickFactor(time, last_time);
    spin_angle = WrapSpinAngle(spin_angle + dt * spin_speed);
    // The swing turns back past its limits; the angle itself is not clamped.
    tilt_angle += dt * tilt_rate;
    if (tilt_angle > half_pi || tilt_angle < -half_pi)
        tilt_rate = -tilt_rate;
    roll_angle = WrapSpinAngle(roll_angle + dt * roll_rate);
}

// The angles advance before last_time is replaced, otherwise the tick factor would measure from
// this walk itself. world is set on the device before the cull because SphereOutOfView tests under
// the current world transform, and it stays set for Draw. A culled node still advances its angles
// but skips its whole subtree.
bool SpinningNode::BeginWalk(int32_t time, const D3DMATRIX &parent, IDirect3DDevice7 *device)
{
    AdvanceSpin(time);
    last_time = time;
    parent_matrix = parent;
    world = SpinMatrix() * local * parent;
    device->SetTransform(D3DTRANSFORMSTATE_WORLD, &world);
    return !SphereOutOfView(device, origin_vector, radius);
}

void SpinningNode::RenderTree(int32_t time, D3DMATRIX parent, IDirect3DDevice7 *device)
{
    if (!BeginWalk(time, parent, device))
        return;
    Draw(device);
    ForEachChild([&](SceneNode *child) { child->RenderTree(time, world, device); });
}

void SpinningNode::RenderTreeWithTexture(int32_t time, D3DMATRIX parent, IDirect3DDevice7 *device, int32_t texture)
{
    if (!BeginWalk(time, parent, device))
        return;
    // The node's own mesh keeps its materials; only the children get the texture.
    Draw(device);
    ForEachChild([&](SceneNode *child) { child->RenderTreeWithTexture(time, world, device, texture); });
}

void SpinningNode::RenderTreeTransparent(int32_t time, D3DMATRIX parent, IDirect3DDevice7 *device)
{
    if (!BeginWalk(time, parent, device))
        return;
    DrawTransparent(device);
    ForEachChild([&](SceneNode *child) { child->RenderTreeTransparent(time, world, device); });
}

int32_t SpinningNode::HitsBox(D3DMATRIX parent, D3DVECTOR point, float r)
{
    parent_matrix = parent;
    world = SpinMatrix() * local * parent;
    D3DMATRIX inverse;
    D3DUtil_SetIdentityMatrix(inverse);
    MatrixInvert(inverse, world);
    D3DVECTOR q = point;
    // The point is brought into the node's own frame, where the box shrunk by r on each side must
    // hold it strictly. A box from -10 to 10 in x with r = 3 accepts only -7 < q.x < 7. Children
    // get the world point and this node's world.
    TransformPoint(q, point, inverse);
    if (box_min_x + r < q.x && q.x < box_max_x - r && box_min_y + r < q.y && q.y < box_max_y - r &&
        box_min_z + r < q.z && q.z < box_max_z - r)
        return 1;
    return AnyChild([&](SceneNode *child) { return child->HitsBox(world, point, r) != 0; }) ? 1 : 0;
}

OrbitingNode::OrbitingNode(float speed) : SpinningNode(speed) {}

OrbitingNode::~OrbitingNode() = default;

void OrbitingNode::RenderTree(int32_t time, D3DMATRIX parent, IDirect3DDevice7 *device)
{
    spin_angle = WrapSpinAngle(spin_angle + TickFactor(time, last_time) * spin_speed);
    last_time = time;

    D3DMATRIX ry;
    D3DUtil_SetRotateYMatrix(ry, spin_angle);
    D3DVECTOR p(0.0f, 0.0f, 0.0f);
    // At spin_angle 0 the body sits at (0, -300, 2000); turning about y keeps it on a circle of
    // radius 2000 at height -300.
    TransformPoint(p, D3DVECTOR(0.0f, -300.0f, 2000.0f), ry);
    orbiter_position = p;

    device->SetTransform(D3DTRANSFORMSTATE_WORLD, &identity_matrix);
    if (SphereOutOfView(device, p, radius))
        return;
    parent_matrix = parent;

    const D3DVECTOR d = -p;
    const D3DVECTOR u = d + D3DVECTOR(0.0f, 1000.0f, 0.0f);
    D3DMATRIX view, facing;
    D3DUtil_SetIdentityMatrix(view);
    D3DUtil_SetIdentityMatrix(facing);
    D3DUtil_SetViewMatrix(view, p, p + CrossProduct(u, d), d);
    MatrixInvert(facing, view);
    D3DMATRIX quarter;
    // Rx(-pi/2) maps model +z to +y, which the facing frame points at the origin, so with an
    // identity parent the model's +z faces the origin.
    D3DUtil_SetRotateXMatrix(quarter, -half_pi);
    world = local * quarter * parent * facing;

    Draw(device);
    ForEachChild([&](SceneNode *child) { child->RenderTree(time, world, device); });
}

WaveBillboard::WaveBillboard(float x, float y, float z)
    : SpinningNode(0.0f), plays_left(0), position(x, y, z), anim_index(6), first_texture(-1), frame_texture(-1),
      frame_count(0), frame_ms(billboard_frame_ms), frame_time(0)
{
    if (!TakeAnimation(anim_index, first_texture, frame_texture, frame_count, plays_left))
        dead = 1;
    last_time = 0;
}

WaveBillboard::~WaveBillboard() = default;

void WaveBillboard::Update(int32_t time, IDirect3DDevice7 *device)
{
    last_time = time;
    if (frame_time == 0) {
        frame_time = time;
    } else if (static_cast<uint32_t>(time) - static_cast<uint32_t>(frame_time) >= static_cast<uint32_t>(frame_ms)) {
        ++frame_texture;
        frame_ms = billboard_frame_ms;
        // With first_texture 100, reaching frame 133 ends the billboard whatever plays are left.
        if (frame_texture - first_texture == 33)
            dead = 1;
        if (!ReplayPastTheEnd(frame_texture, first_texture, frame_count, plays_left))
            dead = 1;
        frame_time = time;
    }
    if (dead || !billboard_model)
        return;
    D3DMATRIX facing, scale, quarter;
    facing = FacingFrame(position, game_world.camera.eye, true);
    D3DUtil_SetScaleMatrix(scale, 2.0f, 2.0f, 2.0f);
    D3DUtil_SetRotateXMatrix(quarter, -half_pi);
    // The scale of 2 and the quarter turn about x act on the model before the facing frame. The
    // result is the parent passed to billboard_model, whose children get the current frame's
    // texture.
    world = scale * quarter * facing;
    billboard_model->RenderTreeWithTexture(time, world, device, frame_texture);
}

SceneNode *CreateModelNode(const char *name)
{
    // Names are matched as substrings with RadarS checked first, so a name holding both gets the
    // 1.5 speed. A null name gives a plain node.
    if (name && std::strstr(name, "RadarS")) {
        SpinningNode *node = new SpinningNode(1.5f);
        if (OneInN(2))
            node->spin_speed = -node->spin_speed;
        return node;
    }
    if (name && std::strstr(name, "RadarF")) {
        SpinningNode *node = new SpinningNode(1.5f);
        node->spin_speed = node->spin_speed * 1.4f;
        if (OneInN(2))
            node->spin_speed = -node->spin_speed;
        return node;
    }
    return new SceneNode();
}
