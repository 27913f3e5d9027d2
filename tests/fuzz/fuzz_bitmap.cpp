// libFuzzer target of the system's bitmap loader as the game reaches it for
// ".BMP" and the names of no other reader: each input is a file loaded by
// LoadSystemBitmap, which refuses a picture the game cannot hold before
// the loader allocates anything for it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/surface_loader.h"
#include "tests/fuzz/fuzz_temp_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string path = MakeFuzzDir("bitmap") + "/fuzz.bmp";
    WriteFuzzInput(path, data, size);
    if (HBITMAP bitmap = LoadSystemBitmap(path.c_str()))
        DeleteObject(bitmap);
    return 0;
}
