// The *.3d1 loaders: a model is read whole and checked first (model_file),
// and only a file that holds together adds materials, textures and nodes,
// so a damaged model leaves the node as a missing one would.
#include "engine/model_loader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "engine/app.h"
#include "engine/material.h"
#include "engine/mesh.h"
#include "engine/model_file.h"
#include "engine/resource_losses.h"
#include "engine/resource_pack.h"
#include "engine/scene_node.h"
#include "engine/surface_cache.h"

ModelNodeFactory model_node_factory = nullptr;

namespace {

// The stored name bytes as a text: up to the first zero byte, or all of
// them when the file left the terminator out.
std::string NameText(const std::vector<char> &bytes)
{
    return std::string(bytes.data(), bytes.empty() ? 0 : strnlen(bytes.data(), bytes.size()));
}

// A mesh node points at its name without owning it: the names of loaded
// mesh objects are kept here, and stay put, until the program ends, so they
// outlive every node made from them. Models are loaded once, at start.
const char *KeepName(std::string name)
{
    static std::deque<std::string> &names = *new std::deque<std::string>;
    names.push_back(std::move(name));
    return names.back().c_str();
}

// Upper case, and the first ".BMP" becomes ".JPG": the textures of the pack
// are JPEG pictures.
std::vector<char> TextureNameBytes(const std::vector<char> &stored)
{
    std::vector<char> name = stored;
    for (char &c : name)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    const size_t length = name.empty() ? 0 : strnlen(name.data(), name.size());
    for (size_t i = 0; i + 4 <= length; ++i) {
        if (std::memcmp(&name[i], ".BMP", 4) == 0) {
            name[i + 1] = 'J';
            name[i + 2] = 'P';
            name[i + 3] = 'G';
            break;
        }
    }
    return name;
}

D3DCOLORVALUE ColorOf(const uint8_t rgb[3], float alpha)
{
    return D3DCOLORVALUE{rgb[0] / 256.0f, rgb[1] / 256.0f, rgb[2] / 256.0f, alpha};
}

Material *MakeMaterial(const ModelMaterialRecord &record)
{
    Material *mat = new Material{};
    mat->ambient = ColorOf(record.ambient, 1.0f);
    mat->diffuse = ColorOf(record.diffuse, 1.0f);
    mat->specular = ColorOf(record.specular, 1.0f);
    mat->texture = -1;
    if (!record.texture.empty()) {
        const std::vector<char> bytes = TextureNameBytes(record.texture);
        const std::string name(bytes.data(), strnlen(bytes.data(), bytes.size()));
        mat->texture = texture_cache.IndexOf(name.c_str());
        if (mat->texture < 0)
            mat->texture = texture_cache.AddDeferred(name.c_str(), 1);
    }
    mat->d3d_material.diffuse = mat->diffuse;
    mat->d3d_material.ambient = mat->ambient;
    mat->d3d_material.specular = ColorOf(record.specular, 0.0f);
    mat->d3d_material.emissive = D3DCOLORVALUE{0.0f, 0.0f, 0.0f, 0.0f};
    mat->d3d_material.power = 10.0f;
    return mat;
}

// A zero vector has no direction and stays zero.
D3DVECTOR UnitOf(const float *v)
{
    D3DVECTOR d(v[0], v[1], v[2]);
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (length > 0.0f && std::isfinite(length))
        d = D3DVECTOR(d.x / length, d.y / length, d.z / length);
    else
        d = D3DVECTOR(0.0f, 0.0f, 0.0f);
    return d;
}

Mesh *MakeMesh(const ModelObjectRecord &obj, ModelLayout layout, int32_t base, int32_t count,
               const SceneNode *loader, bool named_smooth)
{
    Mesh *mesh = new Mesh;
    mesh->named_smooth = named_smooth ? 1 : 0;

    const int32_t v = obj.VertexCount();
    mesh->vertex_count = v;
    if (v > 0) {
        mesh->positions = new D3DVECTOR[v];
        mesh->normals = new D3DVECTOR[v];
        mesh->vertex_uv = new MeshTexCoord[v]();
        for (int32_t i = 0; i < v; ++i) {
            const float *p = &obj.positions[3 * i];
            mesh->positions[i] = D3DVECTOR(p[0], p[1], p[2]);
            mesh->normals[i] = UnitOf(&obj.normals[3 * i]);
        }
    }

    const int32_t f = obj.FaceCount();
    mesh->face_count = f;
    if (f > 0) {
        mesh->face_vertices = new int32_t[3 * f];
        mesh->face_normals = new D3DVECTOR[f];
        mesh->face_materials = new int32_t[f];
        for (int32_t i = 0; i < 3 * f; ++i)
            mesh->face_vertices[i] = obj.faces[i];
        for (int32_t i = 0; i < f; ++i) {
            mesh->face_normals[i] = UnitOf(&obj.face_normals[3 * i]);
            mesh->face_materials[i] = base + obj.face_materials[i];
        }
    }

    const int32_t t = obj.TexVertexCount();
    mesh->tex_vertex_count = t;
    if (t > 0) {
        mesh->tex_vertices = new MeshTexCoord[t];
        for (int32_t i = 0; i < t; ++i)
            mesh->tex_vertices[i] = MeshTexCoord{obj.tex_vertices[2 * i], obj.tex_vertices[2 * i + 1]};
        mesh->tex_face_count = obj.tex_face_count;
        if (obj.tex_face_count > 0) {
            mesh->tex_faces = new int32_t[3 * obj.tex_face_count];
            for (int32_t i = 0; i < 3 * obj.tex_face_count; ++i)
                mesh->tex_faces[i] = obj.tex_faces[i];
        }
    }

    if (layout == kModelLayoutA) {
        // Later corners overwrite earlier ones that share a vertex. Corners
        // without a texture face, or naming nothing, give no coordinate.
        const int32_t corners = 3 * f < 3 * mesh->tex_face_count ? 3 * f : 3 * mesh->tex_face_count;
        for (int32_t k = 0; t > 0 && k < corners; ++k) {
            const int32_t vk = mesh->face_vertices[k];
            const int32_t tk = mesh->tex_faces[k];
            if (vk >= 0 && vk < v && tk >= 0 && tk < t)
                mesh->vertex_uv[vk] = mesh->tex_vertices[tk];
        }
    } else {
        for (int32_t i = 0; i < v; ++i)
            mesh->vertex_uv[i] = MeshTexCoord{obj.vertex_uv[2 * i], obj.vertex_uv[2 * i + 1]};
    }

    mesh->smooth = named_smooth ? loader->smoothing_allowed : 0;
    mesh->prelit = loader->prelit;
    mesh->BuildBatches(base, count);
    return mesh;
}

// The converter's output: the model as the meshes now stand, in layout B.
// False when a count no longer fits the file's 16 bits (a seam split can
// grow a mesh past them).
bool WriteConverted(FILE *out, const ModelFileData &data, const std::vector<Mesh *> &meshes, int32_t base)
{
    WriteModelS16(out, static_cast<int32_t>(data.materials.size()));
    for (const ModelMaterialRecord &mat : data.materials) {
        std::fwrite(mat.ambient, 1, 3, out);
        std::fwrite(mat.diffuse, 1, 3, out);
        std::fwrite(mat.specular, 1, 3, out);
        WriteModelText(out, TextureNameBytes(mat.texture));
    }
    WriteModelS16(out, static_cast<int32_t>(data.objects.size()));
    size_t mesh_index = 0;
    for (const ModelObjectRecord &obj : data.objects) {
        WriteModelS16(out, obj.kind);
        if (obj.kind >= 1 && obj.kind <= 3) {
            if (!obj.raw_body.empty())
                std::fwrite(obj.raw_body.data(), 1, obj.raw_body.size(), out);
            continue;
        }
        if (obj.kind != 0)
            continue;
        const Mesh *mesh = meshes[mesh_index++];
        WriteModelText(out, obj.name);
        WriteModelS16(out, static_cast<int32_t>(obj.children.size()));
        for (int16_t c : obj.children)
            WriteModelS16(out, c);
        for (float x : obj.matrix)
            WriteModelF32(out, x);

        const int32_t v = mesh->vertex_count, f = mesh->face_count;
        if (v > 32767 || f > 32767)
            return false;
        WriteModelS16(out, v);
        for (int32_t i = 0; i < v; ++i) {
            WriteModelF32(out, mesh->positions[i].x);
            WriteModelF32(out, mesh->positions[i].y);
            WriteModelF32(out, mesh->positions[i].z);
        }
        for (int32_t i = 0; i < v; ++i) {
            WriteModelF32(out, mesh->normals[i].x);
            WriteModelF32(out, mesh->normals[i].y);
            WriteModelF32(out, mesh->normals[i].z);
        }
        WriteModelS16(out, f);
        for (int32_t i = 0; i < 3 * f; ++i)
            WriteModelS16(out, mesh->face_vertices[i]);
        for (int32_t i = 0; i < f; ++i) {
            WriteModelF32(out, mesh->face_normals[i].x);
            WriteModelF32(out, mesh->face_normals[i].y);
            WriteModelF32(out, mesh->face_normals[i].z);
        }
        WriteModelS16(out, f);
        for (int32_t i = 0; i < f; ++i)
            WriteModelS16(out, mesh->face_materials[i] - base);
        const int32_t t = mesh->tex_vertex_count;
        WriteModelS16(out, t);
        for (int32_t i = 0; i < t; ++i) {
            WriteModelF32(out, mesh->tex_vertices[i].u);
            WriteModelF32(out, mesh->tex_vertices[i].v);
        }
        const int32_t tf = t > 0 ? mesh->tex_face_count : 0;
        WriteModelS16(out, tf);
        for (int32_t i = 0; t > 0 && i < 3 * tf; ++i)
            WriteModelS16(out, mesh->tex_faces[i]);
        WriteModelS16(out, v);
        for (int32_t i = 0; i < v; ++i) {
            WriteModelF32(out, mesh->vertex_uv[i].u);
            WriteModelF32(out, mesh->vertex_uv[i].v);
        }
    }
    return std::ferror(out) == 0;
}

// Deeper trees than this are refused: every walk over a tree recurses.
const int32_t kMaxTreeDepth = 64;

// Parent (mesh number) of every mesh object, -1 for a root. Child numbers
// that name no mesh object, a node that already has a parent, or the node
// itself or one of its ancestors are ignored, so the result is a tree.
// False when that tree is deeper than kMaxTreeDepth.
bool PlanHierarchy(const std::vector<const std::vector<int16_t> *> &lists, std::vector<int32_t> &parents)
{
    const int32_t count = static_cast<int32_t>(lists.size());
    parents.assign(static_cast<size_t>(count), -1);
    for (int32_t k = 0; k < count; ++k) {
        for (int16_t c : *lists[k]) {
            if (c < 0 || c >= count || parents[c] >= 0)
                continue;
            bool cycle = false;
            for (int32_t a = k; a >= 0; a = parents[a])
                if (a == c) {
                    cycle = true;
                    break;
                }
            if (!cycle)
                parents[c] = k;
        }
    }
    for (int32_t k = 0; k < count; ++k) {
        int32_t depth = 0;
        for (int32_t a = k; a >= 0; a = parents[a])
            if (++depth > kMaxTreeDepth)
                return false;
    }
    return true;
}

// Vertices a smooth textured mesh will have after its seam split: one per
// distinct (vertex, texture vertex) pair of its corners, plus the vertices no
// such corner uses.
int64_t VerticesAfterSplit(const ModelObjectRecord &obj)
{
    const int32_t v = obj.VertexCount(), t = obj.TexVertexCount();
    const int32_t corners = std::min(static_cast<int32_t>(obj.faces.size()), 3 * static_cast<int32_t>(obj.tex_faces.size() / 3));
    std::vector<std::pair<int32_t, int32_t>> pairs;
    std::vector<char> used(static_cast<size_t>(v), 0);
    for (int32_t k = 0; k < corners; ++k) {
        const int32_t vk = obj.faces[k], tk = obj.tex_faces[k];
        if (vk < 0 || vk >= v || tk < 0 || tk >= t)
            continue;
        pairs.emplace_back(vk, tk);
        used[vk] = 1;
    }
    std::sort(pairs.begin(), pairs.end());
    const int64_t distinct = std::unique(pairs.begin(), pairs.end()) - pairs.begin();
    int64_t unused = 0;
    for (char u : used)
        unused += u ? 0 : 1;
    return distinct + unused;
}

void LoadInto(SceneNode *node, const char *model_name, ModelLayout layout, bool convert)
{
    node->name = model_name;
    if (!resource_pack || !model_name)
        return;
    const char *extracted = resource_pack->ExtractByName(model_name, 1);
    if (!extracted)
        return;
    const std::string path = extracted;

    ModelFileData data;
    bool ok = false;
    if (FILE *in = std::fopen(path.c_str(), "rb")) {
        ok = ReadModelFile(in, layout, data);
        std::fclose(in);
    }
    resource_pack->DeleteAllExtracted();
    if (!ok) {
        NoteLostResource(model_name, "not a model it can read");
        return;
    }

    std::vector<const std::vector<int16_t> *> child_lists;
    for (const ModelObjectRecord &obj : data.objects)
        if (obj.kind == 0)
            child_lists.push_back(&obj.children);
    std::vector<int32_t> parents;
    if (!PlanHierarchy(child_lists, parents)) {
        NoteLostResource(model_name, "not a model it can read");
        return;
    }
    // 16-bit indices address at most 65536 vertices: a smooth mesh that the
    // seam split would grow past that cannot be drawn as stored.
    for (const ModelObjectRecord &obj : data.objects)
        if (obj.kind == 0 && node->smoothing_allowed == 1 && obj.TexVertexCount() > 0 &&
            std::strstr(NameText(obj.name).c_str(), "[S]") &&
            VerticesAfterSplit(obj) > 65536) {
            NoteLostResource(model_name, "a model too large to draw");
            return;
        }

    // Face material numbers count within the file; they are shifted past
    // the materials already loaded.
    int32_t base = 0, count = 0;
    if (!data.materials.empty()) {
        base = material_list.GetCount();
        for (const ModelMaterialRecord &record : data.materials) {
            Material *mat = MakeMaterial(record);
            if (material_list.Add(mat) < 0) {
                delete mat;
                break;
            }
            ++count;
        }
    }

    // Each mesh node keeps the child list that came with its own object;
    // child numbers count mesh objects only.
    std::vector<SceneNode *> nodes;
    std::vector<Mesh *> meshes;
    for (const ModelObjectRecord &obj : data.objects) {
        if (obj.kind != 0)
            continue;
        const char *name = KeepName(NameText(obj.name));
        SceneNode *mesh_node = model_node_factory ? model_node_factory(name) : nullptr;
        if (!mesh_node)
            mesh_node = new SceneNode;
        mesh_node->name = name;
        const bool named_smooth = std::strstr(name, "[S]") != nullptr;
        Mesh *mesh = MakeMesh(obj, layout, base, count, node, named_smooth);
        const float *m = obj.matrix;
        D3DMATRIX &local = mesh_node->local;
        local._11 = m[0], local._12 = m[1], local._13 = m[2], local._14 = 0.0f;
        local._21 = m[3], local._22 = m[4], local._23 = m[5], local._24 = 0.0f;
        local._31 = m[6], local._32 = m[7], local._33 = m[8], local._34 = 0.0f;
        local._41 = m[9], local._42 = m[10], local._43 = m[11], local._44 = 1.0f;
        mesh_node->mesh = mesh;
        nodes.push_back(mesh_node);
        meshes.push_back(mesh);
    }

    if (convert) {
        const std::string out_path = path + "1";
        if (FILE *out = std::fopen(out_path.c_str(), "wb")) {
            const bool written = WriteConverted(out, data, meshes, base);
            const bool closed = std::fclose(out) == 0;
            if (!written || !closed)
                std::remove(out_path.c_str());
        }
    }

    // The tree was settled before anything was made (PlanHierarchy).
    const int32_t mesh_count = static_cast<int32_t>(nodes.size());
    for (int32_t k = 0; k < mesh_count; ++k)
        for (int16_t c : *child_lists[k])
            if (c >= 0 && c < mesh_count && parents[c] == k && !nodes[c]->parent)
                nodes[k]->AddChild(nodes[c]);
    for (int32_t k = 0; k < mesh_count; ++k) {
        if (nodes[k]->parent)
            continue;
        // A full child list cannot take it: it is dropped like a node of
        // a damaged file.
        if (node->AddChild(nodes[k]) < 0)
            delete nodes[k];
    }
    node->ComputeBounds();
}

}  // namespace

void SceneNode::LoadModelV1(const char *model_name)
{
    LoadInto(this, model_name, kModelLayoutA, false);
}

void SceneNode::LoadModel(const char *model_name)
{
    LoadInto(this, model_name, kModelLayoutB, false);
}

void SceneNode::ConvertModel(const char *model_name)
{
    LoadInto(this, model_name, kModelLayoutA, true);
}
