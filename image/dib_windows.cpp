// DibImage: exchange with GDI bitmaps and global memory, bit-field pixel
// conversion, and drawing onto device contexts.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "image/dib_image.h"
#include "platform/kernel.h"
#include "platform/user.h"

namespace {

// Counts set bits among the low 16 only, which is enough for 16-bit pixel masks: 0xF800 gives 5
// and 0x07E0 gives 6.
int CountBits(uint32_t mask)
{
    int n = 0;
    for (int i = 0; i < 16; ++i)
        if (mask & (1u << i))
            ++n;
    return n;
}

// A shift by a count that hostile masks can push out of range: negative
// counts shift the other way, counts of 32 or more leave nothing.
uint32_t ShiftRight(uint32_t value, int count)
{
    if (count >= 32 || count <= -32)
        return 0;
    // ShiftRight(0x07E0, 3) gives 0xFC, and ShiftRight(0x1F, -3) shifts left to give 0xF8.
    return count >= 0 ? value >> count : value << -count;
}

} // namespace

// Turns 16- or 32-bit source pixels into three bytes each (blue, green, red) in the image's own
// rows. Any other bit count, a missing block or source, or zero source_bytes leaves the pixels
// untouched.
void DibImage::ConvertBitfields(const uint8_t *source, uint32_t red_mask, uint32_t green_mask, uint32_t blue_mask,
                                int bits, size_t source_bytes)
{
    if (!block || !source || source_bytes == 0 || (bits != 16 && bits != 32))
        return;
    int32_t w = header.biWidth, h = header.biHeight;
    uint8_t *pixels = info.pixels;
    const size_t pixel_bytes = bits == 16 ? 2 : 4;
    // Source rows are padded to four bytes. A 16-bit row of width 3 holds 6 bytes of pixels and
    // takes (3 + 1) / 2 * 4 = 8.
    const size_t source_row = bits == 16 ? (size_t)((w + 1) / 2) * 4 : (size_t)w * 4;
    // The last pixel that holds data, and from there backwards.
    int32_t last_y = h - 1, last_x = w - 1;
    // A short source ends part-way, and the last row and column it reaches bound the loop. With w
    // = 3, 16 bits (source_row 8) and source_bytes 20, byte 19 gives last_y = 19 / 8 = 2 and
    // last_x = (19 % 8) / 2 = 1. An offset that lands in row padding is clamped to w - 1.
    if (source_bytes < source_row * (size_t)h) {
        last_y = (int32_t)((source_bytes - 1) / source_row);
        size_t in_row = (source_bytes - 1) % source_row / pixel_bytes;
        last_x = in_row < (size_t)w ? (int32_t)in_row : w - 1;
    }
    // The shift counts move each field's top bit to bit 7 of a byte, taking red as the highest
    // field and blue as the lowest. For 5-6-5 masks (r 5, g 6): blue 0x1F shifts left 3 to 0xF8,
    // green 0x07E0 right 3 to 0xFC, and red 0xF800 right 8 to 0xF8.
    int r = CountBits(red_mask), g = CountBits(green_mask), b = CountBits(blue_mask);
    for (int32_t y = last_y; y >= 0; --y)
        for (int32_t x = y == last_y ? last_x : w - 1; x >= 0; --x) {
            const uint8_t *s = source + (size_t)y * source_row + (size_t)x * pixel_bytes;
            uint8_t *d = pixels + (size_t)y * info.row_bytes + (size_t)x * 3;
            if (bits == 16) {
                uint32_t p = (uint32_t)(s[0] | (s[1] << 8));
                d[0] = (uint8_t)ShiftRight(p & blue_mask & 0xFF, r - 8);
                d[1] = (uint8_t)ShiftRight(p & green_mask, g + r - 8);
                d[2] = (uint8_t)ShiftRight(p & red_mask, r + g + b - 8);
            } else {
                // 32-bit pixels keep their first three bytes as they are; the masks are not
                // applied to them.
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
            }
        }
}

// Builds a device-dependent bitmap from the block, whose leading header and palette serve both as
// the header and as the full BITMAPINFO. The returned GDI object belongs to the caller; the result
// is null when there is no DC or block.
HBITMAP DibImage::ToDeviceBitmap(HDC dc) const
{
    if (!dc || !block)
        return nullptr;
    return CreateDIBitmap(dc, reinterpret_cast<const BITMAPINFOHEADER *>(block), CBM_INIT, GetBits(),
                          reinterpret_cast<const BITMAPINFO *>(block), DIB_RGB_COLORS);
}

#ifdef GMEM_MOVEABLE
// Copies the whole block (header, palette and rows, GetSize() bytes) into new movable global
// memory that the caller owns. If the memory cannot be locked, the handle is still returned,
// holding zeros.
HGLOBAL DibImage::ToGlobal() const
{
    if (!block)
        return nullptr;
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, GetSize());
    if (!handle)
        return nullptr;
    void *memory = GlobalLock(handle);
    if (memory) {
        memcpy(memory, block, GetSize());
        GlobalUnlock(handle);
    }
    return handle;
}

// Rebuilds the image from a packed DIB in global memory: a BITMAPINFOHEADER, then colours or three
// bit masks, then rows. The old block is freed unless it is shared. A null handle or a failed lock
// leaves the image without a block.
void DibImage::FromGlobal(HGLOBAL handle)
{
    if (block && !info.shared_from)
        free(block);
    block = nullptr;
    const uint8_t *stored = handle ? static_cast<const uint8_t *>(GlobalLock(handle)) : nullptr;
    if (!stored)
        return;
    BITMAPINFOHEADER h;
    memcpy(&h, stored, sizeof h);
    header = h;
    if (Create(h.biWidth, h.biHeight, h.biBitCount, FORMAT_BMP)) {
        // Pels per metre become dots per inch, rounded to the nearest: 2835 * 0.0254 = 72.009
        // gives 72.
        SetXDpi((int32_t)floor(h.biXPelsPerMeter * 0.0254 + 0.5));
        SetYDpi((int32_t)floor(h.biYPelsPerMeter * 0.0254 + 0.5));
        // Header, palette and rows may lie at other offsets in a block
        // with a longer header: each is taken from its own place.
        const uint8_t *stored_palette = stored + h.biSize;
        // Uncompressed palette or 24-bit data. The stored colour count is biClrUsed, or 2^bits at
        // 8 bits or fewer, or zero above that.
        if (h.biCompression == 0 && h.biBitCount != 32) {
            uint32_t stored_colors = h.biClrUsed ? h.biClrUsed : (h.biBitCount <= 8 ? 1u << h.biBitCount : 0);
            // With the same header size and colour count, everything after the header is laid out
            // as in this block, so one copy suffices.
            if (h.biSize == sizeof(BITMAPINFOHEADER) && stored_colors == header.biClrUsed) {
                memcpy(block + sizeof header, stored + sizeof header, GetSize() - sizeof header);
            } else {
                // Otherwise only the palette entries both sides have are copied, and the rows are
                // read after the whole stored palette.
                uint32_t keep = stored_colors < header.biClrUsed ? stored_colors : header.biClrUsed;
                memcpy(GetPalette(), stored_palette, (size_t)keep * 4);
                memcpy(GetBits(), stored_palette + (size_t)stored_colors * 4, header.biSizeImage);
            }
        } else {
            // Bit-field data: the red, green and blue masks follow the header as three 32-bit
            // words, and the pixels start after them.
            ConvertBitfields(stored + h.biSize + 12, *reinterpret_cast<const uint32_t *>(stored + h.biSize),
                             *reinterpret_cast<const uint32_t *>(stored + h.biSize + 4),
                             *reinterpret_cast<const uint32_t *>(stored + h.biSize + 8), h.biBitCount);
        }
        // Writes the member header back over the block's leading header so the two agree.
        memcpy(block, &header, sizeof header);
    }
    GlobalUnlock(handle);
}
#else
// The platform layer offers no global memory: nothing to exchange.
HGLOBAL DibImage::ToGlobal() const { return nullptr; }
void DibImage::FromGlobal(HGLOBAL) {}
#endif

// Replaces the image with a copy of a GDI bitmap's pixels, at that bitmap's size and bit depth.
// The old block is freed unless it is shared; a null bitmap or a failed Create leaves no block.
void DibImage::FromBitmap(HBITMAP bitmap)
{
    if (block && !info.shared_from)
        free(block);
    block = nullptr;
    if (!bitmap)
        return;
    BITMAP bm;
    memset(&bm, 0, sizeof bm);
    GetObject(bitmap, sizeof bm, &bm);
    if (!Create(bm.bmWidth, bm.bmHeight, bm.bmBitsPixel, FORMAT_BMP))
        return;
    HDC screen = GetDC(nullptr);
    // GetDIBits reads the rows and fills the palette that follows the block's header, using a
    // screen DC for the conversion.
    if (GetDIBits(screen, bitmap, 0, (UINT)header.biHeight, GetBits(), reinterpret_cast<BITMAPINFO *>(block),
                  DIB_RGB_COLORS) == 0)
        SetError("GetDIBits failed");
    ReleaseDC(nullptr, screen);
}

namespace {

// A 24-bit bottom-up DIB section of the given size in a memory DC.
struct Section {
    // Memory DC compatible with the target; the section is selected into it.
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    // The object the DC held before; it is put back before anything is deleted.
    HGDIOBJ old = nullptr;
    // Points into the section's pixel memory, which belongs to bitmap.
    uint8_t *bits = nullptr;
    uint32_t row_bytes = 0;

    // The description of a width x height section of these rows.
    BITMAPINFO Info(int32_t width, int32_t height) const
    {
        BITMAPINFO bmi;
        memset(&bmi, 0, sizeof bmi);
        bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bmi.bmiHeader.biWidth = width;
        // A positive height describes bottom-up rows, matching the section.
        bmi.bmiHeader.biHeight = height;
        bmi.bmiHeader.biPlanes = 1;
        bmi.bmiHeader.biBitCount = 24;
        bmi.bmiHeader.biSizeImage = row_bytes * (uint32_t)height;
        return bmi;
    }
    bool Make(HDC target, int32_t width, int32_t height)
    {
        // Rows round up to 32 bits: width 5 needs 15 bytes and gets ((120 + 31) >> 5) << 2 = 16.
        row_bytes = (((uint32_t)width * 24 + 31) >> 5) << 2;
        BITMAPINFO bmi = Info(width, height);
        dc = CreateCompatibleDC(target);
        if (!dc)
            return false;
        void *pixels = nullptr;
        bitmap = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &pixels, nullptr, 0);
        // On failure, whatever was made is released by the destructor.
        if (!bitmap || !pixels)
            return false;
        bits = static_cast<uint8_t *>(pixels);
        old = SelectObject(dc, bitmap);
        return true;
    }
    void Blit(HDC target, int32_t x, int32_t y, int32_t width, int32_t height)
    {
        BITMAPINFO bmi = Info(width, height);
        // Copies every row of the section to the target at x, y with no scaling.
        SetDIBitsToDevice(target, x, y, (DWORD)width, (DWORD)height, 0, 0, 0, (UINT)height, bits, &bmi,
                          DIB_RGB_COLORS);
    }
    ~Section()
    {
        // The bitmap is deselected first, since GDI does not delete a bitmap that is still
        // selected into a DC.
        if (dc && old)
            SelectObject(dc, old);
        if (bitmap)
            DeleteObject(bitmap);
        if (dc)
            DeleteDC(dc);
    }
};

// Draw and Stretch: false when there is nothing to draw (no pixels, no
// DC, a zero size or a disabled image); a negative size is the image's.
bool DrawSize(const DibImage &image, HDC dc, int32_t &cx, int32_t &cy)
{
    if (!image.block || !dc || cx == 0 || cy == 0 || !image.info.enabled)
        return false;
    if (cx < 0)
        cx = image.header.biWidth;
    if (cy < 0)
        cy = image.header.biHeight;
    return true;
}

// Writes a colour in the blue, green, red byte order of 24-bit DIB rows.
void PutColor(uint8_t *p, RGBQUAD c)
{
    p[0] = c.rgbBlue;
    p[1] = c.rgbGreen;
    p[2] = c.rgbRed;
}

} // namespace

// Draws the image at x, y scaled to cx by cy. It returns 1 when it draws or nothing is visible,
// and 0 when it cannot draw. An opaque image at its own size goes straight to the device. Every
// other case is built in a 24-bit section that covers only the visible part, then copied once.
int DibImage::Draw(HDC dc, int32_t x, int32_t y, int32_t cx, int32_t cy)
{
    if (!DrawSize(*this, dc, cx, cy))
        return 0;
    int32_t w = header.biWidth, h = header.biHeight;
    const BITMAPINFO *bmi = reinterpret_cast<const BITMAPINFO *>(block);
    // Plain means no transparent index, no alpha plane and no palette alpha, so no pixel needs the
    // background.
    bool plain = info.transparent_index == -1 && !alpha && !info.palette_has_alpha;
    if (plain && cx == w && cy == h) {
        SetStretchBltMode(dc, COLORONCOLOR);
        SetDIBitsToDevice(dc, x, y, (DWORD)cx, (DWORD)cy, 0, 0, 0, (UINT)cy, GetBits(), bmi, DIB_RGB_COLORS);
        return 1;
    }
    // The area to build is the clip box intersected with the target rectangle. If the clip box
    // cannot be read, the whole rectangle is used.
    RECT clip;
    if (GetClipBox(dc, &clip) == ERROR) {
        clip.left = x;
        clip.top = y;
        clip.right = x + cx;
        clip.bottom = y + cy;
    }
    if (clip.left < x)
        clip.left = x;
    if (clip.top < y)
        clip.top = y;
    if (clip.right > x + cx)
        clip.right = x + cx;
    if (clip.bottom > y + cy)
        clip.bottom = y + cy;
    int32_t cw = clip.right - clip.left, ch = clip.bottom - clip.top;
    // No part of the target is visible: success with no drawing.
    if (cw <= 0 || ch <= 0)
        return 1;
    Section section;
    if (!section.Make(dc, cw, ch))
        return 0;
    // Source pixels per device pixel: an image 10 wide drawn 20 wide gives fx = 0.5.
    float fx = (float)w / (float)cx, fy = (float)h / (float)cy;
    RGBQUAD key = GetTransparentColor();
    // Transparent or blended images start from what the device already shows, so skipped and
    // partly covered pixels keep it.
    if (!plain)
        BitBlt(section.dc, 0, 0, cw, ch, dc, clip.left, clip.top, SRCCOPY);
    for (int32_t j = 0; j < ch; ++j) {
        // Section row j counts up from the bottom of the clip, so sy counts from the image's
        // bottom row too. With h = 10, cy = 10, y = 0 and clip.bottom = 10, j = 0 gives sy = 10 -
        // 10 = 0 and j = 9 gives sy = 9. A result below zero from rounding up is clamped to 0.
        int32_t screen_row = clip.bottom - j;
        int32_t sy = h - (int32_t)ceilf((float)(screen_row - y) * fy);
        if (sy < 0)
            sy = 0;
        uint8_t *out = section.bits + (size_t)j * section.row_bytes;
        for (int32_t i = 0; i < cw; ++i) {
            // With fx = 0.5 and clip.left = x, i = 3 reads source column floor(1.5) = 1.
            int32_t sx = (int32_t)floorf((float)(clip.left - x + i) * fx);
            uint8_t *p = out + (size_t)i * 3;
            if (plain) {
                PutColor(p, GetPixelColor(sx, sy));
                continue;
            }
            unsigned a = alpha ? AlphaGet(sx, sy) : 255;
            // Alpha is scaled by alpha_max: with alpha_max 127, a full 255 becomes (128 * 255) >>
            // 8 = 127.
            a = ((info.alpha_max + 1u) * a) >> 8;
            RGBQUAD c;
            if (header.biBitCount == 24) {
                c = GetPixelColor(sx, sy);
                // The reserved byte is cleared so that it takes part in the memcmp below as zero.
                c.rgbReserved = 0;
            } else {
                c = GetPaletteColor(GetPixelIndex(sx, sy));
                // A palette with alpha scales a by the entry's reserved byte in the same way.
                if (info.palette_has_alpha)
                    a = ((c.rgbReserved + 1u) * a) >> 8;
            }
            // A pixel of the transparent colour, or one with zero alpha, leaves the background in
            // the section.
            if (info.transparent_index != -1 && memcmp(&c, &key, sizeof c) == 0)
                continue;
            if (a == 0)
                continue;
            if (a >= 255) {
                PutColor(p, c);
            } else {
                // Blends over the background: a = 128 over p = 0 with a colour of 255 gives (255 *
                // 128) >> 8 = 127.
                p[0] = (uint8_t)((p[0] * (255 - a) + c.rgbBlue * a) >> 8);
                p[1] = (uint8_t)((p[1] * (255 - a) + c.rgbGreen * a) >> 8);
                p[2] = (uint8_t)((p[2] * (255 - a) + c.rgbRed * a) >> 8);
            }
        }
    }
    section.Blit(dc, clip.left, clip.top, cw, ch);
    return 1;
}

// Draws the image scaled to cx by cy with GDI's own stretching. Alpha is not applied here; only a
// transparent index is honoured, through a mask.
int DibImage::Stretch(HDC dc, int32_t x, int32_t y, int32_t cx, int32_t cy)
{
    if (!DrawSize(*this, dc, cx, cy))
        return 0;
    int32_t w = header.biWidth, h = header.biHeight;
    const BITMAPINFO *bmi = reinterpret_cast<const BITMAPINFO *>(block);
    // Without a transparent index, the pixels are stretched straight onto the device.
    if (info.transparent_index == -1) {
        SetStretchBltMode(dc, COLORONCOLOR);
        StretchDIBits(dc, x, y, cx, cy, 0, 0, w, h, GetBits(), bmi, DIB_RGB_COLORS, SRCCOPY);
        return 1;
    }
    RECT target = {x, y, x + cx, y + cy};
    // Nothing to do when the target rectangle is not visible.
    if (!RectVisible(dc, &target))
        return 1;
    HDC image_dc = CreateCompatibleDC(dc);
    HBITMAP image_bitmap = CreateCompatibleBitmap(dc, w, h);
    HGDIOBJ old_image = SelectObject(image_dc, image_bitmap);
    SetStretchBltMode(image_dc, COLORONCOLOR);
    // Paints the image at its native size into a device-compatible bitmap.
    StretchDIBits(image_dc, 0, 0, w, h, 0, 0, w, h, GetBits(), bmi, DIB_RGB_COLORS, SRCCOPY);
    HDC mask_dc = CreateCompatibleDC(dc);
    HBITMAP mask = CreateBitmap(w, h, 1, 1, nullptr);
    HGDIOBJ old_mask = SelectObject(mask_dc, mask);
    // Blitting colour to a one-bit bitmap makes pixels of the background colour white and the rest
    // black, so the mask is white where the image is transparent.
    SetBkColor(image_dc, QuadToRgb(GetTransparentColor()));
    BitBlt(mask_dc, 0, 0, w, h, image_dc, 0, 0, SRCCOPY);
    // XOR, then AND with the mask, then XOR. Where the mask is white, the device ends as it began
    // (d ^ i ^ i); where it is black, the device ends as the image (0 ^ i).
    StretchBlt(dc, x, y, cx, cy, image_dc, 0, 0, w, h, SRCINVERT);
    StretchBlt(dc, x, y, cx, cy, mask_dc, 0, 0, w, h, SRCAND);
    StretchBlt(dc, x, y, cx, cy, image_dc, 0, 0, w, h, SRCINVERT);
    SelectObject(mask_dc, old_mask);
    SelectObject(image_dc, old_image);
    DeleteObject(mask);
    DeleteDC(mask_dc);
    DeleteDC(image_dc);
    DeleteObject(image_bitmap);
    return 1;
}

// Repeats the image at its natural size from the rectangle's top-left corner, stepping by its
// width and height. Edge tiles may reach past the rectangle, because Draw clips only to the DC's
// clip box.
int DibImage::Tile(HDC dc, const RECT *rect)
{
    if (!block || !dc || !rect)
        return 0;
    for (int32_t y = rect->top; y < rect->bottom; y += header.biHeight)
        for (int32_t x = rect->left; x < rect->right; x += header.biWidth)
            Draw(dc, x, y, -1, -1);
    return 1;
}
