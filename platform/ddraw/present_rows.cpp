#include "ddraw/present_rows.h"

#include <algorithm>
#include <cstring>

namespace vx::ddraw {

Placement Place(int w, int h, int out_w, int out_h)
{
    Placement p;
    if (w <= 0 || h <= 0 || out_w <= 0 || out_h <= 0)
        return p;
    const double scale = std::min(double(out_w) / w, double(out_h) / h);
    p.width = std::min(out_w, std::max(1, int(w * scale + 0.5)));
    p.height = std::min(out_h, std::max(1, int(h * scale + 0.5)));
    p.x = (out_w - p.width) / 2;
    p.y = (out_h - p.height) / 2;
    return p;
}

void ConvertRow(const gdi::Canvas &c, int x, int y, int width, uint32_t *out)
{
    const uint8_t *row = c.row(y);
    if (c.bpp == 32 && c.red.mask == 0xFF0000 && c.green.mask == 0xFF00 && c.blue.mask == 0xFF) {
        const auto *src = reinterpret_cast<const uint32_t *>(row) + x;
        for (int i = 0; i < width; ++i)
            out[i] = src[i] & 0x00FFFFFFu;
    } else if (c.bpp == 16 && c.red.mask == 0xF800 && c.green.mask == 0x07E0 && c.blue.mask == 0x001F) {
        const auto *src = reinterpret_cast<const uint16_t *>(row) + x;
        for (int i = 0; i < width; ++i) {
            const uint32_t p = src[i];
            const uint32_t r5 = (p >> 11) & 31, g6 = (p >> 5) & 63, b5 = p & 31;
            out[i] = (((r5 << 3) | (r5 >> 2)) << 16) | (((g6 << 2) | (g6 >> 4)) << 8) | ((b5 << 3) | (b5 >> 2));
        }
    } else {
        for (int i = 0; i < width; ++i) {
            const COLORREF col = gdi::RawToColor(c, gdi::ReadRaw(c, x + i, y));
            out[i] = (uint32_t(GetRValue(col)) << 16) | (uint32_t(GetGValue(col)) << 8) | GetBValue(col);
        }
    }
}

namespace {

uint32_t *RowOf(uint32_t *out, ptrdiff_t pitch, int y)
{
    return reinterpret_cast<uint32_t *>(reinterpret_cast<uint8_t *>(out) + pitch * y);
}

void FillBars(uint32_t *out, ptrdiff_t pitch, int out_w, int out_h, const Placement &p)
{
    for (int y = 0; y < out_h; ++y) {
        uint32_t *row = RowOf(out, pitch, y);
        if (y < p.y || y >= p.y + p.height) {
            std::memset(row, 0, size_t(out_w) * 4);
            continue;
        }
        std::memset(row, 0, size_t(p.x) * 4);
        std::memset(row + p.x + p.width, 0, size_t(out_w - p.x - p.width) * 4);
    }
}

// 0..256 weight of b against a, on all three channels at once.
inline uint32_t Mix(uint32_t a, uint32_t b, uint32_t weight)
{
    const uint32_t keep = 256 - weight;
    const uint32_t rb = (((a & 0xFF00FFu) * keep + (b & 0xFF00FFu) * weight) >> 8) & 0xFF00FFu;
    const uint32_t g = (((a & 0x00FF00u) * keep + (b & 0x00FF00u) * weight) >> 8) & 0x00FF00u;
    return rb | g;
}

// Source position of each destination pixel centre in 24.8 fixed point,
// clamped to the frame.
void SourceSteps(int src, int dst, std::vector<int32_t> *steps)
{
    steps->resize(size_t(dst));
    for (int i = 0; i < dst; ++i) {
        double s = (i + 0.5) * double(src) / dst - 0.5;
        s = std::max(0.0, std::min(s, double(src - 1)));
        (*steps)[size_t(i)] = int32_t(s * 256.0 + 0.5);
    }
}

void ScaleFiltered(const gdi::Canvas &c, const RECT &area, uint32_t *out, ptrdiff_t pitch, const Placement &p,
                   std::vector<uint32_t> *scratch)
{
    const int w = area.right - area.left, h = area.bottom - area.top;
    std::vector<int32_t> xs, ys;
    SourceSteps(w, p.width, &xs);
    SourceSteps(h, p.height, &ys);
    // Two converted source rows and the same two filtered across.
    scratch->resize(size_t(w) * 2 + size_t(p.width) * 2);
    uint32_t *source[2] = {scratch->data(), scratch->data() + w};
    uint32_t *across[2] = {source[1] + w, source[1] + w + p.width};
    int held[2] = {-1, -1};
    auto filtered = [&](int sy, int slot) {
        if (held[slot] == sy)
            return across[slot];
        if (held[1 - slot] == sy) {
            std::swap(source[0], source[1]);
            std::swap(across[0], across[1]);
            std::swap(held[0], held[1]);
            return across[slot];
        }
        ConvertRow(c, area.left, area.top + sy, w, source[slot]);
        const uint32_t *s = source[slot];
        uint32_t *a = across[slot];
        for (int x = 0; x < p.width; ++x) {
            const int32_t pos = xs[size_t(x)];
            const int x0 = pos >> 8, x1 = std::min(x0 + 1, w - 1);
            a[x] = Mix(s[x0], s[x1], uint32_t(pos & 0xFF));
        }
        held[slot] = sy;
        return a;
    };
    for (int y = 0; y < p.height; ++y) {
        const int32_t pos = ys[size_t(y)];
        const int y0 = pos >> 8, y1 = std::min(y0 + 1, h - 1);
        const uint32_t weight = uint32_t(pos & 0xFF);
        const uint32_t *top = filtered(y0, 0);
        uint32_t *dst = RowOf(out, pitch, p.y + y) + p.x;
        if (weight == 0) {
            std::memcpy(dst, top, size_t(p.width) * 4);
            continue;
        }
        const uint32_t *bottom = filtered(y1, 1);
        for (int x = 0; x < p.width; ++x)
            dst[x] = Mix(top[x], bottom[x], weight);
    }
}

} // namespace

ScaleMethod PresentRows(const gdi::Canvas &canvas, const RECT &area, uint32_t *out, ptrdiff_t pitch, int out_w,
                        int out_h, bool bars, std::vector<uint32_t> *scratch)
{
    const int w = area.right - area.left, h = area.bottom - area.top;
    const Placement p = Place(w, h, out_w, out_h);
    if (p.width <= 0)
        return ScaleMethod::kCopy;
    if (bars)
        FillBars(out, pitch, out_w, out_h, p);
    if (p.width == w && p.height == h) {
        for (int y = 0; y < h; ++y)
            ConvertRow(canvas, area.left, area.top + y, w, RowOf(out, pitch, p.y + y) + p.x);
        return ScaleMethod::kCopy;
    }
    if (p.width % w == 0 && p.height % h == 0) {
        const int kx = p.width / w, ky = p.height / h;
        scratch->resize(size_t(w));
        for (int y = 0; y < h; ++y) {
            ConvertRow(canvas, area.left, area.top + y, w, scratch->data());
            uint32_t *first = RowOf(out, pitch, p.y + y * ky) + p.x;
            uint32_t *d = first;
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < kx; ++k)
                    *d++ = (*scratch)[size_t(x)];
            for (int k = 1; k < ky; ++k)
                std::memcpy(RowOf(out, pitch, p.y + y * ky + k) + p.x, first, size_t(p.width) * 4);
        }
        return ScaleMethod::kInteger;
    }
    ScaleFiltered(canvas, area, out, pitch, p, scratch);
    return ScaleMethod::kFiltered;
}

} // namespace vx::ddraw
