// libFuzzer target of one image decoder (VX_FUZZ_FORMAT). Each input is
// decoded from memory; a picture that decodes is written again with the
// same codec (up to 65536 pixels), so that the encoders meet whatever the
// decoders produce.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "image/dib_image.h"
#include "image/image_stream.h"

namespace {

void WriteBack(DibImage &image, int code)
{
    // The encoders' work grows with the pixels, and the TIFF encoder's with
    // its strips of 8 rows too: large or tall pictures would only make units
    // slow under the sanitizers without reaching new paths.
    if ((int64_t)image.GetWidth() * image.GetHeight() > (1 << 16) || image.GetHeight() > 4096)
        return;
    if (code == FORMAT_PCX)
        code = FORMAT_BMP;
    // A memory stream grows in 4096-byte steps, which makes writing large
    // pictures slow under the sanitizers: the bytes go nowhere instead.
    static FILE *sink = fopen("/dev/null", "wb");
    if (!sink)
        return;
    ImageStream out(sink);
    image.Write(out, code);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const int code = VX_FUZZ_FORMAT;
    DibImage image(FORMAT_BMP);
    if (image.LoadFromMemory(data, (uint32_t)size, code))
        WriteBack(image, code);
    if (code == FORMAT_GIF || code == FORMAT_ICO || code == FORMAT_TIFF) {
        DibImage second(FORMAT_BMP);
        second.SetFrameToRead(1);
        second.LoadFromMemory(data, (uint32_t)size, code);
    }
    return 0;
}
