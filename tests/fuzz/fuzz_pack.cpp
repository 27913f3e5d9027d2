// libFuzzer target of the resource pack reader. Each input is a pack file,
// opened both ways the game opens packs, with every entry extracted.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "engine/resource_pack.h"

namespace {
std::string dir;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    char pattern[] = "/tmp/vx_fuzz_pack_XXXXXX";
    if (!mkdtemp(pattern))
        abort();
    dir = pattern;
    mkdir((dir + "/tmp").c_str(), 0700);
    setenv("TMPDIR", (dir + "/tmp").c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = dir + "/fuzz.pak";
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        abort();
    fwrite(data, 1, size, f);
    fclose(f);
    for (int32_t keep_open = 0; keep_open <= 1; ++keep_open) {
        ResourcePack pack(path.c_str(), keep_open);
        pack.ExtractAll(1);
        pack.DeleteAllExtracted();
        pack.ExtractByName("a.wav", 0);
        pack.DeleteAllExtracted();
    }
    return 0;
}
