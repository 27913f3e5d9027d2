// TGA codec: types 1-3 and their run-length variants 9-11 at 8, 16, 24 and
// 32 bits a pixel; writes 8-bit colour-mapped and 24/32-bit true colour.
#include "image/tga_image.h"

#include <cstring>
#include <vector>

#include "image/picture_budget.h"

namespace {

#pragma pack(push, 1)
// pack(1) lays the fields out at their file offsets with no padding, which the static_assert
// checks, so one Read fills the whole header.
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

} // namespace

// Reads the header and checks the budget, creates the image, applies any colour map, then fills
// the rows either plain or run-length, flipping and mirroring as the descriptor bits say.
bool TgaImage::Decode(ImageStream &stream)
{
    if (!stream.GetHandle())
        return false;
    try {
        TgaHeader h;
        if (stream.Read(&h, sizeof h, 1) != 1)
            throw "Not a TGA";
        // The image ID field is skipped unread.
        if (h.id_length)
            stream.Seek(h.id_length, SEEK_CUR);
        int depth = h.pixel_depth;
        // 16 and 32-bit pixels keep their alpha in a plane beside the rows.
        if (!PictureFits(h.width, h.height, depth == 16 ? 32 : depth))
            throw "TGA Create failed";
        // 16- and 32-bit pixels become 24-bit rows plus an alpha plane. Depths 8, 15 and 24 go to
        // Create as they are.
        if (depth == 16 || depth == 32) {
            if (!Create(h.width, h.height, 24, FORMAT_TGA))
                throw "TGA Create failed";
            if (!AlphaCreate())
                throw "TGA Create failed";
        } else if (!Create(h.width, h.height, depth, FORMAT_TGA)) {
            throw "TGA Create failed";
        }
        // Each entry is taken as three bytes, whatever map_entry_size says, and the third byte is
        // passed first. A short read leaves the vector's remaining bytes 0. A full 65535-entry map
        // is 196 605 bytes.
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
        // Types 3 and 11 get a gray palette, which replaces any map just read.
        if (type == 3 || type == 11)
            SetGrayPalette();
        bool rle;
        // An unknown type throws only here, after Create; the error branch reports it.
        if (type >= 1 && type <= 3)
            rle = false;
        else if (type >= 9 && type <= 11)
            rle = true;
        else
            throw "Unknown TGA image type";

        int32_t width = header.biWidth, height = header.biHeight;
        // The bytes per pixel are 1 for depth 8, 2 for 15 and 16, 3 for 24 and 4 for 32. Any other
        // depth gives 0, and no pixel data is read at all.
        int pixel_bytes = (depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32) ? (depth + 7) / 8 : 0;
        // Every row but the last must be in the stream, or the end test
        // before a row fails: refuse such a file before filling the rows.
        // A run-length row takes at least one packet per 128 pixels.
        int64_t left = StreamBytesLeft(stream);
        // For example, a plain 24-bit row 1000 wide needs 3000 bytes. A run-length one needs at
        // least (1000 + 127) / 128 = 8 packets of 1 + 3 bytes, which is 32 bytes. A negative left
        // means the stream's size is unknown, and then the test is skipped.
        uint64_t row_min = !pixel_bytes ? 0
                           : rle        ? (uint64_t)((width + 127) / 128) * (uint64_t)(1 + pixel_bytes)
                                        : (uint64_t)width * (uint64_t)pixel_bytes;
        if (left >= 0 && (uint64_t)left < row_min * (uint64_t)(height - 1))
            throw "corrupted TGA";
        // Rows and packets are read whole and converted in memory. A short
        // read leaves the missing bytes 0, as pixel by pixel reading did.
        auto put = [&](const uint8_t *src, int32_t n, uint8_t *row, uint8_t *alpha_row, int32_t x) {
            switch (depth) {
            case 8: memcpy(row + x, src, (size_t)n); break;
            case 24: memcpy(row + (size_t)x * 3, src, (size_t)n * 3); break;
            case 15:
            case 16:
                for (int32_t i = 0; i < n; ++i, src += 2) {
                    unsigned v = src[0] | (src[1] << 8);
                    uint8_t *d = row + (size_t)(x + i) * 3;
                    d[0] = (uint8_t)((v & 0x1F) << 3);
                    d[1] = (uint8_t)((v >> 2) & 0xF8);
                    d[2] = (uint8_t)((v >> 7) & 0xF8);
                    if (alpha_row)
                        alpha_row[x + i] = (uint8_t)((v >> 8) & 0x80);
                }
                break;
            default:
                for (int32_t i = 0; i < n; ++i, src += 4) {
                    uint8_t *d = row + (size_t)(x + i) * 3;
                    d[0] = src[0];
                    d[1] = src[1];
                    d[2] = src[2];
                    if (alpha_row)
                        alpha_row[x + i] = src[3];
                }
                break;
            }
        };
        auto read_bytes = [&](uint8_t *buffer, size_t bytes) {
            size_t got = stream.Read(buffer, 1, bytes);
            if (got < bytes)
                memset(buffer + got, 0, bytes - got);
        };
        // A plain buffer holds one row. A run-length buffer holds the largest packet, 128 pixels
        // of up to 4 bytes.
        size_t plain_bytes = rle ? 128 * 4 : (size_t)width * (size_t)pixel_bytes;
        std::vector<uint8_t> buffer(plain_bytes);
        for (int32_t y = 0; y < height; ++y) {
            if (stream.Eof())
                throw "corrupted TGA";
            if (pixel_bytes == 0)
                continue;
            // Descriptor bit 0x20 marks a top-first file; its rows are flipped into the bottom-up
            // storage, so file row 0 goes to row height - 1.
            int32_t dest = (h.descriptor & 0x20) ? height - 1 - y : y;
            uint8_t *row = info.pixels + (size_t)dest * info.row_bytes;
            uint8_t *alpha_row = alpha ? alpha + (size_t)dest * width : nullptr;
            if (!rle) {
                read_bytes(buffer.data(), plain_bytes);
                put(buffer.data(), width, row, alpha_row, 0);
                continue;
            }
            int32_t x = 0;
            while (x < width) {
                // At the end of the stream, the rest of the row is left as it was.
                int packet = stream.GetC();
                if (packet < 0)
                    break;
                // A packet covers 1 to 128 pixels. For example, at x = 90 in a row 100 wide, a raw
                // packet of 20 reads all 20 pixels but keeps only 10.
                int32_t n = (packet & 0x7F) + 1;
                // Pixels of a packet past the row's end are read and dropped.
                int32_t keep = n < width - x ? n : width - x;
                if (!(packet & 0x80)) {
                    read_bytes(buffer.data(), (size_t)n * (size_t)pixel_bytes);
                    put(buffer.data(), keep, row, alpha_row, x);
                    x += keep;
                    continue;
                }
                // A run packet reads a single pixel value and copies it across the kept pixels,
                // alpha included.
                uint8_t raw[4];
                read_bytes(raw, (size_t)pixel_bytes);
                put(raw, 1, row, alpha_row, x);
                if (depth == 8) {
                    memset(row + x + 1, raw[0], (size_t)(keep - 1));
                } else {
                    for (int32_t i = 1; i < keep; ++i)
                        memcpy(row + (size_t)(x + i) * 3, row + (size_t)x * 3, 3);
                    if (alpha_row)
                        memset(alpha_row + x + 1, alpha_row[x], (size_t)(keep - 1));
                }
                x += keep;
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

// Writes an uncompressed, bottom-first TGA. An 8-bit image gets a 256-entry, 24-bit colour map. A
// 24-bit image is written as 24-bit BGR, or as 32-bit BGRA when it has an alpha plane. Depths
// below 8 are refused.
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
        // The colour map holds 256 entries of blue, green and red, 768 bytes in all, whatever
        // GetNumColors holds.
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
        // Only width times bytes a pixel of each row is written, so nothing past that within
        // info.row_bytes reaches the file. Rows go out in stored order, which matches the header's
        // descriptor of 0.
        size_t bytes = (size_t)(header.biBitCount / 8) * width;
        for (int32_t y = 0; y < header.biHeight; ++y)
            stream.Write(info.pixels + (size_t)y * info.row_bytes, 1, bytes);
        return true;
    }
    std::vector<uint8_t> row((size_t)width * 4);
    // Alpha is scaled by alpha_max, as in the PNG writer, and follows the blue, green and red
    // bytes.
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
