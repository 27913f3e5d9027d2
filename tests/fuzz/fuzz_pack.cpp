// libFuzzer target of the resource pack reader. Each input is a pack file,
// opened both ways the game opens packs, with every entry extracted.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/resource_losses.h"
#include "engine/resource_pack.h"
#include "tests/fuzz/fuzz_temp_dir.h"

namespace {
std::string dir;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    dir = MakeFuzzDir("pack");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = dir + "/fuzz.pak";
    WriteFuzzInput(path, data, size);
    for (int32_t keep_open = 0; keep_open <= 1; ++keep_open) {
        ResourcePack pack(path.c_str(), keep_open);
        pack.ExtractAll(1);
        pack.DeleteAllExtracted();
        pack.ExtractByName("a.wav", 0);
        pack.DeleteAllExtracted();
    }
    // Each input's losses are its own; kept, they would pile up.
    ForgetLostResources();
    return 0;
}
