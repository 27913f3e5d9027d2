/*
 * Tests DibImage's PNG reading and writing. Each decode test describes a picture as a PngLayout,
 * turns it into a PNG in memory with samples::PngFile, decodes it with samples::Decode and checks
 * depth, colours, palette, alpha plane and background against values worked out from the layout.
 * Layout rows run top first, while GetPixelColor, GetPixelIndex and AlphaGet count y up from the
 * bottom row. The encode tests save through samples::Encode, check what saving did to the source
 * image, and decode the result again.
 */
#include <gtest/gtest.h>

#include <png.h>

#include "image/dib_image.h"
#include "image/sample_files.h"

using samples::Bytes;
using samples::PngLayout;

namespace {

// Builds an 8-bit RGB layout in which every sample follows from its position: red x*20, green
// y*30, blue 100+x+y. Any expected colour can be worked out, e.g. (3,0) gives 60, 0, 103.
PngLayout Rgb(int w, int h)
{
    PngLayout s;
    s.width = w;
    s.height = h;
    s.color_type = PNG_COLOR_TYPE_RGB;
    for (int y = 0; y < h; ++y) {
        Bytes row;
        for (int x = 0; x < w; ++x) {
            // The casts wrap modulo 256 for wide pictures; at x = 19, red is 380, stored as 124.
            row.push_back((uint8_t)(x * 20));
            row.push_back((uint8_t)(y * 30));
            row.push_back((uint8_t)(100 + x + y));
        }
        s.rows.push_back(row);
    }
    return s;
}

} // namespace

TEST(Png, RgbDecodesToTrueColourBlueFirst)
{
    DibImage image;
    ASSERT_TRUE(samples::Decode(image, samples::PngFile(Rgb(4, 3)), FORMAT_PNG));
    ASSERT_EQ(image.GetBpp(), 24);
    EXPECT_FALSE(image.HasAlpha());
    // File row 0 is the top row.
    RGBQUAD c = image.GetPixelColor(3, 2);
    // In a 3-row picture, y = 2 is file row 0. So the expected colour is red 3*20 = 60, green 0*30
    // = 0 and blue 100+3+0 = 103.
    EXPECT_EQ(c.rgbRed, 60);
    EXPECT_EQ(c.rgbGreen, 0);
    EXPECT_EQ(c.rgbBlue, 103);
    // The bit buffer starts at the bottom row in blue, green, red order. File row 2 at x = 0 gives
    // blue 100+0+2.
    EXPECT_EQ(image.GetBits()[0], 100 + 2); // bottom-left pixel, blue byte
    EXPECT_EQ(image.info.format, FORMAT_PNG);
}

// 16-bit RGBA of w x h, composed onto a blue background: samples little-
// endian as the writer takes them, alpha falling across the picture.
PngLayout Rgba16(int w, int h)
{
    PngLayout s;
    s.width = w;
    s.height = h;
    s.bit_depth = 16;
    s.color_type = PNG_COLOR_TYPE_RGB_ALPHA;
    for (int y = 0; y < h; ++y) {
        Bytes row;
        for (int x = 0; x < w; ++x)
            for (int value : {x * 6000, y * 9000, 30000, 65535 - (x + y) * 3000})
                for (int shift : {0, 8})
                    row.push_back((uint8_t)(value >> shift));
        s.rows.push_back(row);
    }
    s.has_background = true;
    // Only the background's blue channel is set here, to its 16-bit maximum.
    s.background[2] = 0xFFFF;
    return s;
}

TEST(Png, InterlacedEqualsPlain)
{
    // The passes are merged into rows the size the library delivers them,
    // 16-bit RGBA composed to 24 bits as well.
    for (const PngLayout &plain : {Rgb(9, 7), Rgba16(9, 7), Rgba16(1, 5)}) {
        PngLayout inter = plain;
        inter.interlaced = true;
        DibImage a, b;
        ASSERT_TRUE(samples::Decode(a, samples::PngFile(plain), FORMAT_PNG));
        ASSERT_TRUE(samples::Decode(b, samples::PngFile(inter), FORMAT_PNG));
        // Both decodes must come out at 24 bits, so the 16-bit RGBA input has been composed and
        // its alpha dropped.
        ASSERT_EQ(a.GetBpp(), 24);
        ASSERT_EQ(b.GetBpp(), 24);
        for (int y = 0; y < plain.height; ++y)
            for (int x = 0; x < plain.width; ++x) {
                RGBQUAD p = a.GetPixelColor(x, y), q = b.GetPixelColor(x, y);
                EXPECT_EQ(p.rgbRed, q.rgbRed) << plain.bit_depth << ": " << x << "," << y;
                EXPECT_EQ(p.rgbGreen, q.rgbGreen) << plain.bit_depth << ": " << x << "," << y;
                EXPECT_EQ(p.rgbBlue, q.rgbBlue) << plain.bit_depth << ": " << x << "," << y;
            }
    }
    // The 16-bit file's top-left pixel is opaque: its high bytes stand.
    DibImage deep;
    PngLayout inter = Rgba16(9, 7);
    inter.interlaced = true;
    ASSERT_TRUE(samples::Decode(deep, samples::PngFile(inter), FORMAT_PNG));
    // Row 6 is file row 0, where alpha is 65535. Red is 0*6000 and blue is the high byte of 30000,
    // which is 117.
    EXPECT_EQ(deep.GetPixelColor(0, 6).rgbRed, 0);
    EXPECT_EQ(deep.GetPixelColor(0, 6).rgbBlue, 30000 >> 8);
}

TEST(Png, RgbaKeepsAlphaAndTakesTheBackground)
{
    // The same checks run for a plain and an Adam7 file, so both read paths keep an 8-bit alpha
    // plane and record the bKGD colour.
    for (bool interlaced : {false, true}) {
        PngLayout s;
        s.width = 3;
        s.height = 2;
        s.color_type = PNG_COLOR_TYPE_RGB_ALPHA;
        s.interlaced = interlaced;
        s.rows = {Bytes{1, 2, 3, 10, 4, 5, 6, 20, 7, 8, 9, 30}, Bytes{11, 12, 13, 40, 14, 15, 16, 50, 17, 18, 19, 60}};
        s.has_background = true;
        s.background[0] = 200;
        s.background[1] = 100;
        s.background[2] = 50;
        DibImage image;
        ASSERT_TRUE(samples::Decode(image, samples::PngFile(s), FORMAT_PNG));
        ASSERT_TRUE(image.HasAlpha());
        EXPECT_EQ(image.info.color_kind, COLOR_KIND_RGBA);
        // y = 1 is file row 0, whose first pixel has alpha 10. (2,0) is the last pixel of file row
        // 1, with alpha 60 and colour 17, 18, 19.
        EXPECT_EQ(image.AlphaGet(0, 1), 10);
        EXPECT_EQ(image.AlphaGet(2, 0), 60);
        EXPECT_EQ(image.GetPixelColor(2, 0).rgbRed, 17);
        EXPECT_EQ(image.GetPixelColor(2, 0).rgbBlue, 19);
        // The 8-bit background values come back unchanged.
        EXPECT_EQ(image.info.background.rgbRed, 200);
        EXPECT_EQ(image.info.background.rgbBlue, 50);
    }
}

TEST(Png, SixteenBitRgbaIsComposedOntoItsBackground)
{
    PngLayout s;
    s.width = 2;
    s.height = 1;
    s.bit_depth = 16;
    s.color_type = PNG_COLOR_TYPE_RGB_ALPHA;
    // Little-endian samples: opaque (0x1000, 0x2000, 0x3000) and a
    // transparent pixel.
    s.rows = {Bytes{0x00, 0x10, 0x00, 0x20, 0x00, 0x30, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}};
    s.has_background = true;
    s.background[0] = 0;
    s.background[1] = 0;
    s.background[2] = 0xFFFF;
    DibImage image;
    ASSERT_TRUE(samples::Decode(image, samples::PngFile(s), FORMAT_PNG));
    ASSERT_EQ(image.GetBpp(), 24);
    // Unlike 8-bit RGBA, 16-bit RGBA is flattened to 24 bits without an alpha plane.
    EXPECT_FALSE(image.HasAlpha());
    // Pixel 0 is opaque, so its high bytes 0x10 and 0x30 survive. Pixel 1 has alpha 0 and shows
    // the background, whose blue 0xFFFF reads 255 and red reads 0.
    EXPECT_EQ(image.GetPixelColor(0, 0).rgbRed, 0x10);
    EXPECT_EQ(image.GetPixelColor(0, 0).rgbBlue, 0x30);
    EXPECT_EQ(image.GetPixelColor(1, 0).rgbBlue, 255);
    EXPECT_EQ(image.GetPixelColor(1, 0).rgbRed, 0);
}

TEST(Png, TwoBitGrayBecomesFourBit)
{
    for (bool interlaced : {false, true}) {
        PngLayout s;
        s.width = 5;
        s.height = 2;
        s.bit_depth = 2;
        s.color_type = PNG_COLOR_TYPE_GRAY;
        s.interlaced = interlaced;
        s.rows = {Bytes{0x1B, 0xC0}, Bytes{0xE4, 0x40}}; // 0 1 2 3 3 / 3 2 1 0 1
        DibImage image;
        ASSERT_TRUE(samples::Decode(image, samples::PngFile(s), FORMAT_PNG));
        ASSERT_EQ(image.GetBpp(), 4);
        // The four 2-bit levels become palette entries with green 0, 85, 170 and 255.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(image.GetPaletteColor((uint8_t)i).rgbGreen, 85 * i);
        int top[5] = {0, 1, 2, 3, 3}, bottom[5] = {3, 2, 1, 0, 1};
        for (int x = 0; x < 5; ++x) {
            // The 4-bit indices equal the 2-bit samples, with y = 1 holding file row 0.
            EXPECT_EQ(image.GetPixelIndex(x, 1), top[x]) << x;
            EXPECT_EQ(image.GetPixelIndex(x, 0), bottom[x]) << x;
        }
    }
}

TEST(Png, GrayAndSixteenBitGray)
{
    PngLayout s;
    s.width = 2;
    s.height = 1;
    s.color_type = PNG_COLOR_TYPE_GRAY;
    s.rows = {Bytes{7, 250}};
    DibImage image;
    ASSERT_TRUE(samples::Decode(image, samples::PngFile(s), FORMAT_PNG));
    // 8-bit gray decodes to an 8-bit grey palette, where each index equals its sample.
    EXPECT_EQ(image.GetBpp(), 8);
    EXPECT_TRUE(image.IsGrayScale());
    EXPECT_EQ(image.GetPixelIndex(1, 0), 250);
    s.bit_depth = 16;
    // The same DibImage is decoded into again. The 16-bit samples are little-endian here (0x1234
    // and 0xABCD), and each index keeps only the high byte.
    s.rows = {Bytes{0x34, 0x12, 0xCD, 0xAB}};
    ASSERT_TRUE(samples::Decode(image, samples::PngFile(s), FORMAT_PNG));
    EXPECT_EQ(image.GetPixelIndex(0, 0), 0x12);
    EXPECT_EQ(image.GetPixelIndex(1, 0), 0xAB);
}

TEST(Png, PaletteTransparency)
{
    PngLayout s;
    s.width = 2;
    s.height = 1;
    s.color_type = PNG_COLOR_TYPE_PALETTE;
    s.palette_rgb = {10, 20, 30, 40, 50, 60, 70, 80, 90};
    // Index 2 selects palette_rgb[6..8], so its red is 70.
    s.rows = {Bytes{2, 1}};
    s.trns = {0};
    DibImage single;
    ASSERT_TRUE(samples::Decode(single, samples::PngFile(s), FORMAT_PNG));
    ASSERT_EQ(single.GetBpp(), 8);
    // A tRNS list with a single entry turns into a transparent index, not per-entry alpha.
    EXPECT_EQ(single.info.transparent_index, 0);
    EXPECT_EQ(single.info.palette_has_alpha, 0);
    EXPECT_EQ(single.GetPixelIndex(0, 0), 2);
    EXPECT_EQ(single.GetPaletteColor(2).rgbRed, 70);

    s.trns = {0, 128};
    DibImage several;
    ASSERT_TRUE(samples::Decode(several, samples::PngFile(s), FORMAT_PNG));
    // Two entries switch to per-entry alpha in rgbReserved. Entries the list does not cover, even
    // 200, which lies past the three-colour palette, read 255.
    EXPECT_EQ(several.info.transparent_index, -1);
    EXPECT_EQ(several.info.palette_has_alpha, 1);
    EXPECT_EQ(several.GetPaletteColor(0).rgbReserved, 0);
    EXPECT_EQ(several.GetPaletteColor(1).rgbReserved, 128);
    EXPECT_EQ(several.GetPaletteColor(2).rgbReserved, 255);
    EXPECT_EQ(several.GetPaletteColor(200).rgbReserved, 255);
}

TEST(Png, SavingMovesTheTransparentEntryToZero)
{
    // An 8-bit Pattern pixel holds index (x + 2y) mod 256, so (5,0) holds 5 and (0,0) holds 0.
    DibImage image = samples::Pattern(6, 2, 8);
    image.info.transparent_index = 5;
    RGBQUAD entry5 = image.GetPaletteColor(5), entry0 = image.GetPaletteColor(0);
    uint8_t before = image.GetPixelIndex(5, 0); // (5 + 0) % 256 = 5
    ASSERT_EQ(before, 5);
    Bytes file = samples::Encode(image, FORMAT_PNG);
    ASSERT_FALSE(file.empty());
    // Saving rewrote the source image itself. Palette entries 0 and 5 traded places, pixels were
    // remapped to match, and the transparent index became 0.
    EXPECT_EQ(image.GetPixelIndex(5, 0), 0);
    EXPECT_EQ(image.GetPixelIndex(0, 0), 5);
    EXPECT_EQ(image.GetPaletteColor(0).rgbRed, entry5.rgbRed);
    EXPECT_EQ(image.GetPaletteColor(5).rgbRed, entry0.rgbRed);
    EXPECT_EQ(image.info.transparent_index, 0);
    DibImage back;
    ASSERT_TRUE(samples::Decode(back, file, FORMAT_PNG));
    // The decoded file keeps the moved entry at 0.
    EXPECT_EQ(back.info.transparent_index, 0);
    EXPECT_EQ(back.GetPixelIndex(5, 0), 0);
    EXPECT_EQ(back.GetPaletteColor(0).rgbRed, entry5.rgbRed);
}

TEST(Png, SavingTrueColourWithTransparentColourWritesAlpha)
{
    DibImage image = samples::Pattern(4, 2, 24);
    // With a non-negative transparent_index on a 24-bit picture, the background colour serves as
    // the colour key. Every Pattern pixel here has a distinct colour, so only (1,1) matches
    // PatternColor(1,1).
    image.info.transparent_index = 0;
    image.info.background = samples::PatternColor(1, 1);
    Bytes file = samples::Encode(image, FORMAT_PNG);
    EXPECT_FALSE(image.HasAlpha()); // the temporary plane is gone
    EXPECT_EQ(image.info.color_kind, COLOR_KIND_RGB);
    DibImage back;
    ASSERT_TRUE(samples::Decode(back, file, FORMAT_PNG));
    ASSERT_TRUE(back.HasAlpha());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(back.AlphaGet(x, y), (x == 1 && y == 1) ? 0 : 255) << x << "," << y;
}

TEST(Png, RoundTrips)
{
    // At each depth the decoded file must keep that depth and every colour.
    for (int bits : {1, 4, 8, 24}) {
        DibImage image = samples::Pattern(11, 6, bits);
        DibImage back;
        ASSERT_TRUE(samples::Decode(back, samples::Encode(image, FORMAT_PNG), FORMAT_PNG)) << bits;
        ASSERT_EQ(back.GetBpp(), bits);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 11; ++x) {
                RGBQUAD a = image.GetPixelColor(x, y), b = back.GetPixelColor(x, y);
                EXPECT_EQ(a.rgbRed, b.rgbRed);
                EXPECT_EQ(a.rgbGreen, b.rgbGreen);
                EXPECT_EQ(a.rgbBlue, b.rgbBlue);
            }
    }
    // A 24-bit picture with an alpha plane in which only (4,4) is set to 33.
    DibImage rgba = samples::Pattern(5, 5, 24);
    rgba.AlphaCreate();
    rgba.AlphaSetPixel(4, 4, 33);
    DibImage back;
    ASSERT_TRUE(samples::Decode(back, samples::Encode(rgba, FORMAT_PNG), FORMAT_PNG));
    EXPECT_EQ(back.AlphaGet(4, 4), 33);
    // The test expects pixels whose alpha was never set to read back 0.
    EXPECT_EQ(back.AlphaGet(0, 0), 0);
    EXPECT_EQ(back.GetPixelColor(4, 4).rgbGreen, rgba.GetPixelColor(4, 4).rgbGreen);
}

TEST(Png, BrokenFiles)
{
    DibImage image;
    // Nine arbitrary bytes and the first half of a valid file both fail with the same message.
    EXPECT_FALSE(samples::Decode(image, Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9}, FORMAT_PNG));
    EXPECT_STREQ(image.GetLastError(), "Error reading PNG file");
    Bytes file = samples::PngFile(Rgb(20, 20));
    file.resize(file.size() / 2);
    EXPECT_FALSE(samples::Decode(image, file, FORMAT_PNG));
    EXPECT_STREQ(image.GetLastError(), "Error reading PNG file");
}
