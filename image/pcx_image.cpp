// PCX decoder: run-length files of 1, 2, 4 or 8 bits in one plane, 1 bit
// in up to 4 planes, and 8 bits in 3 planes. There is no encoder.
#include "image/pcx_image.h"

#include <cstring>
#include <vector>

#include "image/picture_budget.h"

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
        size_t bpl = h.bytes_per_line;
        size_t line_bytes = bpl * (size_t)p;
        size_t total = line_bytes * (size_t)height;
        // A run expands one byte pair to at most 63 bytes: data that cannot
        // fit in what is left of the stream is cut short anyway. The decoded
        // data is held beside the rows until they are laid out.
        int64_t left = StreamBytesLeft(stream);
        if ((left >= 0 && total / 63 > (uint64_t)left + 1) || !PictureFits(width, height, bits, total) ||
            !Create(width, height, bits, FORMAT_BMP))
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

        // Lines shorter than the width leave the missing pixels at 0: only
        // the pixels the line data covers take any work.
        size_t per_line = p == 3 && b == 8 ? bpl : p == 1 ? bpl * 8 / (size_t)b : bpl * 8;
        int32_t covered = per_line < (size_t)width ? (int32_t)per_line : width;
        // One bit in three planes: the 3-bit values pick colours of the
        // header's colour map, so uncovered pixels would all need entry 0's
        // colour; such lines must hold the width.
        if (bits == 24 && b == 1 && covered < width)
            throw "corrupted PCX";
        if (p != 1 && !(p == 3 && b == 8) && b > 1)
            throw "Can't handle more than 1 bit per pixel";
        // Whole bytes of pixels are converted at once; a last part byte
        // keeps only its covered pixels.
        size_t whole = (size_t)covered * (size_t)b / 8;
        int tail = (int)(((size_t)covered * (size_t)b) % 8);
        uint8_t tail_mask = (uint8_t)(0xFF << (8 - tail));
        size_t used = whole + (tail ? 1 : 0);
        for (int32_t y = 0; y < height; ++y) {
            int32_t row = height - 1 - y;
            uint8_t *dest = info.pixels + (size_t)row * info.row_bytes;
            // Lines of no bytes leave an empty buffer: no element to refer to.
            const uint8_t *src = data.data() + line_bytes * (size_t)y;
            if (p == 3 && b == 8) {
                for (int32_t x = 0; x < covered; ++x) {
                    dest[x * 3] = src[2 * bpl + x];
                    dest[x * 3 + 1] = src[bpl + x];
                    dest[x * 3 + 2] = src[x];
                }
                continue;
            }
            if ((p == 1 && b == (int)header.biBitCount) || p == 2) {
                // The file packs the pixels as the picture's rows do (two
                // planes keep plane 0's bit).
                if (used) {
                    memcpy(dest, src, used);
                    if (tail)
                        dest[used - 1] &= tail_mask;
                }
                continue;
            }
            if (p == 1) {
                // Two bits a pixel into the picture's four.
                for (size_t i = 0; i < used; ++i) {
                    uint8_t v = i < whole ? src[i] : (uint8_t)(src[i] & tail_mask);
                    dest[i * 2] = (uint8_t)(((v >> 2) & 0x30) | ((v >> 4) & 0x03));
                    if (i * 2 + 1 < info.row_bytes)
                        dest[i * 2 + 1] = (uint8_t)(((v << 2) & 0x30) | (v & 0x03));
                }
                continue;
            }
            if (p > 4)
                throw "Can't handle more than 4 planes";
            // Planes of one bit: plane k gives bit k of each pixel's value.
            for (size_t i = 0; i < used; ++i) {
                uint8_t value[8] = {0, 0, 0, 0, 0, 0, 0, 0};
                for (int k = 0; k < p; ++k) {
                    uint8_t v = src[bpl * (size_t)k + i];
                    if (i == whole)
                        v &= tail_mask;
                    for (int bit = 0; bit < 8; ++bit)
                        value[bit] |= (uint8_t)(((v >> (7 - bit)) & 1) << k);
                }
                if (bits == 24) {
                    int n = i < whole ? 8 : tail;
                    for (int bit = 0; bit < n; ++bit) {
                        const uint8_t *c = table[value[bit]];
                        uint8_t *d = dest + (i * 8 + (size_t)bit) * 3;
                        d[0] = c[2];
                        d[1] = c[1];
                        d[2] = c[0];
                    }
                    continue;
                }
                for (int j = 0; j < 4 && i * 4 + (size_t)j < info.row_bytes; ++j)
                    dest[i * 4 + (size_t)j] = (uint8_t)((value[2 * j] << 4) | value[2 * j + 1]);
            }
        }
    } catch (const char *message) {
        SetError(message);
        return false;
    }
    return true;
}
