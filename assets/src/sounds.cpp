// Synthesised samples: laser zaps for the guns, a launch whoosh, two hits
// and three explosions, from oscillators, filtered noise and envelopes.
#include "sounds.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

// The sample rate in Hz, shared by the generators, the filter coefficient and the WAV header.
const int rate = 22050;
const float two_pi = 6.2831853f;

struct Noise {
    uint32_t state;
    float Next()
    {
        // A linear congruential step. The top 24 bits are scaled by 2^-23 and shifted down by 1,
        // giving values in [-1, 1).
        state = state * 1664525u + 1013904223u;
        return ((state >> 8) / 8388608.0f) - 1.0f;
    }
};

// One-pole low-pass filter.
struct LowPass {
    float y = 0.0f;
    float Run(float x, float cutoff_hz)
    {
        // The coefficient is recomputed from the cutoff on every call, so a cutoff can sweep over
        // time, while y carries each filter's state from sample to sample. At 3000 Hz, a is about
        // 0.57.
        const float a = 1.0f - std::exp(-two_pi * cutoff_hz / rate);
        y += a * (x - y);
        return y;
    }
};

bool WriteWav(const std::string &path, const std::vector<float> &samples)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    // Dividing by the largest magnitude puts the loudest sample at 0.85 of full scale. The tiny
    // floor avoids dividing by zero on silent or empty input.
    float peak = 1e-6f;
    for (float s : samples)
        peak = std::fmax(peak, std::fabs(s));
    const float gain = 0.85f / peak;
    const uint32_t data_bytes = static_cast<uint32_t>(samples.size()) * 2;
    auto u32 = [&](uint32_t v) {
        const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        std::fwrite(b, 1, 4, f);
    };
    auto u16 = [&](uint16_t v) {
        const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
        std::fwrite(b, 1, 2, f);
    };
    std::fwrite("RIFF", 1, 4, f);
    // The RIFF size leaves out its own first 8 bytes. The "WAVE" tag (4), the fmt chunk (24) and
    // the data header (8) make 36, and the sample bytes are added to that.
    u32(36 + data_bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(1); // PCM
    u16(1); // mono
    u32(rate);
    // Byte rate and block align for mono 16-bit audio: 2 bytes per sample.
    u32(rate * 2);
    u16(2);
    u16(16);
    std::fwrite("data", 1, 4, f);
    u32(data_bytes);
    for (size_t i = 0; i < samples.size(); ++i) {
        // Short fades at both ends keep the sample from clicking.
        const float edge = std::fmin(1.0f, std::fmin(i / 64.0f, (samples.size() - 1 - i) / 64.0f));
        const long v = std::lround(samples[i] * gain * edge * 32767.0f);
        u16(static_cast<uint16_t>(static_cast<int16_t>(v > 32767 ? 32767 : (v < -32767 ? -32767 : v))));
    }
    // The error flag is read before closing, so either a failed write or a failed close returns
    // false.
    const bool ok = std::ferror(f) == 0;
    return std::fclose(f) == 0 && ok;
}

// A falling tone with a buzzy edge: the plasma gun.
std::vector<float> Zap(float seconds, float f0, float f1, float buzz, float vibrato)
{
    const int n = static_cast<int>(seconds * rate);
    std::vector<float> out(n);
    float phase = 0.0f, phase2 = 0.0f;
    for (int i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / n;
        // The pitch sweeps exponentially from f0 to f1. For fire_sound01 (1900 to 320 Hz), halfway
        // through it is 1900 * sqrt(320/1900), about 780 Hz. The vibrato term wobbles it at 35 Hz.
        const float f = f0 * std::pow(f1 / f0, t) * (1.0f + vibrato * std::sin(two_pi * 35.0f * i / rate));
        // Accumulating the phase, rather than computing sin(f * t), keeps the waveform continuous
        // while f changes.
        phase += two_pi * f / rate;
        phase2 += two_pi * f * 1.503f / rate;
        const float square = std::sin(phase) > 0 ? 1.0f : -1.0f;
        // A 4 ms linear attack (about 88 samples) followed by exponential decay.
        const float env = std::exp(-t * 4.0f) * std::fmin(1.0f, i / (0.004f * rate));
        out[i] = env * (std::sin(phase) * (1.0f - buzz) + square * buzz * 0.5f + 0.25f * std::sin(phase2));
    }
    return out;
}

// Filtered noise rising and falling, over a low rumble: a launch.
std::vector<float> Whoosh(float seconds)
{
    const int n = static_cast<int>(seconds * rate);
    std::vector<float> out(n);
    Noise noise{99};
    LowPass lp, lp2;
    float phase = 0.0f;
    for (int i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / n;
        // The envelope rises quickly, returns to zero at the end and is damped further by the
        // exponential.
        const float env = std::sin(3.14159f * std::pow(t, 0.35f)) * std::exp(-t * 1.5f);
        // The hiss cutoff drops from 4100 Hz at the start to about 774 Hz at the end.
        const float cutoff = 600.0f + 3500.0f * std::exp(-t * 3.0f);
        // Each filter takes its own noise value, so the low band that is subtracted is independent
        // of the hiss.
        const float hiss = lp.Run(noise.Next(), cutoff) - 0.5f * lp2.Run(noise.Next(), 150.0f);
        phase += two_pi * (90.0f - 40.0f * t) / rate;
        out[i] = env * (hiss * 1.6f + 0.35f * std::sin(phase));
    }
    return out;
}

// A struck plate: a noise click and inharmonic partials ringing down.
std::vector<float> Hit(float seconds, float base, uint32_t seed, float click)
{
    const int n = static_cast<int>(seconds * rate);
    std::vector<float> out(n);
    Noise noise{seed};
    LowPass lp;
    const float partials[] = {1.0f, 1.59f, 2.14f, 2.83f, 3.7f};
    const float decays[] = {9.0f, 12.0f, 16.0f, 20.0f, 26.0f};
    for (int i = 0; i < n; ++i) {
        const float s = static_cast<float>(i) / rate;
        float v = 0.0f;
        for (int k = 0; k < 5; ++k)
            v += std::sin(two_pi * base * partials[k] * s) * std::exp(-s * decays[k]) / (k + 1);
        // The click burst decays to 1/e in about 17 ms.
        const float burst = lp.Run(noise.Next(), 3000.0f) * std::exp(-s * 60.0f) * click;
        out[i] = v * 0.8f + burst;
    }
    return out;
}

// Low-passed noise with a sharp attack and a long decay, plus crackles.
std::vector<float> Explosion(float seconds, float cutoff0, float decay, uint32_t seed)
{
    const int n = static_cast<int>(seconds * rate);
    std::vector<float> out(n);
    // crackle is a separate generator seeded one higher. Its values lie in [-1, 1), so a crackle
    // fires with a chance of about 0.00125 per sample at the start (threshold 0.9975) and about
    // 0.00075 later, roughly 27 and 17 per second.
    Noise noise{seed}, crackle{seed + 1};
    LowPass lp1, lp2, boom;
    for (int i = 0; i < n; ++i) {
        const float s = static_cast<float>(i) / rate;
        // A linear 6 ms attack, then decay at the given rate.
        const float env = std::fmin(1.0f, s / 0.006f) * std::exp(-s * decay);
        const float cutoff = 120.0f + cutoff0 * std::exp(-s * 2.5f);
        // Two one-pole filters in series at the same cutoff give a steeper roll-off, and the
        // cutoff slides down toward 120 Hz.
        float v = lp2.Run(lp1.Run(noise.Next(), cutoff), cutoff);
        // The boom is noise low-passed at 60 Hz, added at 2.4 times its filtered level.
        v += 0.6f * boom.Run(noise.Next(), 60.0f) * 4.0f;
        // Sparse crackles in the first half.
        if (crackle.Next() > 0.9985f - 0.001f * std::exp(-s * 2.0f))
            v += 0.6f * crackle.Next() * std::exp(-s * 1.5f);
        out[i] = v * env;
    }
    return out;
}

} // namespace

bool MakeSounds(const std::string &dir, std::vector<std::string> &written)
{
    struct Sample {
        const char *name;
        std::vector<float> data;
    };
    // Every sample is synthesised before any file is written.
    const Sample samples[] = {
        {"fire_sound01.wav", Zap(0.22f, 1900.0f, 320.0f, 0.3f, 0.0f)},
        {"fire_sound02.wav", Zap(0.14f, 2600.0f, 900.0f, 0.5f, 0.04f)},
        {"fire_sound03.wav", Whoosh(0.75f)},
        {"hit_sound01.wav", Hit(0.35f, 520.0f, 7, 1.2f)},
        {"hit_sound02.wav", Hit(0.3f, 180.0f, 11, 2.0f)},
        {"exp_sound01.wav", Explosion(1.3f, 2400.0f, 3.0f, 21)},
        {"exp_sound02.wav", Explosion(1.8f, 1600.0f, 2.2f, 33)},
        {"exp_sound03.wav", Explosion(0.9f, 3500.0f, 4.5f, 45)},
    };
    bool ok = true;
    // A file that fails is reported and skipped while the rest are still written, and only the
    // successes are appended to written.
    for (const Sample &s : samples) {
        if (WriteWav(dir + "/" + s.name, s.data))
            written.push_back(s.name);
        else {
            std::fprintf(stderr, "vx_make_assets: cannot write %s/%s\n", dir.c_str(), s.name);
            ok = false;
        }
    }
    return ok;
}
