// Load time of a large smooth model whose texture faces are scattered, so
// that the seam split makes tens of thousands of new vertices.
//   vx_bench_model_load [--loads N] [--vertices V]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/app.h"
#include "engine/material.h"
#include "engine/mesh.h"
#include "engine/model_file.h"
#include "engine/resource_pack.h"
#include "engine/scene_node.h"
#include "platform/kernel.h"

namespace {

// One textured material and one "[S]" object of V vertices and V faces in a
// strip (every vertex in three corners); each corner names one of two
// texture vertices at random, which gives a seam at about three vertices in
// four. The file's layout is the newer one (a per-vertex block at the end).
bool WriteLargeModel(const std::string &path, int32_t v)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    auto text = [f](const char *s) { WriteModelText(f, std::vector<char>(s, s + std::strlen(s) + 1)); };
    // n normals along +z (the vertex normals, then the face normals).
    auto write_up = [f](int32_t n) {
        for (int32_t i = 0; i < n; ++i)
            for (float c : {0.0f, 0.0f, 1.0f})
                WriteModelF32(f, c);
    };
    WriteModelS16(f, 1);
    for (int c : {0x40, 0x40, 0x40, 0xC0, 0xC0, 0xC0, 0xFF, 0xFF, 0xFF})
        std::fputc(c, f);
    text("hull.bmp");
    WriteModelS16(f, 1);
    WriteModelS16(f, 0);
    text("Hull [S]");
    WriteModelS16(f, 0);
    for (float m : {1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f})
        WriteModelF32(f, m);
    WriteModelS16(f, v);
    for (int32_t i = 0; i < v; ++i) {
        WriteModelF32(f, static_cast<float>(i % 181));
        WriteModelF32(f, static_cast<float>(i / 181));
        WriteModelF32(f, static_cast<float>((i * 7) % 13));
    }
    write_up(v);
    WriteModelS16(f, v);
    for (int32_t i = 0; i < v; ++i)
        for (int k = 0; k < 3; ++k)
            WriteModelS16(f, (i + k) % v);
    write_up(v);
    WriteModelS16(f, v);
    for (int32_t i = 0; i < v; ++i)
        WriteModelS16(f, 0);
    WriteModelS16(f, v);
    for (int32_t i = 0; i < v; ++i) {
        WriteModelF32(f, static_cast<float>(i) / v);
        WriteModelF32(f, static_cast<float>(i % 97) / 97.0f);
    }
    WriteModelS16(f, v);
    std::srand(7);
    for (int32_t i = 0; i < v; ++i)
        for (int k = 0; k < 3; ++k)
            WriteModelS16(f, ((i + k) % v + std::rand() % 2) % v);
    WriteModelS16(f, v);
    for (int32_t i = 0; i < v; ++i) {
        WriteModelF32(f, 0.0f);
        WriteModelF32(f, 0.0f);
    }
    return std::fclose(f) == 0;
}

int32_t VerticesOf(const SceneNode &node)
{
    int32_t n = 0;
    for (int32_t i = 0; i < node.children.GetCount(); ++i) {
        const SceneNode *child = static_cast<const SceneNode *>(node.children.GetItem(i));
        if (child && child->mesh)
            n += child->mesh->vertex_count;
    }
    return n;
}

} // namespace

int main(int argc, char **argv)
{
    int loads = 3;
    int32_t vertices = 32767;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--loads") == 0)
            loads = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--vertices") == 0)
            vertices = std::atoi(argv[i + 1]);
    }
    if (vertices < 3 || vertices > 32767 || loads < 1) {
        std::fprintf(stderr, "usage: %s [--loads N] [--vertices 3..32767]\n", argv[0]);
        return 2;
    }

    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    std::string pattern = std::string(temp) + "vx_bench_model_XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::fprintf(stderr, "cannot make a directory in %s\n", temp);
        return 1;
    }
    const std::string dir = pattern;
    const std::string model = dir + "/LARGE.3D", pack_path = dir + "/bench.pak";
    if (!WriteLargeModel(model, vertices)) {
        std::fprintf(stderr, "cannot write %s\n", model.c_str());
        return 1;
    }
    resource_pack = new ResourcePack(pack_path.c_str(), 0);
    if (resource_pack->AddFile(model.c_str()) < 0) {
        std::fprintf(stderr, "cannot pack %s\n", model.c_str());
        return 1;
    }

    double best = 1e30, total = 0.0;
    int32_t after = 0;
    for (int i = 0; i < loads; ++i) {
        const int32_t materials = material_list.GetCount();
        SceneNode node;
        node.smoothing_allowed = 1;
        const auto start = std::chrono::steady_clock::now();
        node.LoadModel("LARGE.3D");
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        after = VerticesOf(node);
        for (int32_t m = materials; m < material_list.GetCount(); ++m)
            delete static_cast<Material *>(material_list.GetItem(m));
        material_list.SetCount(materials);
        best = s < best ? s : best;
        total += s;
    }
    std::printf("model of %d vertices (%d after the seam split), %d loads: mean %.3f s, fastest %.3f s\n",
                vertices, after, loads, total / loads, best);

    delete resource_pack;
    resource_pack = nullptr;
    DeleteFileA(model.c_str());
    DeleteFileA(pack_path.c_str());
    rmdir(dir.c_str());
    return after > 0 ? 0 : 1;
}
