// Meshes and materials built by hand for the mesh and scene-node tests.
#pragma once

#include <cstring>
#include <vector>

#include "engine/material.h"
#include "engine/mesh.h"

// Adds materials to the global list for one test and takes them out again.
class MaterialScope {
public:
    MaterialScope() : base_(material_list.GetCount()) {}
    ~MaterialScope()
    {
        for (int32_t i = base_; i < material_list.GetCount(); ++i)
            delete static_cast<Material *>(material_list.GetItem(i));
        material_list.SetCount(base_);
    }
    int32_t base() const { return base_; }
    // Returns the index of the new material.
    int32_t Add(int32_t texture, float shade = 0.5f)
    {
        Material *m = new Material{};
        m->ambient = {shade * 0.5f, shade * 0.5f, shade * 0.5f, 1.0f};
        m->diffuse = {shade, shade * 0.8f, shade * 0.6f, 1.0f};
        m->specular = {0.1f, 0.1f, 0.1f, 1.0f};
        m->texture = texture;
        m->d3d_material.diffuse = m->diffuse;
        m->d3d_material.ambient = m->ambient;
        m->d3d_material.specular = {0.1f, 0.1f, 0.1f, 0.0f};
        m->d3d_material.emissive = {0.2f, 0.3f, 0.4f, 0.0f};
        m->d3d_material.power = 10.0f;
        return material_list.Add(m);
    }

private:
    int32_t base_;
};

template <class T>
T *CopyArray(const std::vector<T> &v)
{
    if (v.empty())
        return nullptr;
    T *out = new T[v.size()];
    for (size_t i = 0; i < v.size(); ++i)
        out[i] = v[i];
    return out;
}

// Fills a mesh with the given geometry (arrays copied into new[] blocks).
inline void FillMesh(Mesh &mesh, const std::vector<D3DVECTOR> &positions, const std::vector<int32_t> &faces,
                     const std::vector<D3DVECTOR> &face_normals, const std::vector<int32_t> &materials)
{
    mesh.vertex_count = static_cast<int32_t>(positions.size());
    mesh.positions = CopyArray(positions);
    std::vector<D3DVECTOR> normals;
    for (const D3DVECTOR &p : positions)
        normals.push_back(Normalize(p));
    mesh.normals = CopyArray(normals);
    mesh.face_count = static_cast<int32_t>(faces.size() / 3);
    mesh.face_vertices = CopyArray(faces);
    mesh.face_normals = CopyArray(face_normals);
    mesh.face_materials = CopyArray(materials);
    std::vector<MeshTexCoord> uv(positions.size(), MeshTexCoord{0.0f, 0.0f});
    mesh.vertex_uv = CopyArray(uv);
}

// The closed cube [-1, 1]^3 with outward face normals: vertex i has x = +1
// when bit 0 is set, y with bit 1, z with bit 2. Face f (0..11) gets
// material materials[f].
inline void FillCube(Mesh &mesh, const std::vector<int32_t> &materials, float half = 1.0f)
{
    std::vector<D3DVECTOR> pos;
    for (int i = 0; i < 8; ++i)
        pos.push_back(D3DVECTOR(i & 1 ? half : -half, i & 2 ? half : -half, i & 4 ? half : -half));
    static const int quads[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
    static const float normals[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    std::vector<int32_t> faces;
    std::vector<D3DVECTOR> fn;
    for (int q = 0; q < 6; ++q) {
        const int *c = quads[q];
        faces.insert(faces.end(), {c[0], c[1], c[2], c[0], c[2], c[3]});
        const D3DVECTOR n(normals[q][0], normals[q][1], normals[q][2]);
        fn.push_back(n);
        fn.push_back(n);
    }
    FillMesh(mesh, pos, faces, fn, materials);
}
