// LoadImageA for bitmaps: BMP files (Windows and OS/2 headers, 1 to 32
// bits, RLE4/RLE8, bit fields, bottom-up and top-down) and RT_BITMAP
// resources, as DIB sections or as bitmaps of the display's format.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gdi/blit.h"
#include "gdi/dib.h"
#include "platform/kernel.h"

namespace vx::gdi {

namespace {

bool ReadWholeFile(const char *name, std::vector<uint8_t> *out)
{
    std::string path(name);
    for (char &c : path)
        if (c == '\\')
            c = '/';
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    long size = ok ? std::ftell(f) : -1;
    ok = ok && size >= 0 && size < (1L << 30) && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        out->resize(size_t(size));
        ok = size == 0 || std::fread(out->data(), 1, size_t(size), f) == size_t(size);
    }
    std::fclose(f);
    return ok;
}

// A bitmap from a packed DIB (header, colour table, then `pixels` of
// `pixel_bytes` bytes); null for anything malformed. The bitmap is made
// first, so that its own limits stand before anything else is allocated;
// RLE rows of a section are decoded straight into it.
BitmapObject *FromPackedDib(const uint8_t *dib, size_t dib_size, const uint8_t *pixels, size_t pixel_bytes,
                            bool as_section)
{
    DibInfo info;
    if (!ParseDibHeader(dib, dib_size, &info))
        return nullptr;
    bool rle = info.compression == BI_RLE8 || info.compression == BI_RLE4;
    if (!rle && pixel_bytes < info.stride * size_t(info.height))
        return nullptr; // truncated pixel data

    BitmapObject *b;
    if (as_section) {
        b = NewBitmap(info.width, info.height, info.bpp, info.red_mask, info.green_mask, info.blue_mask,
                      info.top_down, 4);
        if (!b)
            return nullptr;
        b->dib_section = true;
        b->palette = info.palette;
        if (info.bpp <= 8)
            b->palette.resize(info.palette.size());
        // Rows padded to four bytes, as the DIB's own: RLE data (never
        // top-down) lands in place, bottom row first.
        if (rle)
            DecodeRle(pixels, pixel_bytes, info, b->storage);
        else
            for (int y = 0; y < info.height; ++y)
                std::memcpy(b->storage + size_t(y) * b->width_bytes, pixels + size_t(y) * info.stride,
                            info.stride);
    } else {
        b = NewBitmap(info.width, info.height, 32, 0, 0, 0, false, 2);
        if (!b)
            return nullptr;
        std::vector<uint8_t> decoded;
        const uint8_t *rows = pixels;
        if (rle) {
            decoded.assign(info.stride * size_t(info.height), 0);
            DecodeRle(pixels, pixel_bytes, info, decoded.data());
            rows = decoded.data();
        }
        Canvas src = DibCanvas(info, rows, info.height);
        DcObject target;
        target.canvas = b->canvas;
        BlitSource s{&src, RGB(255, 255, 255), 0, 0, src.width, src.height};
        BlitToDc(&target, 0, 0, info.width, info.height, s, SRCCOPY);
    }
    return b;
}

BitmapObject *FromBmpFile(const std::vector<uint8_t> &file, bool as_section)
{
    if (file.size() < sizeof(BITMAPFILEHEADER) + 12)
        return nullptr;
    BITMAPFILEHEADER fh;
    std::memcpy(&fh, file.data(), sizeof fh);
    if (fh.bfType != 0x4D42) // "BM"
        return nullptr;
    const uint8_t *dib = file.data() + sizeof fh;
    size_t dib_size = file.size() - sizeof fh;
    DibInfo info;
    if (!ParseDibHeader(dib, dib_size, &info))
        return nullptr;
    // The pixels start where the file header says, or right after the
    // colour table when that offset is missing or wrong.
    size_t offset = fh.bfOffBits;
    if (offset < sizeof fh + info.header_bytes || offset >= file.size())
        offset = sizeof fh + info.header_bytes;
    if (offset >= file.size())
        return nullptr;
    return FromPackedDib(dib, dib_size, file.data() + offset, file.size() - offset, as_section);
}

} // namespace

} // namespace vx::gdi

using namespace vx::gdi;

HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int width, int height, UINT flags)
{
    (void)width;
    (void)height;
    if (type != IMAGE_BITMAP || !name)
        return nullptr;
    bool as_section = (flags & LR_CREATEDIBSECTION) != 0;
    BitmapObject *b = nullptr;
    if (flags & LR_LOADFROMFILE) {
        if (IS_INTRESOURCE(name))
            return nullptr;
        std::vector<uint8_t> file;
        if (!ReadWholeFile(name, &file))
            return nullptr;
        b = FromBmpFile(file, as_section);
    } else {
        // A bitmap resource: a BMP file without its file header.
        HRSRC resource = FindResourceA(reinterpret_cast<HMODULE>(instance), name, RT_BITMAP);
        if (!resource)
            return nullptr;
        HGLOBAL data = LoadResource(reinterpret_cast<HMODULE>(instance), resource);
        DWORD size = SizeofResource(reinterpret_cast<HMODULE>(instance), resource);
        const auto *bytes = static_cast<const uint8_t *>(LockResource(data));
        if (!bytes || size < 12)
            return nullptr;
        DibInfo info;
        if (!ParseDibHeader(bytes, size, &info) || info.header_bytes >= size)
            return nullptr;
        b = FromPackedDib(bytes, size, bytes + info.header_bytes, size - info.header_bytes, as_section);
    }
    return b;
}
