/*
 * Exercises the ICO reader and writer through samples::Decode and samples::Encode on a DibImage.
 * The Icon helper builds one bitmap of header, palette, pixel rows and AND-mask rows, and points
 * every directory entry at it. The tests cover several things: the depth read from the bit count,
 * a set mask bit turning into a transparent pixel, cursor files and out-of-range frames, a written
 * mask that follows the transparent index, 1- and 8-bit round trips with their refusals, and
 * entries holding a PNG stream, which are refused.
 */
#include <gtest/gtest.h>

#include "image/dib_image.h"
#include "image/sample_files.h"

using samples::Bytes;
using samples::Writer;

namespace {

// One-icon file of the given entry colour count and bit count; pixel rows
// and mask rows bottom-up.
Bytes Icon(int w, int h, int colors, int bits, const Bytes &xor_rows, const Bytes &mask_rows, int count = 1)
{
    // Palette size from the bit count: 1 gives 2 entries, 4 gives 16, anything else 256; for 8
    // bits that is 1024 palette bytes.
    int entries = bits == 1 ? 2 : bits == 4 ? 16 : 256;
    Writer f;
    // Icon directory header: reserved 0, type 1 (icon), then the entry count.
    f.u16(0).u16(1).u16((unsigned)count);
    // Every entry gets the same size and offset, so a count of 2 yields two entries sharing the
    // single bitmap written after the directory.
    for (int i = 0; i < count; ++i) {
        // Width, height, colour count, reserved 0, planes 1 and bit count, one byte each for the
        // first four.
        f.u8((unsigned)w).u8((unsigned)h).u8((unsigned)colors).u8(0).u16(1).u16((unsigned)bits);
        // Size of the bitmap: 40-byte header, 4 bytes per palette entry, then the rows; the 32 x
        // 32 8-bit case gives 40 + 1024 + 1024 + 128.
        f.u32((uint32_t)(40 + entries * 4 + xor_rows.size() + mask_rows.size()));
        // The bitmap starts right after the 6-byte header and the 16-byte entries.
        f.u32((uint32_t)(6 + 16 * count));
    }
    // The header height is doubled because an icon bitmap counts its pixel rows and mask rows
    // together.
    f.u32(40).u32((uint32_t)w).u32((uint32_t)(h * 2)).u16(1).u16((unsigned)bits).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0);
    // Entry i holds bytes i, i+1, i+2 in blue, green, red order, so entry 1 has green 2, as the
    // depth test checks.
    for (int i = 0; i < entries; ++i)
        f.u8((unsigned)i).u8((unsigned)(i + 1)).u8((unsigned)(i + 2)).u8(0);
    f.bytes(xor_rows).bytes(mask_rows);
    return f.data;
}

} // namespace

TEST(Ico, DepthFromTheColourCount)
{
    struct Case {
        int colors, bits, expected;
    } cases[] = {{2, 1, 1}, {16, 4, 4}, {0, 8, 8}};
    for (const Case &c : cases) {
        // Row bytes rounded up to four: 32 pixels give 4 bytes at 1 bit, 16 at 4 bits and 32 at 8
        // bits.
        size_t row = (size_t)((32 * c.bits + 31) / 32) * 4;
        Bytes xor_rows(row * 32, 0);
        xor_rows[0] = 0x81;
        DibImage image;
        // The mask row of 32 pixels at one bit is 4 bytes, so 32 rows take 128.
        ASSERT_TRUE(samples::Decode(image, Icon(32, 32, c.colors, c.bits, xor_rows, Bytes(4 * 32, 0)), FORMAT_ICO));
        EXPECT_EQ(image.GetBpp(), c.expected);
        EXPECT_EQ(image.GetWidth(), 32);
        EXPECT_EQ(image.GetHeight(), 32);
        EXPECT_EQ(image.info.frame_count, 1);
        EXPECT_EQ(image.GetPaletteColor(1).rgbGreen, 2);
        EXPECT_FALSE(image.HasAlpha()); // an all-zero mask
        EXPECT_EQ(image.info.format, FORMAT_ICO);
    }
}

TEST(Ico, MaskBitBecomesTransparentPixel)
{
    // Three 4-bit pixels fill 2 bytes padded to 4; 0x11 sets each index to 1.
    Bytes xor_rows(4 * 2, 0x11);
    Bytes mask(4 * 2, 0);
    // The second stored mask row is row 1; 0x40 is the second bit from the top, so pixel 1.
    mask[4] = 0x40; // row 1, pixel 1
    DibImage image;
    ASSERT_TRUE(samples::Decode(image, Icon(3, 2, 16, 4, xor_rows, mask), FORMAT_ICO));
    ASSERT_TRUE(image.HasAlpha());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(image.AlphaGet(x, y), (x == 1 && y == 1) ? 0 : 255);
    // A masked pixel keeps its colour index and only its alpha changes.
    EXPECT_EQ(image.GetPixelIndex(2, 1), 1);
}

TEST(Ico, BadDirectoryAndFrames)
{
    DibImage image;
    // The error set before the call shows that a failed decode empties it.
    image.SetError("old");
    Bytes file = Icon(1, 1, 2, 1, Bytes(4, 0), Bytes(4, 0), 2);
    file[2] = 2; // type 2 is a cursor
    EXPECT_FALSE(samples::Decode(image, file, FORMAT_ICO));
    EXPECT_STREQ(image.GetLastError(), "");
    file[2] = 1;
    // Frames count from zero, so 2 is past the two entries and 1 is the last.
    image.info.frame_to_read = 2;
    EXPECT_FALSE(samples::Decode(image, file, FORMAT_ICO));
    image.info.frame_to_read = 1;
    EXPECT_TRUE(samples::Decode(image, file, FORMAT_ICO));
    EXPECT_EQ(image.info.frame_count, 2);
}

TEST(Ico, WriteFourBitWithTransparentIndex)
{
    DibImage image = samples::Pattern(32, 32, 4);
    image.info.transparent_index = 0;
    Bytes file = samples::Encode(image, FORMAT_ICO);
    // 6 + 16 directory bytes, 40 header, 16 palette entries of 4, 32 rows of 16 pixel bytes and 32
    // mask rows of 4.
    ASSERT_EQ(file.size(), 6u + 16u + 40u + 64u + 512u + 128u);
    EXPECT_EQ(file[6], 32);
    // Offset 8 is the colour count of the first entry: 16 for 4 bits.
    EXPECT_EQ(file[8], 16);
    const uint8_t *mask = &file[6 + 16 + 40 + 64 + 512];
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // Mask bits run from the top bit of each byte, and mask row y lines up with image row
            // y.
            bool bit = (mask[y * 4 + x / 8] >> (7 - x % 8)) & 1;
            EXPECT_EQ(bit, image.GetPixelIndex(x, y) == 0) << x << "," << y;
        }
    DibImage back;
    ASSERT_TRUE(samples::Decode(back, file, FORMAT_ICO));
    ASSERT_EQ(back.GetBpp(), 4);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            EXPECT_EQ(back.GetPixelIndex(x, y), image.GetPixelIndex(x, y));
            EXPECT_EQ(back.AlphaGet(x, y), image.GetPixelIndex(x, y) == 0 ? 0 : 255);
        }
}

TEST(Ico, RoundTripsAndRefusals)
{
    for (int bits : {1, 8}) {
        DibImage image = samples::Pattern(20, 10, bits);
        DibImage back;
        ASSERT_TRUE(samples::Decode(back, samples::Encode(image, FORMAT_ICO), FORMAT_ICO));
        ASSERT_EQ(back.GetBpp(), bits);
        // Without a transparent index the written mask is empty, so the read-back image has no
        // alpha.
        EXPECT_FALSE(back.HasAlpha());
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 20; ++x)
                EXPECT_EQ(back.GetPixelIndex(x, y), image.GetPixelIndex(x, y));
        EXPECT_EQ(back.GetPaletteColor(1).rgbRed, image.GetPaletteColor(1).rgbRed);
    }
    DibImage rgb = samples::Pattern(4, 4, 24);
    EXPECT_TRUE(samples::Encode(rgb, FORMAT_ICO).empty());
    EXPECT_STREQ(rgb.GetLastError(), "Can't save this image as icon");
    // A width of 256 is refused even though the picture holds only 512 pixels.
    DibImage big = samples::Pattern(256, 2, 8);
    EXPECT_TRUE(samples::Encode(big, FORMAT_ICO).empty());
    EXPECT_STREQ(big.GetLastError(), "Can't save this image as icon");
}

// Icon files may store an entry as a PNG stream; its directory entry looks
// like a bitmap's (here 32 x 32, bit count 8, colour count 0). The entry
// is found by its offset wherever it stands: right after the directory,
// after a gap, or as the second of two.
TEST(Ico, EntryHoldingAPngIsRefused)
{
    DibImage picture = samples::Pattern(32, 32, 24);
    Bytes png = samples::Encode(picture, FORMAT_PNG);
    // A PNG stream is more than its 8-byte signature.
    ASSERT_GT(png.size(), 8u);
    // An 8-bit bitmap whose every pixel is index 7, with colour count 0 as for 256 colours.
    const Bytes bitmap = Icon(32, 32, 0, 8, Bytes(32 * 32, 7), Bytes(4 * 32, 0));
    // The bitmap entry of `bitmap`: its header, palette, rows and mask.
    const Bytes bitmap_entry(bitmap.begin() + 6 + 16, bitmap.end());
    // A file of `entries` directory entries whose last one holds `data`;
    // `gap` bytes after the directory, the others hold the bitmap, before it.
    auto file = [&](int entries, size_t gap, const Bytes &data) {
        Writer f;
        f.u16(0).u16(1).u16((unsigned)entries);
        // The first held entry starts after the directory and the gap; each later one follows the
        // previous.
        size_t offset = 6 + 16 * (size_t)entries + gap;
        for (int i = 0; i < entries; ++i) {
            const Bytes &held = i == entries - 1 ? data : bitmap_entry;
            f.u8(32).u8(32).u8(0).u8(0).u16(1).u16(8).u32((uint32_t)held.size()).u32((uint32_t)offset);
            offset += held.size();
        }
        f.bytes(Bytes(gap, 0));
        for (int i = 0; i < entries - 1; ++i)
            f.bytes(bitmap_entry);
        f.bytes(data);
        return f.data;
    };
    const struct Placement {
        const char *where;
        int entries;
        size_t gap;
    } placements[] = {{"right after the directory", 1, 0}, {"after a gap", 1, 64}, {"the second of two", 2, 0}};
    for (const Placement &p : placements) {
        SCOPED_TRACE(p.where);
        DibImage image = samples::Pattern(5, 3, 8);
        image.SetError("old");
        // Selects the last entry, the one holding `data`.
        image.info.frame_to_read = p.entries - 1;
        EXPECT_FALSE(samples::Decode(image, file(p.entries, p.gap, png), FORMAT_ICO));
        EXPECT_STREQ(image.GetLastError(), "");
        // A failed load leaves the previous picture.
        EXPECT_EQ(image.GetWidth(), 5);
        EXPECT_EQ(image.GetHeight(), 3);
        EXPECT_EQ(image.GetBpp(), 8);

        // The same entry with a bitmap in it reads.
        ASSERT_TRUE(samples::Decode(image, file(p.entries, p.gap, bitmap_entry), FORMAT_ICO));
        EXPECT_EQ(image.GetWidth(), 32);
        EXPECT_EQ(image.GetPixelIndex(3, 3), 7);
    }
}
