/*
 * Implements the node tree, where each operation does its own part on this node and then recurses
 * into the children through ForEachChild or AnyChild. The render walks and both hit tests first
 * call TakeParent, so a node's world matrix is only as current as the last walk or test that
 * reached it. Each child gets the freshly computed world as its parent matrix, so a child's world
 * is its local times every ancestor's local times the root's parent matrix. ComputeBounds fills
 * the mesh-space box and the radius that HitsBox and the socket finders read, so it must run
 * before they give meaningful answers.
 */
#include "engine/scene_node.h"

#include <cstring>

#include "engine/matrix_math.h"
#include "engine/mesh.h"
#include "platform/d3d.h"

// Each constructor takes the current value and then increments it, so ids run 100, 101, 102… in
// construction order and are never reused within a run.
int32_t node_counter = 100;
// Static storage starts zeroed, so this is (0, 0, 0) before any code runs.
D3DVECTOR origin_vector;

// All sixteen entries are zeroed first and then the diagonal is set, so a new node's local and
// world leave points unchanged.
static D3DMATRIX IdentityMatrix()
{
    D3DMATRIX m = {};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

// Every field starts at zero or null except world and local, which start as identity, and id; the
// socket block stays zero until something fills it.
SceneNode::SceneNode()
    : dead(0), flame_size{}, main_engine_pos{}, main_engine_fwd{}, six_engines(0), side_engine_pos{},
      side_engine_fwd{}, launcher_pos{}, gun_pos{}, box_max_x(0), box_min_x(0), box_max_y(0), box_min_y(0),
      box_max_z(0), box_min_z(0), last_time(0), radius(0), world(IdentityMatrix()), local(IdentityMatrix()),
      parent_matrix{}, id(node_counter++), mesh(nullptr), parent(nullptr), name(nullptr), smoothing_allowed(0),
      prelit(0)
{
    children.Clear();
}

// The qualified call runs the base Kill, marking this node and the whole subtree dead before
// anything is freed; deleting each child then runs that child's destructor, which frees its own
// subtree in turn.
SceneNode::~SceneNode()
{
    SceneNode::Kill();
    DeleteMesh();
    DeleteChildren();
}

// The model loaders live with the model-file code.

Mesh *SceneNode::MeshAtWorld(IDirect3DDevice7 *device)
{
    // Without a mesh the device's world transform is left as the previous draw set it.
    if (mesh)
        device->SetTransform(D3DTRANSFORMSTATE_WORLD, &world);
    return mesh;
}

void SceneNode::DrawWithTexture(IDirect3DDevice7 *device, int32_t texture)
{
    if (Mesh *m = MeshAtWorld(device))
        m->DrawWithTexture(device, texture);
}

void SceneNode::Draw(IDirect3DDevice7 *device)
{
    if (Mesh *m = MeshAtWorld(device))
        m->Draw(device);
}

// The base node draws nothing in the transparent pass, but RenderTreeTransparent still walks its
// children.
void SceneNode::DrawTransparent(IDirect3DDevice7 *) {}

void SceneNode::DrawWithTextureFaded(IDirect3DDevice7 *device, int32_t texture, float fade)
{
    if (Mesh *m = MeshAtWorld(device))
        m->DrawWithTextureFaded(device, texture, fade);
}

void SceneNode::DrawFaded(IDirect3DDevice7 *device, float fade)
{
    if (Mesh *m = MeshAtWorld(device))
        m->DrawFaded(device, fade);
}

void SceneNode::TakeParent(const D3DMATRIX &parent_m)
{
    parent_matrix = parent_m;
    // In Direct3D's row-vector convention, a point is moved by local first and then by the
    // parent's matrix.
    world = local * parent_m;
}

// Both the draw and the walk of each child are virtual calls, so a derived
// class can replace the draw alone or the whole walk.
template <class DrawSelf, class WalkChild>
void SceneNode::WalkTree(int32_t time, const D3DMATRIX &parent_m, const DrawSelf &draw_self,
                         const WalkChild &walk_child)
{
    last_time = time;
    // This must come before draw_self, because MeshAtWorld sets the device from world, and before
    // walking the children, which receive this node's world as their parent.
    TakeParent(parent_m);
    draw_self();
    ForEachChild(walk_child);
}

void SceneNode::RenderTreeWithTexture(int32_t time, D3DMATRIX parent_m, IDirect3DDevice7 *device, int32_t texture)
{
    WalkTree(time, parent_m, [&] { DrawWithTexture(device, texture); },
             [&](SceneNode *child) { child->RenderTreeWithTexture(time, world, device, texture); });
}

void SceneNode::RenderTree(int32_t time, D3DMATRIX parent_m, IDirect3DDevice7 *device)
{
    WalkTree(time, parent_m, [&] { Draw(device); },
             [&](SceneNode *child) { child->RenderTree(time, world, device); });
}

// The base node has nothing to update; derived classes override this.
void SceneNode::Update(int32_t, IDirect3DDevice7 *) {}

void SceneNode::RenderTreeTransparent(int32_t time, D3DMATRIX parent_m, IDirect3DDevice7 *device)
{
    WalkTree(time, parent_m, [&] { DrawTransparent(device); },
             [&](SceneNode *child) { child->RenderTreeTransparent(time, world, device); });
}

void SceneNode::RenderTreeWithTextureFaded(int32_t time, D3DMATRIX parent_m, IDirect3DDevice7 *device,
                                           int32_t texture, float fade)
{
    WalkTree(time, parent_m, [&] { DrawWithTextureFaded(device, texture, fade); },
             [&](SceneNode *child) { child->RenderTreeWithTextureFaded(time, world, device, texture, fade); });
}

void SceneNode::RenderTreeFaded(int32_t time, D3DMATRIX parent_m, IDirect3DDevice7 *device, float fade)
{
    WalkTree(time, parent_m, [&] { DrawFaded(device, fade); },
             [&](SceneNode *child) { child->RenderTreeFaded(time, world, device, fade); });
}

void SceneNode::UpdateAndDrawFaded(int32_t, IDirect3DDevice7 *, float) {}

void SceneNode::TakeDamage(float) {}

// The flag is set before the children are visited, and each child's Kill is a virtual call, so an
// override in a child also runs.
void SceneNode::Kill()
{
    dead = 1;
    ForEachChild([](SceneNode *child) { child->Kill(); });
}

// The point p in the mesh space of a node whose world matrix is w; false
// when w has no affine inverse (the game's matrices always have one).
static bool ToMeshSpace(const D3DMATRIX &w, const D3DVECTOR &p, D3DVECTOR *q)
{
    D3DMATRIX inverse;
    // When the inverse fails, the caller treats the point as outside this node but still tests the
    // children.
    if (FAILED(MatrixInvert(inverse, w)))
        return false;
    return SUCCEEDED(TransformPoint(*q, p, inverse));
}

// The point is compared, in mesh space, against the box grown by r on every side, with strict
// comparisons. Example: with x in [-1, 1] and r = 0.5, q.x = 1.4 passes and 1.5 does not. With a
// still-zero box and r = 0, nothing can pass.
int32_t SceneNode::HitsBox(D3DMATRIX parent_m, D3DVECTOR point, float r)
{
    TakeParent(parent_m);
    D3DVECTOR q;
    if (ToMeshSpace(world, point, &q) && q.x < box_max_x + r && q.x > box_min_x - r && q.y < box_max_y + r &&
        q.y > box_min_y - r && q.z < box_max_z + r && q.z > box_min_z - r)
        return 1;
    // AnyChild stops at the first child that hits, so later children's cached matrices are not
    // refreshed on this call.
    return AnyChild([&](SceneNode *child) { return child->HitsBox(world, point, r) != 0; }) ? 1 : 0;
}

int32_t SceneNode::HitsMesh(D3DMATRIX parent_m, D3DVECTOR point)
{
    TakeParent(parent_m);
    D3DVECTOR q;
    // A node without a mesh cannot hit itself, but its children are still tested.
    if (mesh && ToMeshSpace(world, point, &q) && mesh->HitTest(q.x, q.y, q.z))
        return 1;
    return AnyChild([&](SceneNode *child) { return child->HitsMesh(world, point) != 0; }) ? 1 : 0;
}

void SceneNode::RoundNormals()
{
    if (mesh)
        mesh->RoundNormals();
    ForEachChild([](SceneNode *child) { child->RoundNormals(); });
}

void SceneNode::FlipNormals()
{
    if (mesh)
        mesh->FlipNormals();
    ForEachChild([](SceneNode *child) { child->FlipNormals(); });
}

// When Add gives a negative index, the node is not in the list and its parent is left unchanged;
// this node will not delete it.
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
    // Deleting the child also frees its subtree, and the slot is removed afterwards; later
    // children move down one index.
    delete static_cast<SceneNode *>(children.GetItem(index));
    children.RemoveAt(index);
}

void SceneNode::DeleteChildren()
{
    // The list is cleared only after every child is deleted, so no freed pointer stays in it.
    ForEachChild([](SceneNode *child) { delete child; });
    children.Clear();
}

void SceneNode::DeleteMesh()
{
    delete mesh;
    mesh = nullptr;
}

template <class Match>
SceneNode *SceneNode::FindFirst(const Match &match)
{
    SceneNode *found = nullptr;
    AnyChild([&](SceneNode *child) {
        // Each child is tested before its own subtree and before the next sibling, which makes the
        // search depth-first pre-order. AnyChild stops at the first non-null result.
        found = match(child) ? child : child->FindFirst(match);
        return found != nullptr;
    });
    return found;
}

SceneNode *SceneNode::FindChild(const char *text)
{
    return FindFirst([text](const SceneNode *node) {
        // A null text matches nothing, and nodes without a name are skipped; the comparison is
        // exact and case-sensitive.
        return text && node->name && std::strcmp(node->name, text) == 0;
    });
}

SceneNode *SceneNode::FindChildContaining(const char *text)
{
    return FindFirst([text](const SceneNode *node) { return text && node->name && std::strstr(node->name, text); });
}

// The result is the point with the largest magnitude among the children's returned points and this
// mesh's positions transformed by local; on a tie, the earlier point stays. The box is rebuilt
// only when there is a mesh, so without one it keeps its old values. Example: with vertices
// (1,0,0) and (0,3,0), an identity local and no children, the box is x [0,1], y [0,3], z [0,0],
// the far point is (0,3,0) and the radius is 3.
D3DVECTOR SceneNode::ComputeBounds()
{
    D3DVECTOR far_point(0.0f, 0.0f, 0.0f);
    radius = 0.0f;
    ForEachChild([&](SceneNode *child) {
        const D3DVECTOR c = child->ComputeBounds();
        if (Magnitude(c) > Magnitude(far_point))
            far_point = c;
    });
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
    // A match gives this node's origin and the image of (0,0,1) under local, both transformed as
    // points, and size = factor × this node's radius.
    if (text && name && std::strstr(name, text)) {
        if (position)
            TransformPoint(*position, origin_vector, local);
        if (forward)
            TransformPoint(*forward, D3DVECTOR(0.0f, 0.0f, 1.0f), local);
        if (size)
            *size = factor * radius;
        return 1;
    }
    // The outputs stay untouched unless the socket is found.
    return AnyChild([&](SceneNode *child) {
        // Temporaries keep the caller's outputs untouched on a miss. The child always gets all
        // three pointers, and its results are then moved by this node's local, so each ancestor's
        // local is applied on the way up; the size passes through unscaled.
        D3DVECTOR p(0.0f, 0.0f, 0.0f), f(0.0f, 0.0f, 0.0f);
        float s = 0.0f;
        if (!child->FindSocket(text, &p, &f, &s, factor))
            return false;
        if (position)
            TransformPoint(*position, p, local);
        if (forward)
            TransformPoint(*forward, f, local);
        if (size)
            *size = s;
        return true;
    }) ? 1 : 0;
}

int32_t SceneNode::FindSocketPoint(const char *text, D3DVECTOR *position, float *size)
{
    // With factor 0.7, a matched node of radius 10 gives a size of 7.
    return FindSocket(text, position, nullptr, size, 0.7f);
}

int32_t SceneNode::FindSocketFrame(const char *text, D3DVECTOR *position, D3DVECTOR *forward, float *size)
{
    // With factor 0.5, a radius of 10 gives 5.
    return FindSocket(text, position, forward, size, 0.5f);
}

int32_t SceneNode::FindSocketAxis(const char *text, D3DVECTOR *position, D3DVECTOR *forward)
{
    // No size is asked for, so the factor has no effect.
    return FindSocket(text, position, forward, nullptr, 0.0f);
}
