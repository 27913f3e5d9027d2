// Device-independent bitmaps: reading their headers (Windows and OS/2),
// colour tables and masks, decoding RLE rows, and viewing their pixels as
// a canvas.
#pragma once

#include <cstddef>
#include <vector>

#include "gdi/pixels.h"

namespace vx::gdi {

struct DibInfo {
    int width = 0;
    int height = 0; // rows, always positive
    int bpp = 0;
    bool top_down = false;
    DWORD compression = BI_RGB;
    uint32_t red_mask = 0, green_mask = 0, blue_mask = 0, alpha_mask = 0;
    std::vector<RGBQUAD> palette;
    size_t header_bytes = 0; // header, masks and colour table
    size_t stride = 0;       // bytes of one uncompressed row
    size_t size_image = 0;   // the header's image size (compressed data)
};

// Reads a packed DIB header with what follows it (masks, colour table)
// from `size` bytes. False for anything GDI would refuse.
bool ParseDibHeader(const uint8_t *data, size_t size, DibInfo *info);

// Decodes RLE4 or RLE8 data into uncompressed rows, bottom row first;
// codes that point outside the image are ignored.
void DecodeRle(const uint8_t *data, size_t size, const DibInfo &info, uint8_t *rows);

// A canvas over DIB rows: `rows` holds `count` uncompressed rows in the
// DIB's own order. Canvas row 0 is the top one of those rows.
Canvas DibCanvas(const DibInfo &info, const uint8_t *rows, int count);

} // namespace vx::gdi
