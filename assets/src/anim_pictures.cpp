// The frames of the sprite effects: three explosions, three smoke puffs
// (drawn added, on black) and the shock wave, whose frames carry their
// alpha in companion images ("wave00.jpg1": opacity in the red channel).
#include <cmath>
#include <cstdio>

#include "canvas.h"
#include "pictures.h"

namespace {

const float pi = 3.14159265f;

// Black, red, orange, yellow, white.
Rgb Heat(float h)
{
    // Clamping first keeps the ramp between black and near-white; below 0.3 only red rises (0 to
    // 0.7), and each later band mixes between two fixed colours, e.g. h = 0.45 sits halfway
    // through the second band with a mix factor of 0.5.
    h = Clamp01(h);
    if (h < 0.3f)
        return Rgb{h / 0.3f * 0.7f, 0.0f, 0.0f};
    if (h < 0.6f)
        return Mix(Rgb{0.7f, 0.0f, 0.0f}, Rgb{1.0f, 0.5f, 0.08f}, (h - 0.3f) / 0.3f);
    if (h < 0.85f)
        return Mix(Rgb{1.0f, 0.5f, 0.08f}, Rgb{1.0f, 0.88f, 0.35f}, (h - 0.6f) / 0.25f);
    return Mix(Rgb{1.0f, 0.88f, 0.35f}, Rgb{1.0f, 1.0f, 0.95f}, (h - 0.85f) / 0.15f);
}

std::string FrameName(const char *prefix, int n, const char *suffix = "")
{
    // 48 bytes fit the prefix, two-digit number, ".jpg" and suffix; snprintf truncates anything
    // longer, e.g. ("exp01_", 3) gives "exp01_03.jpg" and ("wave", 3, "1") gives "wave03.jpg1".
    char name[48];
    std::snprintf(name, sizeof name, "%s%02d.jpg%s", prefix, n, suffix);
    return name;
}

// A fireball that swells, cools and thins out. Variant 0 a round ball,
// 1 with flying sparks, 2 with a bright shock ring.
void PaintExplosion(Canvas &c, int variant, float t)
{
    const int n = c.width();
    const float half = n / 2.0f;
    // The seed depends only on the variant, so every frame of a variant samples the same noise
    // field and spark set while t moves through the noise's third coordinate, which keeps frames
    // continuous.
    const uint32_t seed = 700u + static_cast<uint32_t>(variant) * 57u;
    // Radius grows fastest early: 0.3 at t = 0, 0.575 at t = 0.25, 0.85 at t = 1, in units of half
    // the canvas.
    const float radius = 0.3f + 0.55f * std::sqrt(t);
    // Falls from 1.4 at t = 0 to 0.15 at t = 1, so Heat shifts the ball from yellow-white toward
    // dark red as it ages.
    const float heat_scale = 1.25f * (1.0f - t) + 0.15f;
    uint32_t state = seed;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Pixel centres map into [-1, 1], so r = 1 is the edge of the circle inscribed in the
            // canvas.
            const float dx = (x + 0.5f - half) / half, dy = (y + 0.5f - half) / half;
            const float r = std::sqrt(dx * dx + dy * dy);
            const float turb = Fbm3(dx * 3.0f, dy * 3.0f, t * 1.5f + variant * 4.0f, 5, seed);
            const float edge = radius * (0.75f + 0.5f * turb);
            float body = SmoothStep(edge, edge * 0.35f, r);
            // The ball burns out from the inside as it cools.
            body *= 1.0f - SmoothStep(0.3f, 1.0f, t) * SmoothStep(edge * 0.7f, 0.0f, r) * 0.8f;
            const float h = body * (0.55f + 0.6f * turb) * heat_scale;
            Rgb col = Heat(h);
            if (variant == 2) {
                const float ring_r = 0.2f + 0.75f * t;
                const float ring = std::exp(-std::pow((r - ring_r) / 0.05f, 2.0f)) * (1.0f - t);
                col = col + Rgb{0.9f, 0.8f, 0.6f} * ring;
            }
            col = col * SmoothStep(1.0f, 0.85f, r);
            c.At(x, y) = col;
        }
    // Sparks are drawn after the fill so they land on top of the fireball; state restarts from the
    // seed each call, so the sparks keep their angles and speeds across frames and only their
    // reach and brightness change with t.
    if (variant == 1) {
        // Sparks: streaks flying out.
        for (int i = 0; i < 24; ++i) {
            const float a = Rand01(state) * 2.0f * pi;
            const float speed = 0.5f + 0.5f * Rand01(state);
            // The outer end is capped at 0.92 to stay inside the frame; the inner end trails by
            // 0.12 and is clamped at the centre.
            const float r1 = std::fmin(0.92f, 0.1f + speed * (0.2f + 0.8f * t));
            const float r0 = std::fmax(0.0f, r1 - 0.12f);
            const float bright = (1.0f - t) * (0.6f + 0.4f * Rand01(state));
            c.AddLine(half + r0 * half * std::cos(a), half + r0 * half * std::sin(a), half + r1 * half * std::cos(a),
                      half + r1 * half * std::sin(a), 1.5f, Rgb{1.0f, 0.85f, 0.5f} * bright);
        }
    }
}

// A puff of grey smoke that swells and thins.
void PaintSmoke(Canvas &c, int variant, float t)
{
    const int n = c.width();
    const float half = n / 2.0f;
    const uint32_t seed = 1500u + static_cast<uint32_t>(variant) * 91u;
    const float radius = 0.35f + 0.5f * t;
    // Strength is 1.12 at t = 0 and 0.02 at t = 1, so a faint puff remains in the last frame.
    const float strength = 1.1f * std::pow(1.0f - t, 1.3f) + 0.02f;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const float dx = (x + 0.5f - half) / half, dy = (y + 0.5f - half) / half;
            const float r = std::sqrt(dx * dx + dy * dy);
            const float turb = Fbm3(dx * 2.5f + variant, dy * 2.5f, t * 0.8f, 4, seed);
            const float edge = radius * (0.7f + 0.6f * turb);
            const float v = SmoothStep(edge, 0.0f, r) * (0.5f + 0.7f * turb) * strength;
            c.At(x, y) = Rgb{0.85f, 0.85f, 0.85f} * (v * SmoothStep(1.0f, 0.85f, r));
        }
}

// One frame of the shock wave: its colour and its opacity.
void PaintWave(Canvas &color, Canvas &alpha, float t)
{
    const int n = color.width();
    const float half = n / 2.0f;
    // The ring grows from 0.12 to 0.92 while its band widens from 0.05 to 0.17.
    const float ring_r = 0.12f + 0.8f * t;
    const float width = 0.05f + 0.12f * t;
    const float fade = std::pow(1.0f - t, 0.8f);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const float dx = (x + 0.5f - half) / half, dy = (y + 0.5f - half) / half;
            const float r = std::sqrt(dx * dx + dy * dy);
            const float a = std::atan2(dy, dx);
            // Noise is sampled on a circle by angle, so the ripple joins up where atan2 wraps at
            // plus and minus pi.
            const float ripple = 0.75f + 0.5f * Noise3(std::cos(a) * 4.0f, std::sin(a) * 4.0f, t * 3.0f, 2100);
            // Sharp outer front, softer trailing edge.
            const float d = r - ring_r;
            // The outer side uses 0.35 of the width, so the front falls off about three times
            // faster than the trailing side.
            const float ring = d > 0 ? std::exp(-std::pow(d / (width * 0.35f), 2.0f))
                                     : std::exp(-std::pow(d / width, 2.0f));
            const float inner = 0.15f * SmoothStep(ring_r, 0.0f, r);
            const float o = Clamp01((ring * ripple + inner) * fade) * SmoothStep(1.0f, 0.9f, r);
            color.At(x, y) = Mix(Rgb{0.45f, 0.65f, 1.0f}, Rgb{0.95f, 0.97f, 1.0f}, Clamp01(ring));
            // Opacity goes to all three channels of the companion image.
            alpha.At(x, y) = Rgb{o, o, o};
        }
}

} // namespace

void PaintAnimationFrames(PictureSink &sink)
{
    const char *explosions[] = {"exp01_", "exp02_", "exp03_"};
    for (int v = 0; v < 3; ++v)
        for (int f = 0; f < 16; ++f) {
            // 16 frames with t = f / 15 run from 0 to 1 inclusive.
            Canvas c(128, 128);
            PaintExplosion(c, v, f / 15.0f);
            Emit(sink, FrameName(explosions[v], f), c);
        }
    const char *smokes[] = {"smoke01_", "smoke02_", "smoke03_"};
    // Each variant divides by its own count minus one, so every sequence starts at t = 0 and ends
    // at t = 1; 15 frames step by 1/14.
    const int smoke_frames[] = {16, 15, 15};
    for (int v = 0; v < 3; ++v)
        for (int f = 0; f < smoke_frames[v]; ++f) {
            Canvas c(64, 64);
            PaintSmoke(c, v, f / static_cast<float>(smoke_frames[v] - 1));
            Emit(sink, FrameName(smokes[v], f), c);
        }
    for (int f = 0; f < 21; ++f) {
        Canvas color(128, 128), alpha(128, 128);
        PaintWave(color, alpha, f / 20.0f);
        Emit(sink, FrameName("wave", f), color);
        // Each colour frame is followed by its alpha companion, whose name only adds the suffix
        // "1".
        Emit(sink, FrameName("wave", f, "1"), alpha);
    }
}
