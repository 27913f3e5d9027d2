// PCX decoder: run-length files of 1, 2, 4 or 8 bits in one plane, 1 bit
// in up to 4 planes, and 8 bits in 3 planes. There is no encoder.
#include "image/pcx_image.h"

#include <cstring>
#include <vector>

namespace {

#pragma pack(push, 1)
struct PcxHeader {
    uint8_t manufacturer;
    uint8_t version;
    uint8_t encoding;
    uint8_t bits_per_pixel;
    uint16_t x_min, y_min, x_max, y_max;
    uint16_t h_res, v_res;
    uint8_t color_map[48];
    uint8_t reserved;
    uint8_t planes;
    uint16_t bytes_per_line;
    uint8_t rest[60];
};
#pragma pack(pop)
static_assert(sizeof(PcxHeader) == 128, "PCX header is 128 bytes");

} // namespace

bool PcxImage::Encode(ImageStream &stream)
{
    if (!stream.GetHandle())
        return false;
    SetError("Save PCX unsupported");
    return false;
}

bool PcxImage::Decode(ImageStream &stream)
{
    if (!stream.GetHandle())
        return false;
    try {
        PcxHeader h;
        if (stream.Read(&h, sizeof h, 1) != 1)
            throw "Can't read PCX image";
        if (h.manufacturer != 0x0A)
            throw "Error: Not a PCX file";
        if (h.encoding != 1)
            throw "PCX file has unknown encoding scheme";
        int b = h.bits_per_pixel, p = h.planes;
        int bits;
        if (b == 1) {
            if (p > 4)
                throw "Can't handle image with more than 4 planes";
            // No plane holds no pixel: only a damaged file says so, and its
            // empty rows would still be laid out one by one.
            if (p == 0)
                throw "corrupted PCX";
            bits = p == 3 ? 24 : p == 4 ? 4 : 1;
        } else if (b == 2 || b == 4 || b == 8) {
            if (p == 1)
                bits = b;
            else if (p == 3)
                bits = 24;
            else
                throw "Can't handle bits per pixel image with planes.";
        } else {
            throw "Can't handle bits per pixel image with planes.";
        }
        int32_t width = (int32_t)h.x_max - h.x_min + 1;
        int32_t height = (int32_t)h.y_max - h.y_min + 1;
        if (!Create(width, height, bits, FORMAT_BMP))
            throw "corrupted PCX";

        size_t bpl = h.bytes_per_line;
        size_t line_bytes = bpl * (size_t)p;
        size_t total = line_bytes * (size_t)height;
        // A run expands one byte pair to at most 63 bytes: data that
        // cannot fit in what is left of the stream is cut short anyway.
        long here = stream.Tell(), size = stream.Size();
        if (here >= 0 && size >= here && total / 63 > (size_t)(size - here) + 1)
            throw "corrupted PCX";
        std::vector<uint8_t> data(total);
        size_t filled = 0;
        while (filled < total) {
            int c = stream.GetC();
            if (c < 0)
                throw "corrupted PCX";
            if ((c & 0xC0) == 0xC0) {
                size_t count = (size_t)(c & 0x3F);
                if (count > total - filled)
                    throw "repeat count spans end of image";
                int value = stream.GetC();
                if (value < 0)
                    throw "corrupted PCX";
                memset(&data[filled], value, count);
                filled += count;
            } else {
                data[filled++] = (uint8_t)c;
            }
        }

        uint8_t table[256][3];
        memset(table, 0, sizeof table);
        memcpy(table, h.color_map, sizeof h.color_map);
        if (b == 8 && p == 1) {
            int signature = stream.GetC();
            if (signature != 0x0C)
                throw "bad color map signature";
            stream.Read(table, 1, sizeof table);
        } else if (b == 1 && p == 1) {
            memset(table[0], 0, 3);
            memset(table[1], 255, 3);
        }
        for (uint32_t i = 0; i < GetNumColors(); ++i)
            SetPaletteColor((uint8_t)i, table[i][0], table[i][1], table[i][2], 0);

        // Lines shorter than the width leave the missing pixels at 0.
        std::vector<uint8_t> line((size_t)width + bpl * 8, 0);
        for (int32_t y = 0; y < height; ++y) {
            int32_t row = height - 1 - y;
            const uint8_t *src = &data[line_bytes * (size_t)y];
            if (p == 3 && b == 8) {
                for (int32_t x = 0; x < width; ++x) {
                    bool in = (size_t)x < bpl;
                    RGBQUAD c;
                    c.rgbRed = in ? src[x] : 0;
                    c.rgbGreen = in ? src[bpl + x] : 0;
                    c.rgbBlue = in ? src[2 * bpl + x] : 0;
                    c.rgbReserved = 0;
                    SetPixelColor(x, row, c);
                }
                continue;
            }
            std::fill(line.begin(), line.end(), 0);
            if (p == 1) {
                switch (b) {
                case 8: memcpy(line.data(), src, bpl); break;
                case 4:
                    for (size_t i = 0; i < bpl; ++i) {
                        line[i * 2] = src[i] >> 4;
                        line[i * 2 + 1] = src[i] & 0x0F;
                    }
                    break;
                case 2:
                    for (size_t i = 0; i < bpl; ++i)
                        for (int k = 0; k < 4; ++k)
                            line[i * 4 + k] = (src[i] >> (6 - 2 * k)) & 3;
                    break;
                default:
                    for (size_t i = 0; i < bpl; ++i)
                        for (int k = 0; k < 8; ++k)
                            line[i * 8 + k] = (src[i] >> (7 - k)) & 1;
                    break;
                }
            } else {
                if (p > 4)
                    throw "Can't handle more than 4 planes";
                if (b > 1)
                    throw "Can't handle more than 1 bit per pixel";
                for (int k = 0; k < p; ++k) {
                    const uint8_t *plane = src + bpl * (size_t)k;
                    for (size_t i = 0; i < bpl; ++i)
                        for (int bit = 0; bit < 8; ++bit)
                            if (plane[i] & (0x80 >> bit))
                                line[i * 8 + bit] |= (uint8_t)(1 << k);
                }
            }
            if (bits == 24) {
                // One bit in three planes: the 3-bit values pick colours of
                // the header's colour map.
                for (int32_t x = 0; x < width; ++x) {
                    const uint8_t *c = table[line[x] & 7];
                    RGBQUAD q = {c[2], c[1], c[0], 0};
                    SetPixelColor(x, row, q);
                }
            } else {
                for (int32_t x = 0; x < width; ++x)
                    SetPixelIndex(x, row, line[x]);
            }
        }
    } catch (const char *message) {
        SetError(message);
        return false;
    }
    return true;
}
