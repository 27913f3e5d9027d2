// SceneNode: the base of every 3D object. A node has a local matrix, caches
// its world matrix during each tree walk, may own one Mesh and owns its
// children, so a loaded model is a small tree under the node it was loaded
// into. The derived classes of the combat override single operations.
#pragma once

#include <cstdint>

#include "engine/tlistmy.h"
#include "platform/d3dtypes.h"

struct IDirect3DDevice7;
class Mesh;

// Taken into each new node's id; the first node of the program gets 100.
extern int32_t node_counter;
// (0, 0, 0): the socket finders transform it to get a node's position.
extern D3DVECTOR origin_vector;

class SceneNode {
public:
    SceneNode();
    virtual ~SceneNode();

    SceneNode(const SceneNode &) = delete;
    SceneNode &operator=(const SceneNode &) = delete;

    // Virtual operations, in the order every derived class shares.
    virtual void LoadModelV1(const char *model_name);
    virtual void LoadModel(const char *model_name);
    virtual void ConvertModel(const char *model_name);
    virtual void DrawWithTexture(IDirect3DDevice7 *device, int32_t texture);
    virtual void Draw(IDirect3DDevice7 *device);
    virtual void DrawTransparent(IDirect3DDevice7 *device);
    virtual void DrawWithTextureFaded(IDirect3DDevice7 *device, int32_t texture, float fade);
    virtual void DrawFaded(IDirect3DDevice7 *device, float fade);
    virtual void RenderTreeWithTexture(int32_t time, D3DMATRIX parent, IDirect3DDevice7 *device, int32_t texture);
    virtual void RenderTree(int32_t time, D3DMATRIX parent, IDirect3DDevice7 *device);
    virtual void Update(int32_t time, IDirect3DDevice7 *device);
    virtual void RenderTreeTransparent(int32_t time, D3DMATRIX parent, IDirect3DDevice7 *device);
    virtual void RenderTreeWithTextureFaded(int32_t time, D3DMATRIX parent, IDirect3DDevice7 *device,
                                            int32_t texture, float fade);
    virtual void RenderTreeFaded(int32_t time, D3DMATRIX parent, IDirect3DDevice7 *device, float fade);
    virtual void UpdateAndDrawFaded(int32_t time, IDirect3DDevice7 *device, float fade);
    virtual void TakeDamage(float amount);
    // Marks this node dead, then every child, depth first.
    virtual void Kill();
    // Sphere (point, radius) against the bounding boxes of the tree.
    virtual int32_t HitsBox(D3DMATRIX parent, D3DVECTOR point, float radius);
    // Point inside one of the closed meshes of the tree.
    virtual int32_t HitsMesh(D3DMATRIX parent, D3DVECTOR point);
    virtual void RoundNormals();

    // Appends the node to the children and makes this node its parent;
    // returns its index.
    int32_t AddChild(SceneNode *node);
    void DeleteChildAt(int32_t index);
    void DeleteChildren();
    void DeleteMesh();
    // First descendant (depth first, the node itself not tested) whose name
    // equals / contains the text.
    SceneNode *FindChild(const char *name);
    SceneNode *FindChildContaining(const char *text);
    // Box and radius of this node and of its descendants; returns the
    // farthest point, in the parent's space.
    D3DVECTOR ComputeBounds();
    // Socket search by name substring; the results are in the parent space of
    // this node. The outputs are untouched when nothing matches.
    int32_t FindSocketPoint(const char *text, D3DVECTOR *position, float *size);
    int32_t FindSocketFrame(const char *text, D3DVECTOR *position, D3DVECTOR *forward, float *size);
    int32_t FindSocketAxis(const char *text, D3DVECTOR *position, D3DVECTOR *forward);
    void FlipNormals();

    int32_t dead;
    // Socket block: filled on the ship and rocket templates at start-up.
    float flame_size[6];
    D3DVECTOR main_engine_pos[2];
    D3DVECTOR main_engine_fwd[2];
    int32_t six_engines;
    D3DVECTOR side_engine_pos[4];
    D3DVECTOR side_engine_fwd[4];
    D3DVECTOR launcher_pos[2];
    D3DVECTOR gun_pos;
    // Bounding box of the node's own mesh positions, in mesh space.
    float box_max_x, box_min_x, box_max_y, box_min_y, box_max_z, box_min_z;
    int32_t last_time;
    float radius;
    D3DMATRIX world;
    D3DMATRIX local;
    D3DMATRIX parent_matrix;
    int32_t id;
    Mesh *mesh;
    SceneNode *parent;
    TListMy children;
    // Points at text the node neither copies nor frees (model loading gives
    // the model name or the mesh object's name): whoever gives the name
    // keeps it for as long as the node lives. Null until one is given.
    const char *name;
    int32_t smoothing_allowed;
    int32_t prelit;

protected:
    // Calls visit(child) for every child in list order, skipping empty
    // slots; the count is read again before each step.
    template <class Visit>
    void ForEachChild(const Visit &visit) const
    {
        for (int32_t i = 0; i < children.GetCount(); ++i)
            if (SceneNode *child = static_cast<SceneNode *>(children.GetItem(i)))
                visit(child);
    }
    // Asks the children in list order; true at the first for which
    // test(child) is true, the rest not asked.
    template <class Test>
    bool AnyChild(const Test &test) const
    {
        for (int32_t i = 0; i < children.GetCount(); ++i)
            if (SceneNode *child = static_cast<SceneNode *>(children.GetItem(i)))
                if (test(child))
                    return true;
        return false;
    }

private:
    // parent_matrix := parent_m; world := local x parent_m.
    void TakeParent(const D3DMATRIX &parent_m);
    // The one tree walk behind the five RenderTree operations: cache the
    // matrices, draw_self(), then walk_child(child) for each child.
    template <class DrawSelf, class WalkChild>
    void WalkTree(int32_t time, const D3DMATRIX &parent_m, const DrawSelf &draw_self, const WalkChild &walk_child);
    // The mesh, with the device's world transform set to this node's world;
    // null (and nothing set) without one.
    Mesh *MeshAtWorld(IDirect3DDevice7 *device);
    // The first descendant, depth first, for which match(node) is true.
    template <class Match>
    SceneNode *FindFirst(const Match &match);
    // The one socket search behind the three finders.
    int32_t FindSocket(const char *text, D3DVECTOR *position, D3DVECTOR *forward, float *size, float factor);
};
