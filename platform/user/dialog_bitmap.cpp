/*
 * Makes a QImage from an RT_BITMAP resource by putting back the 14-byte BMP file header that the
 * resource lacks, then letting Qt's BMP reader decode the result. The header's only derived field,
 * the offset of the pixels, is worked out from the info header's size, its colour masks and its
 * colour table.
 */
#include "user/dialog_bitmap.h"

#include "platform/kernel.h"

#include <QByteArray>

#include <cstring>

namespace vx::user {

namespace {

uint32_t Read32(const uint8_t *p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

uint16_t Read16(const uint8_t *p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

} // namespace

QImage LoadBitmapResource(HINSTANCE instance, LPCSTR name)
{
    HRSRC found = FindResourceA(instance, name, RT_BITMAP);
    if (!found)
        return QImage();
    const DWORD size = SizeofResource(instance, found);
    const auto *bytes = static_cast<const uint8_t *>(LockResource(LoadResource(instance, found)));
    // Twelve bytes is the smallest (core) header, so anything shorter cannot be read.
    if (!bytes || size < 12)
        return QImage();

    // Where the pixels start: after the header, the colour masks and the
    // colour table. That is the one thing the missing file header held.
    const uint32_t header = Read32(bytes);
    uint64_t table = 0;
    // A core header's colour table holds RGB triples: at 4 bits, 16 × 3 = 48 bytes.
    if (header == 12) {
        const uint16_t bits = Read16(bytes + 10);
        table = bits <= 8 ? (uint64_t(1) << bits) * 3 : 0;
    } else if (header >= 40 && size >= 40) {
        const uint16_t bits = Read16(bytes + 14);
        const uint32_t compression = Read32(bytes + 16);
        const uint32_t used = Read32(bytes + 32);
        // A count of zero means the full table: at 8 bits, 256 × 4 = 1024, so the pixels start at
        // 40 + 1024.
        const uint64_t colours = used ? used : (bits <= 8 ? (uint64_t(1) << bits) : 0);
        table = colours * 4;
        if (header == 40 && compression == 3) // BI_BITFIELDS: three masks follow
            table += 12;
    } else {
        return QImage();
    }
    const uint64_t pixels = header + table;
    // An offset past the resource's end means the data is not a bitmap this can load.
    if (pixels > size)
        return QImage();

    QByteArray file;
    file.reserve((int)(14 + size));
    const uint32_t file_size = 14 + size;
    // The offset is counted from the start of the file, so it includes the 14 header bytes added
    // here.
    const uint32_t offset = (uint32_t)(14 + pixels);
    const uint32_t reserved = 0;
    file.append("BM", 2);
    file.append(reinterpret_cast<const char *>(&file_size), 4);
    file.append(reinterpret_cast<const char *>(&reserved), 4);
    file.append(reinterpret_cast<const char *>(&offset), 4);
    file.append(reinterpret_cast<const char *>(bytes), (int)size);
    QImage image;
    image.loadFromData(file, "BMP");
    return image;
}

} // namespace vx::user
