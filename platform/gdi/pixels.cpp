/*
 * Converts between pixel values and colours for canvases of 1 to 32 bits per pixel. SetFormat
 * turns each channel mask into a Channel (shift and width), and RawToColor and ColorToRaw go
 * through those channels, or through the palette for indexed formats. ReadRaw and WriteRaw handle
 * one pixel of any depth, while the span and gather routines take byte-wise fast paths for
 * whole-byte depths and fall back to the single-pixel ones otherwise. LayoutConverter shares
 * per-layout-pair lookup tables kept in a process-wide cache guarded by a lock. The file also
 * evaluates ternary raster operations from their truth-table code and intersects rectangles.
 */
#include "gdi/pixels.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace vx::gdi {

// Finds the run of set bits in a mask: shift is the number of zero bits below it and bits the
// length of the run, e.g. 0x03E0 gives shift 5 and bits 5. A zero mask returns at once, because
// the shift loop would never end on it; set bits above a gap in the mask are not counted.
Channel MakeChannel(uint32_t mask)
{
    Channel c;
    c.mask = mask;
    if (mask == 0)
        return c;
    while (((mask >> c.shift) & 1u) == 0)
        ++c.shift;
    uint32_t m = mask >> c.shift;
    while (m & 1u) {
        ++c.bits;
        m >>= 1;
    }
    return c;
}

// Masks left all zero pick defaults: 16 bits gets five bits per channel and 24 or 32 bits get
// eight per channel, red highest. Depths of 8 or less end with all four channels empty; an alpha
// mask only survives above 8 bits.
void SetFormat(Canvas *canvas, int bpp, uint32_t red_mask, uint32_t green_mask, uint32_t blue_mask,
               uint32_t alpha_mask)
{
    canvas->bpp = bpp;
    if (bpp == 16 && (red_mask | green_mask | blue_mask) == 0) {
        red_mask = 0x7C00;
        green_mask = 0x03E0;
        blue_mask = 0x001F;
    } else if ((bpp == 24 || bpp == 32) && (red_mask | green_mask | blue_mask) == 0) {
        red_mask = 0xFF0000;
        green_mask = 0x00FF00;
        blue_mask = 0x0000FF;
    }
    if (bpp <= 8)
        red_mask = green_mask = blue_mask = alpha_mask = 0;
    canvas->red = MakeChannel(red_mask);
    canvas->green = MakeChannel(green_mask);
    canvas->blue = MakeChannel(blue_mask);
    canvas->alpha = MakeChannel(alpha_mask);
}

// Layouts match only for equal depths of a non-indexed format whose four masks, alpha included,
// are all equal.
bool SameLayout(const Canvas &a, const Canvas &b)
{
    if (a.bpp != b.bpp)
        return false;
    if (a.indexed())
        return false; // palettes may differ
    return a.red.mask == b.red.mask && a.green.mask == b.green.mask && a.blue.mask == b.blue.mask &&
           a.alpha.mask == b.alpha.mask;
}

// All bits a pixel of this depth can hold; 32 is handled apart because shifting 1u by 32 is
// undefined.
uint32_t RawMask(const Canvas &canvas)
{
    return canvas.bpp >= 32 ? 0xFFFFFFFFu : ((1u << canvas.bpp) - 1u);
}

// Bytes of 16 to 32 bit pixels are little-endian; below 8 bits the leftmost pixel sits in the high
// bits, e.g. x = 10 at 1 bpp is bit 5 of byte 1, and an even x at 4 bpp is the high nibble. Other
// depths read 0.
uint32_t ReadRaw(const Canvas &canvas, int x, int y)
{
    const uint8_t *row = canvas.row(y);
    switch (canvas.bpp) {
    case 1:
        return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    case 4:
        return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
    case 8:
        return row[x];
    case 16:
        return uint32_t(row[2 * x]) | (uint32_t(row[2 * x + 1]) << 8);
    case 24:
        return uint32_t(row[3 * x]) | (uint32_t(row[3 * x + 1]) << 8) | (uint32_t(row[3 * x + 2]) << 16);
    case 32: {
        const uint8_t *p = row + 4 * x;
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    }
    }
    return 0;
}

// Sub-byte depths read, modify and write the byte so neighbouring pixels keep their bits; raw bits
// above the depth are dropped.
void WriteRaw(const Canvas &canvas, int x, int y, uint32_t raw)
{
    uint8_t *row = canvas.row(y);
    switch (canvas.bpp) {
    case 1: {
        uint8_t bit = uint8_t(0x80u >> (x & 7));
        if (raw & 1u)
            row[x >> 3] |= bit;
        else
            row[x >> 3] &= uint8_t(~bit);
        break;
    }
    case 4:
        if (x & 1)
            row[x >> 1] = uint8_t((row[x >> 1] & 0xF0) | (raw & 0x0F));
        else
            row[x >> 1] = uint8_t((row[x >> 1] & 0x0F) | ((raw & 0x0F) << 4));
        break;
    case 8:
        row[x] = uint8_t(raw);
        break;
    case 16:
        row[2 * x] = uint8_t(raw);
        row[2 * x + 1] = uint8_t(raw >> 8);
        break;
    case 24:
        row[3 * x] = uint8_t(raw);
        row[3 * x + 1] = uint8_t(raw >> 8);
        row[3 * x + 2] = uint8_t(raw >> 16);
        break;
    case 32: {
        uint8_t *p = row + 4 * x;
        p[0] = uint8_t(raw);
        p[1] = uint8_t(raw >> 8);
        p[2] = uint8_t(raw >> 16);
        p[3] = uint8_t(raw >> 24);
        break;
    }
    }
}

// Gathers the pixels of row y at the n columns listed in xs, in any order and with repeats
// allowed; 1 and 4 bits go through ReadRaw.
void ReadRawAt(const Canvas &c, int y, const int *xs, int n, uint32_t *out)
{
    const uint8_t *row = c.row(y);
    switch (c.bpp) {
    case 8:
        for (int i = 0; i < n; ++i)
            out[i] = row[xs[i]];
        return;
    case 16:
        for (int i = 0; i < n; ++i) {
            uint16_t v;
            std::memcpy(&v, row + 2 * xs[i], 2);
            out[i] = v;
        }
        return;
    case 24:
        for (int i = 0; i < n; ++i) {
            const uint8_t *p = row + 3 * xs[i];
            out[i] = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
        }
        return;
    case 32:
        for (int i = 0; i < n; ++i)
            std::memcpy(out + i, row + 4 * xs[i], 4);
        return;
    }
    for (int i = 0; i < n; ++i)
        out[i] = ReadRaw(c, xs[i], y);
}

// Reads n consecutive pixels starting at (x, y); no bounds are checked, so x to x + n - 1 must lie
// inside the row.
void ReadRawSpan(const Canvas &c, int x, int y, int n, uint32_t *out)
{
    const uint8_t *row = c.row(y);
    switch (c.bpp) {
    case 8:
        for (int i = 0; i < n; ++i)
            out[i] = row[x + i];
        return;
    case 16: {
        const uint8_t *p = row + 2 * x;
        for (int i = 0; i < n; ++i, p += 2)
            out[i] = uint32_t(p[0]) | (uint32_t(p[1]) << 8);
        return;
    }
    case 24: {
        const uint8_t *p = row + 3 * x;
        for (int i = 0; i < n; ++i, p += 3)
            out[i] = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
        return;
    }
    case 32:
        std::memcpy(out, row + 4 * x, size_t(n) * 4);
        return;
    }
    for (int i = 0; i < n; ++i)
        out[i] = ReadRaw(c, x + i, y);
}

void WriteRawSpan(const Canvas &c, int x, int y, int n, const uint32_t *raw)
{
    uint8_t *row = c.row(y);
    switch (c.bpp) {
    case 8:
        for (int i = 0; i < n; ++i)
            row[x + i] = uint8_t(raw[i]);
        return;
    case 16: {
        uint8_t *p = row + 2 * x;
        for (int i = 0; i < n; ++i, p += 2) {
            p[0] = uint8_t(raw[i]);
            p[1] = uint8_t(raw[i] >> 8);
        }
        return;
    }
    case 24: {
        uint8_t *p = row + 3 * x;
        for (int i = 0; i < n; ++i, p += 3) {
            p[0] = uint8_t(raw[i]);
            p[1] = uint8_t(raw[i] >> 8);
            p[2] = uint8_t(raw[i] >> 16);
        }
        return;
    }
    case 32:
        std::memcpy(row + 4 * x, raw, size_t(n) * 4);
        return;
    }
    for (int i = 0; i < n; ++i)
        WriteRaw(c, x + i, y, raw[i]);
}

// Sets n pixels to one value; 8, 16 and 32 bits fill whole elements at once, while 24 bits and
// sub-byte depths go pixel by pixel.
void FillRawSpan(const Canvas &c, int x, int y, int n, uint32_t raw)
{
    uint8_t *row = c.row(y);
    switch (c.bpp) {
    case 8:
        std::memset(row + x, int(raw & 0xFF), size_t(n));
        return;
    case 16: {
        auto *p = reinterpret_cast<uint16_t *>(row + 2 * x);
        std::fill(p, p + n, uint16_t(raw));
        return;
    }
    case 32: {
        auto *p = reinterpret_cast<uint32_t *>(row + 4 * x);
        std::fill(p, p + n, raw);
        return;
    }
    }
    for (int i = 0; i < n; ++i)
        WriteRaw(c, x + i, y, raw);
}

// Widens a channel value of `bits` bits to 8 bits. Wider channels keep their top 8 bits; narrower
// ones repeat their bit pattern until 8 bits are filled, so all ones gives 255 and zero gives 0.
// For 5 bits, 16 (10000) becomes 1000010000 and then 132; 31 becomes 255.
uint32_t ExpandChannel(uint32_t value, int bits)
{
    if (bits <= 0)
        return 0;
    if (bits >= 8)
        return (value >> (bits - 8)) & 0xFFu;
    uint32_t out = 0;
    int have = 0;
    while (have < 8) {
        out = (out << bits) | value;
        have += bits;
    }
    return (out >> (have - 8)) & 0xFFu;
}

static uint32_t Field(const Channel &c, uint32_t raw)
{
    return ExpandChannel((raw & c.mask) >> c.shift, c.bits);
}

// Narrows an 8-bit value by truncation, or widens it by shifting left for channels over 8 bits:
// 255 into a 5-bit channel at shift 10 gives 31 << 10 = 0x7C00.
static uint32_t Place(const Channel &c, uint32_t value8)
{
    if (c.bits == 0)
        return 0;
    uint32_t v = c.bits >= 8 ? (value8 << (c.bits - 8)) : (value8 >> (8 - c.bits));
    return (v << c.shift) & c.mask;
}

// Indexed values inside the palette use that entry; non-indexed values expand each colour channel
// to 8 bits, ignoring alpha.
COLORREF RawToColor(const Canvas &canvas, uint32_t raw)
{
    if (canvas.indexed()) {
        if (canvas.palette && int(raw) < canvas.palette_size) {
            const RGBQUAD &q = canvas.palette[raw];
            return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
        }
        // A monochrome bitmap without colour table: 0 black, 1 white.
        if (canvas.bpp == 1)
            return raw ? RGB(255, 255, 255) : RGB(0, 0, 0);
        return 0;
    }
    return RGB(Field(canvas.red, raw), Field(canvas.green, raw), Field(canvas.blue, raw));
}

// Squared RGB distance picks the entry; ties keep the lowest index, an exact match stops the
// search, and an empty palette gives 0.
int NearestPaletteIndex(const RGBQUAD *palette, int count, COLORREF color)
{
    int best = 0;
    long best_distance = LONG_MAX;
    for (int i = 0; i < count; ++i) {
        long dr = long(palette[i].rgbRed) - GetRValue(color);
        long dg = long(palette[i].rgbGreen) - GetGValue(color);
        long db = long(palette[i].rgbBlue) - GetBValue(color);
        long d = dr * dr + dg * dg + db * db;
        if (d < best_distance) {
            best_distance = d;
            best = i;
            if (d == 0)
                break;
        }
    }
    return best;
}

// Without a palette a 1-bit canvas compares the sum of the channels with 384: RGB(128,128,128)
// becomes 1 and RGB(127,128,128) becomes 0. Other indexed depths without a palette give 0.
uint32_t ColorToRaw(const Canvas &canvas, COLORREF color)
{
    if (canvas.indexed()) {
        if (canvas.palette && canvas.palette_size > 0)
            return uint32_t(NearestPaletteIndex(canvas.palette, canvas.palette_size, color));
        if (canvas.bpp == 1) {
            // Nearer to white than to black by brightness.
            unsigned sum = GetRValue(color) + GetGValue(color) + GetBValue(color);
            return sum >= 384 ? 1u : 0u;
        }
        return 0;
    }
    return Place(canvas.red, GetRValue(color)) | Place(canvas.green, GetGValue(color)) |
           Place(canvas.blue, GetBValue(color));
}

namespace {

// The tables of every pair of layouts met so far. A process meets a
// handful; past kKeptLayoutPairs (masks from outside files) a pair
// converts pixel by pixel instead.
constexpr size_t kKeptLayoutPairs = 32;

// Finds or builds the tables for one pair of layouts, matched on the source red, green and blue
// masks and the destination masks, under a lock so any thread may ask. Each table maps a source
// field value 0 to 255 to that value expanded to 8 bits and placed in the destination channel.
const LayoutConverter::Tables *TablesFor(const Canvas &src, const Canvas &dst)
{
    using Tables = LayoutConverter::Tables;
    // Never destroyed: destructors of globals still convert pixels at exit.
    static auto &lock = *new std::mutex;
    static auto &kept = *new std::vector<std::unique_ptr<Tables>>;
    const uint32_t dst_masks[3] = {dst.red.mask, dst.green.mask, dst.blue.mask};
    std::lock_guard<std::mutex> hold(lock);
    for (const std::unique_ptr<Tables> &t : kept)
        if (t->src_red.mask == src.red.mask && t->src_green.mask == src.green.mask &&
            t->src_blue.mask == src.blue.mask && std::equal(dst_masks, dst_masks + 3, t->dst_masks))
            return t.get();
    // Once the cache is full, a pair not already in it gets null.
    if (kept.size() == kKeptLayoutPairs)
        return nullptr;
    std::unique_ptr<Tables> t(new Tables);
    t->src_red = src.red;
    t->src_green = src.green;
    t->src_blue = src.blue;
    std::copy(dst_masks, dst_masks + 3, t->dst_masks);
    for (uint32_t v = 0; v < 256; ++v) {
        t->red[v] = Place(dst.red, ExpandChannel(v, src.red.bits));
        t->green[v] = Place(dst.green, ExpandChannel(v, src.green.bits));
        t->blue[v] = Place(dst.blue, ExpandChannel(v, src.blue.bits));
    }
    kept.push_back(std::move(t));
    return kept.back().get();
}

} // namespace

// Keeps pointers to both canvases, so they must outlive the converter. Tables are sought only when
// neither canvas is indexed and no source colour channel is wider than 8 bits, since each table
// has 256 entries indexed by a source field value.
LayoutConverter::LayoutConverter(const Canvas &src, const Canvas &dst) : src_(&src), dst_(&dst)
{
    if (src.indexed() || dst.indexed() || src.red.bits > 8 || src.green.bits > 8 || src.blue.bits > 8)
        return;
    tables_ = TablesFor(src, dst);
}

// Common raster operations return directly; any other code is evaluated on all 32 bits at once by
// ORing the terms its truth table selects. For code 0xCC only i = 2, 3, 6 and 7 are set, and their
// terms combine to s.
uint32_t ApplyRop3(DWORD rop, uint32_t p, uint32_t s, uint32_t d)
{
    switch (rop) {
    case SRCCOPY:
        return s;
    case SRCPAINT:
        return s | d;
    case SRCAND:
        return s & d;
    case SRCINVERT:
        return s ^ d;
    case PATCOPY:
        return p;
    case BLACKNESS:
        return 0;
    case WHITENESS:
        return 0xFFFFFFFFu;
    }
    // General case from the operation's truth table: bit i of the code is
    // the result for pattern, source, destination bits (i>>2, i>>1, i) & 1.
    unsigned code = (rop >> 16) & 0xFF;
    uint32_t r = 0;
    for (unsigned i = 0; i < 8; ++i) {
        if (!(code & (1u << i)))
            continue;
        uint32_t term = ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
        r |= term;
    }
    return r;
}

// Bits of the code with S = 0 lie in mask 0x33 (i = 0, 1, 4, 5), and shifting right by 2 lines up
// their S = 1 partners; PATCOPY's 0xF0 gives 0x30 both ways, so it needs no source.
bool RopUsesSource(DWORD rop)
{
    unsigned code = (rop >> 16) & 0xFF;
    // The result depends on S when swapping the S bit changes it.
    return ((code >> 2) & 0x33) != (code & 0x33);
}

// The same test for P: i = 0 to 3 have P = 0 and shifting by 4 pairs them with i = 4 to 7;
// SRCCOPY's 0xCC gives 0x0C both ways, so it needs no pattern.
bool RopUsesPattern(DWORD rop)
{
    unsigned code = (rop >> 16) & 0xFF;
    return ((code >> 4) & 0x0F) != (code & 0x0F);
}

// Right and bottom edges are excluded, so rectangles that only touch, or an empty input, give an
// all-zero rectangle and false. out may be the same rectangle as a or b, since the result is built
// in a local first.
bool IntersectRects(RECT *out, const RECT &a, const RECT &b)
{
    RECT r;
    r.left = a.left > b.left ? a.left : b.left;
    r.top = a.top > b.top ? a.top : b.top;
    r.right = a.right < b.right ? a.right : b.right;
    r.bottom = a.bottom < b.bottom ? a.bottom : b.bottom;
    if (r.left >= r.right || r.top >= r.bottom) {
        *out = RECT{0, 0, 0, 0};
        return false;
    }
    *out = r;
    return true;
}

} // namespace vx::gdi
