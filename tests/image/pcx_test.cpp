/*
 * Tests the PCX reader with files built by PcxFile from bits per pixel, planes, width, height,
 * bytes per plane line, the encoded data, an optional header map and an optional tail. Cases cover
 * the palettes: the fixed black and white for one bit, the header map, and the trailing 256-entry
 * table. They also cover bit planes and packed pixels combining into indices or colours,
 * run-length bytes, each error message, the missing encoder, lines longer than the width, and a
 * very wide picture.
 */
#include <gtest/gtest.h>

#include "image/dib_image.h"
#include "image/image_stream.h"
#include "image/pcx_image.h"
#include "image/sample_files.h"

using samples::Bytes;
using samples::PcxFile;

namespace {

// Marker byte 0x0C, then 256 triples of red i, green i / 2, blue 255 - i; entry 200 has green 100
// and blue 55.
Bytes Palette256()
{
    Bytes tail{0x0C};
    for (int i = 0; i < 256; ++i) {
        tail.push_back((uint8_t)i);
        tail.push_back((uint8_t)(i / 2));
        tail.push_back((uint8_t)(255 - i));
    }
    return tail;
}

} // namespace

TEST(Pcx, MonochromeIgnoresTheHeaderMap)
{
    Bytes map(48, 0x55);
    DibImage image;
    // Bytes below 0xC0 are literals, so raw data needs no encoding; 0xA0 sets pixels 0 and 2.
    ASSERT_TRUE(samples::Decode(image, PcxFile(1, 1, 8, 1, 2, Bytes{0xA0, 0x00}, map), FORMAT_PCX));
    ASSERT_EQ(image.GetBpp(), 1);
    EXPECT_EQ(image.GetPaletteColor(0).rgbRed, 0);
    EXPECT_EQ(image.GetPaletteColor(1).rgbRed, 255);
    EXPECT_EQ(image.GetPixelIndex(0, 0), 1);
    EXPECT_EQ(image.GetPixelIndex(1, 0), 0);
    EXPECT_EQ(image.GetPixelIndex(2, 0), 1);
    // A decoded PCX reports FORMAT_BMP, not FORMAT_PCX.
    EXPECT_EQ(image.info.format, FORMAT_BMP);
}

TEST(Pcx, FourPlanesCombineIntoIndices)
{
    Bytes map;
    for (int i = 0; i < 16; ++i) {
        map.push_back((uint8_t)(i * 16));
        map.push_back((uint8_t)i);
        map.push_back(7);
    }
    // One line of 8 pixels, planes 0-3: pixel 0 has bits 0 and 3 (9),
    // pixel 7 bit 1 (2).
    Bytes data{0x80, 0x01, 0x00, 0x80};
    DibImage image;
    ASSERT_TRUE(samples::Decode(image, PcxFile(1, 4, 8, 1, 1, data, map), FORMAT_PCX));
    ASSERT_EQ(image.GetBpp(), 4);
    EXPECT_EQ(image.GetPixelIndex(0, 0), 9);
    EXPECT_EQ(image.GetPixelIndex(7, 0), 2);
    EXPECT_EQ(image.GetPixelIndex(3, 0), 0);
    // Map entry i has red i * 16, so index 9 has red 144.
    EXPECT_EQ(image.GetPaletteColor(9).rgbRed, 144);
}

TEST(Pcx, TwoPlanesKeepPlaneZero)
{
    Bytes data{0x80, 0x40}; // pixel 0 plane 0, pixel 1 plane 1
    DibImage image;
    // Two planes decode as one bit, so pixel 1, set only in plane 1, reads 0.
    ASSERT_TRUE(samples::Decode(image, PcxFile(1, 2, 8, 1, 1, data), FORMAT_PCX));
    ASSERT_EQ(image.GetBpp(), 1);
    EXPECT_EQ(image.GetPixelIndex(0, 0), 1);
    EXPECT_EQ(image.GetPixelIndex(1, 0), 0);
}

TEST(Pcx, TrueColourPlanes)
{
    // 2 x 2, rows top first, planes red, green, blue.
    Bytes decoded{10, 11, 20, 21, 30, 31, 12, 13, 22, 23, 32, 33};
    DibImage image;
    ASSERT_TRUE(samples::Decode(image, PcxFile(8, 3, 2, 2, 2, samples::PcxEncode(decoded)), FORMAT_PCX));
    ASSERT_EQ(image.GetBpp(), 24);
    // Image rows run bottom-up, so row 1 of two is the top line of the file.
    RGBQUAD top_right = image.GetPixelColor(1, 1);
    EXPECT_EQ(top_right.rgbRed, 11);
    EXPECT_EQ(top_right.rgbGreen, 21);
    EXPECT_EQ(top_right.rgbBlue, 31);
    EXPECT_EQ(image.GetPixelColor(0, 0).rgbBlue, 32);
}

TEST(Pcx, EightBitWithTrailingPalette)
{
    Bytes decoded{1, 2, 3, 4, 5, 6};
    DibImage image;
    ASSERT_TRUE(samples::Decode(image, PcxFile(8, 1, 3, 2, 3, samples::PcxEncode(decoded), Bytes(), Palette256()),
                                FORMAT_PCX));
    EXPECT_EQ(image.GetPixelIndex(0, 1), 1);
    EXPECT_EQ(image.GetPixelIndex(2, 0), 6);
    EXPECT_EQ(image.GetPaletteColor(200).rgbGreen, 100);
    EXPECT_EQ(image.GetPaletteColor(200).rgbBlue, 55);
    Bytes bad = Palette256();
    // Any marker byte other than 0x0C before the table is refused.
    bad[0] = 0x0B;
    EXPECT_FALSE(samples::Decode(image, PcxFile(8, 1, 3, 2, 3, samples::PcxEncode(decoded), Bytes(), bad),
                                 FORMAT_PCX));
    EXPECT_STREQ(image.GetLastError(), "bad color map signature");
}

TEST(Pcx, PackedTwoAndFourBits)
{
    DibImage four;
    // Four bits in one plane: the nibbles of 0x12 0x34 are pixels 1, 2, 3, 4.
    ASSERT_TRUE(samples::Decode(four, PcxFile(4, 1, 4, 1, 2, Bytes{0x12, 0x34}), FORMAT_PCX));
    EXPECT_EQ(four.GetBpp(), 4);
    EXPECT_EQ(four.GetPixelIndex(0, 0), 1);
    EXPECT_EQ(four.GetPixelIndex(3, 0), 4);
    DibImage two;
    // 0x1B holds the 2-bit values 0, 1, 2, 3, widened to a 4-bit image.
    ASSERT_TRUE(samples::Decode(two, PcxFile(2, 1, 4, 1, 1, Bytes{0x1B}), FORMAT_PCX));
    EXPECT_EQ(two.GetBpp(), 4);
    EXPECT_EQ(two.GetPixelIndex(0, 0), 0);
    EXPECT_EQ(two.GetPixelIndex(1, 0), 1);
    EXPECT_EQ(two.GetPixelIndex(2, 0), 2);
    EXPECT_EQ(two.GetPixelIndex(3, 0), 3);
}

TEST(Pcx, RunLengthBytes)
{
    // 0xFF 0x41: 63 bytes of 0x41; then the literal 0x41.
    Bytes data{0xFF, 0x41, 0x41};
    DibImage image;
    // The run of 63 plus one literal exactly fills the 64-byte line.
    ASSERT_TRUE(samples::Decode(image, PcxFile(8, 1, 64, 1, 64, data, Bytes(), Palette256()), FORMAT_PCX));
    for (int x = 0; x < 64; ++x)
        EXPECT_EQ(image.GetPixelIndex(x, 0), 0x41);
}

TEST(Pcx, Errors)
{
    struct Case {
        Bytes file;
        const char *message;
    } cases[] = {
        {Bytes(100, 0x0A), "Can't read PCX image"},
        {[] { Bytes f = PcxFile(8, 1, 1, 1, 1, Bytes{1}); f[0] = 0x0B; return f; }(), "Error: Not a PCX file"},
        {[] { Bytes f = PcxFile(8, 1, 1, 1, 1, Bytes{1}); f[2] = 0; return f; }(),
         "PCX file has unknown encoding scheme"},
        {PcxFile(1, 5, 8, 1, 1, Bytes(5, 0)), "Can't handle image with more than 4 planes"},
        {PcxFile(8, 2, 1, 1, 1, Bytes(2, 0)), "Can't handle bits per pixel image with planes."},
        {PcxFile(3, 1, 1, 1, 1, Bytes(1, 0)), "Can't handle bits per pixel image with planes."},
        {PcxFile(8, 1, 4, 4, 4, Bytes{1, 2, 3}), "corrupted PCX"},
        {PcxFile(8, 1, 2, 1, 2, Bytes{0xC5, 1}), "repeat count spans end of image"},
        {PcxFile(4, 3, 2, 1, 1, Bytes(3, 0)), "Can't handle more than 1 bit per pixel"},
        // One bit in three planes with lines short of the width.
        {PcxFile(1, 3, 16, 1, 1, Bytes(3, 0)), "corrupted PCX"},
    };
    for (const Case &c : cases) {
        DibImage image;
        EXPECT_FALSE(samples::Decode(image, c.file, FORMAT_PCX)) << c.message;
        EXPECT_STREQ(image.GetLastError(), c.message);
    }
}

TEST(Pcx, NoEncoder)
{
    DibImage image = samples::Pattern(2, 2, 8);
    EXPECT_TRUE(samples::Encode(image, FORMAT_PCX).empty());
    EXPECT_STREQ(image.GetLastError(), "Unsupported operation for this format");
    PcxImage codec;
    ImageStream stream(ImageStream::kMemory);
    stream.Open(nullptr, nullptr);
    EXPECT_FALSE(codec.Encode(stream));
    EXPECT_STREQ(codec.GetLastError(), "Save PCX unsupported");
}

TEST(Pcx, LinesLongerThanTheWidthStayInside)
{
    // 3 pixels wide, 16 bytes a plane line. Lines are stored from the top
    // of the picture's memory down, so what a line wrote past the width
    // would land in the rows above it, already decoded (and past the
    // picture's memory for the first line). Pixels within the width take
    // small values, the rest of each line the largest value.
    const int width = 3, height = 6, bpl = 16;
    struct Case {
        int bits, planes;
    } cases[] = {{8, 1}, {4, 1}, {2, 1}, {1, 1}, {1, 3}, {1, 4}, {8, 3}};
    Bytes map;
    for (int i = 0; i < 16; ++i)
        map.insert(map.end(), {(uint8_t)(i * 30), (uint8_t)(i * 20), (uint8_t)(i * 10 + 5)});
    for (const Case &c : cases) {
        // Values a pixel can take: 2 to the bits for one plane, 2 to the planes for bit planes.
        int levels = c.planes == 1 ? 1 << c.bits : 1 << c.planes;
        // Inside the width, values cycle below the largest; past it, the largest marks any spill.
        // At one bit in one plane, inside is always 0 and outside 1.
        auto value = [&](int x, int y) { return x < width ? (x + 2 * y + 1) % (levels - 1) : levels - 1; };
        Bytes decoded((size_t)bpl * c.planes * height, 0);
        for (int y = 0; y < height; ++y) {
            uint8_t *line = &decoded[(size_t)bpl * c.planes * y];
            // Eight bits in three planes: plane k holds 10k + x + 3y + 1 inside the width and 255
            // past it.
            if (c.bits == 8 && c.planes == 3) {
                for (int k = 0; k < 3; ++k)
                    for (int x = 0; x < bpl; ++x)
                        line[bpl * k + x] = (uint8_t)(x < width ? 10 * k + x + 3 * y + 1 : 255);
            } else if (c.planes == 1) {
                // Packed pixels from the top bits down: at 4 bits, pixel 1 shifts by 8 - 4 - 4 = 0
                // into the low nibble.
                for (int x = 0; x < bpl * 8 / c.bits; ++x)
                    line[x * c.bits / 8] |= (uint8_t)(value(x, y) << (8 - c.bits - x * c.bits % 8));
            } else {
                // Bit k of each value goes to plane k, pixel x at bit 7 - x % 8.
                for (int k = 0; k < c.planes; ++k)
                    for (int x = 0; x < bpl * 8; ++x)
                        line[bpl * k + x / 8] |= (uint8_t)(((value(x, y) >> k) & 1) << (7 - x % 8));
            }
        }
        // Only 8 bits in one plane carries the trailing palette.
        Bytes tail = c.bits == 8 && c.planes == 1 ? Palette256() : Bytes();
        Bytes file = PcxFile(c.bits, c.planes, width, height, bpl, samples::PcxEncode(decoded), map, tail);
        DibImage image;
        ASSERT_TRUE(samples::Decode(image, file, FORMAT_PCX)) << c.bits << "x" << c.planes;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // File lines run top-first and image rows bottom-up.
                int row = height - 1 - y;
                if (image.GetBpp() <= 8) {
                    EXPECT_EQ(image.GetPixelIndex(x, row), value(x, y)) << c.bits << "x" << c.planes << " " << x << "," << y;
                    continue;
                }
                // Deeper results are compared as colours: the map entry of the value, or the plane
                // bytes themselves at 8 bits.
                RGBQUAD got = image.GetPixelColor(x, row);
                int v = value(x, y);
                uint8_t r = (uint8_t)(v * 30), g = (uint8_t)(v * 20), b = (uint8_t)(v * 10 + 5);
                if (c.bits == 8) {
                    r = (uint8_t)(x + 3 * y + 1);
                    g = (uint8_t)(10 + x + 3 * y + 1);
                    b = (uint8_t)(20 + x + 3 * y + 1);
                }
                EXPECT_EQ(got.rgbRed, r) << c.bits << "x" << c.planes << " " << x << "," << y;
                EXPECT_EQ(got.rgbGreen, g) << c.bits << "x" << c.planes << " " << x << "," << y;
                EXPECT_EQ(got.rgbBlue, b) << c.bits << "x" << c.planes << " " << x << "," << y;
            }
    }
}

TEST(Pcx, WidePictureOfFewBytes)
{
    // 16385 x 2 at one bit: 4 KB of pixels, more than 16384 to a side.
    const int width = 16385, bpl = 2050;
    // 16385 bits need 2049 bytes; each line is padded to 2050.
    Bytes decoded((size_t)bpl * 2, 0);
    decoded[0] = 0x80;                        // top line, pixel 0
    // Byte 16384 / 8 = 2048 of the second line, top bit, is pixel 16384.
    decoded[bpl + width / 8] = 0x80;          // bottom line, pixel 16384
    DibImage image;
    ASSERT_TRUE(samples::Decode(image, PcxFile(1, 1, width, 2, bpl, samples::PcxEncode(decoded)), FORMAT_PCX))
        << image.GetLastError();
    ASSERT_EQ(image.GetWidth(), width);
    ASSERT_EQ(image.GetHeight(), 2);
    // The top line of the file is image row 1.
    EXPECT_EQ(image.GetPixelIndex(0, 1), 1);
    EXPECT_EQ(image.GetPixelIndex(16384, 1), 0);
    EXPECT_EQ(image.GetPixelIndex(16384, 0), 1);
    EXPECT_EQ(image.GetPixelIndex(0, 0), 0);
    EXPECT_EQ(image.GetPixelIndex(8000, 0), 0);
}
