// Mesh: the triangle geometry of one scene node, as read from a model file,
// plus one render batch per material used, prepared once at load time in
// the vertex layouts the device draws (lit 0x112, pre-lit 0x1E2, 16-bit
// indices).
#pragma once

#include <cstdint>

#include "engine/tlistmy.h"
#include "platform/d3dtypes.h"

struct IDirect3DDevice7;

struct MeshTexCoord {
    float u, v;
};

// One draw call's worth of geometry in one material.
struct MeshBatch {
    MeshBatch();
    ~MeshBatch();
    MeshBatch(const MeshBatch &) = delete;
    MeshBatch &operator=(const MeshBatch &) = delete;

    // Lit vertices (flat and smooth batches).
    D3DVERTEX *vertices;
    // Number of vertices in whichever vertex array is present.
    int32_t vertex_count;
    // Triangle-list indices (smooth and pre-lit batches).
    uint16_t *indices;
    // Pre-lit batches only.
    D3DLVERTEX *prelit_vertices;
    // 3 x the faces of the batch; 0 for flat batches.
    int32_t index_count;
    // Index into material_list.
    int32_t material;
};

class Mesh {
public:
    Mesh();
    ~Mesh();
    Mesh(const Mesh &) = delete;
    Mesh &operator=(const Mesh &) = delete;

    // Builds the batches of the materials base .. base+count-1, then the
    // radius. Smooth meshes are first split at their texture seams.
    void BuildBatches(int32_t base, int32_t count);
    void BuildSharedVertices();
    void ComputeRadius();

    void Draw(IDirect3DDevice7 *device);
    // A texture index >= 0 replaces every material's texture.
    void DrawWithTexture(IDirect3DDevice7 *device, int32_t texture);
    // Material colours scaled by fade.
    void DrawFaded(IDirect3DDevice7 *device, float fade);
    void DrawWithTextureFaded(IDirect3DDevice7 *device, int32_t texture, float fade);

    // The point (mesh space) lies inside the closed mesh: crossings along z.
    bool HitTest(float x, float y, float z) const;
    void RoundNormals();
    void FlipNormals();
    // Index of the name in texture_cache, registered (deferred, keep) when
    // it is not there yet.
    static int32_t FindOrAddTexture(const char *texture_name);
    // Frees every array and batch and sets the radius to 0.
    void Clear();

    // The arrays are filled by the model loader; each is allocated with
    // new[] and owned by the mesh.
    int32_t vertex_count;
    D3DVECTOR *positions;
    D3DVECTOR *normals;
    int32_t face_count;
    int32_t *face_vertices;    // 3 per face
    D3DVECTOR *face_normals;
    int32_t tex_vertex_count;
    MeshTexCoord *tex_vertices; // null when tex_vertex_count <= 0
    MeshTexCoord *vertex_uv;    // one per vertex
    int32_t tex_face_count;
    int32_t *tex_faces;        // 3 per texture face
    int32_t *face_materials;   // index into material_list
    // The object's name holds "[S]".
    int32_t named_smooth;
    int32_t smooth;
    int32_t prelit;
    TListMy batches;
    float radius;

private:
    // Texture-face index of a face corner; -1 when the mesh has none for it.
    int32_t CornerTexFace(int32_t corner) const;
    bool FaceValid(int32_t face) const;
    MeshTexCoord CornerUV(int32_t corner) const;
    void DeleteBatches();
    void DrawBatches(IDirect3DDevice7 *device, int32_t texture, bool faded, float fade);
};
