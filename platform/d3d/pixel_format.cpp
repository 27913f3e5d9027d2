// Pixel layouts the device draws into and samples from.
#include "d3d/raster.h"

namespace vxd3d {

int BytesPerPixel(PixelFmt f)
{
    switch (f) {
    case PixelFmt::XRGB8888:
    case PixelFmt::ARGB8888:
        return 4;
    case PixelFmt::RGB565:
    case PixelFmt::XRGB1555:
    case PixelFmt::ARGB1555:
    case PixelFmt::ARGB4444:
        return 2;
    default:
        return 0;
    }
}

bool HasAlpha(PixelFmt f)
{
    return f == PixelFmt::ARGB8888 || f == PixelFmt::ARGB1555 || f == PixelFmt::ARGB4444;
}

// Only exact mask sets are recognised; the alpha mask decides between the ARGB and XRGB layouts,
// and 4444 is recognised only with its alpha mask. Any other combination gives Unknown, for which
// BytesPerPixel returns 0.
PixelFmt FmtFromMasks(unsigned bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    if (bits == 32 && r == 0x00FF0000 && g == 0x0000FF00 && b == 0x000000FF)
        return a == 0xFF000000u ? PixelFmt::ARGB8888 : PixelFmt::XRGB8888;
    if (bits == 16 && r == 0xF800 && g == 0x07E0 && b == 0x001F)
        return PixelFmt::RGB565;
    if (bits == 16 && r == 0x7C00 && g == 0x03E0 && b == 0x001F)
        return a == 0x8000 ? PixelFmt::ARGB1555 : PixelFmt::XRGB1555;
    if (bits == 16 && r == 0x0F00 && g == 0x00F0 && b == 0x000F && a == 0xF000)
        return PixelFmt::ARGB4444;
    return PixelFmt::Unknown;
}

// Copies the top bits into the freed low bits so the range ends map to 0 and 255: 31 gives 248 | 7
// = 255.
static inline uint32_t Expand5(uint32_t v) { return (v << 3) | (v >> 2); }
// 63 gives 252 | 3 = 255.
static inline uint32_t Expand6(uint32_t v) { return (v << 2) | (v >> 4); }

uint32_t DecodePixel(PixelFmt f, uint32_t v)
{
    switch (f) {
    case PixelFmt::XRGB8888:
        return v | 0xFF000000u;
    case PixelFmt::ARGB8888:
        return v;
    case PixelFmt::RGB565:
        return 0xFF000000u | (Expand5((v >> 11) & 31) << 16) | (Expand6((v >> 5) & 63) << 8) | Expand5(v & 31);
    case PixelFmt::XRGB1555:
    case PixelFmt::ARGB1555: {
        // XRGB1555 is always opaque; ARGB1555 turns its one alpha bit into 255 or 0.
        uint32_t a = (f == PixelFmt::XRGB1555 || (v & 0x8000)) ? 0xFF000000u : 0;
        return a | (Expand5((v >> 10) & 31) << 16) | (Expand5((v >> 5) & 31) << 8) | Expand5(v & 31);
    }
    case PixelFmt::ARGB4444:
        // Multiplying a nibble by 0x11 repeats it in both halves of the byte: 0xF becomes 0xFF and
        // 0x8 becomes 0x88.
        return (((v >> 12) & 15) * 0x11u) << 24 | (((v >> 8) & 15) * 0x11u) << 16 | (((v >> 4) & 15) * 0x11u) << 8 |
               ((v & 15) * 0x11u);
    default:
        return 0;
    }
}

uint32_t EncodePixel(PixelFmt f, uint32_t c)
{
    uint32_t a = c >> 24, r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
    switch (f) {
    case PixelFmt::XRGB8888:
        // The alpha byte is stored as 0; DecodePixel sets it back to 0xFF.
        return c & 0x00FFFFFF;
    case PixelFmt::ARGB8888:
        return c;
    case PixelFmt::RGB565:
        // Low bits are cut off, not rounded: 255 becomes 31 and 7 becomes 0.
        return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    case PixelFmt::XRGB1555:
        return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    case PixelFmt::ARGB1555:
        // An alpha of 128 or more sets the single alpha bit.
        return (a >= 128 ? 0x8000u : 0) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    case PixelFmt::ARGB4444:
        return ((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4);
    default:
        return 0;
    }
}

}  // namespace vxd3d
