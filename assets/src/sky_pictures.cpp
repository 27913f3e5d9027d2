// Sun glare, stars and the engine flame and glow. All are drawn added to
// the scene, so their backgrounds are black and they fade to black well
// inside the square's edge.
#include <cmath>
#include <cstdio>

#include "canvas.h"
#include "pictures.h"

namespace {

const float pi = 3.14159265f;

// Each sun draws 14 rays from its seed, each with its own angle, length (0.55 to 0.95 of the half
// width) and width, plus a corona phase. Different seeds therefore give different suns.
void PaintSun(Canvas &c, uint32_t seed)
{
    const int n = c.width();
    const float half = n / 2.0f;
    uint32_t state = seed;
    float ray_angle[14], ray_length[14], ray_width[14];
    for (int i = 0; i < 14; ++i) {
        ray_angle[i] = Rand01(state) * 2.0f * pi;
        ray_length[i] = 0.55f + 0.4f * Rand01(state);
        ray_width[i] = 0.015f + 0.03f * Rand01(state);
    }
    const float phase = Rand01(state) * 10.0f;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Pixel centres are scaled to -1..1, so r = 1 at the middle of each edge.
            const float dx = (x + 0.5f - half) / half, dy = (y + 0.5f - half) / half;
            const float r = std::sqrt(dx * dx + dy * dy);
            const float a = std::atan2(dy, dx);
            const float core = SmoothStep(0.17f, 0.12f, r);
            const float glow = std::exp(-r * 5.5f) * 0.9f + std::exp(-r * 2.2f) * 0.25f;
            float rays = 0.0f;
            for (int i = 0; i < 14; ++i) {
                // std::remainder wraps the angle difference into [-pi, pi], so a ray drawn at
                // angle 6.2 still reaches pixels whose atan2 is about -0.08.
                float da = std::fabs(std::remainder(a - ray_angle[i], 2.0f * pi));
                // Ray strength falls linearly to zero at the ray's length and is then squared, so
                // each ray tapers toward its tip.
                const float along = Clamp01(1.0f - r / ray_length[i]);
                rays += std::exp(-(da * da) / (ray_width[i] * ray_width[i])) * along * along * 0.5f;
            }
            // A rippling corona.
            const float corona = Noise3(std::cos(a) * 3.0f + phase, std::sin(a) * 3.0f, r * 4.0f, seed) * 0.25f *
                                 std::exp(-r * 4.0f);
            // The last factor brings every sun to black before r reaches 1, which keeps the
            // square's edge clear when it is drawn added.
            const float v = (glow + rays + corona) * SmoothStep(1.0f, 0.78f, r);
            const Rgb warm{1.0f, 0.82f, 0.5f};
            // The v * v term whitens only the bright parts, and the core then blends toward near
            // white.
            Rgb col = warm * v + Rgb{1, 1, 1} * (v * v * 0.6f);
            c.At(x, y) = Mix(col, Rgb{1.0f, 1.0f, 0.96f}, core);
        }
}

void PaintStar(Canvas &c, int index)
{
    const int n = c.width();
    const float half = n / 2.0f;
    uint32_t state = 9000u + static_cast<uint32_t>(index) * 31u;
    // Indices 2, 5 and 8 give six-spiked stars; the rest have four.
    const int spikes = (index % 3 == 2) ? 6 : 4;
    const float turn = Rand01(state) * pi;
    const float spike_len = 0.55f + 0.4f * Rand01(state);
    const float core_size = 0.06f + 0.05f * Rand01(state);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const float dx = (x + 0.5f - half) / half, dy = (y + 0.5f - half) / half;
            const float r = std::sqrt(dx * dx + dy * dy);
            const float a = std::atan2(dy, dx) - turn;
            float v = std::exp(-(r * r) / (core_size * core_size)) + 0.35f * std::exp(-r * 6.0f);
            for (int i = 0; i < spikes; ++i) {
                const float da = std::remainder(a - i * 2.0f * pi / spikes, 2.0f * pi);
                // across is the pixel's distance from the spike's line. The cos test keeps only
                // the half of that line pointing along the spike, so a spike and the one opposite
                // it are not added twice.
                const float across = std::fabs(std::sin(da)) * r;
                if (std::cos(da) > 0)
                    v += std::exp(-across * across / 0.0009f) * Clamp01(1.0f - r / spike_len) * 0.7f;
            }
            v *= SmoothStep(1.0f, 0.8f, r);
            c.At(x, y) = Rgb{1, 1, 1} * Clamp01(v);
        }
}

} // namespace

void PaintSkyPictures(PictureSink &sink)
{
    for (int i = 0; i < 10; ++i) {
        Canvas sun(128, 128);
        // Seeds step by 7919 per sun, giving ten differently seeded suns, sun00 to sun09.
        PaintSun(sun, 1200u + static_cast<uint32_t>(i) * 7919u);
        char name[32];
        std::snprintf(name, sizeof name, "sun%02d.jpg", i);
        Emit(sink, name, sun);
    }
    for (int i = 0; i < 10; ++i) {
        Canvas star(64, 64);
        PaintStar(star, i);
        char name[32];
        std::snprintf(name, sizeof name, "star%02d.jpg", i);
        Emit(sink, name, star);
    }

    // Flame: v = 1 at the engine (bottom), the tip at the top; narrow across u.
    Canvas flame(64, 128);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 64; ++x) {
            // u runs from -1 at the left column to 1 at the right.
            const float u = (x + 0.5f) / 32.0f - 1.0f;
            const float along = 1.0f - (y + 0.5f) / 128.0f; // 0 at the engine, 1 at the tip
            // The flame narrows from a width of 0.81 at the engine to 0.06 at the tip.
            const float width = 0.75f * (1.0f - along) + 0.06f;
            const float across = std::exp(-(u * u) / (width * width * 0.35f));
            const float flicker = 0.8f + 0.4f * Noise3(x * 0.15f, y * 0.05f, 0.0f, 4242);
            // The final SmoothStep fades the lowest rows, so the flame does not end in a hard line
            // at the image's bottom edge.
            const float v = across * std::pow(1.0f - along, 1.4f) * flicker * SmoothStep(0.0f, 0.05f, along + 0.02f);
            const Rgb hot{1.0f, 0.95f, 0.85f}, cool{0.35f, 0.55f, 1.0f};
            // The colour is hot white along the core near the engine and turns cool blue toward
            // the sides and the tip.
            flame.At(x, y) = Mix(cool, hot, Clamp01(across * (1.0f - along))) * Clamp01(v * 1.3f);
        }
    Emit(sink, "tail01.jpg", flame);

    Canvas glow(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const float dx = (x + 0.5f - 32.0f) / 32.0f, dy = (y + 0.5f - 32.0f) / 32.0f;
            const float r = std::sqrt(dx * dx + dy * dy);
            const float v = (std::exp(-r * r * 9.0f) + 0.3f * std::exp(-r * 4.0f)) * SmoothStep(1.0f, 0.8f, r);
            glow.At(x, y) = Mix(Rgb{0.4f, 0.6f, 1.0f}, Rgb{1, 1, 1}, Clamp01(v)) * Clamp01(v);
        }
    Emit(sink, "tail02.jpg", glow);
}
