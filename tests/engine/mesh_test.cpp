/*
 * Tests how Mesh turns face arrays into draw batches, splits smooth vertices at texture seams,
 * colours pre-lit vertices, draws through a device, tests points for being inside, edits normals,
 * registers texture names and clears itself. Each test fills a Mesh by hand with FillCube or
 * FillMesh. It then calls BuildBatches with a first material and a count, or BuildSharedVertices
 * alone, and reads the batches back through Batch. Drawing is checked against a RecordingDevice,
 * whose Lines() give one string per device call. The fixture installs a fake texture surface hook
 * for every test and removes added materials afterwards through MaterialScope.
 */
#include <gtest/gtest.h>

#include "engine/mesh.h"
#include "engine/numeric.h"
#include "engine/surface_cache.h"
#include "engine/recording_device.h"
#include "engine/mesh_fixtures.h"
#include "engine/texture_surface.h"
#include "platform/kernel.h"

namespace {

// Casts the untyped item of mesh.batches to MeshBatch. Tests assert the batch count before they
// index with it.
MeshBatch *Batch(Mesh &mesh, int i)
{
    return static_cast<MeshBatch *>(mesh.batches.GetItem(i));
}

// The MaterialScope member is built before SetUp and destroyed after TearDown, so every material a
// test adds is deleted and the global list is cut back to its old length.
class MeshTest : public ::testing::Test {
protected:
    // The hook is cleared in TearDown so that the fake surface does not stay installed for later
    // suites.
    void SetUp() override { texture_surface_hook = FakeTextureSurface; }
    void TearDown() override { texture_surface_hook = nullptr; }
    MaterialScope materials;
};

TEST_F(MeshTest, FlatCubeInOneMaterialIsOneBatchOf36Vertices)
{
    const int32_t m = materials.Add(-1);
    Mesh mesh;
    FillCube(mesh, std::vector<int32_t>(12, m));
    mesh.BuildBatches(m, 1);
    ASSERT_EQ(mesh.batches.GetCount(), 1);
    MeshBatch *b = Batch(mesh, 0);
    // A flat mesh gets one unindexed vertex per face corner: 12 faces times 3 corners gives 36,
    // with no index array.
    EXPECT_EQ(b->vertex_count, 36);
    EXPECT_NE(b->vertices, nullptr);
    EXPECT_EQ(b->indices, nullptr);
    EXPECT_EQ(b->prelit_vertices, nullptr);
    EXPECT_EQ(b->index_count, 0);
    EXPECT_EQ(b->material, m);
    // Corner k of face f carries that corner's position and, without "[S]",
    // the face normal.
    for (int f = 0; f < 12; ++f)
        for (int k = 0; k < 3; ++k) {
            const D3DVERTEX &v = b->vertices[3 * f + k];
            const D3DVECTOR &p = mesh.positions[mesh.face_vertices[3 * f + k]];
            EXPECT_EQ(D3DVECTOR(v.x, v.y, v.z), p);
            EXPECT_EQ(D3DVECTOR(v.nx, v.ny, v.nz), mesh.face_normals[f]);
        }
    // The radius is the distance of the farthest corner, here (1, 1, 1), from the origin: sqrt(3).
    EXPECT_FLOAT_EQ(mesh.radius, std::sqrt(3.0f));
}

TEST_F(MeshTest, FlatCubeInTwoMaterialsGivesTwoBatchesInAscendingMaterialOrder)
{
    const int32_t m0 = materials.Add(-1);
    const int32_t m1 = materials.Add(-1);
    Mesh mesh;
    // The first six faces use the higher material.
    std::vector<int32_t> mats(12, m0);
    for (int f = 0; f < 6; ++f)
        mats[f] = m1;
    FillCube(mesh, mats);
    // The range m0..m0+1 covers both materials. Batches follow material order, not the order in
    // which faces first use a material, so batch 0 belongs to m0 even though face 0 uses m1.
    mesh.BuildBatches(m0, 2);
    ASSERT_EQ(mesh.batches.GetCount(), 2);
    EXPECT_EQ(Batch(mesh, 0)->material, m0);
    EXPECT_EQ(Batch(mesh, 1)->material, m1);
    // Six faces per material times 3 corners gives 18 vertices in each batch.
    EXPECT_EQ(Batch(mesh, 0)->vertex_count, 18);
    EXPECT_EQ(Batch(mesh, 1)->vertex_count, 18);
    // Batch of m0 starts with face 6.
    const D3DVERTEX &v = Batch(mesh, 0)->vertices[0];
    // Corner 18 is corner 0 of face 6, the first face that uses m0.
    EXPECT_EQ(D3DVECTOR(v.x, v.y, v.z), mesh.positions[mesh.face_vertices[18]]);
}

TEST_F(MeshTest, MaterialsOutsideTheRangeOrWithoutFacesMakeNoBatch)
{
    const int32_t m0 = materials.Add(-1);
    const int32_t m1 = materials.Add(-1);
    Mesh mesh;
    FillCube(mesh, std::vector<int32_t>(12, m1));
    // The range holds only m0, but every face uses m1, so no batch is made. A count of zero also
    // makes none.
    mesh.BuildBatches(m0, 1);
    EXPECT_EQ(mesh.batches.GetCount(), 0);
    mesh.BuildBatches(m0, 0);
    EXPECT_EQ(mesh.batches.GetCount(), 0);
}

TEST_F(MeshTest, FlatMeshNamedSmoothTakesVertexNormals)
{
    const int32_t m = materials.Add(-1);
    Mesh mesh;
    FillCube(mesh, std::vector<int32_t>(12, m));
    // named_smooth alone, with smooth still unset, is enough to replace face normals by per-vertex
    // normals. Batch vertex 4 is corner 1 of face 1.
    mesh.named_smooth = 1;
    mesh.BuildBatches(m, 1);
    const D3DVERTEX &v = Batch(mesh, 0)->vertices[4];
    EXPECT_EQ(D3DVECTOR(v.nx, v.ny, v.nz), mesh.normals[mesh.face_vertices[4]]);
}

TEST_F(MeshTest, FlatTexturedBatchTakesCornerTextureVertices)
{
    const int32_t m = materials.Add(4);
    Mesh mesh;
    FillCube(mesh, std::vector<int32_t>(12, m));
    // Texture vertex t = (t / 10, t / 100); corner k uses texture vertex k % 7.
    mesh.tex_vertex_count = 7;
    mesh.tex_vertices = new MeshTexCoord[7];
    for (int t = 0; t < 7; ++t)
        mesh.tex_vertices[t] = MeshTexCoord{t / 10.0f, t / 100.0f};
    mesh.tex_face_count = 12;
    mesh.tex_faces = new int32_t[36];
    for (int k = 0; k < 36; ++k)
        mesh.tex_faces[k] = k % 7;
    mesh.BuildBatches(m, 1);
    // Batch vertex 10 is corner 1 of face 3. tex_faces[10] = 10 % 7 = 3, and texture vertex 3 is
    // (0.3, 0.03).
    const D3DVERTEX &v = Batch(mesh, 0)->vertices[10];
    EXPECT_FLOAT_EQ(v.tu, 0.3f);
    EXPECT_FLOAT_EQ(v.tv, 0.03f);

    // The same mesh under an untextured material gets (0, 0).
    Mesh plain;
    const int32_t untextured = materials.Add(-1);
    FillCube(plain, std::vector<int32_t>(12, untextured));
    plain.tex_vertex_count = 7;
    // Texture vertices of (1, 1) still give tu = 0, because the material has texture -1.
    plain.tex_vertices = new MeshTexCoord[7]{{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}};
    plain.tex_face_count = 12;
    plain.tex_faces = new int32_t[36]();
    plain.BuildBatches(untextured, 1);
    EXPECT_EQ(Batch(plain, 0)->vertices[10].tu, 0.0f);
}

TEST_F(MeshTest, SmoothMeshInTwoMaterialsSharesAllVerticesPerBatch)
{
    const int32_t m0 = materials.Add(-1);
    const int32_t m1 = materials.Add(-1);
    Mesh mesh;
    std::vector<int32_t> mats;
    for (int f = 0; f < 12; ++f)
        mats.push_back(f % 2 ? m1 : m0);
    FillCube(mesh, mats);
    mesh.smooth = 1;
    mesh.BuildBatches(m0, 2);
    ASSERT_EQ(mesh.batches.GetCount(), 2);
    for (int i = 0; i < 2; ++i) {
        MeshBatch *b = Batch(mesh, i);
        // In a smooth batch every batch holds all 8 mesh vertices, used or not. Its 6 faces give
        // 18 indices into them.
        EXPECT_EQ(b->vertex_count, 8);
        EXPECT_EQ(b->index_count, 18);
        ASSERT_NE(b->indices, nullptr);
        EXPECT_EQ(b->prelit_vertices, nullptr);
        // Vertex i is mesh vertex i with its own normal.
        for (int v = 0; v < 8; ++v) {
            EXPECT_EQ(D3DVECTOR(b->vertices[v].x, b->vertices[v].y, b->vertices[v].z), mesh.positions[v]);
            EXPECT_EQ(D3DVECTOR(b->vertices[v].nx, b->vertices[v].ny, b->vertices[v].nz), mesh.normals[v]);
        }
        // Faces i, i + 2, ... in corner order 0, 1, 2.
        for (int n = 0; n < 6; ++n)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(b->indices[3 * n + k], mesh.face_vertices[3 * (2 * n + i) + k]);
    }
}

// Four vertices, three faces; vertex 0 is used with texture faces 3, 5 and
// 5, vertex 1 with 1 and 0, the others consistently.
void FillSeamMesh(Mesh &mesh, int32_t material)
{
    FillMesh(mesh, {D3DVECTOR(0, 0, 1), D3DVECTOR(1, 0, 1), D3DVECTOR(1, 1, 1), D3DVECTOR(0, 1, 1)},
             {0, 1, 2, 0, 2, 3, 1, 3, 0},
             {D3DVECTOR(0, 0, 1), D3DVECTOR(0, 0, 1), D3DVECTOR(0, 0, 1)}, {material, material, material});
    mesh.tex_vertex_count = 6;
    mesh.tex_vertices = new MeshTexCoord[6];
    for (int t = 0; t < 6; ++t)
        mesh.tex_vertices[t] = MeshTexCoord{static_cast<float>(t), 10.0f + t};
    mesh.tex_face_count = 3;
    // Per face, the texture vertex of each corner: face 0 has (3, 1, 2), face 1 has (5, 2, 4) and
    // face 2 has (0, 4, 5). Vertices 2 and 3 see only texture vertices 2 and 4 respectively, so
    // they are never split.
    mesh.tex_faces = new int32_t[9]{3, 1, 2, 5, 2, 4, 0, 4, 5};
    // Splitting happens only for smooth meshes; FlatMeshIsNotSplit leaves the same data unsplit.
    mesh.smooth = 1;
}

TEST_F(MeshTest, SeamSplitMovesTheLaterTextureFaceToNewVertices)
{
    const int32_t m = materials.Add(2);
    Mesh mesh;
    FillSeamMesh(mesh, m);
    mesh.BuildBatches(m, 1);
    // First pair: corners 0 and 3 (vertex 0, faces 3 and 5): the corners with
    // texture face 5 (3 and 8) go to vertex 4. Then corners 1 and 6 (vertex 1,
    // faces 1 and 0): corner 6 goes to vertex 5.
    ASSERT_EQ(mesh.vertex_count, 6);
    const int32_t expected_faces[9] = {0, 1, 2, 4, 2, 3, 5, 3, 4};
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(mesh.face_vertices[k], expected_faces[k]) << "corner " << k;
    EXPECT_EQ(mesh.positions[4], mesh.positions[0]);
    EXPECT_EQ(mesh.normals[4], mesh.normals[0]);
    EXPECT_EQ(mesh.positions[5], mesh.positions[1]);
    // Each vertex takes u from its corners' texture vertex. Vertex 0 keeps 3 and vertex 1 keeps 1,
    // while the new vertex 4 gets 5 and the new vertex 5 gets 0.
    const int expected_uv[6] = {3, 1, 2, 4, 5, 0};
    for (int v = 0; v < 6; ++v)
        EXPECT_FLOAT_EQ(mesh.vertex_uv[v].u, static_cast<float>(expected_uv[v])) << "vertex " << v;
    MeshBatch *b = Batch(mesh, 0);
    EXPECT_EQ(b->vertex_count, 6);
    // Batch vertex 4 carries texture vertex 5, which is (5, 15).
    EXPECT_FLOAT_EQ(b->vertices[4].tu, 5.0f);
    EXPECT_FLOAT_EQ(b->vertices[4].tv, 15.0f);
}

// New vertices are numbered by the vertex split (in the order of its first
// textured corner), not by where each seam first shows: here vertex 1's
// seam (corner 3) comes before vertex 0's (corner 6), yet vertex 0 is split
// first. A corner without a valid vertex or texture vertex stays unsplit.
TEST_F(MeshTest, SeamSplitNumbersNewVerticesByTheVertexSplit)
{
    const int32_t m = materials.Add(2);
    Mesh mesh;
    FillMesh(mesh, {D3DVECTOR(0, 0, 1), D3DVECTOR(1, 0, 1), D3DVECTOR(1, 1, 1), D3DVECTOR(0, 1, 1)},
             {0, 1, 2, 1, 3, 2, 0, 3, 2, 1, 0, 3},
             {D3DVECTOR(0, 0, 1), D3DVECTOR(0, 0, 1), D3DVECTOR(0, 0, 1), D3DVECTOR(0, 0, 1)}, {m, m, m, m});
    // Corner 11 now names vertex 9, past the 4 vertices. Its texture vertex 7, set below, is past
    // the 3 texture vertices. The expected faces show -1 at that corner.
    mesh.face_vertices[11] = 9;
    mesh.tex_vertex_count = 3;
    mesh.tex_vertices = new MeshTexCoord[3]{{0.0f, 0.5f}, {1.0f, 0.5f}, {2.0f, 0.5f}};
    mesh.tex_face_count = 4;
    // Vertex 0 is used at corners 0, 6 and 10 with texture vertices 0, 1 and 2. Vertex 1 is used
    // at corners 1, 3 and 9 with the same three. Vertices 2 and 3 use only texture vertex 0.
    mesh.tex_faces = new int32_t[12]{0, 0, 0, 1, 0, 0, 1, 0, 0, 2, 2, 7};
    mesh.smooth = 1;
    // BuildSharedVertices is called directly, with no batches, to check only the split.
    mesh.BuildSharedVertices();
    // Vertex 0 with texture vertices 1 and 2 gives 4 and 5, then vertex 1
    // with 1 and 2 gives 6 and 7.
    ASSERT_EQ(mesh.vertex_count, 8);
    const int32_t expected_faces[12] = {0, 1, 2, 6, 3, 2, 4, 3, 2, 7, 5, -1};
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(mesh.face_vertices[k], expected_faces[k]) << "corner " << k;
    const int origin[8] = {0, 1, 2, 3, 0, 0, 1, 1};
    const float u[8] = {0, 0, 0, 0, 1, 2, 1, 2};
    for (int v = 0; v < 8; ++v) {
        EXPECT_EQ(mesh.positions[v], mesh.positions[origin[v]]) << "vertex " << v;
        EXPECT_EQ(mesh.vertex_uv[v].u, u[v]) << "vertex " << v;
    }
}

// Vertex 2's first corner (0) comes before vertex 0's (1), though its
// number is higher: the split of the first conflicting pair, again and
// again, makes vertex 2's copy first. Worked out by hand: corners 0 and 4
// (vertex 2, texture vertices 0 and 1) give vertex 4 for corner 4; then
// corners 1 and 3 (vertex 0) give vertex 5 for corner 3.
TEST_F(MeshTest, SeamSplitNumbersByFirstCornerNotByVertexNumber)
{
    const int32_t m = materials.Add(2);
    Mesh mesh;
    FillMesh(mesh, {D3DVECTOR(0, 0, 1), D3DVECTOR(1, 0, 1), D3DVECTOR(1, 1, 1), D3DVECTOR(0, 1, 1)},
             {2, 0, 1, 0, 2, 3, 3, 1, 2}, {D3DVECTOR(0, 0, 1), D3DVECTOR(0, 0, 1), D3DVECTOR(0, 0, 1)}, {m, m, m});
    mesh.tex_vertex_count = 2;
    mesh.tex_vertices = new MeshTexCoord[2]{{0.25f, 0.5f}, {0.75f, 0.5f}};
    mesh.tex_face_count = 3;
    // Vertex 2 is used at corners 0, 4 and 8 with texture vertices 0, 1 and 0. Vertex 0 is used at
    // corners 1 and 3 with 0 and 1. Vertices 1 and 3 agree at all their corners.
    mesh.tex_faces = new int32_t[9]{0, 0, 0, 1, 1, 0, 0, 0, 0};
    mesh.smooth = 1;
    mesh.BuildSharedVertices();
    ASSERT_EQ(mesh.vertex_count, 6);
    const int32_t expected_faces[9] = {2, 0, 1, 5, 4, 3, 3, 1, 2};
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(mesh.face_vertices[k], expected_faces[k]) << "corner " << k;
    EXPECT_EQ(mesh.positions[4], D3DVECTOR(1, 1, 1));
    EXPECT_EQ(mesh.positions[5], D3DVECTOR(0, 0, 1));
    const float u[6] = {0.25f, 0.25f, 0.25f, 0.25f, 0.75f, 0.75f};
    for (int v = 0; v < 6; ++v)
        EXPECT_EQ(mesh.vertex_uv[v].u, u[v]) << "vertex " << v;
}

TEST_F(MeshTest, SeamSplitNeedsTextureVertices)
{
    const int32_t m = materials.Add(2);
    Mesh mesh;
    FillSeamMesh(mesh, m);
    // With no texture vertices there is nothing to compare, so the four vertices stay as they are.
    mesh.tex_vertex_count = 0;
    mesh.BuildBatches(m, 1);
    EXPECT_EQ(mesh.vertex_count, 4);
}

TEST_F(MeshTest, FlatMeshIsNotSplit)
{
    const int32_t m = materials.Add(2);
    Mesh mesh;
    FillSeamMesh(mesh, m);
    mesh.smooth = 0;
    mesh.BuildBatches(m, 1);
    EXPECT_EQ(mesh.vertex_count, 4);
    // Flat batches are unindexed: 3 faces times 3 corners.
    EXPECT_EQ(Batch(mesh, 0)->vertex_count, 9);
}

TEST_F(MeshTest, PrelitColoursTakeSixDrawsPerVertexAndTwinsShareColours)
{
    const int32_t m = materials.Add(-1);
    Mesh mesh;
    std::vector<D3DVECTOR> pos;
    for (int i = 0; i < 9; ++i)
        pos.push_back(D3DVECTOR(static_cast<float>(i), 2.0f * i, 1.0f));
    // Vertex 7 lies within 0.000005 of vertex 2 in x only. The expected colours below treat it as
    // a twin of vertex 2.
    pos[7] = pos[2] + D3DVECTOR(0.000005f, 0.0f, 0.0f);
    FillMesh(mesh, pos, {0, 1, 2, 3, 4, 5, 6, 7, 8},
             {D3DVECTOR(0, 0, 1), D3DVECTOR(0, 0, 1), D3DVECTOR(0, 0, 1)}, {m, m, m});
    mesh.smooth = 1;
    mesh.prelit = 1;
    // The seed makes the colour draws repeatable, so the loop below can replay them with the same
    // generator.
    crt_srand(4711);
    mesh.BuildBatches(m, 1);

    // Replay the draws: per vertex blue, green, red of the diffuse colour,
    // then the same for the specular colour.
    crt_srand(4711);
    // The channel is truncated, not rounded: 0.1 gives 25.
    auto channel = [](float c) { return static_cast<DWORD>(c * 255.0f); };
    std::vector<D3DCOLOR> diffuse, specular;
    // All 9 vertices are replayed, twin included. Vertex 7 still takes its six draws, otherwise
    // vertex 8's colours would come from the wrong draws.
    for (int i = 0; i < 9; ++i) {
        D3DCOLOR c[2];
        for (int k = 0; k < 2; ++k) {
            const float blue = 0.05f + RandomFloatFrom(crt_rand(), 0.08f);
            const float green = RandomFloatFrom(crt_rand(), 0.09f);
            const float red = 0.05f + RandomFloatFrom(crt_rand(), 0.12f);
            c[k] = 0xFF000000u | channel(red) << 16 | channel(green) << 8 | channel(blue);
        }
        diffuse.push_back(c[0]);
        specular.push_back(c[1]);
    }
    MeshBatch *b = Batch(mesh, 0);
    ASSERT_NE(b->prelit_vertices, nullptr);
    // A pre-lit batch keeps only its pre-lit vertex array; the lit array stays null.
    EXPECT_EQ(b->vertices, nullptr);
    for (int i = 0; i < 9; ++i) {
        const int source = i == 7 ? 2 : i;
        EXPECT_EQ(b->prelit_vertices[i].color, diffuse[source]) << "vertex " << i;
        EXPECT_EQ(b->prelit_vertices[i].specular, specular[source]) << "vertex " << i;
        EXPECT_EQ(b->prelit_vertices[i].dwReserved, 0u);
    }
    // This shows that vertex 7 drew colours of its own that were thrown away in favour of vertex
    // 2's, rather than drawing the same ones by chance.
    EXPECT_NE(diffuse[7], diffuse[2]);
    // Pre-lit faces are wound 0, 2, 1.
    const uint16_t expected[9] = {0, 2, 1, 3, 5, 4, 6, 8, 7};
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(b->indices[k], expected[k]);
}

TEST_F(MeshTest, DrawUsesMaterialTextureOrTheOverride)
{
    const int32_t m = materials.Add(7);
    Mesh mesh;
    FillCube(mesh, std::vector<int32_t>(12, m));
    mesh.BuildBatches(m, 1);
    // The material is read back from the global list to compare what was sent to the device.
    const Material *mat = static_cast<Material *>(material_list.GetItem(m));

    struct Case {
        const char *what;
        int32_t override_texture;
        bool faded;
        const char *texture;
    } cases[] = {
        {"plain", -1, false, "texture0=tex7"},
        {"override", 3, false, "texture0=tex3"},
        {"override -1", -1, false, "texture0=tex7"},
        {"faded", -1, true, "texture0=tex7"},
        {"faded override", 5, true, "texture0=tex5"},
    };
    for (const Case &c : cases) {
        RecordingDevice device;
        if (c.faded)
            mesh.DrawWithTextureFaded(&device, c.override_texture, 0.5f);
        else
            mesh.DrawWithTexture(&device, c.override_texture);
        // Each draw sends exactly three calls in this order: material, texture stage 0, then one
        // unindexed draw of the batch's 36 vertices. An override of -1 falls back to the
        // material's texture 7.
        ASSERT_EQ(device.Lines(), (std::vector<std::string>{"material", c.texture, "draw TRIANGLELIST 0x112 n=36"}))
            << c.what;
        EXPECT_EQ(device.calls[2].vertices, Batch(mesh, 0)->vertices);
        const D3DMATERIAL7 &got = device.calls[0].material;
        if (!c.faded) {
            EXPECT_EQ(std::memcmp(&got, &mat->d3d_material, sizeof got), 0) << c.what;
        } else {
            // Fading scales diffuse and ambient colour by the factor but keeps their alpha at 1.
            EXPECT_FLOAT_EQ(got.diffuse.r, 0.5f * mat->diffuse.r);
            EXPECT_FLOAT_EQ(got.diffuse.g, 0.5f * mat->diffuse.g);
            EXPECT_FLOAT_EQ(got.diffuse.b, 0.5f * mat->diffuse.b);
            EXPECT_EQ(got.diffuse.a, 1.0f);
            EXPECT_FLOAT_EQ(got.ambient.r, 0.5f * mat->ambient.r);
            EXPECT_EQ(got.ambient.a, 1.0f);
            // Emissive blue 0.4 from MaterialScope::Add scales to 0.2 with alpha 0. Specular
            // colour and power are sent as zero, not scaled.
            EXPECT_FLOAT_EQ(got.emissive.b, 0.5f * 0.4f);
            EXPECT_EQ(got.emissive.a, 0.0f);
            EXPECT_EQ(got.specular.r, 0.0f);
            EXPECT_EQ(got.power, 0.0f);
        }
    }
    RecordingDevice device;
    mesh.Draw(&device);
    // Plain Draw uses the material's own texture, as an override of -1 does.
    EXPECT_EQ(device.Lines()[1], "texture0=tex7");
    RecordingDevice faded;
    mesh.DrawFaded(&faded, 0.25f);
    // DrawFaded scales the diffuse colour by 0.25, as DrawWithTextureFaded does by its factor.
    EXPECT_FLOAT_EQ(faded.calls[0].material.diffuse.r, 0.25f * mat->diffuse.r);
}

TEST_F(MeshTest, SmoothAndPrelitBatchesDrawIndexed)
{
    const int32_t m = materials.Add(-1);
    Mesh smooth;
    FillCube(smooth, std::vector<int32_t>(12, m));
    smooth.smooth = 1;
    smooth.BuildBatches(m, 1);
    RecordingDevice a;
    smooth.Draw(&a);
    // Smooth batches draw indexed: 8 shared vertices and 36 indices for the 12 faces.
    EXPECT_EQ(a.Lines(), (std::vector<std::string>{"material", "texture0=none", "drawindexed TRIANGLELIST 0x112 v=8 i=36"}));
    EXPECT_EQ(a.calls[2].indices, Batch(smooth, 0)->indices);

    Mesh prelit;
    FillCube(prelit, std::vector<int32_t>(12, m));
    prelit.smooth = 1;
    prelit.prelit = 1;
    prelit.BuildBatches(m, 1);
    RecordingDevice b;
    prelit.Draw(&b);
    // Pre-lit batches are drawn with lighting set to 0 just before the indexed draw and set to 1
    // again after it.
    EXPECT_EQ(b.Lines(), (std::vector<std::string>{"material", "texture0=none", "LIGHTING=0",
                                                   "drawindexed TRIANGLELIST 0x1E2 v=8 i=36", "LIGHTING=1"}));
    // The indexed draw points at the pre-lit array, not at the lit one.
    EXPECT_EQ(b.calls[3].vertices, Batch(prelit, 0)->prelit_vertices);
}

TEST_F(MeshTest, MeshWithoutBatchesDrawsNothing)
{
    Mesh mesh;
    RecordingDevice device;
    mesh.Draw(&device);
    mesh.DrawWithTextureFaded(&device, 2, 0.5f);
    // An empty mesh makes no device call at all, not even the material or texture setup.
    EXPECT_TRUE(device.calls.empty());
}

TEST_F(MeshTest, HitTestOnClosedCube)
{
    const int32_t m = materials.Add(-1);
    Mesh cube;
    FillCube(cube, std::vector<int32_t>(12, m));
    // HitTest reads only the face arrays, so the cube needs no BuildBatches first.
    EXPECT_TRUE(cube.HitTest(0.0f, 0.0f, 0.0f));
    EXPECT_TRUE(cube.HitTest(0.3f, -0.2f, 0.1f));
    EXPECT_TRUE(cube.HitTest(0.99f, 0.5f, -0.99f));
    const struct {
        float x, y, z;
    } outside[] = {
        {1.01f, 0.2f, 0.1f}, {-1.01f, 0.2f, 0.1f}, {0.2f, 1.01f, 0.1f},
        {0.2f, -1.01f, 0.1f}, {0.2f, 0.1f, 1.01f}, {0.2f, 0.1f, -1.01f},
    };
    // Each point lies 0.01 beyond one face of the cube, with both other coordinates inside.
    for (const auto &p : outside)
        EXPECT_FALSE(cube.HitTest(p.x, p.y, p.z)) << p.x << " " << p.y << " " << p.z;
    // A face whose x or y range ends exactly at the point is not counted, so a
    // point on the plane of a side face finds no crossing.
    EXPECT_FALSE(cube.HitTest(1.0f, 0.2f, 0.1f));
    EXPECT_FALSE(cube.HitTest(0.2f, -1.0f, 0.1f));
}

TEST_F(MeshTest, HitTestCountsNoCrossingOutsideATriangle)
{
    // Two triangles over and under the point, whose (x, y) lies outside both
    // beyond their edge a-b: no crossing, so not inside.
    const int32_t m = materials.Add(-1);
    Mesh mesh;
    // One triangle at z = 1 and one at z = -1, both over x, y >= 0 with x + y <= 2. The point
    // (1.2, 1.2) has x + y = 2.4.
    FillMesh(mesh,
             {D3DVECTOR(2, 0, 1), D3DVECTOR(0, 2, 1), D3DVECTOR(0, 0, 1), D3DVECTOR(2, 0, -1), D3DVECTOR(0, 2, -1),
              D3DVECTOR(0, 0, -1)},
             {0, 1, 2, 3, 4, 5}, {D3DVECTOR(0, 0, 1), D3DVECTOR(0, 0, -1)}, {m, m});
    EXPECT_FALSE(mesh.HitTest(1.2f, 1.2f, 0.0f));
    // Inside the triangles' shadow it is inside.
    EXPECT_TRUE(mesh.HitTest(0.5f, 0.5f, 0.0f));
}

TEST_F(MeshTest, FacesWithIndicesOutsideTheArraysAreSkipped)
{
    const int32_t m = materials.Add(3);
    Mesh mesh;
    FillCube(mesh, std::vector<int32_t>(12, m));
    // Face 1 now names vertex 8, one past the 8 cube vertices, and face 2 names -1.
    mesh.face_vertices[4] = 8;
    mesh.face_vertices[7] = -1;
    mesh.tex_vertex_count = 2;
    mesh.tex_vertices = new MeshTexCoord[2]{{0, 0}, {1, 1}};
    mesh.tex_face_count = 5; // fewer than the faces
    // Only 5 texture faces cover the 12 faces, and tex_faces[6] names texture vertex 9, past the 2
    // that exist.
    mesh.tex_faces = new int32_t[15]{0, 1, 0, 1, 0, 1, 9, 1, 0, 1, 0, 1, 0, 1, 0};
    mesh.smooth = 1;
    mesh.BuildBatches(m, 1);
    ASSERT_EQ(mesh.batches.GetCount(), 1);
    // 30 indices means 10 faces: only the two faces with bad vertex indices are dropped. The faces
    // with bad or missing texture data are kept.
    EXPECT_EQ(Batch(mesh, 0)->index_count, 30);
    // The hit test walks the same faces; under the sanitizer build this shows
    // that no index leaves its array.
    (void)mesh.HitTest(0.1f, 0.2f, 0.3f);
}

TEST_F(MeshTest, RoundAndFlipNormalsChangeLitVerticesOnly)
{
    const int32_t m = materials.Add(-1);
    Mesh mesh;
    FillCube(mesh, std::vector<int32_t>(12, m));
    mesh.BuildBatches(m, 1);
    mesh.FlipNormals();
    // Batch vertex 0 is corner 0 of face 0: cube vertex 0 at (-1, -1, -1), with face normal (-1,
    // 0, 0).
    const D3DVERTEX &v = Batch(mesh, 0)->vertices[0];
    EXPECT_EQ(D3DVECTOR(v.nx, v.ny, v.nz), -mesh.face_normals[0]);
    // Flipping twice restores the face normal before rounding starts, so the expected value uses n
    // = (-1, 0, 0).
    mesh.FlipNormals();
    mesh.RoundNormals();
    // normalize(normalize(p) + 0.5 n) for p = (-1, -1, -1), n = (-1, 0, 0).
    const float s = 1.0f / std::sqrt(3.0f);
    const D3DVECTOR expected = Normalize(D3DVECTOR(-s - 0.5f, -s, -s));
    EXPECT_NEAR(v.nx, expected.x, 1e-6);
    EXPECT_NEAR(v.ny, expected.y, 1e-6);
    EXPECT_NEAR(v.nz, expected.z, 1e-6);

    Mesh prelit;
    FillCube(prelit, std::vector<int32_t>(12, m));
    prelit.smooth = prelit.prelit = 1;
    prelit.BuildBatches(m, 1);
    // A pre-lit batch has no lit vertices, so both calls must do nothing for it.
    prelit.RoundNormals();
    prelit.FlipNormals();
    EXPECT_EQ(Batch(prelit, 0)->vertices, nullptr);
}

TEST_F(MeshTest, FindOrAddTextureRegistersANameOnce)
{
    // texture_cache is global and keeps its entries across tests, so the test counts from its
    // current size and uses a name no other test registers.
    const int32_t before = texture_cache.GetCount();
    const int32_t first = Mesh::FindOrAddTexture("MESHTEST_HULL.JPG");
    EXPECT_EQ(first, before);
    EXPECT_EQ(texture_cache.GetCount(), before + 1);
    // A new entry is marked keep and has no surface loaded yet.
    EXPECT_EQ(texture_cache.GetEntry(first)->keep, 1);
    EXPECT_EQ(texture_cache.GetEntry(first)->surface, nullptr);
    EXPECT_EQ(Mesh::FindOrAddTexture("MESHTEST_HULL.JPG"), first);
    EXPECT_EQ(texture_cache.GetCount(), before + 1);
    // Names match exactly.
    EXPECT_NE(Mesh::FindOrAddTexture("meshtest_hull.jpg"), first);
}

TEST_F(MeshTest, ClearFreesEverything)
{
    const int32_t m = materials.Add(-1);
    Mesh mesh;
    FillCube(mesh, std::vector<int32_t>(12, m));
    mesh.BuildBatches(m, 1);
    mesh.Clear();
    EXPECT_EQ(mesh.batches.GetCount(), 0);
    // Clear drops the batches, frees the geometry arrays and resets the radius.
    EXPECT_EQ(mesh.positions, nullptr);
    EXPECT_EQ(mesh.radius, 0.0f);
}

} // namespace
