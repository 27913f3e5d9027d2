// Lens-flare elements (flare0..flare4; flare1 is also the plasma bolt) and
// the crosshair's animation frames. Flares are tinted by their material, so
// they are painted in white and greys; the crosshair shows green.
#include <cmath>
#include <cstdio>

#include "canvas.h"
#include "pictures.h"

namespace {

const float pi = 3.14159265f;

template <class F>
Canvas Radial(int n, F f)
{
    Canvas c(n, n);
    const float half = n / 2.0f;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const float dx = (x + 0.5f - half) / half, dy = (y + 0.5f - half) / half;
            c.At(x, y) = f(std::sqrt(dx * dx + dy * dy), std::atan2(dy, dx));
        }
    return c;
}

} // namespace

void PaintFlarePictures(PictureSink &sink)
{
    const Rgb white{1, 1, 1};
    // A soft spot.
    Emit(sink, "flare0.jpg", Radial(128, [&](float r, float) {
             return white * (std::exp(-r * r * 6.0f) * SmoothStep(1.0f, 0.7f, r));
         }));
    // A bright core in a glow: the big flare and the plasma bolt.
    Emit(sink, "flare1.jpg", Radial(128, [&](float r, float) {
             const float v = std::exp(-r * r * 40.0f) + 0.45f * std::exp(-r * 3.5f);
             return Mix(Rgb{0.6f, 0.75f, 1.0f}, white, Clamp01(v)) * (Clamp01(v) * SmoothStep(1.0f, 0.75f, r));
         }));
    // A thin ring with a faint fill.
    Emit(sink, "flare2.jpg", Radial(128, [&](float r, float) {
             const float ring = std::exp(-std::pow((r - 0.72f) / 0.05f, 2.0f));
             return white * (ring * 0.9f + 0.12f * SmoothStep(0.75f, 0.0f, r));
         }));
    // A soft hexagon, as the iris of a lens makes.
    Emit(sink, "flare3.jpg", Radial(128, [&](float r, float a) {
             const float sector = pi / 3.0f;
             const float local = std::remainder(a, sector);
             const float hex_r = r * std::cos(local) / std::cos(pi / 6.0f);
             const float body = SmoothStep(0.82f, 0.74f, hex_r);
             const float rim = std::exp(-std::pow((hex_r - 0.78f) / 0.04f, 2.0f));
             return white * (body * 0.45f + rim * 0.35f);
         }));
    // A halo ring with the colours split, red outside, blue inside.
    Emit(sink, "flare4.jpg", Radial(128, [&](float r, float) {
             auto band = [&](float centre) { return std::exp(-std::pow((r - centre) / 0.07f, 2.0f)); };
             return Rgb{band(0.80f), band(0.74f), band(0.68f)} * 0.8f;
         }));
}

void PaintCrosshairPictures(PictureSink &sink)
{
    const Rgb green{0.45f, 1.0f, 0.5f};
    const Rgb pale{0.8f, 1.0f, 0.8f};
    for (int f = 0; f < 24; ++f) {
        Canvas c(128, 128);
        const float t = f / 24.0f;
        const float cx = 64.0f, cy = 64.0f;
        // Four brackets turning a quarter turn over the cycle.
        const float turn = t * pi / 2.0f;
        const float r_bracket = 34.0f + 3.0f * std::sin(t * 2.0f * pi);
        for (int k = 0; k < 4; ++k) {
            const float a = turn + k * pi / 2.0f + pi / 4.0f;
            const float a0 = a - 0.32f, a1 = a + 0.32f;
            const int steps = 12;
            for (int s = 0; s < steps; ++s) {
                const float b0 = a0 + (a1 - a0) * s / steps, b1 = a0 + (a1 - a0) * (s + 1) / steps;
                c.AddLine(cx + r_bracket * std::cos(b0), cy + r_bracket * std::sin(b0), cx + r_bracket * std::cos(b1),
                          cy + r_bracket * std::sin(b1), 2.2f, green);
            }
            // Short inward barb at each bracket's end.
            for (float e : {a0, a1})
                c.AddLine(cx + r_bracket * std::cos(e), cy + r_bracket * std::sin(e),
                          cx + (r_bracket - 6.0f) * std::cos(e), cy + (r_bracket - 6.0f) * std::sin(e), 2.0f, green);
        }
        // Fixed ticks and a centre dot.
        for (int k = 0; k < 4; ++k) {
            const float a = k * pi / 2.0f;
            c.AddLine(cx + 10.0f * std::cos(a), cy + 10.0f * std::sin(a), cx + 20.0f * std::cos(a),
                      cy + 20.0f * std::sin(a), 1.6f, pale);
        }
        c.AddLine(cx - 0.5f, cy, cx + 0.5f, cy, 2.5f, pale);
        // A pulse running outward.
        const float pulse_r = 22.0f + 30.0f * t;
        const float pulse = 0.35f * (1.0f - t);
        for (int s = 0; s < 64; ++s) {
            const float b0 = s * 2.0f * pi / 64, b1 = (s + 1) * 2.0f * pi / 64;
            c.AddLine(cx + pulse_r * std::cos(b0), cy + pulse_r * std::sin(b0), cx + pulse_r * std::cos(b1),
                      cy + pulse_r * std::sin(b1), 1.0f, green * pulse);
        }
        char name[32];
        std::snprintf(name, sizeof name, "cross%02d.jpg", f);
        Emit(sink, name, c);
    }

    // While the player's ship is dead / while paused.
    Canvas dead(256, 32);
    const std::string line = "PRESS SPACE TO FLY";
    dead.Text((256 - Canvas::TextWidth(line, 2)) / 2, 9, line, 2, pale);
    dead.AddLine(4, 3, 252, 3, 1.0f, green * 0.6f);
    dead.AddLine(4, 28, 252, 28, 1.0f, green * 0.6f);
    Emit(sink, "press01.jpg", dead);

    Canvas paused(128, 64);
    paused.Text((128 - Canvas::TextWidth("PAUSED", 3)) / 2, 21, "PAUSED", 3, pale);
    paused.FrameRect(4, 8, 124, 56, green * 0.6f);
    Emit(sink, "press02.jpg", paused);
}
