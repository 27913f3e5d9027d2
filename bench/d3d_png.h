// Writes 0x00RRGGBB pixels (rows top to bottom) as an 8-bit RGB PNG file.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace vxbench {

// Returns false before writing anything when pixels holds fewer than w * h values or the file
// cannot be opened; values past w * h are ignored.
inline bool WritePng(const char *path, const std::vector<uint32_t> &pixels, int w, int h)
{
    if ((int)pixels.size() < w * h)
        return false;
    FILE *f = std::fopen(path, "wb");
    if (!f)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports a failure by jumping back to this setjmp with a non-zero result, so a failure
    // in any later libpng call also lands here and frees both structs and closes the file.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, (png_uint_32)w, (png_uint_32)h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row((size_t)w * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint32_t c = pixels[(size_t)y * w + x];
            // Bits 16-23, 8-15 and 0-7 become R, G and B; the top byte is dropped, so 0x00FF8000
            // is written as FF 80 00.
            row[x * 3] = (png_byte)(c >> 16);
            row[x * 3 + 1] = (png_byte)(c >> 8);
            row[x * 3 + 2] = (png_byte)c;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return true;
}

}  // namespace vxbench
