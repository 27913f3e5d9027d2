// TGA codec: types 1-3 and their run-length variants 9-11 at 8, 16, 24 and
// 32 bits a pixel; writes 8-bit colour-mapped and 24/32-bit true colour.
#include "image/tga_image.h"

#include <cstring>
#include <vector>

namespace {

#pragma pack(push, 1)
struct TgaHeader {
    uint8_t id_length;
    uint8_t color_map_type;
    uint8_t image_type;
    uint16_t first_entry;
    uint16_t map_length;
    uint8_t map_entry_size;
    uint16_t x_origin;
    uint16_t y_origin;
    uint16_t width;
    uint16_t height;
    uint8_t pixel_depth;
    uint8_t descriptor;
};
#pragma pack(pop)
static_assert(sizeof(TgaHeader) == 18, "TGA header is 18 bytes");

// One decoded pixel: colour bytes and its alpha.
struct TgaPixel {
    uint8_t b, g, r, a;
};

} // namespace

bool TgaImage::Decode(ImageStream &stream)
{
    if (!stream.GetHandle())
        return false;
    try {
        TgaHeader h;
        if (stream.Read(&h, sizeof h, 1) != 1)
            throw "Not a TGA";
        if (h.id_length)
            stream.Seek(h.id_length, SEEK_CUR);
        int depth = h.pixel_depth;
        if (!DibImageDecodableSize(h.width, h.height, depth))
            throw "TGA Create failed";
        if (depth == 16 || depth == 32) {
            if (!Create(h.width, h.height, 24, FORMAT_TGA))
                throw "TGA Create failed";
            if (!AlphaCreate())
                throw "TGA Create failed";
        } else if (!Create(h.width, h.height, depth, FORMAT_TGA)) {
            throw "TGA Create failed";
        }
        if (h.color_map_type) {
            // The whole map is read, but only the entries the palette holds
            // are kept: a map may list up to 65535 entries.
            std::vector<uint8_t> map((size_t)h.map_length * 3);
            if (!map.empty())
                stream.Read(map.data(), 1, map.size());
            for (uint32_t i = 0; i < h.map_length && i < GetNumColors(); ++i)
                SetPaletteColor((uint8_t)i, map[i * 3 + 2], map[i * 3 + 1], map[i * 3], 0);
        }
        int type = h.image_type;
        if (type == 3 || type == 11)
            SetGrayPalette();
        bool rle;
        if (type >= 1 && type <= 3)
            rle = false;
        else if (type >= 9 && type <= 11)
            rle = true;
        else
            throw "Unknown TGA image type";

        int32_t width = header.biWidth, height = header.biHeight;
        int pixel_bytes = (depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32) ? (depth + 7) / 8 : 0;
        // Every row but the last must be in the stream, or the end test
        // before a row fails: refuse such a file before filling the rows.
        // A run-length row takes at least one packet per 128 pixels.
        int64_t left = StreamBytesLeft(stream);
        uint64_t row_min = !pixel_bytes ? 0
                           : rle        ? (uint64_t)((width + 127) / 128) * (uint64_t)(1 + pixel_bytes)
                                        : (uint64_t)width * (uint64_t)pixel_bytes;
        if (left >= 0 && (uint64_t)left < row_min * (uint64_t)(height - 1))
            throw "corrupted TGA";
        bool image_8bit = header.biBitCount == 8;
        auto read_pixel = [&](TgaPixel &p) {
            uint8_t raw[4] = {0, 0, 0, 0};
            stream.Read(raw, 1, (size_t)pixel_bytes);
            p.a = 0;
            switch (depth) {
            case 8: p.b = raw[0]; p.g = p.r = 0; break;
            case 15:
            case 16: {
                unsigned v = raw[0] | (raw[1] << 8);
                p.b = (uint8_t)((v & 0x1F) << 3);
                p.g = (uint8_t)((v >> 2) & 0xF8);
                p.r = (uint8_t)((v >> 7) & 0xF8);
                p.a = (uint8_t)((v >> 8) & 0x80);
                break;
            }
            default: p.b = raw[0]; p.g = raw[1]; p.r = raw[2]; p.a = raw[3]; break;
            }
        };
        auto store = [&](uint8_t *row, int32_t y, int32_t x, const TgaPixel &p) {
            if (image_8bit) {
                row[x] = p.b;
                return;
            }
            row[x * 3] = p.b;
            row[x * 3 + 1] = p.g;
            row[x * 3 + 2] = p.r;
            if (alpha)
                alpha[(size_t)y * width + x] = p.a;
        };
        for (int32_t y = 0; y < height; ++y) {
            if (stream.Eof())
                throw "corrupted TGA";
            if (pixel_bytes == 0)
                continue;
            int32_t dest = (h.descriptor & 0x20) ? height - 1 - y : y;
            uint8_t *row = info.pixels + (size_t)dest * info.row_bytes;
            if (!rle) {
                for (int32_t x = 0; x < width; ++x) {
                    TgaPixel p;
                    read_pixel(p);
                    store(row, dest, x, p);
                }
                continue;
            }
            int32_t x = 0;
            while (x < width) {
                int packet = stream.GetC();
                if (packet < 0)
                    break;
                int n = (packet & 0x7F) + 1;
                if (packet & 0x80) {
                    TgaPixel p;
                    read_pixel(p);
                    for (int i = 0; i < n && x < width; ++i)
                        store(row, dest, x++, p);
                } else {
                    for (int i = 0; i < n; ++i) {
                        TgaPixel p;
                        read_pixel(p);
                        if (x < width)
                            store(row, dest, x++, p);
                    }
                }
            }
        }
        // Depths without pixel data leave a blank picture, the same mirrored.
        if ((h.descriptor & 0x10) && pixel_bytes)
            Mirror();
    } catch (const char *message) {
        SetError(message);
        return false;
    }
    return true;
}

bool TgaImage::Encode(ImageStream &stream)
{
    if (!stream.GetHandle() || !block)
        return false;
    if (header.biBitCount < 8) {
        SetError("Bit depth must be 8 or 24");
        return false;
    }
    bool with_alpha = header.biBitCount == 24 && alpha;
    TgaHeader h;
    memset(&h, 0, sizeof h);
    h.color_map_type = header.biClrUsed ? 1 : 0;
    h.image_type = header.biBitCount == 8 ? 1 : 2;
    h.map_length = header.biBitCount == 8 ? 256 : 0;
    h.map_entry_size = header.biBitCount == 8 ? 24 : 0;
    h.width = (uint16_t)header.biWidth;
    h.height = (uint16_t)header.biHeight;
    h.pixel_depth = with_alpha ? 32 : (uint8_t)header.biBitCount;
    stream.Write(&h, sizeof h, 1);
    if (header.biBitCount == 8) {
        uint8_t map[768];
        for (int i = 0; i < 256; ++i) {
            RGBQUAD c = GetPaletteColor((uint8_t)i);
            map[i * 3] = c.rgbBlue;
            map[i * 3 + 1] = c.rgbGreen;
            map[i * 3 + 2] = c.rgbRed;
        }
        stream.Write(map, 1, sizeof map);
    }
    int32_t width = header.biWidth;
    if (!with_alpha) {
        size_t bytes = (size_t)(header.biBitCount / 8) * width;
        for (int32_t y = 0; y < header.biHeight; ++y)
            stream.Write(info.pixels + (size_t)y * info.row_bytes, 1, bytes);
        return true;
    }
    std::vector<uint8_t> row((size_t)width * 4);
    for (int32_t y = 0; y < header.biHeight; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            RGBQUAD c = GetPixelColor(x, y);
            row[x * 4] = c.rgbBlue;
            row[x * 4 + 1] = c.rgbGreen;
            row[x * 4 + 2] = c.rgbRed;
            row[x * 4 + 3] = (uint8_t)((info.alpha_max * (unsigned)alpha[(size_t)y * width + x]) / 255);
        }
        stream.Write(row.data(), 1, row.size());
    }
    return true;
}
