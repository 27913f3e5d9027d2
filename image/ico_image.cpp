// ICO codec: one icon of an icon file, its AND mask turned into an alpha
// plane; writes one-icon files of at most 8 bits and 255 x 255 pixels.
//
// An entry may hold a whole PNG stream in place of the info header, palette
// and rows (icon files have allowed it since 2006); its header fields still
// look like those of a bitmap. Such an entry is recognised by libpng's own
// signature test and refused like any entry this reader cannot read, so that
// its compressed bytes are never taken for a palette and pixels.
#include "image/ico_image.h"

#include <png.h>

#include <cstring>
#include <vector>

namespace {

#pragma pack(push, 1)
struct IconDirectory {
    uint16_t reserved;
    uint16_t type;
    uint16_t count;
};
struct IconEntry {
    uint8_t width;
    uint8_t height;
    uint8_t color_count;
    uint8_t reserved;
    uint16_t planes;
    uint16_t bit_count;
    uint32_t bytes_in_resource;
    uint32_t image_offset;
};
#pragma pack(pop)
static_assert(sizeof(IconDirectory) == 6 && sizeof(IconEntry) == 16, "icon records");

} // namespace

bool IcoImage::Decode(ImageStream &stream)
{
    if (!stream.GetHandle())
        return false;
    IconDirectory dir;
    if (stream.Read(&dir, sizeof dir, 1) != 1 || dir.reserved != 0 || dir.type != 1)
        return false;
    info.frame_count = dir.count;
    std::vector<IconEntry> entries(dir.count);
    if (dir.count && stream.Read(entries.data(), sizeof(IconEntry), dir.count) != dir.count)
        return false;
    if (info.frame_to_read < 0 || info.frame_to_read >= dir.count)
        return false;
    const IconEntry &e = entries[(size_t)info.frame_to_read];
    // Deeper icons are not colour-indexed and not read here.
    if (e.bit_count > 8)
        return false;
    png_byte signature[8];
    stream.Seek((long)e.image_offset, SEEK_SET);
    if (stream.Read(signature, 1, sizeof signature) == sizeof signature &&
        png_sig_cmp(signature, 0, sizeof signature) == 0)
        return false;
    int bits = e.color_count == 0 ? 8 : e.color_count <= 2 ? 1 : e.color_count <= 16 ? 4 : 8;
    // A size byte of 0 stands for 256 pixels.
    int32_t width = e.width ? e.width : 256, height = e.height ? e.height : 256;
    if (!Create(width, height, bits, FORMAT_ICO))
        return false;
    stream.Seek((long)e.image_offset + (long)sizeof(BITMAPINFOHEADER), SEEK_SET);
    std::vector<RGBQUAD> palette(GetNumColors());
    stream.Read(palette.data(), sizeof(RGBQUAD), palette.size());
    SetPalette(palette.data(), (uint32_t)palette.size());
    stream.Read(info.pixels, 1, header.biSizeImage);

    size_t mask_row = (size_t)((width + 31) / 32) * 4;
    std::vector<uint8_t> mask(mask_row * (size_t)height, 0);
    stream.Read(mask.data(), 1, mask.size());
    if (!AlphaCreate())
        return false;
    bool transparent = false;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            bool bit = (mask[(size_t)y * mask_row + (size_t)(x >> 3)] >> (7 - (x & 7))) & 1;
            if (bit)
                transparent = true;
            else
                alpha[(size_t)y * width + x] = 255;
        }
    if (!transparent)
        AlphaDelete();
    return true;
}

bool IcoImage::Encode(ImageStream &stream)
{
    if (!stream.GetHandle() || !block)
        return false;
    if (header.biBitCount > 8 || header.biWidth > 255 || header.biHeight > 255) {
        SetError("Can't save this image as icon");
        return false;
    }
    if (!GetPalette())
        return false;
    int32_t width = header.biWidth, height = header.biHeight;
    size_t mask_row = (size_t)((width + 31) / 32) * 4;
    size_t mask_bytes = mask_row * (size_t)height;

    IconDirectory dir = {0, 1, 1};
    IconEntry e;
    e.width = (uint8_t)width;
    e.height = (uint8_t)height;
    e.color_count = (uint8_t)header.biClrUsed;
    e.reserved = 0;
    e.planes = 0;
    e.bit_count = header.biBitCount;
    e.bytes_in_resource =
        (uint32_t)(sizeof(BITMAPINFOHEADER) + GetPaletteSize() + (size_t)info.row_bytes * height + mask_bytes);
    e.image_offset = sizeof dir + sizeof e;
    BITMAPINFOHEADER h;
    memset(&h, 0, sizeof h);
    h.biSize = sizeof h;
    h.biWidth = width;
    h.biHeight = height * 2;
    h.biPlanes = 1;
    h.biBitCount = header.biBitCount;
    h.biCompression = 0;
    h.biSizeImage = info.row_bytes * (uint32_t)height;
    stream.Write(&dir, sizeof dir, 1);
    stream.Write(&e, sizeof e, 1);
    stream.Write(&h, sizeof h, 1);
    stream.Write(GetPalette(), 1, GetPaletteSize());
    stream.Write(info.pixels, 1, (size_t)info.row_bytes * height);

    std::vector<uint8_t> mask(mask_bytes, 0);
    bool palette_alpha = AlphaPaletteIsValid();
    RGBQUAD transparent = GetTransparentColor();
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            bool clear = false;
            if (palette_alpha && GetPaletteColor(GetPixelIndex(x, y)).rgbReserved == 0)
                clear = true;
            if (info.transparent_index != -1) {
                RGBQUAD c = GetPixelColor(x, y);
                if (memcmp(&c, &transparent, sizeof c) == 0)
                    clear = true;
            }
            if (clear)
                mask[(size_t)y * mask_row + (size_t)(x >> 3)] |= (uint8_t)(0x80 >> (x & 7));
        }
    stream.Write(mask.data(), 1, mask.size());
    return true;
}
