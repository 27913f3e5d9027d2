// Blits and single pixels.
#include "gdi/blit.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vx::gdi {

namespace {

// Converts source pixel values into destination pixel values.
class Converter {
public:
    // Chooses one of four modes from the two layouts. The checks run in order, so matching layouts
    // win over the monochrome rules. Keeps a reference to the destination canvas, so the Converter
    // must not outlive dest.
    Converter(const Canvas &src, COLORREF src_bk, const DcObject &dest) : dst_(dest.canvas)
    {
        // A 1-bit canvas with no palette counts as monochrome. A 1-bit canvas with a palette is
        // treated as indexed and takes the palette branches.
        bool src_mono_ddb = src.bpp == 1 && src.palette_size == 0;
        bool dst_mono_ddb = dst_.bpp == 1 && dst_.palette_size == 0;
        if (SameLayout(src, dst_)) {
            mode_ = Mode::Same;
        } else if (src_mono_ddb && !dst_mono_ddb) {
            // Monochrome to colour: 0 takes the text colour, 1 the background.
            mode_ = Mode::Table;
            table_[0] = ColorToRaw(dst_, dest.text_color);
            table_[1] = ColorToRaw(dst_, dest.bk_color);
        } else if (dst_mono_ddb && !src_mono_ddb) {
            // Colour to monochrome: the source's background colour becomes 1.
            mode_ = Mode::ToMono;
            // Direct-colour sources compare each raw pixel with the background in the source's own
            // raw form. Indexed sources replace this with a per-index table just below.
            key_ = ColorToRaw(src, src_bk);
            if (src.indexed()) {
                mode_ = Mode::Table;
                // One entry per possible index, for example 1 << 4 = 16 entries at 4 bpp. At most
                // 256, which fits table_. Every index whose palette colour equals the background
                // maps to 1.
                int n = 1 << src.bpp;
                for (int i = 0; i < n; ++i)
                    table_[i] = RawToColor(src, uint32_t(i)) == (src_bk & 0xFFFFFF) ? 1u : 0u;
            }
        } else if (src.indexed()) {
            // Indexed to another layout: each index is converted once through its colour, so a row
            // costs one table lookup per pixel.
            mode_ = Mode::Table;
            int n = 1 << src.bpp;
            for (int i = 0; i < n; ++i)
                table_[i] = ColorToRaw(dst_, RawToColor(src, uint32_t(i)));
        } else {
            mode_ = Mode::Color;
            layouts_ = LayoutConverter(src, dst_);
        }
    }

    // Table mode masks to the low 8 bits, so a raw value can never index past table_.
    uint32_t operator()(uint32_t raw) const
    {
        switch (mode_) {
        case Mode::Same:
            return raw;
        case Mode::Table:
            return table_[raw & 0xFF];
        case Mode::ToMono:
            return raw == key_ ? 1u : 0u;
        case Mode::Color:
            return layouts_(raw);
        }
        return raw;
    }

    // Converts n values in place. Color mode calls layouts_ directly, which skips the per-pixel
    // switch.
    void Row(uint32_t *raw, int n) const
    {
        if (mode_ == Mode::Same)
            return;
        if (mode_ == Mode::Color) {
            for (int i = 0; i < n; ++i)
                raw[i] = layouts_(raw[i]);
            return;
        }
        for (int i = 0; i < n; ++i)
            raw[i] = (*this)(raw[i]);
    }

    bool same() const { return mode_ == Mode::Same; }

private:
    enum class Mode { Same, Table, ToMono, Color };
    const Canvas &dst_;
    LayoutConverter layouts_;  // only between direct-colour layouts
    Mode mode_ = Mode::Color;
    // Filled only in Table mode. It is indexed by the source index or by the monochrome bit.
    uint32_t table_[256] = {};
    uint32_t key_ = 0;
};

// Moves the origin to the far edge and toggles the flag. For example, pos 10 and size -4 become
// pos 6, size 4, mirrored. Toggling lets a negative source extent and a negative destination
// extent cancel out.
void Normalize(int *pos, int *size, bool *mirrored)
{
    if (*size < 0) {
        *pos += *size;
        *size = -*size;
        *mirrored = !*mirrored;
    }
}

} // namespace

// Normalises extents and clips the target to ClipRect. It then takes one of three paths:
// destination-only ROPs, a byte copy for identical layouts, or nearest-neighbour sampling with
// conversion and the ROP. Returns false only for a null dest, or for a source ROP with no source
// canvas. Empty or invisible cases return true and draw nothing.
bool BlitToDc(DcObject *dest, int x, int y, int width, int height, const BlitSource &source, DWORD rop)
{
    if (!dest)
        return false;
    bool mirror_x = false, mirror_y = false;
    Normalize(&x, &width, &mirror_x);
    Normalize(&y, &height, &mirror_y);
    int sx = source.x, sy = source.y, sw = source.width, sh = source.height;
    bool uses_source = RopUsesSource(rop);
    if (uses_source) {
        if (!source.canvas)
            return false;
        // Source mirroring toggles the same flags as the destination, so flipping both leaves the
        // image upright.
        Normalize(&sx, &sw, &mirror_x);
        Normalize(&sy, &sh, &mirror_y);
        if (sw == 0 || sh == 0)
            return true;
    }
    if (width == 0 || height == 0)
        return true;
    const Canvas &dst = dest->canvas;
    if (!dst.valid())
        return true; // a window DC: nothing to draw into
    RECT target{x, y, x + width, y + height};
    RECT clipped;
    if (!IntersectRects(&clipped, target, ClipRect(dest)))
        return true;

    uint32_t value_mask = RawMask(dst);
    uint32_t pattern = 0;
    if (RopUsesPattern(rop)) {
        const BrushObject *brush = dest->brush;
        // No brush, or a null brush, gives a pattern of 0.
        pattern = (brush && !brush->null_brush) ? ColorToRaw(dst, brush->color) : 0;
    }

    const int span = clipped.right - clipped.left;
    std::vector<uint32_t> row(static_cast<size_t>(span)), under;
    if (!uses_source) {
        // These three ROPs ignore the destination, so each row is filled with one value instead of
        // being read, combined and written back.
        const bool fill = rop == PATCOPY || rop == BLACKNESS || rop == WHITENESS;
        for (int py = clipped.top; py < clipped.bottom; ++py) {
            if (fill) {
                FillRawSpan(dst, clipped.left, py, span, ApplyRop3(rop, pattern, 0, 0) & value_mask);
                continue;
            }
            ReadRawSpan(dst, clipped.left, py, span, row.data());
            for (uint32_t &d : row)
                d = ApplyRop3(rop, pattern, 0, d) & value_mask;
            WriteRawSpan(dst, clipped.left, py, span, row.data());
        }
        return true;
    }

    const Canvas &src = *source.canvas;
    if (!src.valid())
        return true; // nothing to read: leave the destination
    Converter convert(src, source.bk_color, *dest);

    // Straight copy of the same layout, one row at a time.
    if (rop == SRCCOPY && convert.same() && sw == width && sh == height && !mirror_x && !mirror_y &&
        dst.bpp >= 8) {
        // Fast path: no stretch, no mirror and whole bytes per pixel, so rows copy as bytes.
        // Formats below 8 bpp use the general path.
        int cx0 = clipped.left, cx1 = clipped.right;
        // Source column of the first clipped column. For example, x 10, sx 0 and clipped.left 12
        // give 2.
        int src_x0 = sx + (cx0 - x);
        // Keep the source inside its canvas.
        if (src_x0 < 0) {
            // A negative start moves the destination start right by the same amount. For example,
            // src_x0 -3 advances cx0 by 3 and reads from source column 0.
            cx0 -= src_x0;
            src_x0 = 0;
        }
        if (src_x0 + (cx1 - cx0) > src.width)
            cx1 = cx0 + (src.width - src_x0);
        if (cx1 <= cx0)
            return true;
        int bytes = dst.bpp / 8;
        for (int py = clipped.top; py < clipped.bottom; ++py) {
            int src_y = sy + (py - y);
            // Rows outside the source leave the destination row unchanged.
            if (src_y < 0 || src_y >= src.height)
                continue;
            // memmove, because source and destination may be the same canvas with overlapping
            // rows.
            std::memmove(dst.row(py) + cx0 * bytes, src.row(src_y) + src_x0 * bytes, size_t(cx1 - cx0) * bytes);
        }
        return true;
    }

    // Source columns of the clipped destination columns; the mapping
    // keeps its order, so the columns inside the source are one run.
    std::vector<int> columns;
    // Starting with first at span and last at 0 means that if no column falls inside the source,
    // first >= last and nothing is drawn.
    int first = span, last = 0;
    for (int px = clipped.left; px < clipped.right; ++px) {
        int i = px - x;
        // Samples at pixel centres: floor((2i+1)*sw / (2*width)). With width 4 and sw 2, i = 0..3
        // gives offsets 0, 0, 1, 1. 64-bit arithmetic keeps the product from overflowing int.
        int64_t offset_x = (int64_t(2 * i + 1) * sw) / (2 * int64_t(width));
        // Mirrored sampling counts back from the right edge: with sw 2, offset 0 reads sx + 1.
        int src_x = mirror_x ? sx + sw - 1 - int(offset_x) : sx + int(offset_x);
        if (src_x >= 0 && src_x < src.width) {
            first = std::min(first, px - clipped.left);
            last = px - clipped.left + 1;
        }
        columns.push_back(src_x);
    }
    if (first >= last)
        return true;
    const int n = last - first;
    // Every ROP other than SRCCOPY combines with the existing pixels, so only those ROPs need the
    // destination span read into under.
    if (rop != SRCCOPY)
        under.resize(size_t(n));
    for (int py = clipped.top; py < clipped.bottom; ++py) {
        int j = py - y;
        int64_t offset_y = (int64_t(2 * j + 1) * sh) / (2 * int64_t(height));
        int src_y = mirror_y ? sy + sh - 1 - int(offset_y) : sy + int(offset_y);
        if (src_y < 0 || src_y >= src.height)
            continue;
        // Gathers only the run [first, last). Because the mapping is monotonic, all columns
        // outside the source lie before first or after last.
        ReadRawAt(src, src_y, columns.data() + first, n, row.data());
        convert.Row(row.data(), n);
        if (rop != SRCCOPY) {
            ReadRawSpan(dst, clipped.left + first, py, n, under.data());
            for (int i = 0; i < n; ++i)
                row[size_t(i)] = ApplyRop3(rop, pattern, row[size_t(i)], under[size_t(i)]) & value_mask;
        }
        // Only the in-source run is written; destination columns that map outside the source keep
        // their pixels.
        WriteRawSpan(dst, clipped.left + first, py, n, row.data());
    }
    return true;
}

} // namespace vx::gdi

using namespace vx::gdi;

// The source handle is looked up only when the ROP uses a source, so a pattern-only call may pass
// a null or stale source handle.
BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int source_x, int source_y,
                int source_width, int source_height, DWORD rop)
{
    DcObject *d = LookupDc(dest);
    if (!d)
        return FALSE;
    BlitSource s;
    if (RopUsesSource(rop)) {
        DcObject *src = LookupDc(source);
        if (!src)
            return FALSE;
        s.canvas = &src->canvas;
        s.bk_color = src->bk_color;
    }
    s.x = source_x;
    s.y = source_y;
    s.width = source_width;
    s.height = source_height;
    return BlitToDc(d, x, y, width, height, s, rop) ? TRUE : FALSE;
}

// Equal source and destination sizes make the mapping 1:1, so SRCCOPY between identical layouts
// can reach the byte-copy path.
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int source_x, int source_y, DWORD rop)
{
    return StretchBlt(dest, x, y, width, height, source, source_x, source_y, width, height, rop);
}

// Rejects source ROPs, since it passes no source DC.
BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop)
{
    if (RopUsesSource(rop))
        return FALSE;
    return StretchBlt(dc, x, y, width, height, nullptr, 0, 0, 0, 0, rop);
}

COLORREF GetPixel(HDC handle, int x, int y)
{
    DcObject *dc = LookupDc(handle);
    if (!dc || !dc->canvas.valid())
        return CLR_INVALID;
    // Coordinates outside the canvas give CLR_INVALID rather than a clipped read.
    if (x < 0 || y < 0 || x >= dc->canvas.width || y >= dc->canvas.height)
        return CLR_INVALID;
    return RawToColor(dc->canvas, ReadRaw(dc->canvas, x, y));
}

COLORREF SetPixel(HDC handle, int x, int y, COLORREF color)
{
    DcObject *dc = LookupDc(handle);
    if (!dc || !dc->canvas.valid())
        return CLR_INVALID;
    if (x < 0 || y < 0 || x >= dc->canvas.width || y >= dc->canvas.height)
        return CLR_INVALID;
    // Returns the stored raw value converted back, so the caller gets the colour the canvas
    // actually holds, which can differ from the requested one.
    uint32_t raw = ColorToRaw(dc->canvas, color & 0xFFFFFF);
    WriteRaw(dc->canvas, x, y, raw);
    return RawToColor(dc->canvas, raw);
}
