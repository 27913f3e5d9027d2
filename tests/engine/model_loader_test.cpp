// The *.3d1 loaders on small files the tests write, on damaged files, and on
// the game's generated models (rendered once through the software device).
#include <gtest/gtest.h>

#include <png.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/app.h"
#include "engine/material.h"
#include "engine/mesh.h"
#include "engine/model_loader.h"
#include "engine/resource_pack.h"
#include "engine/scene_node.h"
#include "engine/surface_cache.h"
#include "tests/platform/d3d/d3d_scene.h"

namespace {

// Little-endian bytes of a model file.
struct Bytes {
    // Output buffer. Each writer appends to its end and returns *this so calls chain; for example
    // Bytes().s16(0).s16(0) is a whole four-byte file.
    std::vector<uint8_t> b;
    Bytes &s16(int v)
    {
        // Writes the low 16 bits, low byte first. Negative values come out in two's complement: -1
        // gives FF FF and -2 gives FE FF, which the damaged-file tests rely on.
        b.push_back(uint8_t(v & 0xFF));
        b.push_back(uint8_t((v >> 8) & 0xFF));
        return *this;
    }
    Bytes &f32(float f)
    {
        // The float's bit pattern goes out least significant byte first whatever the host's byte
        // order, so 1.0f (0x3F800000) is written as 00 00 80 3F.
        uint32_t u;
        std::memcpy(&u, &f, 4);
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(u >> (8 * i)));
        return *this;
    }
    Bytes &u8(int v)
    {
        b.push_back(uint8_t(v));
        return *this;
    }
    // Text with its terminating zero counted in L.
    Bytes &text(const std::string &s)
    {
        // An empty name is a bare length of 0 with no zero byte after it. The converted-file test
        // expects exactly this two-byte form.
        if (s.empty())
            return s16(0);
        // The length counts the terminator: "T" is written 02 00 'T' 00, four bytes in all.
        s16(int(s.size()) + 1);
        for (char c : s)
            b.push_back(uint8_t(c));
        b.push_back(0);
        return *this;
    }
    // Each colour is a single byte repeated for red, green and blue, nine bytes in all, followed
    // by the texture name. The loader divides by 256, so 0x80 reads back as 0.5 and 0xFF as
    // 255/256.
    Bytes &material(int ambient, int diffuse, int specular, const std::string &texture)
    {
        for (int i = 0; i < 3; ++i)
            u8(ambient);
        for (int i = 0; i < 3; ++i)
            u8(diffuse);
        for (int i = 0; i < 3; ++i)
            u8(specular);
        return text(texture);
    }
};

// One mesh object's fields, in file order. The defaults make a single triangle in the z = 0 plane
// with vertex normals of length 2 and a face normal of length 3, so a test that reads back unit
// normals shows that the loader normalises them. The vectors are flat: three floats per position
// or normal, three indices per face, two floats per texture vertex.
struct MeshSpec {
    std::string name = "T";
    std::vector<int> children;
    // The three rows of the 3x3 part, then the translation. The hierarchy test shows the last
    // three values landing in _41, _42 and _43.
    float matrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    std::vector<float> positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    std::vector<float> normals = {0, 0, 2, 0, 0, 2, 0, 0, 2};
    std::vector<int> faces = {0, 1, 2};
    std::vector<float> face_normals = {0, 0, 3};
    std::vector<int> face_materials = {0};
    std::vector<float> tex_vertices;
    // Written as given and independent of tex_faces, so a test can store a count that no faces
    // follow, or a negative one.
    int tex_face_count = 0;
    std::vector<int> tex_faces;
    // When filled, it must hold two floats per position vertex, since AppendMesh reads it up to
    // index 2V - 1.
    std::vector<float> vertex_uv;  // layout B; zeros when empty
};

// Appends one kind-0 object. Counts are taken from the vector sizes, so the caller keeps normals
// the same size as positions and face_normals at three floats per face. Layout B differs only by
// the per-vertex coordinate block at the end.
void AppendMesh(Bytes &out, const MeshSpec &m, bool layout_b)
{
    // The leading 0 is the object kind; objects of other kinds are written by hand in the tests.
    out.s16(0).text(m.name).s16(int(m.children.size()));
    for (int c : m.children)
        out.s16(c);
    for (float f : m.matrix)
        out.f32(f);
    // The vertex count comes from positions; the normals that follow get no count of their own.
    const int v = int(m.positions.size() / 3);
    out.s16(v);
    for (float f : m.positions)
        out.f32(f);
    for (float f : m.normals)
        out.f32(f);
    const int faces = int(m.faces.size() / 3);
    out.s16(faces);
    for (int i : m.faces)
        out.s16(i);
    for (float f : m.face_normals)
        out.f32(f);
    // The face count is written a second time, before the per-face material indices, which count
    // from 0 within this file.
    out.s16(faces);
    for (int i : m.face_materials)
        out.s16(i);
    // Texture vertex count, as pairs of floats.
    out.s16(int(m.tex_vertices.size() / 2));
    for (float f : m.tex_vertices)
        out.f32(f);
    out.s16(m.tex_face_count);
    // Texture faces follow only when there are texture vertices. With none, the count is still
    // written but nothing after it, which is what the loader reads.
    if (!m.tex_vertices.empty())
        for (int i : m.tex_faces)
            out.s16(i);
    if (layout_b) {
        // Layout B repeats V, then gives two floats per vertex.
        out.s16(v);
        for (int i = 0; i < 2 * v; ++i)
            out.f32(m.vertex_uv.empty() ? 0.0f : m.vertex_uv[i]);
    }
}

// One untextured material, then the meshes.
Bytes OneMaterialModel(const std::vector<MeshSpec> &meshes, bool layout_b, const std::string &texture = "")
{
    // With one default mesh in layout B this makes the 199-byte example file: 13 bytes for the
    // material count and material, 2 for the object count, 184 for the mesh.
    Bytes b;
    // Material count 1; ambient 0x80, diffuse 0xFF, specular 0.
    b.s16(1).material(0x80, 0xFF, 0x00, texture);
    // The object count, then each object.
    b.s16(int(meshes.size()));
    for (const MeshSpec &m : meshes)
        AppendMesh(b, m, layout_b);
    return b;
}

// Writes an 8-bit RGB image from pixels packed as 0xRRGGBB, row by row. Returns false if the file
// cannot be opened, if libpng reports an error or if closing fails.
bool WritePng(const std::string &path, int w, int h, const std::vector<uint32_t> &rgb)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by a longjmp back to this point; that path frees its structures and
    // closes the file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(size_t(w) * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint32_t c = rgb[size_t(y) * w + x];
            // The top byte is ignored; red, green and blue are taken from bits 16, 8 and 0.
            row[3 * x] = uint8_t(c >> 16), row[3 * x + 1] = uint8_t(c >> 8), row[3 * x + 2] = uint8_t(c);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // A failing close, such as a failed flush of the last bytes, also counts as failure.
    return std::fclose(f) == 0;
}

// Gives each test a fresh temporary directory, a fresh global resource pack and TMPDIR redirected
// into it. It also leaves the global material list as it found it and clears the texture cache.
class ModelLoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the Xs in place, so pattern holds the created directory's name
        // afterwards.
        char pattern[] = "/tmp/vx_models_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        std::filesystem::create_directories(dir + "/in");
        std::filesystem::create_directories(dir + "/tmp");
        // TMPDIR points at dir/tmp so any temporary file the loader or converter makes lands where
        // TempFiles looks. The old value, or its absence, is kept so that TearDown can restore it.
        const char *old = getenv("TMPDIR");
        old_tmpdir = old ? old : "";
        had_tmpdir = old != nullptr;
        setenv("TMPDIR", (dir + "/tmp").c_str(), 1);
        // The global lists may already hold entries from earlier tests, so expected indices are
        // written as offsets from these counts.
        material_base = material_list.GetCount();
        texture_base = texture_cache.GetCount();
        // Replaces the global pack, so only the entries this test adds can be found.
        delete resource_pack;
        resource_pack = new ResourcePack((dir + "/test.pak").c_str(), 0);
    }

    void TearDown() override
    {
        delete resource_pack;
        resource_pack = nullptr;
        // Only the materials added during the test are freed and cut off; the texture cache is
        // cleared whole.
        for (int32_t i = material_base; i < material_list.GetCount(); ++i)
            delete static_cast<Material *>(material_list.GetItem(i));
        material_list.SetCount(material_base);
        texture_cache.Clear();
        if (had_tmpdir)
            setenv("TMPDIR", old_tmpdir.c_str(), 1);
        else
            unsetenv("TMPDIR");
        std::filesystem::remove_all(dir);
    }

    // Writes the bytes to dir/in/name and adds that file to the pack; an empty vector gives an
    // empty file. An ASSERT failing here ends only this helper, not the calling test.
    void AddEntry(const std::string &name, const std::vector<uint8_t> &bytes)
    {
        const std::string path = dir + "/in/" + name;
        FILE *f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        if (!bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        ASSERT_GE(resource_pack->AddFile(path.c_str()), 0);
    }

    int32_t MeshChildCount(SceneNode &n) { return n.children.GetCount(); }
    // Children are stored untyped; each item is cast back to a SceneNode.
    static SceneNode *Child(SceneNode &n, int i) { return static_cast<SceneNode *>(n.children.GetItem(i)); }
    // The whole file; empty when it cannot be read.
    static std::vector<uint8_t> FileBytes(const std::string &path)
    {
        std::vector<uint8_t> bytes;
        // Reads one byte at a time until EOF; a file that will not open gives an empty vector.
        if (FILE *f = std::fopen(path.c_str(), "rb")) {
            for (int c; (c = std::fgetc(f)) != EOF;)
                bytes.push_back(uint8_t(c));
            std::fclose(f);
        }
        return bytes;
    }
    // Lists dir/tmp. Tests expect exactly one file after a conversion and none after a plain or
    // refused load.
    std::vector<std::string> TempFiles() const
    {
        std::vector<std::string> out;
        for (const auto &e : std::filesystem::directory_iterator(dir + "/tmp"))
            out.push_back(e.path().string());
        return out;
    }

    std::string dir, old_tmpdir;
    bool had_tmpdir = false;
    // The material and texture counts taken in SetUp.
    int32_t material_base = 0, texture_base = 0;
};

TEST_F(ModelLoaderTest, TheExampleFileLoadsOneTriangleNodeAndItsMaterial)
{
    Bytes file = OneMaterialModel({MeshSpec()}, true);
    // The mesh's 184 bytes are 8 for kind, name and child count, 48 for the matrix, 2 + 36 + 36
    // for vertices and normals, 2 + 6 + 12 for faces, 2 + 2 for materials, 2 + 2 for the texture
    // counts and 2 + 24 for the layout B coordinates.
    ASSERT_EQ(file.b.size(), 199u);
    AddEntry("tri.3d1", file.b);

    SceneNode root;
    // The root node is named after the pack entry it loads.
    root.LoadModel("tri.3d1");
    EXPECT_STREQ(root.name, "tri.3d1");
    ASSERT_EQ(root.children.GetCount(), 1);
    SceneNode *t = Child(root, 0);
    EXPECT_STREQ(t->name, "T");
    EXPECT_EQ(t->parent, &root);
    ASSERT_NE(t->mesh, nullptr);
    EXPECT_EQ(t->mesh->vertex_count, 3);
    EXPECT_EQ(t->mesh->face_count, 1);
    // Normals are stored at length 2 and 3: loading makes them unit length.
    EXPECT_FLOAT_EQ(t->mesh->normals[1].z, 1.0f);
    EXPECT_FLOAT_EQ(t->mesh->face_normals[0].z, 1.0f);
    // The file's material 0 becomes the first material appended to the global list, so the face's
    // index is offset by material_base.
    EXPECT_EQ(t->mesh->face_materials[0], material_base);
    EXPECT_EQ(t->mesh->smooth, 0);
    EXPECT_EQ(t->mesh->batches.GetCount(), 1);

    ASSERT_EQ(material_list.GetCount(), material_base + 1);
    const Material *m = static_cast<const Material *>(material_list.GetItem(material_base));
    // 0x80 / 256 = 0.5, and 0xFF / 256 = 255/256 rather than 1.
    EXPECT_FLOAT_EQ(m->ambient.r, 0.5f);
    EXPECT_FLOAT_EQ(m->diffuse.g, 255.0f / 256.0f);
    EXPECT_FLOAT_EQ(m->diffuse.a, 1.0f);
    EXPECT_EQ(m->texture, -1);
    EXPECT_FLOAT_EQ(m->d3d_material.power, 10.0f);
    EXPECT_FLOAT_EQ(m->d3d_material.specular.a, 0.0f);
    EXPECT_FLOAT_EQ(m->d3d_material.emissive.r, 0.0f);
    // The root's radius reaches the farthest vertex; the temporary copy is gone.
    EXPECT_FLOAT_EQ(root.radius, 1.0f);
    EXPECT_TRUE(TempFiles().empty());
}

// An untextured material converts to an empty texture name, and the
// converted file loads it untextured again.
TEST_F(ModelLoaderTest, AnUntexturedMaterialConvertsToAnEmptyName)
{
    // A layout A input passed through ConvertModel, which also loads it.
    AddEntry("plain.3d1", OneMaterialModel({MeshSpec()}, false).b);
    SceneNode converted;
    converted.ConvertModel("plain.3d1");
    ASSERT_EQ(converted.children.GetCount(), 1);
    const std::vector<std::string> files = TempFiles();
    ASSERT_EQ(files.size(), 1u);
    const std::vector<uint8_t> bytes = FileBytes(files[0]);
    // One material: its nine colour bytes, then a name length of 0.
    ASSERT_GE(bytes.size(), 13u);
    // The converted file starts with the material count 1. After that two-byte count and the nine
    // colour bytes, offset 11 holds the name length.
    EXPECT_EQ(bytes[0] | bytes[1] << 8, 1);
    EXPECT_EQ(bytes[11] | bytes[12] << 8, 0);

    AddEntry("plain_b.3d1", bytes);
    SceneNode reloaded;
    reloaded.LoadModel("plain_b.3d1");
    ASSERT_EQ(reloaded.children.GetCount(), 1);
    // Both loads added their material: the conversion at material_base and the reload at
    // material_base + 1.
    ASSERT_EQ(material_list.GetCount(), material_base + 2);
    EXPECT_EQ(static_cast<Material *>(material_list.GetItem(material_base + 1))->texture, -1);
}

// The loading node points at the caller's text, found in the pack or not;
// its mesh nodes point at names the loader keeps, which stay readable after
// the load has dropped the file's bytes and while the nodes live.
TEST_F(ModelLoaderTest, TheNodePointsAtTheCallersTextAndItsMeshesAtKeptNames)
{
    MeshSpec body;
    body.name = "Body[S]";
    AddEntry("tri.3d1", OneMaterialModel({body}, true).b);
    for (const std::string model : {"tri.3d1", "absent.3d1"}) {
        SCOPED_TRACE(model);
        // A buffer of the test's own, so the pointer comparison below shows whether the node keeps
        // the caller's pointer rather than a copy.
        std::vector<char> text(model.c_str(), model.c_str() + model.size() + 1);
        SceneNode root;
        root.LoadModel(text.data());
        EXPECT_EQ(root.name, text.data());
        if (model == "absent.3d1") {
            EXPECT_EQ(root.children.GetCount(), 0);
            continue;
        }
        ASSERT_EQ(root.children.GetCount(), 1);
        // kept must stay valid after the second load reuses the freed memory; the STREQ shows it
        // was not overwritten.
        const char *kept = Child(root, 0)->name;
        // Another load reuses the memory the first one freed.
        SceneNode again;
        again.LoadModel(text.data());
        ASSERT_EQ(again.children.GetCount(), 1);
        EXPECT_STREQ(kept, "Body[S]");
        EXPECT_EQ(root.FindChild("Body[S]"), Child(root, 0));
    }
}

TEST_F(ModelLoaderTest, AnEmptyFileLoadsNoNodeAndAMissingModelNothing)
{
    // Zero materials, then zero objects: a valid file with nothing in it.
    AddEntry("empty.3d1", Bytes().s16(0).s16(0).b);
    SceneNode root;
    root.LoadModel("empty.3d1");
    EXPECT_EQ(root.children.GetCount(), 0);
    EXPECT_FLOAT_EQ(root.radius, 0.0f);

    SceneNode other;
    other.LoadModel("absent.3d1");
    EXPECT_STREQ(other.name, "absent.3d1");
    EXPECT_EQ(other.children.GetCount(), 0);
    // A missing entry adds no material.
    EXPECT_EQ(material_list.GetCount(), material_base);
}

TEST_F(ModelLoaderTest, TextureNamesAreUpperCasedBmpBecomesJpgAndIndicesAreShared)
{
    MeshSpec m;
    m.tex_vertices = {0, 0, 1, 0, 0, 1};
    m.tex_face_count = 1;
    m.tex_faces = {0, 1, 2};
    AddEntry("a.3d1", OneMaterialModel({m}, true, "hull.bmp").b);
    AddEntry("b.3d1", OneMaterialModel({m}, true, "HULL.BMP").b);
    SceneNode a, b;
    a.LoadModel("a.3d1");
    b.LoadModel("b.3d1");
    // Both spellings map to one upper-cased .JPG name and a single cache entry, which both
    // materials share.
    const int32_t index = texture_cache.IndexOf("HULL.JPG");
    ASSERT_GE(index, 0);
    EXPECT_EQ(texture_cache.GetCount(), texture_base + 1);
    EXPECT_EQ(texture_cache.GetEntry(index)->keep, 1);
    ASSERT_EQ(material_list.GetCount(), material_base + 2);
    EXPECT_EQ(static_cast<Material *>(material_list.GetItem(material_base))->texture, index);
    EXPECT_EQ(static_cast<Material *>(material_list.GetItem(material_base + 1))->texture, index);
}

TEST_F(ModelLoaderTest, SmoothOnlyForSBracketNamesUnderANodeThatAllowsIt)
{
    // A stored name ends at its zero: "[S]" in the bytes after it is no
    // part of the name.
    struct Case {
        // The stored name, the root's smoothing_allowed, the expected smooth flag and the expected
        // node name.
        std::string stored;
        int allowed;
        int smooth;
        const char *name;
    } cases[] = {{"Body[S]", 1, 1, "Body[S]"},
                 {"Body[S]", 0, 0, "Body[S]"},
                 {"Body[s]", 1, 0, "Body[s]"},
                 {std::string("Body\0[S]", 8), 1, 0, "Body"}};
    for (const Case &c : cases) {
        MeshSpec m;
        m.name = c.stored;
        // &c - cases is the case's index, so each case gets its own pack entry.
        const std::string entry = "smooth" + std::to_string(&c - cases) + ".3d1";
        AddEntry(entry, OneMaterialModel({m}, true).b);
        SceneNode root;
        root.smoothing_allowed = c.allowed;
        root.prelit = 1;
        root.LoadModel(entry.c_str());
        ASSERT_EQ(root.children.GetCount(), 1) << c.name;
        EXPECT_STREQ(Child(root, 0)->name, c.name);
        Mesh *mesh = Child(root, 0)->mesh;
        EXPECT_EQ(mesh->smooth, c.smooth) << c.name << " " << c.allowed;
        // named_smooth follows the name alone, whether or not the root allows smoothing. Only the
        // exact upper-case "[S]" counts.
        EXPECT_EQ(mesh->named_smooth, std::strstr(c.name, "[S]") ? 1 : 0) << c.name;
        EXPECT_EQ(mesh->prelit, 1);
    }
}

TEST_F(ModelLoaderTest, FaceMaterialsAreShiftedPastTheMaterialsLoadedBefore)
{
    Bytes first;
    // The first file has three materials, so loading it appends three entries before the second
    // file loads.
    first.s16(3).material(1, 1, 1, "").material(2, 2, 2, "").material(3, 3, 3, "").s16(1);
    AppendMesh(first, MeshSpec(), true);
    Bytes second;
    second.s16(2).material(4, 4, 4, "").material(5, 5, 5, "").s16(1);
    MeshSpec m;
    m.face_materials = {1};
    AppendMesh(second, m, true);
    AddEntry("three.3d1", first.b);
    AddEntry("two.3d1", second.b);
    SceneNode a, b;
    a.LoadModel("three.3d1");
    b.LoadModel("two.3d1");
    ASSERT_EQ(b.children.GetCount(), 1);
    // Index 1 in the second file gives material_base + 3 (from the first file) + 1.
    EXPECT_EQ(Child(b, 0)->mesh->face_materials[0], material_base + 4);
    EXPECT_EQ(static_cast<MeshBatch *>(Child(b, 0)->mesh->batches.GetItem(0))->material, material_base + 4);
}

TEST_F(ModelLoaderTest, HierarchyMatricesAndObjectsOfOtherKinds)
{
    // Mesh 0 names mesh 1 as its child; mesh 2 is named by nobody. Objects
    // of kinds 1, 3 and 7 follow the meshes and are skipped.
    MeshSpec a, b, c;
    a.name = "A";
    a.children = {1};
    b.name = "B";
    float moved[12] = {0, 0, 1, 0, 1, 0, -1, 0, 0, 10, 20, 30};
    std::memcpy(b.matrix, moved, sizeof moved);
    c.name = "C";
    Bytes file;
    // Object count 6: three meshes and three objects of other kinds.
    file.s16(1).material(0x80, 0xFF, 0, "").s16(6);
    AppendMesh(file, a, true);
    AppendMesh(file, b, true);
    AppendMesh(file, c, true);
    // A kind-1 object, given as bytes by hand.
    file.s16(1).s16(1).s16(0).text("light");
    for (int i = 0; i < 15; ++i)
        file.f32(1.0f);
    // A kind-3 object; the kind-7 object after it is only its two kind bytes.
    file.s16(3).s16(0).text("dummy").f32(1).f32(2).f32(3);
    file.s16(7);
    AddEntry("tree.3d1", file.b);

    // The root already has a child, and the loaded roots are appended after it.
    SceneNode *prior = new SceneNode;
    SceneNode root;
    root.AddChild(prior);
    root.LoadModel("tree.3d1");
    ASSERT_EQ(root.children.GetCount(), 3);
    EXPECT_EQ(Child(root, 0), prior);
    // A and C are roots because no mesh names them; B is reached only through A.
    EXPECT_STREQ(Child(root, 1)->name, "A");
    EXPECT_STREQ(Child(root, 2)->name, "C");
    SceneNode *na = Child(root, 1);
    ASSERT_EQ(na->children.GetCount(), 1);
    SceneNode *nb = Child(*na, 0);
    EXPECT_STREQ(nb->name, "B");
    // Stored element 2 lands in _13, element 6 in _31 and elements 9 to 11 in _41 to _43. The
    // fourth column is filled as 0, 0, 0, 1.
    EXPECT_FLOAT_EQ(nb->local._13, 1.0f);
    EXPECT_FLOAT_EQ(nb->local._31, -1.0f);
    EXPECT_FLOAT_EQ(nb->local._41, 10.0f);
    EXPECT_FLOAT_EQ(nb->local._43, 30.0f);
    EXPECT_FLOAT_EQ(nb->local._14, 0.0f);
    EXPECT_FLOAT_EQ(nb->local._44, 1.0f);
    // A's radius reaches B's farthest vertex placed by B's matrix: (1, 0, 0)
    // goes to (10, 20, 31).
    const float expected = std::sqrt(10.0f * 10.0f + 20.0f * 20.0f + 31.0f * 31.0f);
    EXPECT_NEAR(na->radius, expected, 1e-3f);
}

TEST_F(ModelLoaderTest, KindsOneAndTwoTakeTheSameBytesAndKindSevenTwo)
{
    // The same object list with a kind 1, then a kind 2, then a kind 9: if
    // any of them took a wrong number of bytes the mesh after it would be
    // misread and the file refused.
    for (int kind : {1, 2}) {
        Bytes file;
        file.s16(1).material(0x80, 0xFF, 0, "").s16(3);
        // The bytes after the kind are the same for kinds 1 and 2.
        file.s16(kind).s16(2).s16(0).s16(0).text("x");
        for (int i = 0; i < 15; ++i)
            file.f32(0.5f);
        // Kind 9 is only its two bytes, and the mesh follows at once.
        file.s16(9);
        AppendMesh(file, MeshSpec(), true);
        const std::string entry = "k" + std::to_string(kind) + ".3d1";
        AddEntry(entry, file.b);
        SceneNode root;
        root.LoadModel(entry.c_str());
        ASSERT_EQ(root.children.GetCount(), 1) << kind;
        EXPECT_EQ(Child(root, 0)->mesh->vertex_count, 3);
    }
}

TEST_F(ModelLoaderTest, LayoutATakesVertexCoordinatesFromTheLastCornerAndLayoutBReadsThem)
{
    // Two faces share vertices 0 and 2; their texture faces give vertex 2
    // first (0.5, 0.5) and later (0.9, 0.1).
    MeshSpec m;
    m.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    m.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    m.faces = {0, 1, 2, 2, 1, 3};
    m.face_normals = {0, 0, 1, 0, 0, 1};
    m.face_materials = {0, 0};
    m.tex_vertices = {0, 0, 1, 0, 0.5f, 0.5f, 0.9f, 0.1f, 1, 1};
    m.tex_face_count = 2;
    m.tex_faces = {0, 1, 2, 3, 1, 4};
    AddEntry("a.3d1", OneMaterialModel({m}, false).b);
    m.vertex_uv = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
    AddEntry("b.3d1", OneMaterialModel({m}, true).b);

    SceneNode a, b;
    // LoadModelV1 reads layout A, and LoadModel reads layout B here.
    a.LoadModelV1("a.3d1");
    b.LoadModel("b.3d1");
    ASSERT_EQ(a.children.GetCount(), 1);
    ASSERT_EQ(b.children.GetCount(), 1);
    const Mesh *ma = Child(a, 0)->mesh;
    EXPECT_EQ(ma->tex_vertex_count, 5);
    EXPECT_EQ(ma->tex_face_count, 2);
    // Vertex 2 is corner 2 of face 0 (texture vertex 2, 0.5/0.5) and corner 0 of face 1 (texture
    // vertex 3, 0.9/0.1); the later corner wins.
    EXPECT_FLOAT_EQ(ma->vertex_uv[2].u, 0.9f);
    EXPECT_FLOAT_EQ(ma->vertex_uv[2].v, 0.1f);
    // Vertex 3 appears only as face 1's last corner, which uses texture vertex 4 = (1, 1).
    EXPECT_FLOAT_EQ(ma->vertex_uv[3].u, 1.0f);
    const Mesh *mb = Child(b, 0)->mesh;
    // Layout B takes the stored pairs and not the texture faces: vertex 2 is (0.5, 0.6) and vertex
    // 3 is (0.7, 0.8).
    EXPECT_FLOAT_EQ(mb->vertex_uv[2].u, 0.5f);
    EXPECT_FLOAT_EQ(mb->vertex_uv[3].v, 0.8f);
}

TEST_F(ModelLoaderTest, WithoutTextureVerticesTheTextureFaceCountIsReadButNoFaces)
{
    MeshSpec m;
    m.tex_face_count = 5;  // any value; nothing follows it
    AddEntry("t.3d1", OneMaterialModel({m}, true).b);
    SceneNode root;
    root.LoadModel("t.3d1");
    ASSERT_EQ(root.children.GetCount(), 1);
    // The stored count is not kept when no texture faces were read.
    EXPECT_EQ(Child(root, 0)->mesh->tex_face_count, 0);
    EXPECT_EQ(Child(root, 0)->mesh->tex_faces, nullptr);
}

TEST_F(ModelLoaderTest, ConvertWritesLayoutBBesideTheExtractedFile)
{
    MeshSpec m;
    m.name = "Quad[S]";
    m.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    m.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    m.faces = {0, 1, 2, 2, 1, 3};
    m.face_normals = {0, 0, 1, 0, 0, 1};
    m.face_materials = {0, 0};
    m.tex_vertices = {0, 0, 1, 0, 0, 1, 1, 1, 0.5f, 0.5f};
    m.tex_face_count = 2;
    // Vertex 2 has texture vertex 2 in face 0 and 4 in face 1: a seam.
    m.tex_faces = {0, 1, 2, 4, 1, 3};
    AddEntry("quad.3d1", OneMaterialModel({m}, false, "skin.bmp").b);

    SceneNode converted;
    converted.smoothing_allowed = 1;
    // ConvertModel loads the layout A entry and writes a layout B copy into TMPDIR.
    converted.ConvertModel("quad.3d1");
    ASSERT_EQ(converted.children.GetCount(), 1);
    // The seam split gave the smooth mesh a fifth vertex.
    EXPECT_EQ(Child(converted, 0)->mesh->vertex_count, 5);
    const std::vector<std::string> files = TempFiles();
    ASSERT_EQ(files.size(), 1u);
    // The written file name ends in '1', as the .3d1 entries do.
    ASSERT_EQ(files[0].back(), '1');

    const std::vector<uint8_t> bytes = FileBytes(files[0]);
    // The material's texture name is written as the loader uses it.
    const char *skin = "SKIN.JPG";
    // Nine bytes, terminator included, so the match is the whole name and not a prefix of a longer
    // one.
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), skin, skin + 9), bytes.end());

    AddEntry("quad_b.3d1", bytes);
    SceneNode reloaded;
    reloaded.LoadModel("quad_b.3d1");
    ASSERT_EQ(reloaded.children.GetCount(), 1);
    const Mesh *a = Child(converted, 0)->mesh, *b = Child(reloaded, 0)->mesh;
    ASSERT_EQ(b->vertex_count, 5);
    ASSERT_EQ(b->face_count, 2);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(a->face_vertices[i], b->face_vertices[i]);
    for (int i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(a->vertex_uv[i].u, b->vertex_uv[i].u);
        EXPECT_FLOAT_EQ(a->vertex_uv[i].v, b->vertex_uv[i].v);
    }
    // Face materials are written counted within the file again.
    EXPECT_EQ(b->face_materials[0] - (material_base + 1), 0);
    EXPECT_STREQ(Child(reloaded, 0)->name, "Quad[S]");
}

// ---- damaged and hostile files ----

TEST_F(ModelLoaderTest, EveryTruncationOfAFileIsRefusedWithoutAddingAnything)
{
    MeshSpec m;
    m.tex_vertices = {0, 0, 1, 0, 0, 1};
    m.tex_face_count = 1;
    m.tex_faces = {0, 1, 2};
    const std::vector<uint8_t> full = OneMaterialModel({m}, true, "rock.jpg").b;
    for (size_t length = 0; length < full.size(); ++length) {
        const std::string entry = "cut" + std::to_string(length) + ".3d1";
        // Every prefix, from empty to one byte short, each as a separate pack entry.
        AddEntry(entry, std::vector<uint8_t>(full.begin(), full.begin() + long(length)));
        SceneNode root;
        root.LoadModel(entry.c_str());
        EXPECT_EQ(root.children.GetCount(), 0) << length;
        EXPECT_EQ(material_list.GetCount(), material_base) << length;
        // A refused file leaves nothing behind: no nodes, no materials and no textures, even when
        // it is cut after the texture name.
        EXPECT_EQ(texture_cache.GetCount(), texture_base) << length;
    }
    EXPECT_TRUE(TempFiles().empty());
}

TEST_F(ModelLoaderTest, NegativeCountsWhereItemsFollowAndNonFiniteFloatsAreRefused)
{
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    // Builds a default mesh and applies one change to it.
    auto with = [](auto change) {
        MeshSpec m;
        change(m);
        return m;
    };
    {
        // V = -1 at offset 71 of the example file.
        std::vector<uint8_t> b = OneMaterialModel({MeshSpec()}, true).b;
        b[71] = 0xFF, b[72] = 0xFF;
        cases.push_back({"negative vertex count", b});
        b = OneMaterialModel({MeshSpec()}, true).b;
        // The face count sits at 15 + 130 = 145; FE FF is -2.
        b[145] = 0xFE, b[146] = 0xFF;
        cases.push_back({"negative face count", b});
        b = OneMaterialModel({MeshSpec()}, true).b;
        b[13] = 0x00, b[14] = 0x7F;  // N = 32512 objects in a 199-byte file
        cases.push_back({"object count beyond the file", b});
    }
    cases.push_back({"texture faces with a negative count",
                     OneMaterialModel({with([](MeshSpec &m) {
                                          // One texture vertex, so the faces count is followed by
                                          // faces; here that count is -3.
                                          m.tex_vertices = {0, 0};
                                          m.tex_face_count = -3;
                                      })},
                                      true)
                         .b});
    cases.push_back({"NaN position", OneMaterialModel({with([](MeshSpec &m) { m.positions[4] = NAN; })}, true).b});
    cases.push_back(
        {"infinite matrix", OneMaterialModel({with([](MeshSpec &m) { m.matrix[9] = INFINITY; })}, true).b});
    {
        Bytes b;
        // One material with nine colour bytes, then a name length of 30000 followed by a single
        // byte.
        b.s16(1).u8(1).u8(1).u8(1).u8(1).u8(1).u8(1).u8(1).u8(1).u8(1).s16(30000).u8('a');
        cases.push_back({"texture name longer than the file", b.b});
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string entry = "bad" + std::to_string(i) + ".3d1";
        AddEntry(entry, cases[i].bytes);
        SceneNode root;
        root.LoadModel(entry.c_str());
        EXPECT_EQ(root.children.GetCount(), 0) << cases[i].what;
        EXPECT_EQ(material_list.GetCount(), material_base) << cases[i].what;
    }
}

TEST_F(ModelLoaderTest, HostileChildListsStillGiveATree)
{
    // 0 names itself, 5 (nothing) and 1; 1 names 0 (a cycle) and 2; 2 is
    // also named by 3 (a second parent); -1 names nothing.
    std::vector<MeshSpec> meshes(4);
    const char *names[] = {"M0", "M1", "M2", "M3"};
    for (int i = 0; i < 4; ++i)
        meshes[i].name = names[i];
    // M0 names itself, index 5 (no such mesh), M1 and -1.
    meshes[0].children = {0, 5, 1, -1};
    meshes[1].children = {0, 2};
    meshes[3].children = {2};
    AddEntry("loops.3d1", OneMaterialModel(meshes, true).b);
    SceneNode root;
    root.LoadModel("loops.3d1");
    // Roots: M0 (its only namer M1 lies below it) and M3.
    ASSERT_EQ(root.children.GetCount(), 2);
    SceneNode *m0 = Child(root, 0);
    EXPECT_STREQ(m0->name, "M0");
    EXPECT_STREQ(Child(root, 1)->name, "M3");
    // M2 ends up under M1 alone, so M3's claim on it leaves M3 childless.
    EXPECT_EQ(Child(root, 1)->children.GetCount(), 0);
    ASSERT_EQ(m0->children.GetCount(), 1);
    SceneNode *m1 = Child(*m0, 0);
    EXPECT_STREQ(m1->name, "M1");
    ASSERT_EQ(m1->children.GetCount(), 1);
    EXPECT_STREQ(Child(*m1, 0)->name, "M2");
}

TEST_F(ModelLoaderTest, NamesWithoutTerminatorOrWithoutTextAndBadIndicesAreSafe)
{
    Bytes file;
    file.s16(1).material(0x80, 0xFF, 0, "").s16(2);
    // A name of three bytes without a zero, and faces naming vertices and
    // texture vertices that do not exist.
    MeshSpec a;
    a.faces = {0, 1, 7};
    a.tex_vertices = {0, 0};
    a.tex_face_count = 1;
    a.tex_faces = {0, 3, -2};
    Bytes mesh;
    AppendMesh(mesh, a, false);
    // Bytes 0-1 are the kind and bytes 2-3 the name length.
    mesh.b[2] = 3, mesh.b[3] = 0;  // name length 3 instead of 2
    mesh.b.insert(mesh.b.begin() + 6, uint8_t('x'));  // "T", 0, 'x' -> "T\0x"
    mesh.b[5] = 'Y';                                  // "TYx": no zero at all
    file.b.insert(file.b.end(), mesh.b.begin(), mesh.b.end());
    MeshSpec b;
    b.name = "";
    // An empty name is written as length 0 with no bytes.
    AppendMesh(file, b, false);
    AddEntry("odd.3d1", file.b);
    SceneNode root;
    root.smoothing_allowed = 1;
    // The layout A loader, with smoothing allowed on the root.
    root.LoadModelV1("odd.3d1");
    ASSERT_EQ(root.children.GetCount(), 2);
    EXPECT_STREQ(Child(root, 0)->name, "TYx");
    // The bad face builds no batch; the mesh is still there.
    EXPECT_EQ(Child(root, 0)->mesh->batches.GetCount(), 0);
    EXPECT_STREQ(Child(root, 1)->name, "");
    // The name search runs over the unterminated and empty names without a match.
    EXPECT_EQ(root.FindChildContaining("Engine"), nullptr);
}

TEST_F(ModelLoaderTest, ATreeDeeperThanTheLimitIsRefused)
{
    // 60 levels load as one chain under the root; 200 exceed the depth limit, and the whole file
    // is refused.
    for (int depth : {60, 200}) {
        std::vector<MeshSpec> chain(static_cast<size_t>(depth));
        for (int i = 0; i + 1 < depth; ++i)
            chain[size_t(i)].children = {i + 1};
        const std::string entry = "chain" + std::to_string(depth) + ".3d1";
        AddEntry(entry, OneMaterialModel(chain, true).b);
        SceneNode root;
        root.LoadModel(entry.c_str());
        EXPECT_EQ(root.children.GetCount(), depth == 60 ? 1 : 0) << depth;
    }
}

TEST_F(ModelLoaderTest, ASmoothMeshTheSeamSplitWouldGrowPast16BitIndicesIsRefused)
{
    // 30000 faces on three vertices, each corner with a texture vertex of
    // its own: the split would need 90000 vertices.
    MeshSpec m;
    m.name = "Hull[S]";
    m.faces.clear();
    m.face_normals.clear();
    m.face_materials.clear();
    for (int f = 0; f < 30000; ++f) {
        m.faces.insert(m.faces.end(), {0, 1, 2});
        m.face_normals.insert(m.face_normals.end(), {0, 0, 1});
        m.face_materials.push_back(0);
    }
    // 32000 texture vertices, all at (0.5, 0.5).
    m.tex_vertices.assign(2 * 32000, 0.5f);
    m.tex_face_count = 30000;
    // Corner k uses texture vertex k mod 32000, so a face's three corners differ and the split
    // would give each corner its own vertex: 90000 is more than 16-bit indices can address.
    for (int k = 0; k < 90000; ++k)
        m.tex_faces.push_back(k % 32000);
    AddEntry("huge.3d1", OneMaterialModel({m}, true, "x.jpg").b);
    SceneNode flat, smooth;
    flat.LoadModel("huge.3d1");
    EXPECT_EQ(flat.children.GetCount(), 1);  // no split without smoothing
    smooth.smoothing_allowed = 1;
    smooth.LoadModel("huge.3d1");
    // The smooth load is refused as a whole and adds no node.
    EXPECT_EQ(smooth.children.GetCount(), 0);
}

TEST_F(ModelLoaderTest, TheFactoryMakesTheNodeOfEveryMeshObject)
{
    // The lambda captures nothing, so it reaches the list through static storage. The list
    // outlives each run and is cleared first.
    static std::vector<std::string> seen;
    seen.clear();
    model_node_factory = [](const char *name) -> SceneNode * {
        seen.push_back(name);
        return new SceneNode;
    };
    MeshSpec a, b;
    a.name = "RadarS1";
    b.name = "Hull";
    AddEntry("f.3d1", OneMaterialModel({a, b}, true).b);
    SceneNode root;
    root.LoadModel("f.3d1");
    // Reset right after the load, so later tests get the default node creation.
    model_node_factory = nullptr;
    // Called once per mesh object, in file order, with the stored name.
    EXPECT_EQ(seen, (std::vector<std::string>{"RadarS1", "Hull"}));
    EXPECT_EQ(root.children.GetCount(), 2);
}

// ---- the generated models ----

class GeneratedModelsTest : public ModelLoaderTest {
protected:
    void SetUp() override
    {
        ModelLoaderTest::SetUp();
        const std::string out = dir + "/models";
        std::filesystem::create_directories(out);
        // VX_MAKE_MODELS is a command given as a macro. It runs with the output directory as its
        // only argument and must exit with 0.
        const std::string command = std::string(VX_MAKE_MODELS) + " " + out;
        ASSERT_EQ(std::system(command.c_str()), 0);
        for (const char *name : {"ship02.3d1", "ship03.3d1", "ship04.3d1", "asteroid01.3d1", "asteroid02.3d1",
                                 "rocket01.3d1", "earth1.3d1", "athmo21.3d1"}) {
            ASSERT_TRUE(std::filesystem::exists(out + "/" + name)) << name;
            // An ASSERT failing in SetUp stops the test before its body runs.
            ASSERT_GE(resource_pack->AddFile((out + "/" + name).c_str()), 0);
        }
    }

    // A template as start-up makes it: smoothing on, turned half round.
    void LoadTemplate(SceneNode &node, const char *name, bool turn)
    {
        node.smoothing_allowed = 1;
        node.LoadModel(name);
        if (turn) {
            D3DMATRIX r, out;
            // A half turn about y negates x and z; multiplying on the right applies it after the
            // node's own transform.
            D3DUtil_SetRotateYMatrix(r, 3.14159265f);
            out = node.local * r;
            node.local = out;
        }
    }

    // Sums face counts over the node and all its descendants; a node without a mesh adds 0.
    static int CountFaces(SceneNode &n)
    {
        int count = n.mesh ? n.mesh->face_count : 0;
        for (int i = 0; i < n.children.GetCount(); ++i)
            count += CountFaces(*Child(n, i));
        return count;
    }
};

TEST_F(GeneratedModelsTest, ShipsHaveTheirMountFramesWhereTheGameExpectsThem)
{
    for (const char *name : {"ship02.3d1", "ship03.3d1", "ship04.3d1"}) {
        SCOPED_TRACE(name);
        // Only ship04 has a sixth main engine.
        const bool six = std::strcmp(name, "ship04.3d1") == 0;
        SceneNode ship;
        LoadTemplate(ship, name, true);
        const int faces = CountFaces(ship);
        EXPECT_GE(faces, 300);
        EXPECT_LE(faces, 1600);
        EXPECT_GT(ship.radius, 80.0f);
        EXPECT_LT(ship.radius, 160.0f);

        D3DVECTOR pos, fwd;
        float size = 0;
        // Main engines: at the back (-z after the turn), blowing backwards.
        for (const char *engine : {"Engine[S]01", "Engine[S]06"}) {
            if (!six && std::strcmp(engine, "Engine[S]06") == 0) {
                // FindSocketFrame returns 0 for a missing socket. When it finds one it returns 1
                // and fills the position, a point along the axis and the size.
                EXPECT_EQ(ship.FindSocketFrame(engine, &pos, &fwd, &size), 0);
                continue;
            }
            ASSERT_EQ(ship.FindSocketFrame(engine, &pos, &fwd, &size), 1) << engine;
            EXPECT_LT(pos.z, -50.0f) << engine;
            // fwd lies one unit along the axis from pos, so fwd - pos is the direction; -1 in z
            // points backwards.
            EXPECT_NEAR(fwd.z - pos.z, -1.0f, 1e-3f) << engine;
            // The flame is about as wide as the nozzle, not as the ship.
            EXPECT_GT(size, 4.0f);
            EXPECT_LT(size, 20.0f);
        }
        // Steering jets: 02 down, 05 up, 03 left, 04 right.
        struct Jet {
            const char *name;
            D3DVECTOR dir;
        } jets[] = {{"Engine[S]02", D3DVECTOR(0, -1, 0)},
                    {"Engine[S]05", D3DVECTOR(0, 1, 0)},
                    {"Engine[S]03", D3DVECTOR(-1, 0, 0)},
                    {"Engine[S]04", D3DVECTOR(1, 0, 0)}};
        for (const Jet &jet : jets) {
            ASSERT_EQ(ship.FindSocketFrame(jet.name, &pos, &fwd, &size), 1) << jet.name;
            // The same unit step gives each jet's direction.
            D3DVECTOR axis = fwd - pos;
            EXPECT_NEAR(axis.x, jet.dir.x, 1e-3f) << jet.name;
            EXPECT_NEAR(axis.y, jet.dir.y, 1e-3f) << jet.name;
            EXPECT_NEAR(axis.z, jet.dir.z, 1e-3f) << jet.name;
            EXPECT_GT(size, 1.0f);
            EXPECT_LT(size, 10.0f);
        }
        // The gun at the nose (+z), the launchers left and right.
        ASSERT_EQ(ship.FindSocketAxis("Gun[S]01", &pos, &fwd), 1);
        EXPECT_GT(pos.z, 90.0f);
        EXPECT_NEAR(pos.x, 0.0f, 1e-3f);
        D3DVECTOR l1, l2;
        ASSERT_EQ(ship.FindSocketAxis("RocketLauncher[S]01", &l1, &fwd), 1);
        ASSERT_EQ(ship.FindSocketAxis("RocketLauncher[S]02", &l2, &fwd), 1);
        EXPECT_LT(l1.x, -30.0f);
        EXPECT_GT(l2.x, 30.0f);
        // The launchers mirror each other: the same z and opposite x.
        EXPECT_NEAR(l1.z, l2.z, 1e-3f);
    }
}

// Every mesh object the generator makes hangs in the tree: canopy, wings, fins and
// the rest are reached from the root, none is left out of its parent.
TEST_F(GeneratedModelsTest, EveryPartOfAModelIsInItsTree)
{
    // Static for the same reason as in the factory test; it is cleared per model.
    static std::vector<std::string> made;
    model_node_factory = [](const char *name) -> SceneNode * {
        made.push_back(name);
        return new SceneNode;
    };
    struct Expect {
        const char *file;
        std::vector<std::string> objects;
    } models[] = {{"ship02.3d1", {"Body[S]", "Canopy[S]", "Wings", "Fins"}},
                  {"ship03.3d1", {"Body[S]", "Canopy[S]", "Wings", "Fins"}},
                  {"ship04.3d1", {"Body[S]", "Canopy[S]", "Wings", "Fins"}},
                  {"rocket01.3d1", {"Rocket[S]", "Fins"}}};
    // A std::function so that the lambda can call itself. It counts a node and everything below
    // it.
    std::function<int(SceneNode &)> count = [&](SceneNode &n) {
        int c = 1;
        for (int i = 0; i < n.children.GetCount(); ++i)
            c += count(*Child(n, i));
        return c;
    };
    for (const Expect &m : models) {
        SCOPED_TRACE(m.file);
        made.clear();
        SceneNode root;
        LoadTemplate(root, m.file, false);
        for (const std::string &object : m.objects)
            EXPECT_NE(std::find(made.begin(), made.end(), object), made.end()) << object;
        // The root and one node per mesh object the file holds, all reachable,
        // and all of them under the body: it is the root's only child.
        EXPECT_EQ(count(root), (int)made.size() + 1);
        ASSERT_EQ(root.children.GetCount(), 1);
        EXPECT_EQ(count(*Child(root, 0)), (int)made.size());
    }
    model_node_factory = nullptr;
}

TEST_F(GeneratedModelsTest, RocketRocksPlanetAndHaloLoadWithTheirMeshObjects)
{
    SceneNode rocket;
    LoadTemplate(rocket, "rocket01.3d1", true);
    D3DVECTOR pos, fwd;
    // The rocket's engine socket has no "[S]" in its name.
    ASSERT_EQ(rocket.FindSocketAxis("Engine01", &pos, &fwd), 1);
    EXPECT_LT(pos.z, -20.0f);
    EXPECT_NEAR(fwd.z - pos.z, -1.0f, 1e-3f);
    EXPECT_GT(rocket.radius, 20.0f);
    EXPECT_LT(rocket.radius, 45.0f);

    for (const char *name : {"asteroid01.3d1", "asteroid02.3d1"}) {
        SceneNode rock;
        LoadTemplate(rock, name, false);
        ASSERT_EQ(rock.children.GetCount(), 1) << name;
        Mesh *mesh = Child(rock, 0)->mesh;
        EXPECT_EQ(mesh->smooth, 1);
        EXPECT_GE(mesh->face_count, 300);
        EXPECT_GT(rock.radius, 100.0f);
        EXPECT_LT(rock.radius, 250.0f);
        // Closed and facing out: the mesh test finds its centre inside.
        EXPECT_TRUE(mesh->HitTest(0.1f, 0.2f, 0.3f)) << name;
        // A point 400 out along z lies beyond the rock, whose radius is under 250.
        EXPECT_FALSE(mesh->HitTest(0.1f, 0.2f, 400.0f)) << name;
    }

    // The planet, loaded as the backdrop (pre-lit) and as the surface.
    SceneNode backdrop, surface;
    // prelit is set before loading, and the loaded mesh takes it up.
    backdrop.prelit = 1;
    LoadTemplate(backdrop, "earth1.3d1", false);
    LoadTemplate(surface, "earth1.3d1", false);
    ASSERT_EQ(surface.children.GetCount(), 1);
    Mesh *planet = Child(surface, 0)->mesh;
    EXPECT_EQ(planet->smooth, 1);
    EXPECT_EQ(Child(backdrop, 0)->mesh->prelit, 1);
    ASSERT_EQ(planet->batches.GetCount(), 1);
    EXPECT_NEAR(surface.radius, 250.0f, 0.5f);
    // The batch's material index leads through the global list to the material. Its texture must
    // be the cache entry for EARTHMAP.JPG.
    const Material *mat =
        static_cast<const Material *>(material_list.GetItem(static_cast<MeshBatch *>(planet->batches.GetItem(0))->material));
    EXPECT_EQ(mat->texture, texture_cache.IndexOf("EARTHMAP.JPG"));
    EXPECT_TRUE(planet->HitTest(1, 2, 3));

    SceneNode halo;
    LoadTemplate(halo, "athmo21.3d1", false);
    ASSERT_EQ(halo.children.GetCount(), 1);
    EXPECT_GT(halo.radius, 250.0f);
    EXPECT_GE(texture_cache.IndexOf("ATHMO21.JPG"), 0);
    const Mesh *ring = Child(halo, 0)->mesh;
    // Each face of the halo faces +z.
    for (int f = 0; f < ring->face_count; ++f)
        EXPECT_GT(ring->face_normals[f].z, 0.99f);
}

TEST_F(GeneratedModelsTest, ShipsDrawnThroughTheSoftwareDeviceLookLikeShips)
{
    // VX_MODEL_PNG_DIR keeps the pictures for a look.
    const char *keep = getenv("VX_MODEL_PNG_DIR");
    for (const char *name : {"ship02.3d1", "ship03.3d1", "ship04.3d1"}) {
        SCOPED_TRACE(name);
        const int w = 320, h = 240;
        d3dtest::Scene s(w, h);
        ASSERT_TRUE(s.ok());
        SceneNode ship;
        LoadTemplate(ship, name, true);

        // Seen from ahead, above and to the right, lit from the camera's side.
        const D3DVECTOR eye(220, 160, 260);
        D3DMATRIX view, proj;
        D3DUtil_SetViewMatrix(view, eye, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 1, 0));
        D3DUtil_SetProjectionMatrix(proj, 0.75f, 0.75f, 10.0f, 50000.0f);
        s.dev->SetTransform(D3DTRANSFORMSTATE_VIEW, &view);
        s.dev->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &proj);
        D3DLIGHT7 light;
        D3DUtil_InitLight(light, D3DLIGHT_DIRECTIONAL, -0.4f, -0.8f, -0.5f);
        s.dev->SetLight(0, &light);
        s.dev->LightEnable(0, TRUE);
        s.dev->SetRenderState(D3DRENDERSTATE_LIGHTING, TRUE);
        s.dev->SetRenderState(D3DRENDERSTATE_AMBIENT, 0x22222222);
        s.dev->SetRenderState(D3DRENDERSTATE_ZENABLE, TRUE);
        s.dev->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
        // The background colour is 0x000020. Any pixel of another colour was drawn by the ship.
        s.Clear(0x00000020);
        s.dev->BeginScene();
        ship.RenderTree(1000, d3dtest::Identity(), s.dev);
        s.dev->EndScene();

        const std::vector<uint32_t> pixels = s.Pixels();
        // std::string(name, 6) takes the first six characters, e.g. "ship02".
        const std::string png = (keep ? std::string(keep) : dir) + "/" + std::string(name, 6) + ".png";
        EXPECT_TRUE(WritePng(png, w, h, pixels));

        int covered = 0, bright = 0;
        for (int i = 0; i < w * h; ++i) {
            const uint32_t c = pixels[size_t(i)];
            if (c == 0x000020u)
                continue;
            ++covered;
            // A channel sum over 300, out of at most 765, counts as lit.
            if (d3dtest::R(c) + d3dtest::G(c) + d3dtest::B(c) > 300)
                ++bright;
        }
        // The ship covers a good share of the view but not all of it, and the
        // faces turned to the light are lit: the outside is the front side.
        EXPECT_GT(covered, w * h / 20);
        EXPECT_LT(covered, w * h / 2);
        EXPECT_GT(bright, covered / 4);
        // The corner stays background, and the centre, where the camera looks at the origin, is
        // covered.
        EXPECT_EQ(s.Pixel(0, 0), 0x000020u);
        EXPECT_NE(s.Pixel(w / 2, h / 2), 0x000020u);
    }
}

}  // namespace
