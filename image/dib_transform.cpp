// DibImage: whole-image transforms. Most build their result in a temporary
// image that the target then takes over.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/dib_image.h"

namespace {

// Saturates to 0-255: -5 gives 0 and 300 gives 255.
uint8_t ClampByte(long v) { return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v); }

// A result that keeps the source's settings: same depth, format, palette
// and resolution, at a new size.
bool MakeLike(const DibImage &source, DibImage &result, int32_t width, int32_t height)
{
    // The copied info still names the source's pixel buffer and sharing link, so both are cleared
    // before Create.
    result.info = source.info;
    result.info.shared_from = nullptr;
    result.info.pixels = nullptr;
    result.header.biXPelsPerMeter = source.header.biXPelsPerMeter;
    result.header.biYPelsPerMeter = source.header.biYPelsPerMeter;
    // When Create fails this returns false and the palette is not copied.
    if (!result.Create(width, height, source.header.biBitCount, source.info.format))
        return false;
    // The result gets the source's palette with the source's entry count, so palette indices
    // copied into it later keep their colours.
    result.SetPalette(source.GetPalette(), source.header.biClrUsed);
    return true;
}

// A result with the defaults of a fresh image of the source's format.
bool MakeDefault(const DibImage &source, DibImage &result, int32_t width, int32_t height, int32_t bits)
{
    // Unlike MakeLike, no palette and no resolution is copied; callers set the palette themselves.
    result.Init(source.info.format);
    return result.Create(width, height, bits, source.info.format) != nullptr;
}

void CopyPixel(const DibImage &from, int32_t fx, int32_t fy, DibImage &to, int32_t tx, int32_t ty)
{
    // A result that has palette entries receives the raw index, so both images need matching
    // palettes. A result with none receives the colour that the source pixel stands for.
    if (to.header.biClrUsed)
        to.SetPixelIndex(tx, ty, from.GetPixelIndex(fx, fy));
    else
        to.SetPixelColor(tx, ty, from.GetPixelColor(fx, fy));
}

bool Cancelled(DibImage &image, int32_t row, int32_t rows)
{
    // Row 50 of 200 gives 25 percent. The 64-bit product keeps row * 100 from overflowing on tall
    // images, and zero rows report 0.
    image.info.progress = rows > 0 ? (int32_t)((int64_t)row * 100 / rows) : 0;
    // Callers stop their row loop when this returns true and still take over the partly filled
    // result.
    return image.info.cancel != 0;
}

// A result of another depth keeps the source's selection and alpha.
void CopyPlanes(const DibImage &source, DibImage &result)
{
    if (source.selection)
        result.SelectionCopy(source);
    if (source.alpha)
        result.AlphaCopy(source);
}

void SetMonoPalette(DibImage &image)
{
    // Index 0 is black and index 1 is white; DitherToMono writes 1 for white and relies on this
    // order.
    image.SetPaletteColor(0, 0, 0, 0, 0);
    image.SetPaletteColor(1, 255, 255, 255, 0);
}

// The image takes the finished result over, with the progress it reached.
void TakeOverResult(DibImage &image, DibImage &result)
{
    result.info.progress = image.info.progress;
    image.TakeOver(result);
}

void InvertColor(RGBQUAD &c)
{
    c.rgbBlue = (uint8_t)(255 - c.rgbBlue);
    c.rgbGreen = (uint8_t)(255 - c.rgbGreen);
    c.rgbRed = (uint8_t)(255 - c.rgbRed);
}

// The weights 30, 59 and 11 sum to 100, so the result stays within 0-255. Pure red at 255 gives
// 76, pure green 150 and pure blue 28.
uint8_t Luminance(RGBQUAD c) { return (uint8_t)((30 * c.rgbRed + 59 * c.rgbGreen + 11 * c.rgbBlue) / 100); }

// Bytes in the order that reverses the pixels they hold: the eight of a
// 1-bit byte, the two of a 4-bit one.
struct Reversals {
    uint8_t bits[256], nibbles[256];
    // Both tables are computed at compile time. In bits, 0x01 becomes 0x80 and 0x03 becomes 0xC0;
    // in nibbles, 0x12 becomes 0x21.
    constexpr Reversals() : bits(), nibbles()
    {
        for (int i = 0; i < 256; ++i) {
            int r = 0;
            for (int b = 0; b < 8; ++b)
                if (i & (1 << b))
                    r |= 0x80 >> b;
            bits[i] = (uint8_t)r;
            nibbles[i] = (uint8_t)(((i & 0x0F) << 4) | (i >> 4));
        }
    }
};
constexpr Reversals kReversals;

// Writes the w pixels of `src` into `dst` right to left; the bits and bytes
// of `dst` past its w pixels stay as they are. Packed pixels go a byte at a
// time: the bytes reversed, then shifted by what the last one holds past
// the row. The two rows must not overlap.
void MirrorRow(const uint8_t *src, uint8_t *dst, int32_t w, int bits)
{
    const size_t n = (size_t)w;
    if (bits == 24) {
        for (size_t x = 0; x < n; ++x)
            memcpy(dst + x * 3, src + (n - 1 - x) * 3, 3);
        return;
    }
    if (bits == 8) {
        for (size_t x = 0; x < n; ++x)
            dst[x] = src[n - 1 - x];
        return;
    }
    // Take a 1-bit row with w = 10: used = 2 and shift = 6. Byte 0 of dst takes source byte 1
    // reversed and shifted up 6, so pixels 9 and 8 fill its top two bits. It also takes source
    // byte 0 reversed and shifted down 2, which supplies pixels 7 to 2. Byte 1 gets pixels 1 and 0
    // in its top bits.
    const uint8_t *reversed = bits == 1 ? kReversals.bits : kReversals.nibbles;
    const size_t used = (n * (size_t)bits + 7) / 8;
    const unsigned shift = (unsigned)(used * 8 - n * (size_t)bits);
    // past masks the bits of the last byte that lie beyond pixel w - 1, which the loop fills with
    // shifted leftovers. kept saves dst's own bits there so the last step can restore them. When
    // shift is 0, past is 0 and low >> 8 is 0.
    const uint8_t past = (uint8_t)((1u << shift) - 1);
    const uint8_t kept = dst[used - 1] & past;
    for (size_t i = 0; i < used; ++i) {
        const unsigned high = reversed[src[used - 1 - i]];
        const unsigned low = i + 1 < used ? reversed[src[used - 2 - i]] : 0;
        dst[i] = (uint8_t)((high << shift) | (low >> (8 - shift)));
    }
    dst[used - 1] = (uint8_t)((dst[used - 1] & ~past) | kept);
}

// The index or colour of pixel x of a row, and its store into a row whose
// pixels are still zero.
template <int Bits> struct Packed {
    static unsigned Get(const uint8_t *row, size_t x)
    {
        const size_t bit = x * Bits;
        // Pixels are packed most significant bits first. With Bits = 4, x = 3 starts at bit 12, so
        // the value is byte 1 shifted by 0, its low nibble.
        return (row[bit >> 3] >> (8 - Bits - (bit & 7))) & ((1u << Bits) - 1);
    }
    static void Put(uint8_t *row, size_t x, unsigned v)
    {
        const size_t bit = x * Bits;
        // Put only ORs the value in, which is why the row must start zeroed; any earlier value at
        // the same spot would mix with the new one.
        row[bit >> 3] |= (uint8_t)(v << (8 - Bits - (bit & 7)));
    }
};
template <> struct Packed<24> {
    // A 24-bit pixel is handled as a pointer to its three bytes and copied whole, so this Put
    // needs no zeroed row.
    static const uint8_t *Get(const uint8_t *row, size_t x) { return row + x * 3; }
    static void Put(uint8_t *row, size_t x, const uint8_t *v) { memcpy(row + x * 3, v, 3); }
};

// Calls move(r, x) for every row r below `rows` and column x below
// `columns` of a quarter turn's result, in squares of 64 x 64 pixels, so
// that the source rows a square reads stay in the caches.
template <class Move> void InSquares(int32_t rows, int32_t columns, Move move)
{
    // For rows = 100 and columns = 70 this visits squares of 64 x 64, 64 x 6, 36 x 64 and 36 x 6;
    // min cuts the edge squares short.
    const int32_t side = 64;
    for (int32_t r0 = 0; r0 < rows; r0 += side)
        for (int32_t x0 = 0; x0 < columns; x0 += side) {
            const int32_t r1 = std::min(r0 + side, rows), x1 = std::min(x0 + side, columns);
            for (int32_t r = r0; r < r1; ++r)
                for (int32_t x = x0; x < x1; ++x)
                    move(r, x);
        }
}

// A quarter turn into `result` (h wide, w tall): result row r takes source
// column `left ? r : w - 1 - r`, its pixels from the source's top row down
// (left) or from its bottom row up.
template <int Bits> void TurnPixels(const DibImage &source, DibImage &result, bool left)
{
    const int32_t w = source.GetWidth(), h = source.GetHeight();
    const size_t from = source.info.row_bytes, to = result.info.row_bytes;
    const uint8_t *pixels = source.info.pixels;
    uint8_t *turned = result.info.pixels;
    InSquares(w, h, [&](int32_t r, int32_t x) {
        // Result column x walks through the source rows: a left turn reads row h - 1 at x = 0, and
        // a right turn reads row 0. With w = 3 and h = 2, a left turn makes result row 0 from
        // source column 0, taking rows 1 then 0.
        const size_t column = (size_t)(left ? r : w - 1 - r), y = (size_t)(left ? h - 1 - x : x);
        Packed<Bits>::Put(turned + (size_t)r * to, (size_t)x, Packed<Bits>::Get(pixels + y * from, column));
    });
    // The alpha planes are addressed as one byte per pixel with no row padding: source rows are w
    // long and result rows h long.
    if (source.alpha && result.alpha)
        InSquares(w, h, [&](int32_t r, int32_t x) {
            const size_t column = (size_t)(left ? r : w - 1 - r), y = (size_t)(left ? h - 1 - x : x);
            result.alpha[(size_t)r * (size_t)h + (size_t)x] = source.alpha[y * (size_t)w + column];
        });
}

// The quarter and half turns: a result of nw x nh with the source's
// settings, palette and (turned) alpha, which `out` (or the source) takes.
template <class Fill> bool Turn(DibImage &source, DibImage *out, int32_t nw, int32_t nh, Fill fill)
{
    // Without pixels there is nothing to turn. A null out makes the source itself take the result;
    // otherwise only out is replaced.
    if (!source.block)
        return false;
    if (!out)
        out = &source;
    DibImage result;
    if (!MakeLike(source, result, nw, nh))
        return false;
    // Alpha is created before fill runs, so the fillers find result.alpha ready to write.
    if (source.alpha)
        result.AlphaCreate();
    fill(result);
    out->TakeOver(result);
    return true;
}

bool TurnQuarter(DibImage &source, DibImage *out, bool left)
{
    const int32_t w = source.GetWidth(), h = source.GetHeight();
    return Turn(source, out, h, w, [&](DibImage &result) {
        // Any depth other than 1, 4 or 8 is moved as 3-byte pixels.
        switch (source.GetBpp()) {
        case 1: TurnPixels<1>(source, result, left); break;
        case 4: TurnPixels<4>(source, result, left); break;
        case 8: TurnPixels<8>(source, result, left); break;
        default: TurnPixels<24>(source, result, left); break;
        }
    });
}

} // namespace

bool DibImage::FlipVertical()
{
    if (!block)
        return false;
    // Rows y and h - 1 - y swap through a spare row. The middle row of an odd height stays put,
    // and h / 2 is 0 for a single row.
    std::vector<uint8_t> row(info.row_bytes);
    int32_t h = header.biHeight;
    for (int32_t y = 0; y < h / 2; ++y) {
        uint8_t *a = info.pixels + (size_t)y * info.row_bytes;
        uint8_t *b = info.pixels + (size_t)(h - 1 - y) * info.row_bytes;
        memcpy(row.data(), a, info.row_bytes);
        memcpy(a, b, info.row_bytes);
        memcpy(b, row.data(), info.row_bytes);
    }
    if (alpha)
        AlphaFlip();
    // The selection is dropped rather than flipped along with the pixels.
    SelectionDelete();
    return true;
}

bool DibImage::Mirror()
{
    if (!block)
        return false;
    std::vector<uint8_t> row(info.row_bytes);
    for (int32_t y = 0; y < header.biHeight; ++y) {
        uint8_t *line = info.pixels + (size_t)y * info.row_bytes;
        // Each row is copied out first because MirrorRow needs its two rows apart. The padding
        // bytes past the w pixels keep their values.
        memcpy(row.data(), line, info.row_bytes);
        MirrorRow(row.data(), line, header.biWidth, header.biBitCount);
    }
    if (alpha)
        AlphaMirror();
    SelectionDelete();
    return true;
}

bool DibImage::Invert()
{
    if (!block)
        return false;
    int32_t w = header.biWidth, h = header.biHeight;
    // Direct-colour images invert their bytes.
    if (header.biBitCount > 8) {
        if (selection) {
            // Only pixels inside the selection's bounds that SelectionIsInside also accepts are
            // inverted. The bounds run from sel_bottom up to, but not including, sel_top.
            for (int32_t y = info.sel_bottom; y < info.sel_top; ++y)
                for (int32_t x = info.sel_left; x < info.sel_right; ++x)
                    if (SelectionIsInside(x, y)) {
                        uint8_t *p = info.pixels + (size_t)y * info.row_bytes + (size_t)x * 3;
                        p[0] = (uint8_t)(255 - p[0]);
                        p[1] = (uint8_t)(255 - p[1]);
                        p[2] = (uint8_t)(255 - p[2]);
                    }
        } else {
            // Without a selection, every byte up to biSizeImage is inverted, row padding included.
            uint8_t *p = info.pixels;
            for (uint32_t i = 0; i < header.biSizeImage; ++i)
                p[i] = (uint8_t)(255 - p[i]);
        }
        // The background is inverted too, so a 24-bit image's transparent colour still matches the
        // pixels that had it.
        InvertColor(info.background);
        return true;
    }
    // A palette that is not the identity gray ramp is inverted entry by entry. Pixels and the
    // selection are left alone, so the whole image changes.
    if (!IsGrayScale()) {
        RGBQUAD *palette = GetPalette();
        for (uint32_t i = 0; palette && i < header.biClrUsed; ++i)
            InvertColor(palette[i]);
        return true;
    }
    // In a gray ramp each entry equals its index, so inverting the colour means storing index top
    // - v: in 8-bit, 40 becomes 215, and in 4-bit, 3 becomes 12.
    uint8_t top = (uint8_t)((1u << header.biBitCount) - 1);
    int32_t x0 = 0, x1 = w, y0 = 0, y1 = h;
    if (selection) {
        x0 = info.sel_left;
        x1 = info.sel_right;
        y0 = info.sel_bottom;
        y1 = info.sel_top;
    }
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x)
            if (!selection || SelectionIsInside(x, y))
                SetPixelIndex(x, y, (uint8_t)(top - GetPixelIndex(x, y)));
    return true;
}

bool DibImage::ToGray()
{
    if (!block)
        return false;
    int32_t w = header.biWidth, h = header.biHeight;
    // 24-bit pixels become an 8-bit image of luminances. Each pixel's bytes are read as blue,
    // green and red, which is the RGBQUAD field order.
    if (header.biBitCount == 24) {
        DibImage gray;
        if (!MakeDefault(*this, gray, w, h, 8))
            return false;
        gray.SetGrayPalette();
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t *src = info.pixels + (size_t)y * info.row_bytes;
            uint8_t *dst = gray.info.pixels + (size_t)y * gray.info.row_bytes;
            for (int32_t x = 0; x < w; ++x) {
                RGBQUAD c = {src[x * 3], src[x * 3 + 1], src[x * 3 + 2], 0};
                dst[x] = Luminance(c);
            }
        }
        if (alpha)
            gray.AlphaCopy(*this);
        TakeOver(gray);
        return true;
    }
    // levels maps each palette index to the luminance of its entry; indices at or past biClrUsed
    // map to 0.
    uint8_t levels[256] = {0};
    for (uint32_t i = 0; i < header.biClrUsed && i < 256; ++i)
        levels[i] = Luminance(GetPaletteColor((uint8_t)i));
    // The transparent index becomes the gray level of its old entry, in step with the pixels
    // remapped below.
    if (info.transparent_index != -1)
        info.transparent_index = levels[(uint8_t)info.transparent_index];
    // 8-bit pixels are remapped in place. Smaller depths go through a new 8-bit image, because a
    // gray level may not fit in their index width.
    if (header.biBitCount == 8) {
        for (int32_t y = 0; y < h; ++y) {
            uint8_t *row = info.pixels + (size_t)y * info.row_bytes;
            for (int32_t x = 0; x < w; ++x)
                row[x] = levels[row[x]];
        }
        SetGrayPalette();
        return true;
    }
    DibImage gray;
    if (!MakeDefault(*this, gray, w, h, 8))
        return false;
    gray.SetGrayPalette();
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            gray.SetPixelIndex(x, y, levels[GetPixelIndex(x, y)]);
    TakeOver(gray);
    return true;
}

bool DibImage::RotateByAngle(float degrees, DibImage *out)
{
    if (!block)
        return false;
    if (!out)
        out = this;
    // acos(0.0) is pi / 2, so a is the angle in radians, negated. 90 degrees gives -pi / 2, with c
    // about 0 and s = -1.
    double a = acos(0.0) * -(double)degrees * (1.0 / 90.0);
    double c = cos(a), s = sin(a);
    int32_t w = header.biWidth, h = header.biHeight;
    // These are the corner positions after the turn, truncated to integers, and their bounding box
    // sizes the result. For w = 4 and h = 3 at 90 degrees, x runs 0 to 3 and y runs -4 to 0, so
    // the result is 3 x 4.
    int32_t px[4] = {0, (int32_t)(w * c), (int32_t)(-h * s), (int32_t)((w - 1) * c - h * s)};
    int32_t py[4] = {0, (int32_t)(w * s), (int32_t)(h * c), (int32_t)((w - 1) * s + h * c)};
    int32_t minx = px[0], maxx = px[0], miny = py[0], maxy = py[0];
    for (int i = 1; i < 4; ++i) {
        if (px[i] < minx) minx = px[i];
        if (px[i] > maxx) maxx = px[i];
        if (py[i] < miny) miny = py[i];
        if (py[i] > maxy) maxy = py[i];
    }
    int32_t nw = maxx - minx, nh = maxy - miny;
    DibImage result;
    if (!MakeLike(*this, result, nw, nh))
        return false;
    if (alpha)
        result.AlphaCreate();
    int32_t j = 0;
    for (int32_t Y = miny; Y <= maxy; ++Y, ++j) {
        int32_t i = 0;
        for (int32_t X = minx; X <= maxx; ++X, ++i) {
            // Each result position is turned back into the source to find the pixel it copies, so
            // no result pixel is skipped. The 0.5 shifts the sample before truncation.
            int32_t sx = (int32_t)(X * c + Y * s - 0.5);
            int32_t sy = (int32_t)(Y * c - X * s - 0.5);
            CopyPixel(*this, sx, sy, result, i, j);
            if (alpha)
                result.AlphaSetPixel(i, j, AlphaGet(sx, sy));
        }
    }
    out->TakeOver(result);
    return true;
}

bool DibImage::Rotate90Left(DibImage *out) { return TurnQuarter(*this, out, true); }

bool DibImage::Rotate90Right(DibImage *out) { return TurnQuarter(*this, out, false); }

// Rows in reverse order, each mirrored.
bool DibImage::Rotate180(DibImage *out)
{
    const int32_t w = header.biWidth, h = header.biHeight;
    // Source row y, mirrored, becomes result row h - 1 - y. Alpha rows are mirrored as 8-bit rows
    // of w bytes.
    return Turn(*this, out, w, h, [&](DibImage &result) {
        for (int32_t y = 0; y < h; ++y)
            MirrorRow(info.pixels + (size_t)y * info.row_bytes,
                      result.info.pixels + (size_t)(h - 1 - y) * result.info.row_bytes, w, header.biBitCount);
        if (alpha && result.alpha)
            for (int32_t y = 0; y < h; ++y)
                MirrorRow(alpha + (size_t)y * (size_t)w, result.alpha + (size_t)(h - 1 - y) * (size_t)w, w, 8);
    });
}

bool DibImage::Resize(int32_t nw, int32_t nh, int mode)
{
    if (!block || nw <= 0 || nh <= 0)
        return false;
    int32_t w = header.biWidth, h = header.biHeight;
    if (nw == w && nh == h)
        return true;
    // xs and ys are source pixels per result pixel: shrinking 200 to 50 gives 4, and enlarging 50
    // to 200 gives 0.25.
    float xs = (float)w / (float)nw, ys = (float)h / (float)nh;
    DibImage result;
    if (!MakeLike(*this, result, nw, nh))
        return false;

    // Box averaging applies only to 24-bit images shrunk in both directions. Other mode-0 resizes
    // interpolate, and any other mode picks the nearest pixel.
    if (mode == 0 && header.biBitCount == 24 && nw < w && nh < h) {
        // Weights are in thousandths, so divisor is the box's area times 1000. With xs = ys = 4,
        // sixteen whole pixels each add p * 1000, summing to 16000 p, and dividing by 16000 gives
        // their mean p.
        long divisor = (long)(xs * ys * 1000);
        if (divisor <= 0)
            divisor = 1;
        // One spare column beyond width' for rounding at the right edge.
        std::vector<long> acc_a((size_t)(nw + 2) * 3, 0), acc_b((size_t)(nw + 2) * 3, 0);
        long *cur = acc_a.data(), *next = acc_b.data();
        // col never passes the spare column, so the nw + 2 accumulator slots are never overrun.
        // put ignores columns and rows past the result.
        int32_t limit_col = nw + 1;
        auto put = [&](int32_t col, int32_t row, const long *acc) {
            if (col >= nw || row >= nh)
                return;
            uint8_t *p = result.info.pixels + (size_t)row * result.info.row_bytes + (size_t)col * 3;
            for (int k = 0; k < 3; ++k)
                p[k] = ClampByte(acc[col * 3 + k] / divisor);
        };
        float row_limit = ys - 1;
        int32_t out_row = 0;
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t *src = info.pixels + (size_t)y * info.row_bytes;
            float col_limit = xs - 1;
            int32_t col = 0, written = 0;
            // A source row lying wholly inside the current result row adds only to cur.
            if (y < row_limit) {
                for (int32_t x = 0; x < w; ++x) {
                    const uint8_t *p = src + x * 3;
                    // A pixel before col_limit lies wholly in the current column; one past it
                    // straddles the boundary and is split by fx. With xs = 2.5, col_limit starts
                    // at 1.5: pixels 0 and 1 go whole to column 0, and pixel 2 gives 500 to column
                    // 0 and 500 to column 1. col_limit then becomes 4.
                    if (x < col_limit || col + 1 > limit_col) {
                        for (int k = 0; k < 3; ++k)
                            cur[col * 3 + k] += p[k] * 1000L;
                    } else {
                        long fx = (long)((x - col_limit) * 1000);
                        for (int k = 0; k < 3; ++k) {
                            cur[col * 3 + k] += p[k] * (1000 - fx);
                            cur[(col + 1) * 3 + k] += p[k] * fx;
                        }
                        ++col;
                        col_limit += xs;
                    }
                }
                continue;
            }
            // A row past row_limit straddles two result rows. Its weight 1000 - fy goes to cur and
            // fy goes to next, and each pixel straddling a column boundary is split four ways.
            long fy = (long)((y - row_limit) * 1000);
            for (int32_t x = 0; x < w; ++x) {
                const uint8_t *p = src + x * 3;
                if (x < col_limit || col + 1 > limit_col) {
                    for (int k = 0; k < 3; ++k) {
                        cur[col * 3 + k] += p[k] * (1000 - fy);
                        next[col * 3 + k] += p[k] * fy;
                    }
                } else {
                    long fx = (long)((x - col_limit) * 1000);
                    for (int k = 0; k < 3; ++k)
                        cur[col * 3 + k] += p[k] * (1000 - fy) * (1000 - fx) / 1000;
                    // Once the boundary pixel's share is added, column col of cur is complete and
                    // is written out.
                    put(col, out_row, cur);
                    ++written;
                    for (int k = 0; k < 3; ++k) {
                        next[col * 3 + k] += p[k] * (1000 - fx) * fy / 1000;
                        cur[(col + 1) * 3 + k] += p[k] * fx * (1000 - fy) / 1000;
                        // The next row's column col + 1 is assigned, not added, because this is
                        // its first contribution. After the swap below, next still holds the old
                        // row's sums, and only its column 0 is cleared.
                        next[(col + 1) * 3 + k] = p[k] * fx * fy / 1000;
                    }
                    ++col;
                    col_limit += xs;
                }
            }
            // The last column is written here, since no boundary crossing inside the row writes
            // it.
            if (written < nw)
                put(col, out_row, cur);
            // cur and next trade places, so the straddled result row becomes the current one.
            long *t = cur;
            cur = next;
            next = t;
            for (int k = 0; k < 3; ++k)
                next[k] = 0;
            row_limit += ys;
            ++out_row;
        }
        // The last result row, which no straddling source row completes, is written from cur.
        if (out_row < nh)
            for (int32_t col = 0; col < nw; ++col)
                put(col, out_row, cur);
    } else if (mode == 0) {
        for (int32_t y = 0; y < nh; ++y) {
            if (Cancelled(*this, y, nh))
                break;
            // y0 is the source row at or before the sample, y1 the next row (held at h - 1), and
            // fy the fraction between them; x0, x1 and fx work the same way across the row.
            float sy = y * ys;
            int32_t y0 = (int32_t)sy, y1 = y0 + 1 < h - 1 ? y0 + 1 : h - 1;
            float fy = sy - y0;
            for (int32_t x = 0; x < nw; ++x) {
                float sx = x * xs;
                int32_t x0 = (int32_t)sx, x1 = x0 + 1 < w - 1 ? x0 + 1 : w - 1;
                float fx = sx - x0;
                RGBQUAD c00 = GetPixelColor(x0, y0), c01 = GetPixelColor(x0, y1);
                RGBQUAD c10 = GetPixelColor(x1, y0), c11 = GetPixelColor(x1, y1);
                auto mix = [&](uint8_t a00, uint8_t a01, uint8_t a10, uint8_t a11) {
                    float left = a01 * fy + a00 * (1 - fy);
                    float right = a11 * fy + a10 * (1 - fy);
                    return ClampByte((long)(left * (1 - fx) + right * fx));
                };
                RGBQUAD c;
                c.rgbBlue = mix(c00.rgbBlue, c01.rgbBlue, c10.rgbBlue, c11.rgbBlue);
                c.rgbGreen = mix(c00.rgbGreen, c01.rgbGreen, c10.rgbGreen, c11.rgbGreen);
                c.rgbRed = mix(c00.rgbRed, c01.rgbRed, c10.rgbRed, c11.rgbRed);
                c.rgbReserved = 0;
                result.SetPixelColor(x, y, c);
            }
        }
    } else {
        // Nearest pixel: result x copies source x * xs, truncated. Doubling the size (xs = 0.5)
        // sends result columns 6 and 7 both to source column 3.
        for (int32_t y = 0; y < nh; ++y) {
            if (Cancelled(*this, y, nh))
                break;
            for (int32_t x = 0; x < nw; ++x)
                CopyPixel(*this, (int32_t)(x * xs), (int32_t)(y * ys), result, x, y);
        }
    }
    // Alpha always comes from the nearest pixel, whatever the mode, and only when the result's
    // plane could be created.
    if (alpha && result.AlphaCreate())
        for (int32_t y = 0; y < nh; ++y)
            for (int32_t x = 0; x < nw; ++x)
                result.AlphaSetPixel(x, y, AlphaGet((int32_t)(x * xs), (int32_t)(y * ys)));
    TakeOverResult(*this, result);
    return true;
}

bool DibImage::ReduceDepth(int32_t bits, bool diffuse, const RGBQUAD *palette)
{
    if (!block)
        return false;
    // Only reductions are done: a deeper target fails, and the same depth succeeds unchanged.
    if (header.biBitCount < bits)
        return false;
    if (header.biBitCount == bits)
        return true;
    int32_t w = header.biWidth, h = header.biHeight;
    DibImage result;
    if (!MakeDefault(*this, result, w, h, bits))
        return false;
    // Only results of 8 bits or fewer are made.
    if (result.header.biBitCount > 8)
        return false;
    CopyPlanes(*this, result);
    // A caller's palette fills as many entries as the result holds. Without one, a 1-bit result
    // gets black and white, and a 4- or 8-bit result gets the standard palette.
    if (palette) {
        result.SetPalette(palette, result.header.biClrUsed);
    } else if (result.header.biBitCount == 1) {
        SetMonoPalette(result);
    } else {
        result.SetStdPalette();
    }
    for (int32_t y = 0; y < h; ++y) {
        if (Cancelled(*this, y, h))
            break;
        for (int32_t x = 0; x < w; ++x) {
            // The palette entry nearest the source colour is chosen. With diffuse set, the
            // rounding error is then pushed into the source's unvisited neighbours before they are
            // read.
            RGBQUAD c = GetPixelColor(x, y);
            uint8_t index = result.GetNearestIndex(c);
            result.SetPixelIndex(x, y, index);
            if (!diffuse)
                continue;
            RGBQUAD q = result.GetPaletteColor(index);
            long eb = (long)c.rgbBlue - q.rgbBlue, eg = (long)c.rgbGreen - q.rgbGreen,
                 er = (long)c.rgbRed - q.rgbRed;
            // Neighbours outside the image are skipped. Weights are sixteenths: a blue error of
            // -28 moves the right neighbour by -28 * 7 / 16 = -12, truncated toward zero, and the
            // sum is then clamped.
            auto spread = [&](int32_t tx, int32_t ty, long weight) {
                if (!IsInside(tx, ty))
                    return;
                RGBQUAD t = GetPixelColor(tx, ty);
                t.rgbBlue = ClampByte(t.rgbBlue + eb * weight / 16);
                t.rgbGreen = ClampByte(t.rgbGreen + eg * weight / 16);
                t.rgbRed = ClampByte(t.rgbRed + er * weight / 16);
                SetPixelColor(tx, ty, t);
            };
            spread(x + 1, y, 7);
            spread(x - 1, y + 1, 2);
            spread(x, y + 1, 4);
            spread(x + 1, y + 1, 1);
        }
    }
    TakeOverResult(*this, result);
    return true;
}

bool DibImage::DitherToMono(int method)
{
    if (!block)
        return false;
    if (header.biBitCount == 1)
        return true;
    // The image is first made 8-bit gray, so each index is its gray level. That conversion stays
    // even if a later step fails.
    if (!ToGray())
        return false;
    int32_t w = header.biWidth, h = header.biHeight;
    DibImage result;
    if (!MakeDefault(*this, result, w, h, 1))
        return false;
    SetMonoPalette(result);
    CopyPlanes(*this, result);
    static const uint8_t kMatrix[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    for (int32_t y = 0; y < h; ++y) {
        if (Cancelled(*this, y, h))
            break;
        for (int32_t x = 0; x < w; ++x) {
            int v = GetPixelIndex(x, y);
            if (method == 1) {
                // Ordered dither: v = 128 gives level 8, so the 8 matrix cells below 8 turn white.
                // v = 255 gives 16 and is always white; v = 0 never is.
                int level = v * 16 / 255;
                bool white = level == 16 || kMatrix[y & 3][x & 3] < level;
                result.SetPixelIndex(x, y, white ? 1 : 0);
                continue;
            }
            long error;
            // Error diffusion: levels below 129 become black and carry their whole value as error,
            // and the rest become white and carry v - 255. v = 100 gives black and raises the
            // right neighbour by 100 * 7 / 16 = 43.
            if (v < 129) {
                result.SetPixelIndex(x, y, 0);
                error = v;
            } else {
                result.SetPixelIndex(x, y, 1);
                error = v - 255;
            }
            auto spread = [&](int32_t tx, int32_t ty, long weight) {
                if (IsInside(tx, ty))
                    SetPixelIndex(tx, ty, ClampByte(GetPixelIndex(tx, ty) + error * weight / 16));
            };
            spread(x + 1, y, 7);
            spread(x - 1, y + 1, 3);
            spread(x, y + 1, 5);
            spread(x + 1, y + 1, 1);
        }
    }
    TakeOverResult(*this, result);
    return true;
}

bool DibImage::IncreaseDepth(int32_t bits)
{
    if (!block)
        return false;
    // Only 4, 8 and 24 bits are valid targets, and only upward from the current depth.
    if (bits != 4 && bits != 8 && bits != 24)
        return false;
    if (header.biBitCount == bits)
        return true;
    if (header.biBitCount > bits)
        return false;
    int32_t w = header.biWidth, h = header.biHeight;
    DibImage result;
    if (!MakeDefault(*this, result, w, h, bits))
        return false;
    // Only as many entries as both palettes hold are copied, so a smaller source palette fills
    // only the result's first entries.
    uint32_t n = header.biClrUsed < result.header.biClrUsed ? header.biClrUsed : result.header.biClrUsed;
    result.SetPalette(GetPalette(), n);
    CopyPlanes(*this, result);
    // Pixels are copied by colour. A cancel stops the copy between rows, and progress is not
    // updated.
    for (int32_t y = 0; y < h && !info.cancel; ++y)
        for (int32_t x = 0; x < w; ++x)
            result.SetPixelColor(x, y, GetPixelColor(x, y));
    TakeOver(result);
    return true;
}

bool DibImage::Crop(int32_t left, int32_t top, int32_t right, int32_t bottom, DibImage *out)
{
    if (!block)
        return false;
    if (!out)
        out = this;
    int32_t w = header.biWidth, h = header.biHeight;
    // Coordinates are clamped into the image, and top and bottom are turned into row indices as h
    // minus the value. With h = 100, top 10 and bottom 30 give rows 70 to 89.
    auto clamp = [](int32_t v, int32_t hi) { return v < 0 ? 0 : v > hi ? hi : v; };
    left = clamp(left, w);
    right = clamp(right, w);
    top = h - clamp(top, h);
    bottom = h - clamp(bottom, h);
    // A zero width or height fails. Left and right, and top and bottom, are accepted in either
    // order.
    if (left == right || top == bottom)
        return false;
    int32_t xmin = left < right ? left : right, xmax = left < right ? right : left;
    int32_t ymin = top < bottom ? top : bottom, ymax = top < bottom ? bottom : top;
    DibImage result;
    if (!MakeDefault(*this, result, xmax - xmin, ymax - ymin, header.biBitCount))
        return false;
    result.SetPalette(GetPalette(), header.biClrUsed);
    int bits = header.biBitCount;
    for (int32_t y = ymin; y < ymax; ++y) {
        // 8- and 24-bit rows use whole bytes per pixel and are copied as one block. 1- and 4-bit
        // rows are copied pixel by pixel, since xmin need not fall on a byte boundary.
        if (bits == 8 || bits == 24) {
            memcpy(result.info.pixels + (size_t)(y - ymin) * result.info.row_bytes,
                   info.pixels + (size_t)y * info.row_bytes + (size_t)xmin * bits / 8,
                   (size_t)(xmax - xmin) * bits / 8);
        } else {
            for (int32_t x = xmin; x < xmax; ++x)
                result.SetPixelIndex(x - xmin, y - ymin, GetPixelIndex(x, y));
        }
    }
    out->TakeOver(result);
    return true;
}
