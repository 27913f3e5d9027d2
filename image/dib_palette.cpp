// DibImage: gray-ramp test, index exchange, the standard palettes, the
// transparent colour and the resolution.
#include <cmath>
#include <cstring>

#include "image/dib_image.h"

namespace {

// SetStdPalette writes these 16 entries, in order, to indices 0-15 of a 4-bit image.
const uint8_t kStd16[16][3] = {
    {0, 0, 0},     {128, 0, 0},   {0, 128, 0},   {128, 128, 0}, {0, 0, 128},   {128, 0, 128},
    {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0}, {0, 255, 0}, {255, 255, 0},
    {0, 0, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
};

// Indices 0-9 of the 8-bit standard palette. kStd256High fills 246-255 and the 236 middle entries
// fill 10-245, so every one of the 256 indices is set.
const uint8_t kStd256Low[10][3] = {
    {0, 0, 0},     {128, 0, 0},   {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
    {128, 0, 128}, {0, 128, 128}, {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
};

const uint8_t kStd256High[10][3] = {
    {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
    {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255}, {255, 255, 255},
};

// Entries 10-245: six warm tints, a 6 x 6 x 6 colour cube and 14 grays.
struct Std256Middle {
    uint8_t rgb[236][3];
    // The constructor fills the rows in order, so n ends at 6 + 216 + 14 = 236. The tint at i = 5
    // is (255, 170, 37). Cube entry (r, g, b) lands at row 6 + 36r + 6g + b, which becomes palette
    // index 16 + 36r + 6g + b. The steps of 51 give six levels, 0 to 255. The grays run from 17 to
    // 238 in steps of 17.
    Std256Middle()
    {
        int n = 0;
        for (int i = 0; i < 6; ++i) {
            rgb[n][0] = 255;
            rgb[n][1] = (uint8_t)(240 - 14 * i);
            rgb[n][2] = (uint8_t)(212 - 35 * i);
            ++n;
        }
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b) {
                    rgb[n][0] = (uint8_t)(r * 51);
                    rgb[n][1] = (uint8_t)(g * 51);
                    rgb[n][2] = (uint8_t)(b * 51);
                    ++n;
                }
        for (int i = 0; i < 14; ++i) {
            uint8_t v = (uint8_t)(17 * (i + 1));
            rgb[n][0] = rgb[n][1] = rgb[n][2] = v;
            ++n;
        }
    }
};
const Std256Middle kStd256Middle;

// A file may state any resolution: values beyond the header field's range
// are held at its ends rather than converted out of range.
LONG PelsPerMeter(int32_t dpi)
{
    // Dots per inch times inches per metre, rounded half up: 96 dpi gives 3779.53, so 3780. The
    // clamping is done on the double, before the cast, because converting an out-of-range double
    // to LONG is undefined.
    double pels = floor(dpi * 39.37007874015748 + 0.5);
    if (pels >= 2147483647.0)
        return 2147483647;
    if (pels <= -2147483648.0)
        return -2147483647 - 1;
    return (LONG)pels;
}

} // namespace

bool DibImage::IsGrayScale() const
{
    RGBQUAD *palette = GetPalette();
    if (!palette)
        return false;
    // Each used entry i must have blue, green and red all equal to i. A 16-entry palette therefore
    // passes only as the levels 0-15, not as evenly spread grays. A null palette fails, and a
    // palette with zero used entries passes.
    for (uint32_t i = 0; i < header.biClrUsed; ++i)
        if (palette[i].rgbBlue != i || palette[i].rgbGreen != i || palette[i].rgbRed != i)
            return false;
    return true;
}

void DibImage::SwapIndex(uint8_t a, uint8_t b)
{
    RGBQUAD *palette = GetPalette();
    if (!palette)
        return;
    // Entries are exchanged only when both indices lie below biClrUsed; the pixel exchange that
    // follows runs in every case.
    if (a < header.biClrUsed && b < header.biClrUsed) {
        RGBQUAD t = palette[a];
        palette[a] = palette[b];
        palette[b] = t;
    }
    // Every pixel holding a gets b and every pixel holding b gets a, so with the swapped palette
    // each pixel keeps its colour. The selection is ignored, and a == b changes nothing.
    for (int32_t y = 0; y < header.biHeight; ++y)
        for (int32_t x = 0; x < header.biWidth; ++x) {
            uint8_t v = GetPixelIndex(x, y);
            if (v == a)
                SetPixelIndex(x, y, b);
            else if (v == b)
                SetPixelIndex(x, y, a);
        }
}

void DibImage::SetStdPalette()
{
    if (!block)
        return;
    // Only 4-bit and 8-bit images are given a palette here; other depths are left as they are.
    if (header.biBitCount == 4) {
        for (int i = 0; i < 16; ++i)
            SetPaletteColor((uint8_t)i, kStd16[i][0], kStd16[i][1], kStd16[i][2], 0);
    } else if (header.biBitCount == 8) {
        for (int i = 0; i < 10; ++i)
            SetPaletteColor((uint8_t)i, kStd256Low[i][0], kStd256Low[i][1], kStd256Low[i][2], 0);
        // The middle rows go to indices 10-245.
        for (int i = 0; i < 236; ++i)
            SetPaletteColor((uint8_t)(10 + i), kStd256Middle.rgb[i][0], kStd256Middle.rgb[i][1],
                            kStd256Middle.rgb[i][2], 0);
        for (int i = 0; i < 10; ++i)
            SetPaletteColor((uint8_t)(246 + i), kStd256High[i][0], kStd256High[i][1], kStd256High[i][2], 0);
    }
}

RGBQUAD DibImage::GetTransparentColor() const
{
    // A palette image with a transparent index reports that entry's colour. A 24-bit image, or a
    // palette image whose index is -1, reports the background.
    if (header.biBitCount < 24 && info.transparent_index != -1)
        return GetPaletteColor((uint8_t)info.transparent_index);
    return info.background;
}

void DibImage::SetXDpi(int32_t dpi)
{
    // Both the dpi as given and its pels-per-metre conversion are stored; SetYDpi does the same
    // for the vertical axis.
    info.x_dpi = dpi;
    header.biXPelsPerMeter = PelsPerMeter(dpi);
}

void DibImage::SetYDpi(int32_t dpi)
{
    info.y_dpi = dpi;
    header.biYPelsPerMeter = PelsPerMeter(dpi);
}
