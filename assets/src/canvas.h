// A small RGB painting surface for the pack's pictures: float channels,
// rows from the top, soft shapes, noise and a block font; saved through the
// image library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Rgb {
    float r, g, b;
};

inline Rgb operator*(const Rgb &c, float k) { return {c.r * k, c.g * k, c.b * k}; }
inline Rgb operator+(const Rgb &a, const Rgb &b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
Rgb Mix(const Rgb &a, const Rgb &b, float t);

class Canvas {
public:
    Canvas(int width, int height, Rgb fill = {0, 0, 0});

    int width() const { return w_; }
    int height() const { return h_; }
    Rgb &At(int x, int y) { return px_[static_cast<size_t>(y) * w_ + x]; }
    const Rgb &At(int x, int y) const { return px_[static_cast<size_t>(y) * w_ + x]; }
    void Add(int x, int y, const Rgb &c);
    // Blends c over the pixel with weight a (0..1).
    void Blend(int x, int y, const Rgb &c, float a);

    // Filled rectangle (inclusive left/top, exclusive right/bottom).
    void FillRect(int left, int top, int right, int bottom, const Rgb &c);
    // One-pixel outline of the rectangle.
    void FrameRect(int left, int top, int right, int bottom, const Rgb &c);
    // Anti-aliased line of the given width, added.
    void AddLine(float x0, float y0, float x1, float y1, float width, const Rgb &c);
    // Text in the block font, cell 6 x 8 scaled by `scale`, its top-left at (x, y).
    void Text(int x, int y, const std::string &text, int scale, const Rgb &c);
    static int TextWidth(const std::string &text, int scale);

    // Saves as JPEG (quality 92) or PNG by the code of the image library.
    bool Save(const std::string &path, int format) const;

private:
    int w_, h_;
    std::vector<Rgb> px_;
};

// Value noise in 3D, 0..1, and its fractal sum over octaves (0..1).
float Noise3(float x, float y, float z, uint32_t seed);
float Fbm3(float x, float y, float z, int octaves, uint32_t seed);
// Deterministic random 0..1 from a running state.
float Rand01(uint32_t &state);
float Clamp01(float v);
float SmoothStep(float a, float b, float v);
