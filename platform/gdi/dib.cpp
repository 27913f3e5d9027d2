/*
 * Reads packed-DIB headers into a DibInfo, decodes RLE4 and RLE8 pixel data into padded rows, and
 * wraps such rows as a Canvas. ParseDibHeader comes first: it checks sizes, formats and masks, and
 * computes stride and header_bytes (the header plus any masks and colour table). DecodeRle and
 * DibCanvas rely on those values for row size and orientation. DecodeRle writes bottom-up rows of
 * stride bytes into a buffer of at least stride * height bytes that the caller supplies. DibCanvas
 * points a Canvas at existing rows and at info's palette, so both must outlive the Canvas.
 */
#include "gdi/dib.h"

#include <cstring>

namespace vx::gdi {

namespace {

// Assembles bytes little-endian, independent of host byte order and alignment.
uint32_t Le32(const uint8_t *p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
uint16_t Le16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }

// Shifts out trailing zeros; a contiguous run then has mask+1 as a power of two. 0x07E0 becomes
// 0x3F, and 0x3F & 0x40 = 0 passes. 0x5 gives 0x5 & 0x6 = 4 and fails. Zero passes.
bool ContiguousMask(uint32_t mask)
{
    if (mask == 0)
        return true;
    while ((mask & 1u) == 0)
        mask >>= 1;
    return (mask & (mask + 1)) == 0;
}

} // namespace

bool ParseDibHeader(const uint8_t *data, size_t size, DibInfo *info)
{
    *info = DibInfo{};
    if (!data || size < 12)
        return false;
    // A 12-byte header is the core format with 16-bit fields. Any other size must be at least 16
    // and fit in the data.
    uint32_t header_size = Le32(data);
    bool core = header_size == 12;
    if (!core && (header_size < 16 || header_size > size))
        return false;
    if (core && size < 12)
        return false;

    int64_t width, height;
    int planes, bpp;
    uint32_t compression = BI_RGB;
    uint32_t colors_used = 0;
    if (core) {
        width = Le16(data + 4);
        height = Le16(data + 6);
        planes = Le16(data + 8);
        bpp = Le16(data + 10);
    } else {
        // Signed height: a negative value marks top-down rows.
        width = int32_t(Le32(data + 4));
        height = int32_t(Le32(data + 8));
        planes = Le16(data + 12);
        bpp = Le16(data + 14);
        // Optional fields are read only when the header reaches them. Otherwise they keep BI_RGB
        // and 0.
        if (header_size >= 20)
            compression = Le32(data + 16);
        if (header_size >= 24)
            info->size_image = Le32(data + 20);
        if (header_size >= 36)
            colors_used = Le32(data + 32);
        // OS/2 2.x headers (16 or 64 bytes) number Huffman and RLE24 3 and
        // 4; only the common codes are read.
        if (header_size == 64 && compression > BI_RLE4)
            return false;
    }
    (void)planes;
    // Width must be positive; height may be negative. The 32768 bounds keep stride * height in
    // range.
    if (width <= 0 || height == 0 || width > 32768 || height > 32768 || height < -32768)
        return false;
    info->width = int(width);
    info->top_down = height < 0;
    info->height = int(height < 0 ? -height : height);
    info->bpp = bpp;
    info->compression = compression;
    switch (bpp) {
    case 1:
    case 4:
    case 8:
    case 24:
        break;
    case 16:
    case 32:
        break;
    default:
        return false;
    }
    switch (compression) {
    case BI_RGB:
        break;
    case BI_RLE8:
        if (bpp != 8 || info->top_down)
            return false;
        break;
    case BI_RLE4:
        if (bpp != 4 || info->top_down)
            return false;
        break;
    case BI_BITFIELDS:
        if (bpp != 16 && bpp != 32)
            return false;
        break;
    default:
        return false;
    }
    // Rows round up to 4 bytes. For example, width 3 at 24 bpp: (72 + 31) / 32 = 3 words, so 12
    // bytes.
    info->stride = ((size_t(info->width) * size_t(bpp) + 31) / 32) * 4;

    size_t offset = header_size;
    if (compression == BI_BITFIELDS) {
        // Headers of 52 bytes or more hold the masks. Shorter ones are followed by three DWORD
        // masks, which offset then skips.
        if (header_size >= 52) {
            info->red_mask = Le32(data + 40);
            info->green_mask = Le32(data + 44);
            info->blue_mask = Le32(data + 48);
            if (header_size >= 56)
                info->alpha_mask = Le32(data + 52);
        } else {
            if (size < offset + 12)
                return false;
            info->red_mask = Le32(data + offset);
            info->green_mask = Le32(data + offset + 4);
            info->blue_mask = Le32(data + offset + 8);
            offset += 12;
        }
        // 16-bit masks must fit in 16 bits. Every mask must be contiguous, and no two may share a
        // bit.
        uint32_t limit = bpp == 16 ? 0xFFFFu : 0xFFFFFFFFu;
        uint32_t masks[3] = {info->red_mask, info->green_mask, info->blue_mask};
        for (uint32_t m : masks)
            if ((m & ~limit) || !ContiguousMask(m))
                return false;
        if ((info->red_mask & info->green_mask) || (info->red_mask & info->blue_mask) ||
            (info->green_mask & info->blue_mask))
            return false;
        info->alpha_mask = 0; // GDI draws no alpha
    } else if (bpp == 16) {
        info->red_mask = 0x7C00;
        info->green_mask = 0x03E0;
        info->blue_mask = 0x001F;
    } else if (bpp == 24 || bpp == 32) {
        info->red_mask = 0xFF0000;
        info->green_mask = 0x00FF00;
        info->blue_mask = 0x0000FF;
    }

    // A colors_used of 0 means the full 2^bpp entries, and larger counts are capped. For example,
    // 8 bpp with colors_used 16 and 4-byte entries reads 64 bytes and keeps 16 entries.
    if (bpp <= 8) {
        size_t max_entries = size_t(1) << bpp;
        size_t entries = colors_used ? colors_used : max_entries;
        if (entries > max_entries)
            entries = max_entries;
        size_t entry_size = core ? 3 : 4;
        if (size < offset + entries * entry_size)
            return false;
        info->palette.resize(max_entries, RGBQUAD{0, 0, 0, 0});
        for (size_t i = 0; i < entries; ++i) {
            const uint8_t *p = data + offset + i * entry_size;
            info->palette[i] = RGBQUAD{p[0], p[1], p[2], 0};
        }
        // Only the table's own entries count; indices past it read black.
        info->palette.resize(entries);
        offset += entries * entry_size;
    } else if (!core && colors_used) {
        // A colour table beside true-colour pixels is only a hint: skipped.
        size_t skip = size_t(colors_used) * 4;
        // Skipped only when the whole table fits; otherwise offset stays at the end of the header.
        if (size >= offset + skip)
            offset += skip;
    }
    info->header_bytes = offset;
    return true;
}

// Reads byte pairs. A nonzero count repeats the value; in RLE4 it alternates the nibbles, high
// first. A zero count escapes: 0 ends the line, 1 ends the bitmap, 2 is a delta, and higher values
// start an absolute run. Decoding stops at the end of the data or above the top row. Pixels never
// written keep the buffer's contents.
void DecodeRle(const uint8_t *data, size_t size, const DibInfo &info, uint8_t *rows)
{
    const bool four = info.compression == BI_RLE4;
    int x = 0, y = 0; // y counts from the bottom row
    size_t i = 0;
    auto put = [&](int px, int value) {
        // Out-of-range pixels are dropped, so long runs and large deltas cannot write outside the
        // rows.
        if (px < 0 || px >= info.width || y < 0 || y >= info.height)
            return;
        uint8_t *row = rows + size_t(y) * info.stride;
        if (four) {
            // Odd pixels take the low nibble and even pixels the high nibble.
            if (px & 1)
                row[px >> 1] = uint8_t((row[px >> 1] & 0xF0) | (value & 0x0F));
            else
                row[px >> 1] = uint8_t((row[px >> 1] & 0x0F) | ((value & 0x0F) << 4));
        } else {
            row[px] = uint8_t(value);
        }
    };
    while (i + 1 < size && y < info.height) {
        int count = data[i];
        int value = data[i + 1];
        i += 2;
        if (count > 0) {
            for (int k = 0; k < count; ++k) {
                // For example, count 3 with value 0x12 in RLE4 gives 1, 2, 1.
                int v = four ? ((k & 1) ? (value & 0x0F) : (value >> 4)) : value;
                put(x++, v);
            }
            continue;
        }
        if (value == 0) { // end of line
            x = 0;
            ++y;
        } else if (value == 1) { // end of bitmap
            break;
        } else if (value == 2) { // delta
            if (i + 1 >= size)
                break;
            x += data[i];
            y += data[i + 1];
            i += 2;
        } else { // absolute run of `value` pixels, padded to 16 bits
            int n = value;
            size_t bytes = four ? size_t((n + 1) / 2) : size_t(n);
            if (i + bytes > size)
                break;
            for (int k = 0; k < n; ++k) {
                int v = four ? ((k & 1) ? (data[i + k / 2] & 0x0F) : (data[i + k / 2] >> 4)) : data[i + k];
                put(x++, v);
            }
            // Runs are padded to an even byte count. RLE8 with n 3 advances 4 bytes; RLE4 with n 5
            // uses 3 bytes and advances 4.
            i += bytes + (bytes & 1);
        }
    }
}

// Bottom-up rows point top at the last stored row with a negative pitch, so canvas row 0 is the
// visual top. For example, stride 12 and count 4 give top = base + 36 and pitch -12.
Canvas DibCanvas(const DibInfo &info, const uint8_t *rows, int count)
{
    Canvas c;
    c.width = info.width;
    c.height = count;
    SetFormat(&c, info.bpp, info.red_mask, info.green_mask, info.blue_mask);
    uint8_t *base = const_cast<uint8_t *>(rows);
    if (info.top_down) {
        c.top = base;
        c.pitch = ptrdiff_t(info.stride);
    } else {
        c.top = base + info.stride * size_t(count > 0 ? count - 1 : 0);
        c.pitch = -ptrdiff_t(info.stride);
    }
    c.palette = info.palette.empty() ? nullptr : info.palette.data();
    c.palette_size = int(info.palette.size());
    return c;
}

} // namespace vx::gdi
