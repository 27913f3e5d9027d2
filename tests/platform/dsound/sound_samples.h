// Sample data and buffer set-up shared by the DirectSound tests.
#pragma once

#include "platform/dsound.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace sound_test {

inline WAVEFORMATEX PcmFormat(int channels, int bits, int rate)
{
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = (WORD)channels;
    f.nSamplesPerSec = (DWORD)rate;
    f.wBitsPerSample = (WORD)bits;
    f.nBlockAlign = (WORD)(channels * bits / 8);
    f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
    return f;
}

// A mono 16-bit tone.
inline std::vector<int16_t> Tone(int rate, double seconds, double amplitude, double hz = 440.0)
{
    std::vector<int16_t> s((size_t)(rate * seconds));
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = (int16_t)std::lround(amplitude * std::sin(2.0 * M_PI * hz * (double)i / rate));
    return s;
}

inline DSBUFFERDESC Description(DWORD flags, DWORD bytes, WAVEFORMATEX *format)
{
    DSBUFFERDESC d{};
    d.dwSize = 36;
    d.dwFlags = flags;
    d.dwBufferBytes = bytes;
    d.lpwfxFormat = format;
    return d;
}

// Copies the samples in through Lock/Unlock, as the game fills buffers.
inline bool Fill(IDirectSoundBuffer *buffer, const void *data, DWORD size)
{
    void *p1 = nullptr, *p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    if (FAILED(buffer->Lock(0, size, &p1, &n1, &p2, &n2, 0)))
        return false;
    std::memcpy(p1, data, n1);
    if (p2 && n2)
        std::memcpy(p2, static_cast<const uint8_t *>(data) + n1, n2);
    return SUCCEEDED(buffer->Unlock(p1, n1, p2, n2));
}

// The platform's plain and 3D sample flags.
constexpr DWORD kPlainFlags = 0xAA;
constexpr DWORD k3DFlags = 0x40BA;

} // namespace sound_test
