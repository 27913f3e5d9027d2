/*
 * Implements a float RGB raster, stored row-major from the top, where writes to coordinates off
 * the canvas do nothing, so shapes may run past the edges. Add sums colours without clamping, so
 * channels can exceed 1 while painting; Save alone clamps them to 0..1 and packs them into the
 * 24-bit, bottom-up rows of a DibImage. Text looks up characters in a 5 x 7 glyph table and blends
 * each set cell as a block. The seeded value noise, its octave sum and the running random
 * generator share no state with the canvas.
 */
#include "canvas.h"

#include <algorithm>
#include <cmath>

#include "image/dib_image.h"

// Linear blend: t = 0 gives a and t = 1 gives b; t is not clamped here.
Rgb Mix(const Rgb &a, const Rgb &b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

float SmoothStep(float a, float b, float v)
{
    // a may exceed b for a falling edge: SmoothStep(1.0f, 0.7f, r) is 1 for r <= 0.7 and 0 for r
    // >= 1. Example: a = 0, b = 2, v = 1 gives t = 0.5 and a result of 0.5.
    const float t = Clamp01((v - a) / (b - a));
    return t * t * (3.0f - 2.0f * t);
}

// The pixel count is computed in size_t, and At indexes y * w_ + x.
Canvas::Canvas(int width, int height, Rgb fill) : w_(width), h_(height), px_(static_cast<size_t>(width) * height, fill) {}

void Canvas::Add(int x, int y, const Rgb &c)
{
    if (x < 0 || y < 0 || x >= w_ || y >= h_)
        return;
    Rgb &p = At(x, y);
    // Additive with no clamp, so repeated strokes can build up past 1.
    p = p + c;
}

void Canvas::Blend(int x, int y, const Rgb &c, float a)
{
    if (x < 0 || y < 0 || x >= w_ || y >= h_)
        return;
    Rgb &p = At(x, y);
    // The weight is clamped so that a weight outside 0..1 cannot push the colour beyond either
    // end.
    p = Mix(p, c, Clamp01(a));
}

void Canvas::FillRect(int left, int top, int right, int bottom, const Rgb &c)
{
    // Both ranges are clipped to the canvas; if right <= left or bottom <= top, nothing is drawn.
    for (int y = std::max(0, top); y < std::min(h_, bottom); ++y)
        for (int x = std::max(0, left); x < std::min(w_, right); ++x)
            At(x, y) = c;
}

void Canvas::FrameRect(int left, int top, int right, int bottom, const Rgb &c)
{
    // Blend at full weight drops any edge pixels that fall off the canvas; each corner is written
    // twice with the same colour.
    for (int x = left; x < right; ++x) {
        Blend(x, top, c, 1.0f);
        Blend(x, bottom - 1, c, 1.0f);
    }
    for (int y = top; y < bottom; ++y) {
        Blend(left, y, c, 1.0f);
        Blend(right - 1, y, c, 1.0f);
    }
}

void Canvas::AddLine(float x0, float y0, float x1, float y1, float width, const Rgb &c)
{
    // The box is padded by the full width plus one pixel, which covers the half-width and the
    // one-pixel soft fringe.
    const int minx = static_cast<int>(std::floor(std::min(x0, x1) - width - 1));
    const int maxx = static_cast<int>(std::ceil(std::max(x0, x1) + width + 1));
    const int miny = static_cast<int>(std::floor(std::min(y0, y1) - width - 1));
    const int maxy = static_cast<int>(std::ceil(std::max(y0, y1) + width + 1));
    const float dx = x1 - x0, dy = y1 - y0;
    const float len2 = dx * dx + dy * dy;
    for (int y = std::max(0, miny); y <= std::min(h_ - 1, maxy); ++y)
        for (int x = std::max(0, minx); x <= std::min(w_ - 1, maxx); ++x) {
            const float px = x + 0.5f, py = y + 0.5f;
            // Projects the pixel centre onto the segment; a zero-length segment keeps t = 0, so it
            // draws a round dot at its start.
            float t = len2 > 0 ? ((px - x0) * dx + (py - y0) * dy) / len2 : 0.0f;
            t = Clamp01(t);
            const float ex = x0 + t * dx - px, ey = y0 + t * dy - py;
            const float d = std::sqrt(ex * ex + ey * ey);
            // Full cover within half the width less half a pixel, fading over one pixel. Example:
            // width 2 gives 1 at d <= 0.5, 0.5 at d = 1 and 0 from d = 1.5.
            const float cover = Clamp01(width * 0.5f + 0.5f - d);
            if (cover > 0)
                Add(x, y, c * cover);
        }
}

namespace {

// 5 x 7 glyphs, one string of 35 cells a character ('#' set).
struct Glyph {
    char ch;
    const char *rows;
};

// FindGlyph searches this table linearly; a character missing from it gets nullptr, and Text
// leaves its cell blank.
const Glyph glyphs[] = {
    {'A', " ### #   ##   #######   ##   ##   #"}, {'B', "#### #   ##   ##### #   ##   ##### "},
    {'C', " ### #   ##    #    #    #   # ### "}, {'D', "#### #   ##   ##   ##   ##   ##### "},
    {'E', "######    #    #### #    #    #####"}, {'F', "######    #    #### #    #    #    "},
    {'G', " ### #   ##    # ####   ##   # ####"}, {'H', "#   ##   ##   #######   ##   ##   #"},
    {'I', " ###   #    #    #    #    #   ### "}, {'J', "  ###   #    #    #    #  # #   ## "},
    {'K', "#   ##  # # #  ##   # #  #  # #   #"}, {'L', "#    #    #    #    #    #    #####"},
    {'M', "#   ### ### # ##   ##   ##   ##   #"}, {'N', "#   ###  ## # ##  ###   ##   ##   #"},
    {'O', " ### #   ##   ##   ##   ##   # ### "}, {'P', "#### #   ##   ##### #    #    #    "},
    {'Q', " ### #   ##   ##   ## # ##  #  ## #"}, {'R', "#### #   ##   ##### # #  #  # #   #"},
    {'S', " #####    #     ###     #    ##### "}, {'T', "#####  #    #    #    #    #    #  "},
    {'U', "#   ##   ##   ##   ##   ##   # ### "}, {'V', "#   ##   ##   ##   ##   # # #   #  "},
    {'W', "#   ##   ##   ##   ## # ## # # # # "}, {'X', "#   ##   # # #   #   # # #   ##   #"},
    {'Y', "#   ##   # # #   #    #    #    #  "}, {'Z', "#####    #   #   #   #   #    #####"},
    {'0', " ### #   ##  ### # ###  ##   # ### "}, {'1', "  #   ##    #    #    #    #   ### "},
    {'2', " ### #   #    #   #   #   #   #####"}, {'3', "#####   #   #     #     ##   # ### "},
    {'4', "   #   ##  # # #  # #####   #    # "}, {'5', "######    ####     #    ##   # ### "},
    {'6', "  ##  #   #    #### #   ##   # ### "}, {'7', "#####    #   #   #   #    #    #   "},
    {'8', " ### #   ##   # ### #   ##   # ### "}, {'9', " ### #   ##   # ####    #   #  ##  "},
    {'.', "                              ##   "}, {'!', "  #    #    #    #    #         #  "},
    {'-', "                ###                "},   {':', "      ##   ##        ##   ##       "},
};

const char *FindGlyph(char c)
{
    for (const Glyph &g : glyphs)
        if (g.ch == c)
            return g.rows;
    return nullptr;
}

} // namespace

// Each character takes 6 columns, 5 of glyph and 1 of gap, and the last gap is dropped. Example:
// "PAUSED" at scale 3 gives 6 * 6 * 3 - 3 = 105.
int Canvas::TextWidth(const std::string &text, int scale) { return static_cast<int>(text.size()) * 6 * scale - scale; }

void Canvas::Text(int x, int y, const std::string &text, int scale, const Rgb &c)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const char *rows = FindGlyph(text[i]);
        if (!rows)
            continue;
        // Checking against the string's length keeps a row string shorter than 35 cells from being
        // read past its end.
        const size_t n = std::char_traits<char>::length(rows);
        for (int gy = 0; gy < 7; ++gy)
            for (int gx = 0; gx < 5; ++gx) {
                const size_t k = static_cast<size_t>(gy) * 5 + gx;
                if (k >= n || rows[k] != '#')
                    continue;
                for (int sy = 0; sy < scale; ++sy)
                    for (int sx = 0; sx < scale; ++sx)
                        Blend(x + static_cast<int>(i) * 6 * scale + gx * scale + sx, y + gy * scale + sy, c, 1.0f);
            }
    }
}

bool Canvas::Save(const std::string &path, int format) const
{
    DibImage image;
    if (!image.Create(w_, h_, 24, format))
        return false;
    uint8_t *bits = image.GetBits();
    // A row may be padded beyond w_ * 3 bytes, so rows are addressed by the stride.
    const uint32_t stride = image.GetRowBytes();
    for (int y = 0; y < h_; ++y) {
        // The image's rows run from the bottom.
        uint8_t *row = bits + static_cast<size_t>(h_ - 1 - y) * stride;
        for (int x = 0; x < w_; ++x) {
            const Rgb &p = At(x, y);
            // Samples are stored blue, green, red within each pixel.
            row[x * 3 + 0] = static_cast<uint8_t>(std::lround(Clamp01(p.b) * 255.0f));
            row[x * 3 + 1] = static_cast<uint8_t>(std::lround(Clamp01(p.g) * 255.0f));
            row[x * 3 + 2] = static_cast<uint8_t>(std::lround(Clamp01(p.r) * 255.0f));
        }
    }
    // Only format code 2 sets a quality; every code is passed on to the image unchanged.
    if (format == 2)
        image.SetJpegQuality(92);
    return image.Save(path.c_str(), format);
}

namespace {

uint32_t Hash(int x, int y, int z, uint32_t seed)
{
    uint32_t h = seed * 0x9E3779B1u;
    h ^= static_cast<uint32_t>(x) * 0x85EBCA77u;
    h = (h << 13) | (h >> 19);
    h ^= static_cast<uint32_t>(y) * 0xC2B2AE3Du;
    h = (h << 11) | (h >> 21);
    h ^= static_cast<uint32_t>(z) * 0x27D4EB2Fu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

// The hash's low 24 bits are divided by 2^24 - 1, giving 0..1 inclusive.
float Lattice(int x, int y, int z, uint32_t seed) { return (Hash(x, y, z, seed) & 0xFFFFFF) / 16777215.0f; }

float Fade(float t) { return t * t * (3.0f - 2.0f * t); }

} // namespace

float Noise3(float x, float y, float z, uint32_t seed)
{
    // floor rather than truncation, so a negative coordinate takes the lower corner: -0.3 gives -1
    // and a fraction of 0.7.
    const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y)),
              iz = static_cast<int>(std::floor(z));
    // Fade has zero slope at each lattice point, which hides the cell seams.
    const float fx = Fade(x - ix), fy = Fade(y - iy), fz = Fade(z - iz);
    float v[2][2];
    for (int dz = 0; dz < 2; ++dz)
        for (int dy = 0; dy < 2; ++dy) {
            const float a = Lattice(ix, iy + dy, iz + dz, seed), b = Lattice(ix + 1, iy + dy, iz + dz, seed);
            // Interpolates along x first, then along y on the next line, then along z.
            v[dz][dy] = a + (b - a) * fx;
        }
    const float p = v[0][0] + (v[0][1] - v[0][0]) * fy;
    const float q = v[1][0] + (v[1][1] - v[1][0]) * fy;
    return p + (q - p) * fz;
}

float Fbm3(float x, float y, float z, int octaves, uint32_t seed)
{
    float sum = 0.0f, amp = 0.5f, total = 0.0f;
    for (int i = 0; i < octaves; ++i) {
        // Each octave has its own seed (i * 101 added), a frequency 2.03 times higher and half the
        // amplitude. Dividing by the sum of the amplitudes keeps the result in 0..1; for example,
        // 3 octaves sum to 0.875.
        sum += amp * Noise3(x, y, z, seed + static_cast<uint32_t>(i) * 101u);
        total += amp;
        x *= 2.03f;
        y *= 2.03f;
        z *= 2.03f;
        amp *= 0.5f;
    }
    return sum / total;
}

float Rand01(uint32_t &state)
{
    // Unsigned wrap makes this step modulo 2^32; the top 24 bits then give a value in [0, 1).
    state = state * 1664525u + 1013904223u;
    return (state >> 8) / 16777216.0f;
}
