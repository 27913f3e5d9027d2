/*
 * Tests the TGA reader and writer on files built byte by byte by the Tga helper, decoded through
 * samples::Decode or DecodeFromFile. Cases cover 16- and 32-bit pixels with alpha, the orientation
 * bits of the descriptor, colour-mapped and gray data both raw and run-length, short files and bad
 * headers. They also check that run-length packets cannot spill across rows and that the memory
 * and file paths give the same verdict and message. Images index rows from the bottom, so y = 0 is
 * the bottom row.
 */
#include <gtest/gtest.h>

#include "image/dib_image.h"
#include "image/sample_files.h"

using samples::Bytes;
using samples::Writer;

namespace {

// Writes the 18-byte header in file order: id length, colour-map type (1 only when map_length is
// non-zero), image type, first map index 0, map length and 24-bit entry size when mapped, zero
// origins, width, height, depth and descriptor. Then come id_length filler bytes, the map and the
// pixel data, each as given and unchecked.
Bytes Tga(int type, int depth, int w, int h, int descriptor, const Bytes &data, int map_length = 0,
          const Bytes &map = Bytes(), int id_length = 0)
{
    Writer f;
    f.u8((unsigned)id_length).u8(map_length ? 1 : 0).u8((unsigned)type).u16(0).u16((unsigned)map_length);
    f.u8(map_length ? 24 : 0).u16(0).u16(0).u16((unsigned)w).u16((unsigned)h).u8((unsigned)depth);
    f.u8((unsigned)descriptor);
    f.fill((size_t)id_length, 'i');
    f.bytes(map).bytes(data);
    return f.data;
}

} // namespace

TEST(Tga, SixteenBitPixelsAndTheirAttributeBit)
{
    // Type 2 at 16 bits: 0x7FFF and 0xFFFF have all five bits of each channel set, giving 31 << 3
    // = 248. Only their top attribute bit differs, and it becomes alpha 0 or 128.
    Bytes file = Tga(2, 16, 2, 1, 0, Bytes{0xFF, 0x7F, 0xFF, 0xFF});
    DibImage image;
    ASSERT_TRUE(samples::Decode(image, file, FORMAT_TGA));
    ASSERT_EQ(image.GetBpp(), 24);
    EXPECT_EQ(image.info.color_kind, COLOR_KIND_RGBA);
    for (int x = 0; x < 2; ++x) {
        RGBQUAD c = image.GetPixelColor(x, 0);
        EXPECT_EQ(c.rgbBlue, 248);
        EXPECT_EQ(c.rgbGreen, 248);
        EXPECT_EQ(c.rgbRed, 248);
    }
    EXPECT_EQ(image.AlphaGet(0, 0), 0);
    EXPECT_EQ(image.AlphaGet(1, 0), 128);
    EXPECT_EQ(image.info.format, FORMAT_TGA);
}

TEST(Tga, ThirtyTwoBitKeepsAlpha)
{
    // Descriptor 0 is bottom-up, so the first stored pixel is y = 0. Bytes are blue, green, red,
    // alpha, so pixel (0, 1) has red 7 and alpha 80.
    Bytes file = Tga(2, 32, 1, 2, 0, Bytes{1, 2, 3, 40, 5, 6, 7, 80});
    DibImage image;
    ASSERT_TRUE(samples::Decode(image, file, FORMAT_TGA));
    EXPECT_EQ(image.info.color_kind, COLOR_KIND_RGBA);
    EXPECT_EQ(image.AlphaGet(0, 0), 40);
    EXPECT_EQ(image.AlphaGet(0, 1), 80);
    EXPECT_EQ(image.GetPixelColor(0, 1).rgbRed, 7);
}

TEST(Tga, OrientationBits)
{
    // Bottom-up 2 x 2 at 32 bits: rows bottom first.
    Bytes bottom_up{1, 1, 1, 10, 2, 2, 2, 20, 3, 3, 3, 30, 4, 4, 4, 40};
    Bytes top_down{3, 3, 3, 30, 4, 4, 4, 40, 1, 1, 1, 10, 2, 2, 2, 20};
    Bytes right_left{2, 2, 2, 20, 1, 1, 1, 10, 4, 4, 4, 40, 3, 3, 3, 30};
    DibImage a, b, c;
    // Descriptor 0x20 stores rows top first and 0x10 stores each row right to left. The three
    // files are arranged so each decodes to value 1 + x + 2y with alpha ten times that.
    ASSERT_TRUE(samples::Decode(a, Tga(2, 32, 2, 2, 0x00, bottom_up), FORMAT_TGA));
    ASSERT_TRUE(samples::Decode(b, Tga(2, 32, 2, 2, 0x20, top_down), FORMAT_TGA));
    ASSERT_TRUE(samples::Decode(c, Tga(2, 32, 2, 2, 0x10, right_left), FORMAT_TGA));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            int expected = 1 + x + 2 * y;
            EXPECT_EQ(a.GetPixelColor(x, y).rgbRed, expected);
            EXPECT_EQ(b.GetPixelColor(x, y).rgbRed, expected);
            EXPECT_EQ(c.GetPixelColor(x, y).rgbRed, expected);
            EXPECT_EQ(a.AlphaGet(x, y), expected * 10);
            EXPECT_EQ(b.AlphaGet(x, y), expected * 10);
            EXPECT_EQ(c.AlphaGet(x, y), expected * 10);
        }
}

TEST(Tga, ColourMappedAndGray)
{
    // Map entries are stored blue, green, red, so entry 3 is blue 30, green 60 and red 91.
    Bytes map;
    for (int i = 0; i < 4; ++i) {
        map.push_back((uint8_t)(i * 10));     // blue
        map.push_back((uint8_t)(i * 20));     // green
        map.push_back((uint8_t)(i * 30 + 1)); // red
    }
    DibImage mapped;
    ASSERT_TRUE(samples::Decode(mapped, Tga(1, 8, 3, 1, 0, Bytes{3, 0, 2}, 4, map), FORMAT_TGA));
    EXPECT_EQ(mapped.GetBpp(), 8);
    EXPECT_EQ(mapped.GetPixelIndex(0, 0), 3);
    EXPECT_EQ(mapped.GetPaletteColor(3).rgbRed, 91);
    EXPECT_EQ(mapped.GetPaletteColor(3).rgbBlue, 30);

    DibImage gray;
    // Type 3 gray with a 5-byte id field that must be skipped before the pixels.
    ASSERT_TRUE(samples::Decode(gray, Tga(3, 8, 2, 1, 0, Bytes{0, 200}, 0, Bytes(), 5), FORMAT_TGA));
    EXPECT_TRUE(gray.IsGrayScale());
    EXPECT_EQ(gray.GetPixelIndex(1, 0), 200);

    // Run-length gray and colour-mapped data.
    DibImage rle_gray;
    // Type 11: 0x83 is the run flag with count 3 + 1, so four pixels of 77.
    ASSERT_TRUE(samples::Decode(rle_gray, Tga(11, 8, 4, 1, 0, Bytes{0x83, 77}), FORMAT_TGA));
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(rle_gray.GetPixelIndex(x, 0), 77);
    DibImage rle_mapped;
    // Type 9: 0x01 is a literal of two indices (1, 2), then 0x80 is a run of one index 3.
    ASSERT_TRUE(samples::Decode(rle_mapped, Tga(9, 8, 3, 1, 0, Bytes{0x01, 1, 2, 0x80, 3}, 4, map), FORMAT_TGA));
    EXPECT_EQ(rle_mapped.GetPixelIndex(0, 0), 1);
    EXPECT_EQ(rle_mapped.GetPixelIndex(1, 0), 2);
    EXPECT_EQ(rle_mapped.GetPixelIndex(2, 0), 3);
}

TEST(Tga, RunPastTheRowEndIsDropped)
{
    // Row 0: a run of 5 for a 3-pixel row; row 1: three literals.
    Bytes data{0x84, 9, 9, 9, 0x02, 1, 1, 1, 2, 2, 2, 3, 3, 3};
    DibImage image;
    ASSERT_TRUE(samples::Decode(image, Tga(10, 24, 3, 2, 0, data), FORMAT_TGA));
    EXPECT_EQ(image.GetPixelColor(2, 0).rgbRed, 9);
    EXPECT_EQ(image.GetPixelColor(0, 1).rgbRed, 1);
    EXPECT_EQ(image.GetPixelColor(2, 1).rgbRed, 3);
}

TEST(Tga, TruncatedLastRowStillDecodes)
{
    Bytes data{1, 1, 1, 2, 2, 2, 3, 3, 3}; // the second row lacks a pixel
    DibImage image;
    // The 9 bytes hold three 24-bit pixels, so the last row is one pixel short; its missing pixel
    // stays 0. With three rows, whole rows are missing and decoding fails.
    ASSERT_TRUE(samples::Decode(image, Tga(2, 24, 2, 2, 0, data), FORMAT_TGA));
    EXPECT_EQ(image.GetPixelColor(0, 1).rgbRed, 3);
    EXPECT_EQ(image.GetPixelColor(1, 1).rgbRed, 0); // left zero
    DibImage short_file;
    EXPECT_FALSE(samples::Decode(short_file, Tga(2, 24, 2, 3, 0, data), FORMAT_TGA));
    EXPECT_STREQ(short_file.GetLastError(), "corrupted TGA");
}

TEST(Tga, Errors)
{
    DibImage image;
    // 17 bytes are one short of the 18-byte header.
    EXPECT_FALSE(samples::Decode(image, Bytes(17, 0), FORMAT_TGA));
    EXPECT_STREQ(image.GetLastError(), "Not a TGA");
    // Type 4 is refused, and so is width 0 when the image is created.
    EXPECT_FALSE(samples::Decode(image, Tga(4, 24, 1, 1, 0, Bytes{1, 2, 3}), FORMAT_TGA));
    EXPECT_STREQ(image.GetLastError(), "Unknown TGA image type");
    EXPECT_FALSE(samples::Decode(image, Tga(2, 24, 0, 1, 0, Bytes{1, 2, 3}), FORMAT_TGA));
    EXPECT_STREQ(image.GetLastError(), "TGA Create failed");
    // The writer takes only 8- or 24-bit images, so a 4-bit pattern writes nothing.
    DibImage four = samples::Pattern(2, 2, 4);
    EXPECT_TRUE(samples::Encode(four, FORMAT_TGA).empty());
    EXPECT_STREQ(four.GetLastError(), "Bit depth must be 8 or 24");
}

TEST(Tga, RoundTrips)
{
    DibImage eight = samples::Pattern(5, 3, 8);
    Bytes file = samples::Encode(eight, FORMAT_TGA);
    // 18 header bytes plus a 256-entry map of 3 bytes each and one uncompressed byte per pixel: 18
    // + 768 + 15 = 801.
    EXPECT_EQ(file.size(), 18u + 768u + 5u * 3u);
    DibImage back;
    ASSERT_TRUE(samples::Decode(back, file, FORMAT_TGA));
    ASSERT_EQ(back.GetBpp(), 8);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(back.GetPixelIndex(x, y), eight.GetPixelIndex(x, y));
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(back.GetPaletteColor((uint8_t)i).rgbGreen, eight.GetPaletteColor((uint8_t)i).rgbGreen);

    DibImage rgb = samples::Pattern(5, 3, 24);
    DibImage rgb_back;
    ASSERT_TRUE(samples::Decode(rgb_back, samples::Encode(rgb, FORMAT_TGA), FORMAT_TGA));
    EXPECT_FALSE(rgb_back.HasAlpha());
    EXPECT_EQ(rgb_back.GetPixelColor(4, 2).rgbBlue, rgb.GetPixelColor(4, 2).rgbBlue);

    rgb.AlphaCreate();
    rgb.AlphaSetPixel(3, 1, 200);
    // alpha_max scales alpha as it is written: 200 becomes 128 * 200 / 255 = 100.
    rgb.info.alpha_max = 128;
    DibImage alpha_back;
    ASSERT_TRUE(samples::Decode(alpha_back, samples::Encode(rgb, FORMAT_TGA), FORMAT_TGA));
    ASSERT_TRUE(alpha_back.HasAlpha());
    EXPECT_EQ(alpha_back.AlphaGet(3, 1), 128 * 200 / 255);
    EXPECT_EQ(alpha_back.GetPixelColor(3, 1).rgbRed, rgb.GetPixelColor(3, 1).rgbRed);
}

TEST(Tga, SameAnswerFromFileAndMemory)
{
    // 1 row, colour map of 4 entries cut after 2: the stream is at its end
    // before the first row.
    Bytes cut_map = Tga(1, 8, 2, 1, 0, Bytes(), 4, Bytes{1, 2, 3, 4, 5, 6});
    Bytes whole = Tga(1, 8, 2, 1, 0, Bytes{1, 0}, 2, Bytes{1, 2, 3, 4, 5, 6});
    Bytes last_row_short = Tga(3, 8, 2, 2, 0, Bytes{7, 8, 9});
    Bytes rows_missing = Tga(3, 8, 2, 3, 0, Bytes{7, 8});
    struct Case {
        const char *name;
        const Bytes &file;
        bool ok;
        const char *message;
    } cases[] = {
        {"colour map cut", cut_map, false, "corrupted TGA"},
        {"whole file", whole, true, ""},
        {"last row short", last_row_short, true, ""},
        {"rows missing", rows_missing, false, "corrupted TGA"},
    };
    // Both paths must give the same result and the same message, including the empty message on
    // success.
    for (const Case &c : cases) {
        DibImage from_memory, from_file;
        EXPECT_EQ(samples::Decode(from_memory, c.file, FORMAT_TGA), c.ok) << c.name;
        EXPECT_EQ(samples::DecodeFromFile(from_file, c.file, FORMAT_TGA), c.ok) << c.name;
        EXPECT_STREQ(from_memory.GetLastError(), c.message) << c.name;
        EXPECT_STREQ(from_file.GetLastError(), c.message) << c.name;
    }
}

TEST(Tga, PacketsStayInsideTheirRow)
{
    // Top-down files of 3 rows of 4 pixels: the second file row is stored
    // below the first, so a packet running past its row's end would land in
    // the first row, which is already decoded. The first file row is the
    // last in memory: what spills from it lies past the picture.
    struct Case {
        const char *name;
        int depth;
        Bytes data;
    } cases[] = {
        {"literal too long", 8, {0x03, 1, 2, 3, 4, 0x05, 5, 6, 7, 8, 90, 91, 0x83, 9}},
        {"run too long", 8, {0x03, 1, 2, 3, 4, 0x01, 5, 6, 0x85, 7, 0x83, 9}},
        {"first row too long", 8, {0xFF, 1, 0x83, 5, 0x83, 9}},
        {"literal too long, alpha", 32,
         {0x03, 1, 1, 1, 10, 2, 2, 2, 20, 3, 3, 3, 30, 4, 4, 4, 40, 0x05, 5, 5, 5, 50, 6, 6, 6, 60, 7, 7, 7, 70,
          8, 8, 8, 80, 90, 90, 90, 90, 91, 91, 91, 91, 0x83, 9, 9, 9, 90}},
        {"run too long, alpha", 32,
         {0x03, 1, 1, 1, 10, 2, 2, 2, 20, 3, 3, 3, 30, 4, 4, 4, 40, 0x85, 7, 7, 7, 70, 0x83, 9, 9, 9, 90}},
    };
    // Expected rows from the top, as the file's own pixels within the width.
    const uint8_t expect[5][3][4] = {
        {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 9, 9, 9}},
        {{1, 2, 3, 4}, {5, 6, 7, 7}, {9, 9, 9, 9}},
        {{1, 1, 1, 1}, {5, 5, 5, 5}, {9, 9, 9, 9}},
        {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 9, 9, 9}},
        {{1, 2, 3, 4}, {7, 7, 7, 7}, {9, 9, 9, 9}},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const Case &c = cases[i];
        DibImage image;
        // Type 11 is run-length mapped or gray at 8 bits and type 10 is run-length true colour at
        // 32 bits; descriptor 0x20 stores rows top first. Literal 0x05 gives six pixels to a
        // 4-wide row, so 90 and 91 are dropped. Run 0x85 after two literals fills only two more
        // 7s. Run 0xFF of 128 keeps just four 1s.
        ASSERT_TRUE(samples::Decode(image, Tga(c.depth == 8 ? 11 : 10, c.depth, 4, 3, 0x20, c.data), FORMAT_TGA))
            << c.name;
        for (int row = 0; row < 3; ++row)
            for (int x = 0; x < 4; ++x) {
                uint8_t v = expect[i][row][x];
                // File row 0 is the top, which is y = 2 in a 3-row image counted from the bottom.
                int y = 2 - row;
                if (c.depth == 8) {
                    EXPECT_EQ(image.GetPixelIndex(x, y), v) << c.name << " " << x << "," << row;
                    continue;
                }
                EXPECT_EQ(image.GetPixelColor(x, y).rgbRed, v) << c.name << " " << x << "," << row;
                EXPECT_EQ(image.AlphaGet(x, y), v * 10) << c.name << " " << x << "," << row;
            }
    }
}

TEST(Tga, WidePictureOfFewBytes)
{
    // 16385 x 1 gray: 16 KB of pixels, more than 16384 to a side.
    Bytes row(16385, 3);
    row[0] = 1;
    row[16384] = 2;
    DibImage image;
    ASSERT_TRUE(samples::Decode(image, Tga(3, 8, 16385, 1, 0, row), FORMAT_TGA)) << image.GetLastError();
    ASSERT_EQ(image.GetWidth(), 16385);
    ASSERT_EQ(image.GetHeight(), 1);
    EXPECT_EQ(image.GetPixelIndex(0, 0), 1);
    EXPECT_EQ(image.GetPixelIndex(8000, 0), 3);
    EXPECT_EQ(image.GetPixelIndex(16384, 0), 2);
    EXPECT_EQ(image.GetPaletteColor(2).rgbRed, 2);
}
