// Bitmaps: device-dependent ones, DIB sections, and the exchange of DIB
// pixels with bitmaps and devices.
#include <cstring>

#include "gdi/blit.h"
#include "gdi/dib.h"

namespace vx::gdi {

namespace {

// What GDI reads of a caller's BITMAPINFO: its header, masks and colour table.
bool ParseInfo(const BITMAPINFO *info, UINT usage, DibInfo *out)
{
    // Rejects a null info and any usage other than DIB_RGB_COLORS. Accepts a 12-byte core header,
    // or any header size from 40 to 124 bytes. The size bound given to ParseDibHeader covers the
    // header, three 4-byte masks and a full 256-entry colour table: for a 40-byte header that is
    // 40 + 12 + 1024 = 1076 bytes.
    if (!info || usage != DIB_RGB_COLORS)
        return false;
    const auto *bytes = reinterpret_cast<const uint8_t *>(info);
    size_t header = info->bmiHeader.biSize;
    if (header != 12 && (header < 40 || header > 124))
        return false;
    return ParseDibHeader(bytes, header + 12 + 256 * 4, out);
}

// A scratch destination over a bitmap's pixels with default DC colours.
struct BitmapTarget {
    // Copies the bitmap's canvas into a fresh DcObject, so blits into it see default DC state. The
    // palette pointer aims into b->palette: the target must not outlive the bitmap, nor any change
    // to its palette's size.
    explicit BitmapTarget(BitmapObject *b)
    {
        dc.canvas = b->canvas;
        dc.canvas.palette = b->palette.empty() ? nullptr : b->palette.data();
        dc.canvas.palette_size = int(b->palette.size());
    }
    DcObject dc;
};

// Pixel rows of a DIB as the caller passed them; RLE data is decoded.
struct DibRows {
    // RLE images are decoded whole into a zero-filled buffer, so pixels the runs skip stay 0.
    // Their count is then the full height, whatever `rows` says. Other images are read in place
    // with `rows` rows. Fails on null bits, or on RLE data whose image size is 0.
    bool Load(const DibInfo &info, const void *bits, int rows)
    {
        if (!bits)
            return false;
        if (info.compression == BI_RLE8 || info.compression == BI_RLE4) {
            decoded.assign(info.stride * size_t(info.height), 0);
            // RLE data is as long as the header's image size says.
            if (info.size_image == 0)
                return false;
            DecodeRle(static_cast<const uint8_t *>(bits), info.size_image, info, decoded.data());
            data = decoded.data();
            count = info.height;
        } else {
            data = static_cast<const uint8_t *>(bits);
            count = rows;
        }
        return true;
    }
    // Points either into the caller's memory or into `decoded`, so a canvas built on it must not
    // outlive this object or the caller's bits.
    const uint8_t *data = nullptr;
    int count = 0;
    std::vector<uint8_t> decoded;
};

// A width or height of zero or less gives a 1x1 one-bit bitmap. A memory DC holding a one-bit
// bitmap with no palette gives a monochrome one. Non-indexed surfaces and memory bitmaps pass on
// their depth and masks. Everything else, indexed formats included, gets 32 bpp.
BitmapObject *NewCompatible(const DcObject *dc, int width, int height)
{
    if (width <= 0 || height <= 0)
        return NewBitmap(1, 1, 1, 0, 0, 0, false, 2);
    if (dc && dc->dc_kind == DcKind::Memory && dc->bitmap && dc->bitmap->canvas.bpp == 1 &&
        dc->bitmap->palette.empty())
        return NewBitmap(width, height, 1, 0, 0, 0, false, 2);
    if (dc && dc->dc_kind == DcKind::Surface && !dc->canvas.indexed())
        return NewBitmap(width, height, dc->canvas.bpp, dc->canvas.red.mask, dc->canvas.green.mask,
                         dc->canvas.blue.mask, false, 2);
    if (dc && dc->dc_kind == DcKind::Memory && dc->bitmap && !dc->bitmap->canvas.indexed())
        return NewBitmap(width, height, dc->bitmap->canvas.bpp, dc->bitmap->canvas.red.mask,
                         dc->bitmap->canvas.green.mask, dc->bitmap->canvas.blue.mask, false, 2);
    return NewBitmap(width, height, 32, 0, 0, 0, false, 2);
}

// Entries are RGBQUADs: blue, green, red, reserved.
const RGBQUAD kVga16[16] = {
    {0, 0, 0, 0},     {0, 0, 128, 0},   {0, 128, 0, 0},   {0, 128, 128, 0}, {128, 0, 0, 0},    {128, 0, 128, 0},
    {128, 128, 0, 0}, {192, 192, 192, 0}, {128, 128, 128, 0}, {0, 0, 255, 0}, {0, 255, 0, 0}, {0, 255, 255, 0},
    {255, 0, 0, 0},   {255, 0, 255, 0}, {255, 255, 0, 0}, {255, 255, 255, 0},
};

// Depth 1 gets black and white, and depth 4 gets kVga16. Any other depth gets 256 entries: a
// 216-colour cube in steps of 51 (0..255), then 40 greys from 8 in steps of 6, ending at 242.
std::vector<RGBQUAD> DefaultPalette(int bpp)
{
    std::vector<RGBQUAD> p;
    if (bpp == 1) {
        p = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
    } else if (bpp == 4) {
        p.assign(kVga16, kVga16 + 16);
    } else {
        // 6 x 6 x 6 colour cube, then greys.
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    p.push_back(RGBQUAD{BYTE(b * 51), BYTE(g * 51), BYTE(r * 51), 0});
        for (int i = 0; p.size() < 256; ++i) {
            BYTE v = BYTE(8 + i * 6);
            p.push_back(RGBQUAD{v, v, v, 0});
        }
    }
    return p;
}

} // namespace

} // namespace vx::gdi

using namespace vx::gdi;

// An unknown DC gives null. Size and format are chosen by NewCompatible.
HBITMAP CreateCompatibleBitmap(HDC handle, int width, int height)
{
    DcObject *dc = LookupDc(handle);
    if (!dc)
        return nullptr;
    return reinterpret_cast<HBITMAP>(NewCompatible(dc, width, height));
}

// Only single-plane bitmaps of 1, 16, 24 or 32 bpp are made. A zero width or height gives a 1x1
// monochrome bitmap before the depth is checked. 16-bit bitmaps get 5-6-5 masks.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bits_per_pixel, const void *bits)
{
    if (planes != 1)
        return nullptr;
    int bpp = int(bits_per_pixel);
    if (width == 0 || height == 0)
        return reinterpret_cast<HBITMAP>(NewBitmap(1, 1, 1, 0, 0, 0, false, 2));
    if (bpp != 1 && bpp != 16 && bpp != 24 && bpp != 32)
        return nullptr;
    BitmapObject *b = NewBitmap(width, height, bpp, 0, 0, 0, true, 2);
    if (!b)
        return nullptr;
    if (bpp == 16)
        SetFormat(&b->canvas, 16, 0xF800, 0x07E0, 0x001F);
    if (bits)
        std::memcpy(b->storage, bits, size_t(b->width_bytes) * size_t(height)); // rows top-down, 16-bit aligned
    return reinterpret_cast<HBITMAP>(b);
}

// The size comes from the header, with the height made positive, or from bcWidth/bcHeight for a
// 12-byte core header. The format follows the DC, not the DIB. With CBM_INIT, the pixels are
// parsed from `info`, must hold all dib.height rows, and are converted by a SRCCOPY blit. A parse
// or load failure destroys the new bitmap and returns null.
HBITMAP CreateDIBitmap(HDC handle, const BITMAPINFOHEADER *header, DWORD init, const void *bits,
                       const BITMAPINFO *info, UINT usage)
{
    DcObject *dc = LookupDc(handle);
    if (!dc || !header)
        return nullptr;
    LONG width = header->biWidth;
    LONG height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    if (header->biSize == 12) {
        const auto *core = reinterpret_cast<const BITMAPCOREHEADER *>(header);
        width = core->bcWidth;
        height = core->bcHeight;
    }
    BitmapObject *b = NewCompatible(dc, width, height);
    if (!b)
        return nullptr;
    if (init & CBM_INIT) {
        DibInfo dib;
        DibRows rows;
        if (!ParseInfo(info, usage, &dib) || !rows.Load(dib, bits, dib.height)) {
            Destroy(b);
            return nullptr;
        }
        Canvas src = DibCanvas(dib, rows.data, rows.count);
        BitmapTarget target(b);
        // White stands here where the device calls pass the DC's background colour.
        BlitSource s{&src, RGB(255, 255, 255), 0, 0, src.width, src.height};
        BlitToDc(&target.dc, 0, 0, b->canvas.width, b->canvas.height, s, SRCCOPY);
    }
    return reinterpret_cast<HBITMAP>(b);
}

// `offset` is ignored. A null DC handle is allowed, but a non-null one must be known. RLE formats
// are refused. The bitmap keeps the DIB's masks, orientation and palette, and *bits receives the
// bitmap's own storage, so the caller writes pixels straight into it.
HBITMAP CreateDIBSection(HDC handle, const BITMAPINFO *info, UINT usage, void **bits, HANDLE section, DWORD offset)
{
    (void)offset;
    if (bits)
        *bits = nullptr;
    if (handle && !LookupDc(handle))
        return nullptr;
    if (section)
        return nullptr; // sections over file mappings are not offered
    DibInfo dib;
    if (!ParseInfo(info, usage, &dib) || dib.compression == BI_RLE8 || dib.compression == BI_RLE4)
        return nullptr;
    BitmapObject *b = NewBitmap(dib.width, dib.height, dib.bpp, dib.red_mask, dib.green_mask, dib.blue_mask,
                                dib.top_down, 4);
    if (!b)
        return nullptr;
    b->dib_section = true;
    b->palette = dib.palette;
    if (bits)
        *bits = b->storage;
    return reinterpret_cast<HBITMAP>(b);
}

int SetDIBitsToDevice(HDC handle, int x, int y, DWORD width, DWORD height, int source_x, int source_y,
                      UINT start_scan, UINT lines, const void *bits, const BITMAPINFO *info, UINT usage)
{
    DcObject *dc = LookupDc(handle);
    DibInfo dib;
    if (!dc || !ParseInfo(info, usage, &dib) || !bits)
        return 0;
    DibRows rows;
    // Load decodes every row of an RLE image, so the band is made the whole image.
    if (dib.compression == BI_RLE8 || dib.compression == BI_RLE4) {
        start_scan = 0;
        lines = UINT(dib.height);
    }
    if (!rows.Load(dib, bits, int(lines)))
        return 0;
    // Zero lines, width or height draws nothing and returns 0, after the bits are loaded.
    if (lines == 0 || width == 0 || height == 0)
        return 0;
    Canvas src = DibCanvas(dib, rows.data, rows.count);
    int w = int(width), h = int(height);
    if (dib.top_down) {
        // Rows from the top: the supplied band starts at row start_scan.
        BlitSource s{&src, dc->bk_color, source_x, source_y - int(start_scan), w, h};
        BlitToDc(dc, x, y, w, h, s, SRCCOPY);
        return int(lines);
    }
    // Bottom-up: source rows (counted from the bottom) [source_y, source_y + h)
    // land on destination rows from the bottom of the target rectangle up;
    // only the supplied band [start_scan, start_scan + lines) is drawn.
    int r0 = source_y > int(start_scan) ? source_y : int(start_scan);
    int r1 = source_y + h < int(start_scan + lines) ? source_y + h : int(start_scan + lines);
    // The band and the requested rows do not overlap: nothing is drawn, yet `lines` is still
    // returned.
    if (r1 <= r0)
        return int(lines);
    // Example: h = 10, source_y = 0, start_scan = 4, lines = 3. Then r0 = 4 and r1 = 7, so
    // dest_top = y + 3 and band_top = 3 - 3 = 0. The band's top canvas row, source row 6, lands
    // three rows below y, under rows 9..7.
    int dest_top = y + (source_y + h - r1);
    int band_top = int(lines) - (r1 - int(start_scan)); // canvas row of source row r1 - 1
    BlitSource s{&src, dc->bk_color, source_x, band_top, w, r1 - r0};
    BlitToDc(dc, x, dest_top, w, r1 - r0, s, SRCCOPY);
    return int(lines);
}

// The bits must hold all dib.height rows. Returns the absolute destination height, or 0 when the
// blit fails.
int StretchDIBits(HDC handle, int x, int y, int width, int height, int source_x, int source_y, int source_width,
                  int source_height, const void *bits, const BITMAPINFO *info, UINT usage, DWORD rop)
{
    DcObject *dc = LookupDc(handle);
    DibInfo dib;
    if (!dc || !ParseInfo(info, usage, &dib))
        return 0;
    DibRows rows;
    if (!rows.Load(dib, bits, dib.height))
        return 0;
    Canvas src = DibCanvas(dib, rows.data, rows.count);
    // Bottom-up DIBs count source rows from the bottom.
    int top = dib.top_down ? source_y : dib.height - source_y - source_height;
    BlitSource s{&src, dc->bk_color, source_x, top, source_width, source_height};
    if (!BlitToDc(dc, x, y, width, height, s, rop))
        return 0;
    return height < 0 ? -height : height;
}

int GetDIBits(HDC handle, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO info, UINT usage)
{
    DcObject *dc = LookupDc(handle);
    BitmapObject *b = LookupBitmap(bitmap);
    if (!dc || !b || !info || usage != DIB_RGB_COLORS)
        return 0;
    BITMAPINFOHEADER &h = info->bmiHeader;
    if (h.biSize < 40)
        return 0;
    const Canvas &bc = b->canvas;
    // Query form: with no bits and biBitCount 0, the header is filled with the bitmap's own format
    // and no pixels are touched. 16-bit bitmaps get BI_BITFIELDS, with their masks written right
    // after the header. The row size rounds up to 4 bytes: width 10 at 24 bpp gives (240 + 31) /
    // 32 * 4 = 32 bytes.
    if (!bits && h.biBitCount == 0) {
        h.biWidth = bc.width;
        h.biHeight = bc.height;
        h.biPlanes = 1;
        h.biBitCount = WORD(bc.bpp);
        h.biCompression = BI_RGB;
        h.biSizeImage = DWORD(((bc.width * bc.bpp + 31) / 32) * 4 * bc.height);
        h.biClrUsed = 0;
        h.biClrImportant = 0;
        if (bc.bpp == 16) {
            h.biCompression = BI_BITFIELDS;
            DWORD masks[3] = {bc.red.mask, bc.green.mask, bc.blue.mask};
            std::memcpy(reinterpret_cast<uint8_t *>(info) + h.biSize, masks, sizeof masks);
        }
        return bc.height;
    }

    // From here the caller's header names the format wanted. BI_BITFIELDS is taken only for 16 or
    // 32 bpp, with the masks read after the header.
    int bpp = h.biBitCount;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return 0;
    if (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS)
        return 0;
    uint32_t rm = 0, gm = 0, bm = 0;
    uint8_t *after_header = reinterpret_cast<uint8_t *>(info) + h.biSize;
    if (h.biCompression == BI_BITFIELDS) {
        if (bpp != 16 && bpp != 32)
            return 0;
        std::memcpy(&rm, after_header, 4);
        std::memcpy(&gm, after_header + 4, 4);
        std::memcpy(&bm, after_header + 8, 4);
    }

    // The colour table of the result.
    std::vector<RGBQUAD> table;
    // The bitmap's palette is used only when the depths match. Otherwise the default table is
    // used, padded to 2^bpp entries. biClrUsed entries are written, or the full table when it is
    // 0, capped at the table size. This happens even when no bits are asked for.
    if (bpp <= 8) {
        if (bc.bpp == bpp && !b->palette.empty())
            table = b->palette;
        else
            table = DefaultPalette(bpp);
        table.resize(size_t(1) << bpp, RGBQUAD{0, 0, 0, 0});
        size_t room = h.biClrUsed ? h.biClrUsed : (size_t(1) << bpp);
        if (room > table.size())
            room = table.size();
        std::memcpy(after_header, table.data(), room * sizeof(RGBQUAD));
    }
    h.biSizeImage = DWORD(((h.biWidth * bpp + 31) / 32) * 4 * (h.biHeight < 0 ? -h.biHeight : h.biHeight));
    if (!bits)
        return bc.height;

    // The caller's width must equal the bitmap's exactly. Rows are clamped to the bitmap, and
    // `lines` to the rows left after `start`.
    if (h.biWidth != bc.width)
        return 0;
    int rows = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    if (rows > bc.height)
        rows = bc.height;
    if (int(start) >= rows)
        return 0;
    if (int(start + lines) > rows)
        lines = UINT(rows - int(start));

    // Describes the caller's buffer as a DIB of `lines` rows in the requested format, so the blit
    // converts into it.
    DibInfo out;
    out.width = bc.width;
    out.height = int(lines);
    out.bpp = bpp;
    out.top_down = h.biHeight < 0;
    out.red_mask = rm;
    out.green_mask = gm;
    out.blue_mask = bm;
    out.palette = table;
    out.stride = ((size_t(out.width) * bpp + 31) / 32) * 4;
    DcObject target;
    target.canvas = DibCanvas(out, static_cast<uint8_t *>(bits), int(lines));
    // The band's top row in the bitmap.
    int band_top = out.top_down ? int(start) : bc.height - int(start) - int(lines);
    Canvas src = bc;
    src.palette = b->palette.empty() ? nullptr : b->palette.data();
    src.palette_size = int(b->palette.size());
    BlitSource s{&src, RGB(255, 255, 255), 0, band_top, bc.width, int(lines)};
    BlitToDc(&target, 0, 0, bc.width, int(lines), s, SRCCOPY);
    return int(lines);
}

// Works only while a DIB section is selected. Copies min(count, size - start) entries, and returns
// 0 when start is past the end.
UINT GetDIBColorTable(HDC handle, UINT start, UINT count, RGBQUAD *colors)
{
    DcObject *dc = LookupDc(handle);
    if (!dc || !dc->bitmap || !dc->bitmap->dib_section || !colors)
        return 0;
    const std::vector<RGBQUAD> &p = dc->bitmap->palette;
    if (start >= p.size())
        return 0;
    UINT n = UINT(p.size()) - start;
    if (count < n)
        n = count;
    std::memcpy(colors, p.data() + start, n * sizeof(RGBQUAD));
    return n;
}

// Writes into the DIB section's palette, which later blits from the bitmap read, so the colours of
// its indexed pixels change. The count and start rules match GetDIBColorTable.
UINT SetDIBColorTable(HDC handle, UINT start, UINT count, const RGBQUAD *colors)
{
    DcObject *dc = LookupDc(handle);
    if (!dc || !dc->bitmap || !dc->bitmap->dib_section || !colors)
        return 0;
    std::vector<RGBQUAD> &p = dc->bitmap->palette;
    if (start >= p.size())
        return 0;
    UINT n = UINT(p.size()) - start;
    if (count < n)
        n = count;
    std::memcpy(p.data() + start, colors, n * sizeof(RGBQUAD));
    return n;
}
