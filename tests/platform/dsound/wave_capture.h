// What DirectSound plays, caught through OpenAL's wave-file output: a
// private configuration that sends the output to a file, the file read
// back, and one run of the output as the game starts and ends it.
#pragma once

#include "platform/dsound.h"
#include "sound_samples.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace wave_capture {

constexpr int kRate = 44100; // the output's rate too, so nothing is resampled

// Sets OpenAL up to write stereo at kRate to a file in a fresh directory,
// in `sample_type` ("int16" or "float32"), with `extra` configuration
// lines; returns the file's path (empty on failure). OpenAL reads its
// configuration at its first use, so this runs before that, once.
inline std::string ConfigureOutput(const char *sample_type, const char *extra)
{
    const char *tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/vx_dsound_XXXXXX";
    if (!mkdtemp(dir.data()))
        return std::string();
    std::ofstream conf(dir + "/alsoft.conf");
    conf << "[general]\nchannels=stereo\nsample-type=" << sample_type << "\nfrequency=" << kRate
         << "\nhrtf=false\ndither=false\n"
         << extra << "[wave]\nfile=" << dir << "/out.wav\n";
    conf.close();
    static std::string made = dir;
    std::atexit([] {
        std::remove((made + "/out.wav").c_str());
        std::remove((made + "/alsoft.conf").c_str());
        rmdir(made.c_str());
    });
    setenv("ALSOFT_CONF", (dir + "/alsoft.conf").c_str(), 1);
    setenv("ALSOFT_DRIVERS", "wave", 1);
    return dir + "/out.wav";
}

// The two channels in 16-bit units (a float sample of 1.0 is 32768), and
// whether the file was read.
struct Capture {
    std::vector<double> left, right;
    bool ok = false;
};

inline int Peak(const std::vector<double> &channel)
{
    double peak = 0;
    for (double v : channel)
        peak = std::max(peak, std::fabs(v));
    return (int)std::lround(peak);
}

// Reads the stereo data chunk of a 16-bit integer or 32-bit float file.
inline Capture ReadOutput(const std::string &path)
{
    Capture c;
    std::ifstream in(path, std::ios::binary);
    std::vector<char> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (d.size() < 12 || std::memcmp(d.data(), "RIFF", 4) || std::memcmp(d.data() + 8, "WAVE", 4))
        return c;
    uint16_t format = 0, bits = 0;
    size_t at = 12;
    while (at + 8 <= d.size()) {
        uint32_t size;
        std::memcpy(&size, d.data() + at + 4, 4);
        if (!std::memcmp(d.data() + at, "fmt ", 4)) {
            uint16_t channels;
            std::memcpy(&format, d.data() + at + 8, 2);
            std::memcpy(&channels, d.data() + at + 10, 2);
            std::memcpy(&bits, d.data() + at + 22, 2);
            // WAVE_FORMAT_EXTENSIBLE names its format in the sub-format's first two bytes.
            if (format == 0xFFFE && size >= 26)
                std::memcpy(&format, d.data() + at + 8 + 24, 2);
            if (channels != 2 || !((format == 1 && bits == 16) || (format == 3 && bits == 32)))
                return c;
        } else if (!std::memcmp(d.data() + at, "data", 4) && bits) {
            size = std::min<uint32_t>(size, (uint32_t)(d.size() - at - 8));
            const char *p = d.data() + at + 8;
            const uint32_t frame = bits / 4; // two channels
            for (uint32_t i = 0; i + frame <= size; i += frame) {
                for (int ch = 0; ch < 2; ++ch) {
                    double v;
                    if (bits == 16) {
                        int16_t s;
                        std::memcpy(&s, p + i + 2 * ch, 2);
                        v = s;
                    } else {
                        float f;
                        std::memcpy(&f, p + i + 4 * ch, 4);
                        v = f * 32768.0;
                    }
                    (ch ? c.right : c.left).push_back(v);
                }
            }
            c.ok = true;
            return c;
        }
        at += 8 + size + (size & 1);
    }
    return c;
}

// One run of the output: DirectSound started as the game starts it, the
// test's buffers, then everything released, which closes the file.
class Session {
public:
    explicit Session(std::string output) : output_(std::move(output))
    {
        using namespace sound_test;
        if (DirectSoundCreate(nullptr, &ds, nullptr) != DS_OK)
            return;
        ds->SetCooperativeLevel(nullptr, DSSCL_NORMAL);
        DSBUFFERDESC d = Description(DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D, 0, nullptr);
        ds->CreateSoundBuffer(&d, &primary, nullptr);
        if (primary)
            primary->QueryInterface(IID_IDirectSound3DListener, (void **)&listener);
    }
    bool Ready() const { return listener != nullptr; }

    IDirectSoundBuffer *Buffer(DWORD flags, const std::vector<int16_t> &samples)
    {
        using namespace sound_test;
        WAVEFORMATEX f = PcmFormat(1, 16, kRate);
        DSBUFFERDESC d = Description(flags, (DWORD)(samples.size() * 2), &f);
        IDirectSoundBuffer *b = nullptr;
        if (ds->CreateSoundBuffer(&d, &b, nullptr) != DS_OK)
            return nullptr;
        Fill(b, samples.data(), (DWORD)(samples.size() * 2));
        buffers.push_back(b);
        return b;
    }

    // A 3D buffer of `samples` at `position`, full volume up to 500 units,
    // as the game's.
    IDirectSound3DBuffer *Buffer3D(const std::vector<int16_t> &samples, D3DVECTOR position,
                                   DWORD apply = DS3D_IMMEDIATE)
    {
        IDirectSoundBuffer *b = Buffer(sound_test::k3DFlags, samples);
        IDirectSound3DBuffer *b3d = nullptr;
        if (!b || b->QueryInterface(IID_IDirectSound3DBuffer, (void **)&b3d) != DS_OK)
            return nullptr;
        b3d->SetMinDistance(500.0f, DS3D_IMMEDIATE);
        b3d->SetMaxDistance(5000.0f, DS3D_IMMEDIATE);
        b3d->SetPosition(position.x, position.y, position.z, apply);
        spatial.push_back(b3d);
        return b3d;
    }

    // A quarter-second 440 Hz tone of amplitude 8000.
    IDirectSound3DBuffer *Tone3D(D3DVECTOR position, DWORD apply = DS3D_IMMEDIATE)
    {
        return Buffer3D(sound_test::Tone(kRate, 0.25, 8000), position, apply);
    }

    void PlayAll()
    {
        for (IDirectSoundBuffer *b : buffers)
            b->Play(0, 0, 0);
    }

    Capture Finish(int milliseconds)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        for (IDirectSound3DBuffer *b : spatial)
            b->Release();
        for (IDirectSoundBuffer *b : buffers)
            b->Release();
        if (listener)
            listener->Release();
        if (primary)
            primary->Release();
        if (ds)
            ds->Release();
        ds = nullptr;
        return ReadOutput(output_);
    }
    ~Session()
    {
        if (ds)
            Finish(0);
    }

    IDirectSound *ds = nullptr;
    IDirectSoundBuffer *primary = nullptr;
    IDirectSound3DListener *listener = nullptr;
    std::vector<IDirectSoundBuffer *> buffers;
    std::vector<IDirectSound3DBuffer *> spatial;

private:
    std::string output_;
};

} // namespace wave_capture
