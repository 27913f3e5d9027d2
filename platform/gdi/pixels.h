// A view of pixel memory in any of the layouts GDI and DirectDraw deal
// with (1/4/8-bit indexed, 16-bit with masks, 24-bit BGR, 32-bit with
// masks), and the pixel routines both libraries share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/gdi.h"

namespace vx::gdi {

struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
};

Channel MakeChannel(uint32_t mask);

struct Canvas {
    uint8_t *top = nullptr;   // first byte of the top row
    ptrdiff_t pitch = 0;      // bytes from a row to the one below it
    int width = 0;
    int height = 0;
    int bpp = 0;              // 1, 4, 8, 16, 24 or 32
    Channel red, green, blue, alpha;
    const RGBQUAD *palette = nullptr; // indexed layouts
    int palette_size = 0;

    bool indexed() const { return bpp <= 8; }
    bool valid() const { return top != nullptr && width > 0 && height > 0; }
    uint8_t *row(int y) const { return top + pitch * y; }
};

// Sets bpp and masks; 16 bits without masks is 5-5-5, 24 and 32 bits
// without masks are 8-8-8 (blue in the low byte).
void SetFormat(Canvas *canvas, int bpp, uint32_t red_mask = 0, uint32_t green_mask = 0, uint32_t blue_mask = 0,
               uint32_t alpha_mask = 0);
bool SameLayout(const Canvas &a, const Canvas &b);

uint32_t ReadRaw(const Canvas &canvas, int x, int y);
void WriteRaw(const Canvas &canvas, int x, int y, uint32_t raw);
// The value mask of one pixel (bpp low bits set).
uint32_t RawMask(const Canvas &canvas);

// Rows of raw values, the layout's switch taken once a row: the pixels
// at columns xs[0..n) of row y; n pixels from (x, y) on; n pixels set.
void ReadRawAt(const Canvas &canvas, int y, const int *xs, int n, uint32_t *out);
void ReadRawSpan(const Canvas &canvas, int x, int y, int n, uint32_t *out);
void WriteRawSpan(const Canvas &canvas, int x, int y, int n, const uint32_t *raw);
void FillRawSpan(const Canvas &canvas, int x, int y, int n, uint32_t raw);

COLORREF RawToColor(const Canvas &canvas, uint32_t raw);
uint32_t ColorToRaw(const Canvas &canvas, COLORREF color);
int NearestPaletteIndex(const RGBQUAD *palette, int count, COLORREF color);

// ColorToRaw(dst, RawToColor(src, raw)) between two layouts, through one
// table per source channel where both have channel masks of at most 8
// bits a channel (the usual 5-5-5, 5-6-5 and 8-8-8 ones). The tables of a
// pair of layouts are made at its first use and kept for every later blit
// between them. The canvases must outlive the converter.
class LayoutConverter {
public:
    LayoutConverter() = default;  // gives every value back as it is until assigned
    LayoutConverter(const Canvas &src, const Canvas &dst);
    uint32_t operator()(uint32_t raw) const
    {
        if (!tables_)
            return src_ ? ColorToRaw(*dst_, RawToColor(*src_, raw)) : raw;
        const Tables &t = *tables_;
        return t.red[(raw & t.src_red.mask) >> t.src_red.shift] |
               t.green[(raw & t.src_green.mask) >> t.src_green.shift] |
               t.blue[(raw & t.src_blue.mask) >> t.src_blue.shift];
    }

    struct Tables {
        Channel src_red, src_green, src_blue;
        uint32_t dst_masks[3] = {};
        uint32_t red[256] = {}, green[256] = {}, blue[256] = {};
    };

private:
    const Canvas *src_ = nullptr;
    const Canvas *dst_ = nullptr;
    const Tables *tables_ = nullptr;
};

// One 8-bit channel value from a field of `bits` bits, by bit replication
// (so a field's largest value gives 255).
uint32_t ExpandChannel(uint32_t value, int bits);

// Raster operation of a ROP3 code on pixel values (bitwise, as GDI does).
uint32_t ApplyRop3(DWORD rop, uint32_t pattern, uint32_t source, uint32_t dest);
bool RopUsesSource(DWORD rop);
bool RopUsesPattern(DWORD rop);

// Intersection of two rectangles; false when empty.
bool IntersectRects(RECT *out, const RECT &a, const RECT &b);

} // namespace vx::gdi
