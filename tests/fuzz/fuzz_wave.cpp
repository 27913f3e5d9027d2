// libFuzzer target of the WAV chunk parser: every chunk it finds must lie
// inside the input, which the sanitizer checks by reading all of it. Of the
// format only the fields the game reads are read: the 14 bytes up to the
// block alignment, all that a format chunk the parser accepts must hold.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/wave_sound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A copy of its exact size, so that a read past the end is caught.
    std::vector<uint8_t> wave(data, data + size);
    WAVEFORMATEX *format = nullptr;
    BYTE *pcm = nullptr;
    DWORD bytes = 0;
    if (ParseWave(wave.data(), (uint32_t)wave.size(), &format, &pcm, &bytes)) {
        uint8_t fields[14];
        std::memcpy(fields, format, sizeof fields);
        volatile uint32_t sum = 0;
        for (uint8_t b : fields)
            sum = sum + b;
        for (DWORD i = 0; i < bytes; ++i)
            sum = sum + pcm[i];
    }
    return 0;
}
