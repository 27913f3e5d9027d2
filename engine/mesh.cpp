/*
 * Turns the arrays a model loader fills into render batches and answers geometric queries on them.
 * BuildBatches is the entry point. For smooth meshes it first runs BuildSharedVertices, which
 * splits vertices at texture seams so each vertex carries a single UV. It then makes one MeshBatch
 * per material in the requested range that has valid faces. A batch is either unindexed per-corner
 * vertices (flat) or an indexed copy of the whole vertex array (smooth, lit or pre-lit), and the
 * radius is recomputed last. HitTest, RoundNormals and FlipNormals work on the faces and on the
 * lit batch vertices built here.
 */
#include "engine/mesh.h"

#include <cmath>
#include <unordered_map>
#include <vector>

#include "engine/material.h"
#include "engine/numeric.h"

MeshBatch::MeshBatch()
    : vertices(nullptr), vertex_count(0), indices(nullptr), prelit_vertices(nullptr), index_count(0), material(0)
{
}

MeshBatch::~MeshBatch()
{
    delete[] vertices;
    delete[] indices;
    delete[] prelit_vertices;
}

Mesh::Mesh()
    : vertex_count(0), positions(nullptr), normals(nullptr), face_count(0), face_vertices(nullptr),
      face_normals(nullptr), tex_vertex_count(0), tex_vertices(nullptr), vertex_uv(nullptr), tex_face_count(0),
      tex_faces(nullptr), face_materials(nullptr), named_smooth(0), smooth(0), prelit(0), radius(0.0f)
{
    batches.Clear();
}

Mesh::~Mesh()
{
    Clear();
}

void Mesh::DeleteBatches()
{
    // Batches are owned by the mesh: each one is deleted here before the list is emptied.
    for (int32_t i = 0; i < batches.GetCount(); ++i)
        delete static_cast<MeshBatch *>(batches.GetItem(i));
    batches.Clear();
}

void Mesh::Clear()
{
    // Each pointer is set to null after it is freed, so a second Clear, such as the destructor's
    // after an explicit one, frees nothing twice.
    delete[] positions;
    delete[] normals;
    delete[] face_vertices;
    delete[] face_normals;
    delete[] tex_vertices;
    delete[] vertex_uv;
    delete[] tex_faces;
    delete[] face_materials;
    positions = normals = face_normals = nullptr;
    face_vertices = tex_faces = face_materials = nullptr;
    tex_vertices = vertex_uv = nullptr;
    DeleteBatches();
    radius = 0.0f;
}

// Model files are not checked by their readers, so every index read from
// one is checked here before it is used.
bool Mesh::FaceValid(int32_t face) const
{
    // Null arrays make every face invalid, so a cleared mesh yields no batches and no hits. Only
    // the three vertex indices are range-checked here.
    if (face < 0 || face >= face_count || !face_vertices || !positions)
        return false;
    for (int k = 0; k < 3; ++k) {
        const int32_t v = face_vertices[3 * face + k];
        if (v < 0 || v >= vertex_count)
            return false;
    }
    return true;
}

int32_t Mesh::CornerTexFace(int32_t corner) const
{
    // A corner beyond the texture faces, or a texture-vertex index out of range, gives -1.
    // Example: with tex_face_count 2, corner 6 gives -1, and the caller treats that corner as
    // untextured.
    if (tex_vertex_count <= 0 || !tex_faces || corner < 0 || corner >= 3 * tex_face_count)
        return -1;
    const int32_t t = tex_faces[corner];
    return (t >= 0 && t < tex_vertex_count) ? t : -1;
}

MeshTexCoord Mesh::CornerUV(int32_t corner) const
{
    // Untextured corners get (0,0).
    const int32_t t = CornerTexFace(corner);
    if (t < 0 || !tex_vertices)
        return MeshTexCoord{0.0f, 0.0f};
    return tex_vertices[t];
}

void Mesh::BuildSharedVertices()
{
    // Without texture vertices there is nothing to split, and vertex_uv is left as it is.
    if (tex_vertex_count <= 0 || !face_vertices || !positions)
        return;
    const int32_t corners = 3 * face_count;
    // The work is done on copies, and the vertex count can only grow. A mesh without normals gets
    // zero normals.
    std::vector<D3DVECTOR> pos(positions, positions + vertex_count);
    std::vector<D3DVECTOR> nrm(vertex_count, D3DVECTOR(0.0f, 0.0f, 0.0f));
    if (normals)
        nrm.assign(normals, normals + vertex_count);
    std::vector<int32_t> vert(face_vertices, face_vertices + corners);
    std::vector<int32_t> tex(corners);
    for (int32_t k = 0; k < corners; ++k) {
        tex[k] = CornerTexFace(k);
        // A corner naming no vertex stays invalid when vertices are added.
        if (vert[k] < 0 || vert[k] >= vertex_count)
            vert[k] = -1;
    }

    // A vertex keeps the texture face of its first textured corner; every
    // other texture face it is used with gets a new vertex. New vertices are
    // numbered by vertex in the order of their first textured corners, then
    // by the first use of each texture face among that vertex's corners: the
    // order in which splitting the first conflicting pair, again and again,
    // would make them.
    std::vector<int32_t> first_corner(vertex_count, -1);
    std::vector<std::vector<int32_t>> other_tex(vertex_count);
    std::unordered_map<int64_t, int32_t> split;
    // Packs a vertex and a texture face into one 64-bit key; the cast to unsigned keeps the
    // texture half from spilling into the vertex half.
    const auto key = [](int32_t v, int32_t t) { return (static_cast<int64_t>(v) << 32) | static_cast<uint32_t>(t); };
    // First pass. Example: a vertex 4 used by corners 0, 5 and 9 with texture faces 7, 8 and 7
    // gets first_corner 0, and other_tex {8}; its split entry stays -1 until it is numbered.
    for (int32_t k = 0; k < corners; ++k) {
        const int32_t v = vert[k];
        if (v < 0 || tex[k] < 0)
            continue;
        if (first_corner[v] < 0)
            first_corner[v] = k;
        else if (tex[k] != tex[first_corner[v]] && split.emplace(key(v, tex[k]), -1).second)
            other_tex[v].push_back(tex[k]);
    }
    // Second pass. Vertices are visited in the order of their first textured corners, and each
    // gets one appended copy of its position and normal per extra texture face. The copy's index
    // is recorded in split.
    for (int32_t k = 0; k < corners; ++k) {
        const int32_t v = vert[k];
        if (v < 0 || first_corner[v] != k)
            continue;
        for (int32_t t : other_tex[v]) {
            split[key(v, t)] = static_cast<int32_t>(pos.size());
            pos.push_back(pos[v]);
            nrm.push_back(nrm[v]);
        }
    }
    // Third pass. Corners whose texture face differs from their vertex's first one move to the
    // copy. In the example, corner 5 moves while corners 0 and 9 stay on vertex 4.
    for (int32_t k = 0; k < corners; ++k) {
        const int32_t v = vert[k];
        if (v >= 0 && tex[k] >= 0 && tex[k] != tex[first_corner[v]])
            vert[k] = split[key(v, tex[k])];
    }

    const int32_t v_count = static_cast<int32_t>(pos.size());
    // The arrays are replaced only when a split happened. normals is then allocated even for a
    // mesh that had none, holding zeros.
    if (v_count != vertex_count) {
        delete[] positions;
        delete[] normals;
        positions = new D3DVECTOR[v_count];
        normals = new D3DVECTOR[v_count];
        for (int32_t i = 0; i < v_count; ++i) {
            positions[i] = pos[i];
            normals[i] = nrm[i];
        }
        vertex_count = v_count;
    }
    for (int32_t k = 0; k < corners; ++k)
        face_vertices[k] = vert[k];
    // vertex_uv is rebuilt, zero-initialised, for the new numbering. After the split all textured
    // corners of a vertex share one texture face, so the writes below never disagree.
    delete[] vertex_uv;
    vertex_uv = new MeshTexCoord[vertex_count]();
    for (int32_t k = 0; k < corners; ++k) {
        const int32_t vk = face_vertices[k];
        if (vk >= 0 && vk < vertex_count && tex[k] >= 0)
            vertex_uv[vk] = tex_vertices[tex[k]];
    }
}

static D3DCOLOR PrelitColor(float red, float green, float blue)
{
    // Channels are truncated to 0-255. Example: red 0.17 gives 43; alpha is always opaque.
    return RGBA_MAKE(static_cast<DWORD>(red * 255.0f), static_cast<DWORD>(green * 255.0f),
                     static_cast<DWORD>(blue * 255.0f), 0xFF);
}

void Mesh::BuildBatches(int32_t base, int32_t count)
{
    // Splitting first makes the smooth batches below index the split array, and makes vertex_uv
    // match it.
    if (smooth == 1)
        BuildSharedVertices();

    // Materials with no valid face produce no batch, so a batch's position in the list is not its
    // material index.
    for (int32_t m = base; m < base + count; ++m) {
        int32_t n = 0;
        for (int32_t f = 0; f < face_count; ++f)
            if (face_materials && face_materials[f] == m && FaceValid(f))
                ++n;
        if (n == 0)
            continue;
        const Material *mat = static_cast<const Material *>(material_list.GetItem(m));
        // With no texture vertices, or a material with no texture, every UV of the batch is (0,0).
        const bool textured = tex_vertex_count > 0 && mat && mat->texture >= 0;

        MeshBatch *batch = new MeshBatch;
        batch->material = m;
        // Flat batches hold three unshared vertices per face, in face order. Example: two faces
        // give six vertices and an index_count of 0. Normals come from the vertex normals when
        // named_smooth is 1, otherwise from the face normal, or else zero.
        if (smooth == 0) {
            batch->vertex_count = 3 * n;
            batch->vertices = new D3DVERTEX[3 * n];
            int32_t out = 0;
            for (int32_t f = 0; f < face_count; ++f) {
                if (face_materials[f] != m || !FaceValid(f))
                    continue;
                for (int k = 0; k < 3; ++k) {
                    const int32_t corner = 3 * f + k;
                    const int32_t v = face_vertices[corner];
                    const D3DVECTOR normal =
                        (named_smooth == 1 && normals) ? normals[v]
                                                       : (face_normals ? face_normals[f] : D3DVECTOR(0, 0, 0));
                    const MeshTexCoord uv = textured ? CornerUV(corner) : MeshTexCoord{0.0f, 0.0f};
                    batch->vertices[out++] = D3DVERTEX(positions[v], normal, uv.u, uv.v);
                }
            }
        } else {
            // Smooth batches copy the whole vertex array, including vertices no face of this
            // material uses, and select faces through 16-bit indices.
            batch->vertex_count = vertex_count;
            batch->index_count = 3 * n;
            batch->indices = new uint16_t[3 * n];
            if (prelit == 0) {
                batch->vertices = new D3DVERTEX[vertex_count];
                for (int32_t i = 0; i < vertex_count; ++i) {
                    const MeshTexCoord uv = (textured && vertex_uv) ? vertex_uv[i] : MeshTexCoord{0.0f, 0.0f};
                    const D3DVECTOR normal = normals ? normals[i] : D3DVECTOR(0, 0, 0);
                    batch->vertices[i] = D3DVERTEX(positions[i], normal, uv.u, uv.v);
                }
            } else {
                batch->prelit_vertices = new D3DLVERTEX[vertex_count];
                for (int32_t i = 0; i < vertex_count; ++i) {
                    // Six draws per vertex, in this order, also for a vertex
                    // that then takes the colours of an earlier twin.
                    D3DCOLOR colors[2];
                    // Both colours are drawn before the twin search, so the random sequence
                    // advances the same way for every vertex.
                    for (D3DCOLOR &c : colors) {
                        const float blue = 0.05f + RandomFloat(0.08f);
                        const float green = RandomFloat(0.09f);
                        const float red = 0.05f + RandomFloat(0.12f);
                        c = PrelitColor(red, green, blue);
                    }
                    // A vertex within 0.00001 of an earlier one takes the first such vertex's
                    // colours, so vertices split at seams keep matching colours. The search is
                    // quadratic in the vertex count.
                    for (int32_t j = 0; j < i; ++j) {
                        if (Magnitude(positions[j] - positions[i]) <= 0.00001f) {
                            colors[0] = batch->prelit_vertices[j].color;
                            colors[1] = batch->prelit_vertices[j].specular;
                            break;
                        }
                    }
                    const MeshTexCoord uv = (textured && vertex_uv) ? vertex_uv[i] : MeshTexCoord{0.0f, 0.0f};
                    batch->prelit_vertices[i] = D3DLVERTEX(positions[i], colors[0], colors[1], uv.u, uv.v);
                }
            }
            // Pre-lit batches are wound the other way.
            static const int lit_order[3] = {0, 1, 2};
            // Swaps the second and third corners: a face (3,7,9) is emitted as 3, 9, 7.
            static const int prelit_order[3] = {0, 2, 1};
            const int *order = prelit ? prelit_order : lit_order;
            int32_t out = 0;
            for (int32_t f = 0; f < face_count; ++f) {
                if (face_materials[f] != m || !FaceValid(f))
                    continue;
                for (int k = 0; k < 3; ++k)
                    batch->indices[out++] = static_cast<uint16_t>(face_vertices[3 * f + order[k]]);
            }
        }
        batches.Add(batch);
    }
    // The radius is taken from the vertex array, which the split may have enlarged.
    ComputeRadius();
}

void Mesh::ComputeRadius()
{
    // Largest distance from the mesh origin, not from the centre of the vertices; 0 when there are
    // no positions.
    radius = 0.0f;
    for (int32_t i = 0; positions && i < vertex_count; ++i) {
        const float r = Magnitude(positions[i]);
        if (r > radius)
            radius = r;
    }
}

bool Mesh::HitTest(float x, float y, float z) const
{
    // Only the nearest crossing above and below the point matter, so they
    // are kept as they are found instead of in a list of all crossings.
    int32_t upper = -1, lower = -1;
    float upper_d = 0.0f, lower_d = 0.0f;
    for (int32_t f = 0; f < face_count; ++f) {
        if (!FaceValid(f) || !face_normals)
            continue;
        const D3DVECTOR &a = positions[face_vertices[3 * f]];
        const D3DVECTOR &b = positions[face_vertices[3 * f + 1]];
        const D3DVECTOR &c = positions[face_vertices[3 * f + 2]];
        // Bounding-box rejection: a face whose corners all lie on one side of x or of y, touching
        // included, cannot be crossed by the line parallel to z through (x, y).
        if ((a.x >= x && b.x >= x && c.x >= x) || (a.x <= x && b.x <= x && c.x <= x))
            continue;
        if ((a.y >= y && b.y >= y && c.y >= y) || (a.y <= y && b.y <= y && c.y <= y))
            continue;
        const D3DVECTOR &n = face_normals[f];
        // A face parallel to z is never crossed by that line.
        if (n.z == 0.0f)
            continue;
        // Solves n·(p - a) = 0 for z at (x, y). Example: n = (0,0,1) and a.z = 5 give zf = 5.
        const float zf = (DotProduct(n, a) - n.x * x - n.y * y) / n.z;
        const D3DVECTOR p(x, y, zf);
        const D3DVECTOR c1 = CrossProduct(b - a, p - a);
        const D3DVECTOR c2 = CrossProduct(c - b, p - b);
        const D3DVECTOR c3 = CrossProduct(a - c, p - c);
        // Inside the triangle when all three edge normals agree. (Testing only
        // the sign of the product of the two dot products would also accept
        // points beyond the edge a-b, where both dot products are negative.)
        if (DotProduct(c1, c2) < 0.0f || DotProduct(c1, c3) < 0.0f)
            continue;
        // d says how far the crossing lies above (d >= 0) or below the point; crossings 10000 or
        // more away are ignored.
        const float d = zf - z;
        if (d >= 0.0f && d < 10000.0f) {
            if (upper < 0 || d < upper_d) {
                upper = f;
                upper_d = d;
            }
        } else if (d < 0.0f && d > -10000.0f) {
            if (lower < 0 || d > lower_d) {
                lower = f;
                lower_d = d;
            }
        }
    }
    // Inside only when the nearest face above faces +z and the nearest face below faces -z; a
    // point missing a crossing on either side is outside.
    return upper >= 0 && lower >= 0 && face_normals[lower].z < 0.0f && face_normals[upper].z > 0.0f;
}

void Mesh::RoundNormals()
{
    // Only lit vertex arrays are changed; pre-lit batches have none. Each normal is bent toward
    // the direction from the origin: unit position plus half the unit normal, renormalised.
    // Example: position (2,0,0) and normal (0,1,0) give about (0.894, 0.447, 0).
    for (int32_t i = 0; i < batches.GetCount(); ++i) {
        MeshBatch *batch = static_cast<MeshBatch *>(batches.GetItem(i));
        if (!batch || !batch->vertices)
            continue;
        for (int32_t k = 0; k < batch->vertex_count; ++k) {
            D3DVERTEX &v = batch->vertices[k];
            const D3DVECTOR n = Normalize(Normalize(D3DVECTOR(v.x, v.y, v.z)) +
                                          0.5f * Normalize(D3DVECTOR(v.nx, v.ny, v.nz)));
            v.nx = n.x;
            v.ny = n.y;
            v.nz = n.z;
        }
    }
}

void Mesh::FlipNormals()
{
    // Only the batch copies are reversed. The mesh's normals and face_normals, which HitTest and a
    // later BuildBatches read, keep their direction.
    for (int32_t i = 0; i < batches.GetCount(); ++i) {
        MeshBatch *batch = static_cast<MeshBatch *>(batches.GetItem(i));
        if (!batch || !batch->vertices)
            continue;
        for (int32_t k = 0; k < batch->vertex_count; ++k) {
            D3DVERTEX &v = batch->vertices[k];
            v.nx = -v.nx;
            v.ny = -v.ny;
            v.nz = -v.nz;
        }
    }
}
