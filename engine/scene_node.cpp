#include "engine/scene_node.h"

#include <cstring>

#include "engine/matrix_math.h"
#include "engine/mesh.h"
#include "platform/d3d.h"

int32_t node_counter = 100;
// Static storage starts zeroed, so this is (0, 0, 0) before any code runs.
D3DVECTOR origin_vector;

static D3DMATRIX IdentityMatrix()
{
    D3DMATRIX m = {};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

SceneNode::SceneNode()
    : dead(0), flame_size{}, main_engine_pos{}, main_engine_fwd{}, six_engines(0), side_engine_pos{},
      side_engine_fwd{}, launcher_pos{}, gun_pos{}, box_max_x(0), box_min_x(0), box_max_y(0), box_min_y(0),
      box_max_z(0), box_min_z(0), last_time(0), radius(0), world(IdentityMatrix()), local(IdentityMatrix()),
      parent_matrix{}, id(node_counter++), mesh(nullptr), parent(nullptr), name(nullptr), smoothing_allowed(0),
      prelit(0)
{
    children.Clear();
}

SceneNode::~SceneNode()
{
    SceneNode::Kill();
    DeleteMesh();
    DeleteChildren();
}

// The model loaders live with the model-file code.

void SceneNode::DrawWithTexture(IDirect3DDevice7 *device, int32_t texture)
{
    if (!mesh)
        return;
    device->SetTransform(D3DTRANSFORMSTATE_WORLD, &world);
    mesh->DrawWithTexture(device, texture);
}

void SceneNode::Draw(IDirect3DDevice7 *device)
{
    if (!mesh)
        return;
    device->SetTransform(D3DTRANSFORMSTATE_WORLD, &world);
    mesh->Draw(device);
}

void SceneNode::DrawTransparent(IDirect3DDevice7 *) {}

void SceneNode::DrawWithTextureFaded(IDirect3DDevice7 *device, int32_t texture, float fade)
{
    if (!mesh)
        return;
    device->SetTransform(D3DTRANSFORMSTATE_WORLD, &world);
    mesh->DrawWithTextureFaded(device, texture, fade);
}

void SceneNode::DrawFaded(IDirect3DDevice7 *device, float fade)
{
    if (!mesh)
        return;
    device->SetTransform(D3DTRANSFORMSTATE_WORLD, &world);
    mesh->DrawFaded(device, fade);
}

// Each walk: cache the matrices, draw this node, then the children with this
// node's world as their parent matrix. Both calls are virtual, so a derived
// class can replace the draw alone or the whole walk.

void SceneNode::RenderTreeWithTexture(int32_t time, D3DMATRIX parent_m, IDirect3DDevice7 *device, int32_t texture)
{
    last_time = time;
    parent_matrix = parent_m;
    world = local * parent_m;
    DrawWithTexture(device, texture);
    for (int32_t i = 0; i < children.GetCount(); ++i)
        if (SceneNode *child = static_cast<SceneNode *>(children.GetItem(i)))
            child->RenderTreeWithTexture(time, world, device, texture);
}

void SceneNode::RenderTree(int32_t time, D3DMATRIX parent_m, IDirect3DDevice7 *device)
{
    last_time = time;
    parent_matrix = parent_m;
    world = local * parent_m;
    Draw(device);
    for (int32_t i = 0; i < children.GetCount(); ++i)
        if (SceneNode *child = static_cast<SceneNode *>(children.GetItem(i)))
            child->RenderTree(time, world, device);
}

void SceneNode::Update(int32_t, IDirect3DDevice7 *) {}

void SceneNode::RenderTreeTransparent(int32_t time, D3DMATRIX parent_m, IDirect3DDevice7 *device)
{
    last_time = time;
    parent_matrix = parent_m;
    world = local * parent_m;
    DrawTransparent(device);
    for (int32_t i = 0; i < children.GetCount(); ++i)
        if (SceneNode *child = static_cast<SceneNode *>(children.GetItem(i)))
            child->RenderTreeTransparent(time, world, device);
}

void SceneNode::RenderTreeWithTextureFaded(int32_t time, D3DMATRIX parent_m, IDirect3DDevice7 *device,
                                           int32_t texture, float fade)
{
    last_time = time;
    parent_matrix = parent_m;
    world = local * parent_m;
    DrawWithTextureFaded(device, texture, fade);
    for (int32_t i = 0; i < children.GetCount(); ++i)
        if (SceneNode *child = static_cast<SceneNode *>(children.GetItem(i)))
            child->RenderTreeWithTextureFaded(time, world, device, texture, fade);
}

void SceneNode::RenderTreeFaded(int32_t time, D3DMATRIX parent_m, IDirect3DDevice7 *device, float fade)
{
    last_time = time;
    parent_matrix = parent_m;
    world = local * parent_m;
    DrawFaded(device, fade);
    for (int32_t i = 0; i < children.GetCount(); ++i)
        if (SceneNode *child = static_cast<SceneNode *>(children.GetItem(i)))
            child->RenderTreeFaded(time, world, device, fade);
}

void SceneNode::UpdateAndDrawFaded(int32_t, IDirect3DDevice7 *, float) {}

void SceneNode::TakeDamage(float) {}

void SceneNode::Kill()
{
    dead = 1;
    for (int32_t i = 0; i < children.GetCount(); ++i)
        if (SceneNode *child = static_cast<SceneNode *>(children.GetItem(i)))
            child->Kill();
}

// The point p in the mesh space of a node whose world matrix is w; false
// when w has no affine inverse (the game's matrices always have one).
static bool ToMeshSpace(const D3DMATRIX &w, const D3DVECTOR &p, D3DVECTOR *q)
{
    D3DMATRIX inverse;
    if (FAILED(MatrixInvert(inverse, w)))
        return false;
    return SUCCEEDED(TransformPoint(*q, p, inverse));
}

int32_t SceneNode::HitsBox(D3DMATRIX parent_m, D3DVECTOR point, float r)
{
    parent_matrix = parent_m;
    world = local * parent_m;
    D3DVECTOR q;
    if (ToMeshSpace(world, point, &q) && q.x < box_max_x + r && q.x > box_min_x - r && q.y < box_max_y + r &&
        q.y > box_min_y - r && q.z < box_max_z + r && q.z > box_min_z - r)
        return 1;
    for (int32_t i = 0; i < children.GetCount(); ++i)
        if (SceneNode *child = static_cast<SceneNode *>(children.GetItem(i)))
            if (child->HitsBox(world, point, r))
                return 1;
    return 0;
}

int32_t SceneNode::HitsMesh(D3DMATRIX parent_m, D3DVECTOR point)
{
    parent_matrix = parent_m;
    world = local * parent_m;
    D3DVECTOR q;
    if (mesh && ToMeshSpace(world, point, &q) && mesh->HitTest(q.x, q.y, q.z))
        return 1;
    for (int32_t i = 0; i < children.GetCount(); ++i)
        if (SceneNode *child = static_cast<SceneNode *>(children.GetItem(i)))
            if (child->HitsMesh(world, point))
                return 1;
    return 0;
}

void SceneNode::RoundNormals()
{
    if (mesh)
        mesh->RoundNormals();
    for (int32_t i = 0; i < children.GetCount(); ++i)
        if (SceneNode *child = static_cast<SceneNode *>(children.GetItem(i)))
            child->RoundNormals();
}

void SceneNode::FlipNormals()
{
    if (mesh)
        mesh->FlipNormals();
    for (int32_t i = 0; i < children.GetCount(); ++i)
        if (SceneNode *child = static_cast<SceneNode *>(children.GetItem(i)))
            child->FlipNormals();
}

int32_t SceneNode::AddChild(SceneNode *node)
{
    const int32_t index = children.Add(node);
    if (index >= 0 && node)
        node->parent = this;
    return index;
}

void SceneNode::DeleteChildAt(int32_t index)
{
    if (index < 0 || index >= children.GetCount())
        return;
    delete static_cast<SceneNode *>(children.GetItem(index));
    children.RemoveAt(index);
}

void SceneNode::DeleteChildren()
{
    for (int32_t i = 0; i < children.GetCount(); ++i)
        delete static_cast<SceneNode *>(children.GetItem(i));
    children.Clear();
}

void SceneNode::DeleteMesh()
{
    delete mesh;
    mesh = nullptr;
}

SceneNode *SceneNode::FindChild(const char *text)
{
    for (int32_t i = 0; i < children.GetCount(); ++i) {
        SceneNode *child = static_cast<SceneNode *>(children.GetItem(i));
        if (!child)
            continue;
        if (text && child->name && std::strcmp(child->name, text) == 0)
            return child;
        if (SceneNode *found = child->FindChild(text))
            return found;
    }
    return nullptr;
}

SceneNode *SceneNode::FindChildContaining(const char *text)
{
    for (int32_t i = 0; i < children.GetCount(); ++i) {
        SceneNode *child = static_cast<SceneNode *>(children.GetItem(i));
        if (!child)
            continue;
        if (text && child->name && std::strstr(child->name, text))
            return child;
        if (SceneNode *found = child->FindChildContaining(text))
            return found;
    }
    return nullptr;
}

D3DVECTOR SceneNode::ComputeBounds()
{
    D3DVECTOR far_point(0.0f, 0.0f, 0.0f);
    radius = 0.0f;
    for (int32_t i = 0; i < children.GetCount(); ++i) {
        SceneNode *child = static_cast<SceneNode *>(children.GetItem(i));
        if (!child)
            continue;
        const D3DVECTOR c = child->ComputeBounds();
        if (Magnitude(c) > Magnitude(far_point))
            far_point = c;
    }
    if (mesh && mesh->vertex_count > 0 && mesh->positions) {
        for (int32_t i = 0; i < mesh->vertex_count; ++i) {
            const D3DVECTOR &v = mesh->positions[i];
            if (i == 0) {
                box_max_x = box_min_x = v.x;
                box_max_y = box_min_y = v.y;
                box_max_z = box_min_z = v.z;
            } else {
                if (v.x > box_max_x) box_max_x = v.x;
                if (v.x < box_min_x) box_min_x = v.x;
                if (v.y > box_max_y) box_max_y = v.y;
                if (v.y < box_min_y) box_min_y = v.y;
                if (v.z > box_max_z) box_max_z = v.z;
                if (v.z < box_min_z) box_min_z = v.z;
            }
            D3DVECTOR w = v;
            TransformPoint(w, v, local);
            if (Magnitude(w) > Magnitude(far_point))
                far_point = w;
        }
    }
    radius = Magnitude(far_point);
    return far_point;
}

int32_t SceneNode::FindSocket(const char *text, D3DVECTOR *position, D3DVECTOR *forward, float *size, float factor)
{
    if (text && name && std::strstr(name, text)) {
        if (position)
            TransformPoint(*position, origin_vector, local);
        if (forward)
            TransformPoint(*forward, D3DVECTOR(0.0f, 0.0f, 1.0f), local);
        if (size)
            *size = factor * radius;
        return 1;
    }
    for (int32_t i = 0; i < children.GetCount(); ++i) {
        SceneNode *child = static_cast<SceneNode *>(children.GetItem(i));
        if (!child)
            continue;
        // The outputs stay untouched unless the socket is found.
        D3DVECTOR p(0.0f, 0.0f, 0.0f), f(0.0f, 0.0f, 0.0f);
        float s = 0.0f;
        if (child->FindSocket(text, &p, &f, &s, factor)) {
            if (position)
                TransformPoint(*position, p, local);
            if (forward)
                TransformPoint(*forward, f, local);
            if (size)
                *size = s;
            return 1;
        }
    }
    return 0;
}

int32_t SceneNode::FindSocketPoint(const char *text, D3DVECTOR *position, float *size)
{
    return FindSocket(text, position, nullptr, size, 0.7f);
}

int32_t SceneNode::FindSocketFrame(const char *text, D3DVECTOR *position, D3DVECTOR *forward, float *size)
{
    return FindSocket(text, position, forward, size, 0.5f);
}

int32_t SceneNode::FindSocketAxis(const char *text, D3DVECTOR *position, D3DVECTOR *forward)
{
    return FindSocket(text, position, forward, nullptr, 0.0f);
}
