// Small helpers of the GDI tests: packed DIBs in memory and a 32-bit
// memory DC to draw into and read back.
#pragma once

#include <cstring>
#include <vector>

#include "platform/gdi.h"

namespace gdi_test {

// A packed DIB: header, colour table, rows (as given, bottom row first
// unless the height is negative).
struct Dib {
    std::vector<uint8_t> block;
    BITMAPINFO *info() { return reinterpret_cast<BITMAPINFO *>(block.data()); }
    const BITMAPINFOHEADER *header() const { return reinterpret_cast<const BITMAPINFOHEADER *>(block.data()); }
    uint8_t *bits() { return block.data() + bits_offset; }
    size_t bits_offset = 0;
    size_t stride = 0;
};

inline Dib MakeDib(int width, int height, int bpp, const std::vector<RGBQUAD> &palette, DWORD compression = BI_RGB,
                   const std::vector<DWORD> &masks = {})
{
    Dib d;
    int rows = height < 0 ? -height : height;
    d.stride = ((size_t(width) * bpp + 31) / 32) * 4;
    size_t header = sizeof(BITMAPINFOHEADER) + masks.size() * 4 + palette.size() * sizeof(RGBQUAD);
    d.bits_offset = header;
    d.block.assign(header + d.stride * rows, 0);
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = WORD(bpp);
    h.biCompression = compression;
    h.biSizeImage = DWORD(d.stride * rows);
    h.biClrUsed = DWORD(palette.size());
    std::memcpy(d.block.data(), &h, sizeof h);
    size_t at = sizeof h;
    for (DWORD m : masks) {
        std::memcpy(d.block.data() + at, &m, 4);
        at += 4;
    }
    if (!palette.empty())
        std::memcpy(d.block.data() + at, palette.data(), palette.size() * sizeof(RGBQUAD));
    return d;
}

// A memory DC with a 32-bit top-down DIB section selected, for reading
// pixels back through the section's memory.
struct Canvas32 {
    Canvas32(int w, int h) : width(w), height(h)
    {
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = w;
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, reinterpret_cast<void **>(&pixels), nullptr, 0);
        old = SelectObject(dc, bitmap);
    }
    ~Canvas32()
    {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    uint32_t At(int x, int y) const { return pixels[size_t(y) * width + x] & 0x00FFFFFF; }
    void Fill(uint32_t value)
    {
        for (int i = 0; i < width * height; ++i)
            pixels[i] = value;
    }
    int width, height;
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    uint32_t *pixels = nullptr;
};

// 0x00RRGGBB of a COLORREF.
inline uint32_t Xrgb(COLORREF c) { return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c); }

} // namespace gdi_test
