// BMP codec: Windows BMP files and headerless packed DIBs, with the OS/2
// core header, RLE8, RLE4 and 16/32-bit bit-field data.
#include "image/bmp_image.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "image/picture_budget.h"

namespace {

const uint16_t kBmpType = 0x4D42;

// Reads the info header, widening a core header; the stream is left right
// behind the header's first 40 bytes (or behind the 12 of a core header).
bool ReadInfoHeader(ImageStream &stream, BITMAPINFOHEADER &h, bool *core)
{
    *core = false;
    // Always reads a full 40-byte info header, even when the file holds a shorter core header.
    if (stream.Read(&h, sizeof h, 1) != 1)
        return false;
    // A core header is 12 bytes. Its fields are copied out of the 40 read, and the stream is moved
    // back the 28 surplus bytes.
    if (h.biSize == sizeof(BITMAPCOREHEADER)) {
        *core = true;
        BITMAPCOREHEADER core;
        memcpy(&core, &h, sizeof core);
        memset(&h, 0, sizeof h);
        h.biSize = sizeof(BITMAPINFOHEADER);
        h.biWidth = core.bcWidth;
        h.biHeight = core.bcHeight;
        h.biPlanes = core.bcPlanes;
        h.biBitCount = core.bcBitCount;
        stream.Seek(-(long)(sizeof(BITMAPINFOHEADER) - sizeof(BITMAPCOREHEADER)), SEEK_CUR);
    }
    // Each row is padded to 4 bytes. For example, 24 bits at width 10 gives (240 + 31) / 32 × 4 =
    // 32 bytes per row, so 160 bytes for height 5.
    if (h.biSizeImage == 0)
        h.biSizeImage = (DWORD)((((uint64_t)h.biBitCount * (uint32_t)h.biWidth + 31) / 32) * 4 *
                                (uint32_t)h.biHeight);
    // At 8 bits or fewer the default is every possible index (256 for 8 bits, 16 for 4). Deeper
    // images get 0.
    if (h.biClrUsed == 0)
        h.biClrUsed = h.biBitCount <= 8 ? 1u << h.biBitCount : 0;
    return true;
}

} // namespace

bool BmpImage::Encode(ImageStream &stream)
{
    if (!stream.GetHandle() || !block)
        return false;
    BITMAPFILEHEADER file;
    file.bfType = kBmpType;
    // The block begins with the info header, which is copied into it just before writing. The
    // pixel offset counts the file header, the info header and the palette.
    file.bfSize = GetSize() + sizeof(BITMAPFILEHEADER);
    file.bfReserved1 = 0;
    file.bfReserved2 = 0;
    file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) + GetPaletteSize();
    stream.Write(&file, sizeof file, 1);
    memcpy(block, &header, sizeof header);
    stream.Write(block, GetSize(), 1);
    return true;
}

bool BmpImage::Decode(ImageStream &stream)
{
    if (!stream.GetHandle())
        return false;
    try {
        long start = stream.Tell();
        BITMAPFILEHEADER file;
        if (stream.Read(&file, sizeof file, 1) != 1)
            throw "Not a BMP";
        // Without the BMP type word, the data is taken as a headerless packed DIB. The stream is
        // rewound, and an offset of 0 means the pixels follow the palette directly.
        if (file.bfType != kBmpType) {
            file.bfOffBits = 0;
            stream.Seek(start, SEEK_SET);
        }
        long header_start = stream.Tell();
        BITMAPINFOHEADER h;
        bool core;
        if (!ReadInfoHeader(stream, h, &core))
            throw "Error reading BMP info";
        // Longer headers (V4, V5) carry more fields after the first 40
        // bytes; shorter ones than 40 are not info headers.
        if (h.biSize < sizeof(BITMAPINFOHEADER))
            throw "Error reading BMP info";
        uint32_t stored_size = h.biSize;
        DWORD compression = h.biCompression;
        DWORD file_colors = h.biClrUsed;
        int bits = h.biBitCount;
        header = h;
        // Only the 40-byte form is kept, whatever size the file declared.
        header.biSize = sizeof(BITMAPINFOHEADER);
        if (!PictureFits(h.biWidth, h.biHeight, bits) || !Create(h.biWidth, h.biHeight, bits, FORMAT_BMP))
            throw "Can't allocate memory";
        // Pixels per metre become dots per inch, rounded. For example, 2835 × 0.0254 + 0.5 = 72.5,
        // which truncates to 72.
        SetXDpi((int32_t)(h.biXPelsPerMeter * 0.0254 + 0.5));
        SetYDpi((int32_t)(h.biYPelsPerMeter * 0.0254 + 0.5));

        // What follows the first 40 bytes: in a longer header its own
        // fields (the masks of bit-field data come first among them).
        uint32_t masks[3] = {0, 0, 0};
        bool have_masks = false;
        // With a longer header, the 16-bit masks are the first fields after the 40 bytes. With a
        // 40-byte header they come after the palette instead.
        if (bits == 16 && compression == BI_BITFIELDS && stored_size > sizeof(BITMAPINFOHEADER)) {
            stream.Read(masks, sizeof masks, 1);
            have_masks = true;
        }
        if (stored_size > sizeof(BITMAPINFOHEADER) && !core)
            stream.Seek(header_start + (long)stored_size, SEEK_SET);

        uint32_t entries = GetNumColors();
        if (entries) {
            // The file's table may list fewer or more entries than the
            // image holds; only those that fit are kept.
            uint32_t listed = file_colors ? file_colors : entries;
            uint32_t keep = listed < entries ? listed : entries;
            RGBQUAD *palette = GetPalette();
            if (core) {
                // Core palettes store 3-byte triples, which are widened to 4-byte entries with a
                // zero fourth byte.
                std::vector<uint8_t> triples((size_t)keep * 3);
                stream.Read(triples.data(), 1, triples.size());
                for (uint32_t i = 0; i < keep; ++i) {
                    palette[i].rgbBlue = triples[i * 3];
                    palette[i].rgbGreen = triples[i * 3 + 1];
                    palette[i].rgbRed = triples[i * 3 + 2];
                    palette[i].rgbReserved = 0;
                }
                if (listed > keep)
                    stream.Seek((long)((listed - keep) * 3), SEEK_CUR);
            } else {
                stream.Read(palette, 4, keep);
                if (listed > keep)
                    stream.Seek((long)((uint64_t)(listed - keep) * 4), SEEK_CUR);
            }
        }
        if (bits == 16 && compression == BI_BITFIELDS && !have_masks)
            stream.Read(masks, sizeof masks, 1);
        if (file.bfOffBits != 0)
            stream.Seek(start + (long)file.bfOffBits, SEEK_SET);

        uint8_t *pixels = info.pixels;
        switch (bits) {
        case 1:
        case 4:
        case 8:
            if (compression == BI_RGB) {
                stream.Read(pixels, 1, header.biSizeImage);
            } else if (compression == BI_RLE8 || compression == BI_RLE4) {
                int32_t x = 0, y = 0;
                bool rle4 = compression == BI_RLE4;
                auto put = [&](int32_t px, int32_t py, int value) {
                    if (px < 0 || py < 0 || px >= header.biWidth || py >= header.biHeight)
                        return;
                    if (rle4 && header.biBitCount == 4)
                        SetPixelIndex(px, py, (uint8_t)value);
                    else if (!rle4 && header.biBitCount == 8)
                        pixels[(size_t)py * info.row_bytes + px] = (uint8_t)value;
                    else
                        SetPixelIndex(px, py, (uint8_t)value);
                };
                // The RLE loop reads pairs: a count above 0 repeats the next byte, while a count
                // of 0 is an escape. Escape 0 ends the line, 1 ends the bitmap, 2 moves by dx, dy,
                // and 3 or more starts an absolute run.
                for (;;) {
                    int n = stream.GetC();
                    if (n < 0)
                        break;
                    if (n > 0) {
                        int value = stream.GetC();
                        if (value < 0)
                            break;
                        for (int i = 0; i < n; ++i) {
                            // In RLE4 the repeated byte alternates its high and low nibbles, high
                            // first.
                            int v = rle4 ? ((i & 1) ? value & 0x0F : value >> 4) : value;
                            put(x + i, y, v);
                        }
                        x += n;
                        continue;
                    }
                    int code = stream.GetC();
                    if (code < 0 || code == 1)
                        break;
                    if (code == 0) {
                        x = 0;
                        ++y;
                    } else if (code == 2) {
                        int dx = stream.GetC(), dy = stream.GetC();
                        if (dx < 0 || dy < 0)
                            break;
                        x += dx;
                        y += dy;
                    } else {
                        // An absolute run of `code` pixels takes this many bytes. RLE4 packs two
                        // pixels per byte, so 5 pixels take 3 bytes.
                        int bytes = rle4 ? (code + 1) / 2 : code;
                        uint8_t run[256];
                        size_t got = stream.Read(run, 1, (size_t)bytes);
                        if (got < (size_t)bytes)
                            memset(run + got, 0, (size_t)bytes - got);
                        for (int i = 0; i < code; ++i) {
                            int v = rle4 ? ((i & 1) ? run[i / 2] & 0x0F : run[i / 2] >> 4) : run[i];
                            put(x + i, y, v);
                        }
                        x += code;
                        // Absolute runs are padded to an even byte count. The 3 bytes of the
                        // example above are followed by one pad byte.
                        if (bytes & 1)
                            stream.GetC();
                    }
                    // Coordinates far outside the image end the data.
                    if (y > header.biHeight || x > 0x10000)
                        break;
                }
            } else {
                throw "compression type not supported";
            }
            break;
        case 24:
            if (compression != BI_RGB)
                throw "unknown compression";
            stream.Read(pixels, 1, header.biSizeImage);
            break;
        case 32: {
            if (compression != BI_BITFIELDS)
                throw "unknown compression";
            // Read and converted a block at a time, so that the work
            // follows the pixels the file holds; those it lacks stay zero.
            const uint64_t width = (uint32_t)header.biWidth, total = width * (uint32_t)header.biHeight;
            const size_t kPiece = (size_t)1 << 18;
            // 2^18 pixels at 4 bytes each means a 1 MiB buffer.
            std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kPiece * 4]);
            if (!buffer)
                throw "can't allocate memory";
            for (uint64_t done = 0; done < total;) {
                size_t want = total - done < kPiece ? (size_t)(total - done) : kPiece;
                size_t got = stream.Read(buffer.get(), 1, want * 4);
                memset(buffer.get() + got, 0, want * 4 - got);
                // A partial last pixel still counts. If 10 bytes were read, 3 pixels are written,
                // and the third has its missing byte zeroed.
                size_t count = (got + 3) / 4;
                uint64_t row = done / width, column = done % width;
                for (size_t i = 0; i < count; ++i) {
                    // Only the first three bytes of each 4-byte source pixel are written to the
                    // image row.
                    uint8_t *d = pixels + (size_t)row * info.row_bytes + (size_t)column * 3;
                    d[0] = buffer[i * 4];
                    d[1] = buffer[i * 4 + 1];
                    d[2] = buffer[i * 4 + 2];
                    if (++column == width) {
                        column = 0;
                        ++row;
                    }
                }
                // A short read ends the loop. The rows never reached are left untouched.
                if (got < want * 4)
                    break;
                done += want;
            }
            break;
        }
        case 16: {
            if (compression != BI_BITFIELDS) {
                // Without bit-field data the 16-bit pixels are read with these fixed masks.
                masks[0] = 0x7C00;
                masks[1] = 0x03E0;
                masks[2] = 0x001F;
            }
            // Source rows hold 2 bytes per pixel padded to 4. Width 3 takes (3 + 1) / 2 × 4 = 8
            // bytes.
            size_t source_row = (size_t)((header.biWidth + 1) / 2) * 4;
            size_t got = stream.Read(pixels, 1, source_row * (uint32_t)header.biHeight);
            // Only the pixels read are converted: the others are zero and
            // stay so.
            ConvertBitfields(pixels, masks[0], masks[1], masks[2], 16, got);
            break;
        }
        default:
            // Any other bit depth reads no pixel data, and the decode still reports success.
            break;
        }
    } catch (const char *message) {
        // Every failure above throws a message string. It is stored as the error, and the decode
        // returns false.
        SetError(message);
        return false;
    }
    return true;
}
