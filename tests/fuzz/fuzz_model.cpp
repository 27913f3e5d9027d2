// libFuzzer target of the model reader and builder. Each input becomes the
// only entry of a fresh pack and is loaded as either layout and converted,
// as the game's model loaders take a model from the pack.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/app.h"
#include "engine/material.h"
#include "engine/resource_pack.h"
#include "engine/scene_node.h"
#include "engine/surface_cache.h"
#include "tests/fuzz/fuzz_temp_dir.h"

namespace {
std::string dir;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    dir = MakeFuzzDir("model");
    mkdir((dir + "/in").c_str(), 0700);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string pack = dir + "/model.pak", entry = dir + "/in/m.3d1";
    unlink(pack.c_str());
    WriteFuzzInput(entry, data, size);
    resource_pack = new ResourcePack(pack.c_str(), 0);
    resource_pack->AddFile(entry.c_str());
    const int32_t materials = material_list.GetCount();
    {
        SceneNode a, b, c;
        a.LoadModel("m.3d1");
        b.LoadModelV1("m.3d1");
        c.smoothing_allowed = 1;
        c.ConvertModel("m.3d1");
    }
    for (int32_t i = materials; i < material_list.GetCount(); ++i)
        delete static_cast<Material *>(material_list.GetItem(i));
    material_list.SetCount(materials);
    texture_cache.Clear();
    delete resource_pack;
    resource_pack = nullptr;
    return 0;
}
