// One budget for every decoder: honest pictures up to a 24-megapixel photo
// decode in every reader, a file claiming more than the game can hold is
// refused before anything is allocated for it, and what a decoder holds
// beside the picture counts too.
#include <gtest/gtest.h>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "image/dib_image.h"
#include "image/image_stream.h"
#include "image/picture_budget.h"
#include "image/sample_files.h"
#include "image/tiff_image.h"

using samples::Band;
using samples::Bytes;
using samples::JpegBands;
using samples::PcxRows;
using samples::PngBands;
using samples::TgaRows;
using samples::TiffBands;
using samples::Writer;

namespace {

// A headerless 24-bit DIB of w x h that holds its first row only: the
// decoder leaves the rows it lacks zero.
Bytes DibFirstRow(int64_t w, int64_t h, int bits = 24)
{
    Writer f;
    f.u32(40).u32((uint32_t)w).u32((uint32_t)h).u16(1).u16((unsigned)bits).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0);
    if (bits == 24)
        for (int64_t x = 0; x < w && x < 100000; ++x) {
            RGBQUAD c = Band((int)x, (int)h - 1, (int)w, (int)h);
            f.u8(c.rgbBlue).u8(c.rgbGreen).u8(c.rgbRed);
        }
    return f.data;
}

// GIF frames of 512 x 512, each left in place and see-through but for its
// own row: frame k paints file row k in colour k mod 3.
Bytes LeftInPlaceFrames(int frames)
{
    Writer body;
    for (int k = 0; k < frames; ++k) {
        body.bytes(samples::GifGraphicControl(1, true, 3, 4));
        std::vector<int> indices(512 * 512, 3);
        for (int x = 0; x < 512; ++x)
            indices[(size_t)k * 512 + (size_t)x] = k % 3;
        body.bytes(samples::GifImageBlock(0, 0, 512, 512, false, 2, indices));
    }
    return samples::GifFile(512, 512, 4, body.data);
}

// A header-only PNG: the decoder sees the size, then no rows.
Bytes PngHeader(int64_t w, int64_t h, int bit_depth, int color_type)
{
    samples::PngLayout s;
    s.width = (int)w;
    s.height = (int)h;
    s.bit_depth = bit_depth;
    s.color_type = color_type;
    return samples::PngFile(s);
}

// A TGA header and nothing more.
Bytes TgaHeader(int w, int h, int depth)
{
    Writer f;
    f.u8(0).u8(0).u8(2).u16(0).u16(0).u8(0).u16(0).u16(0).u16((unsigned)w).u16((unsigned)h).u8((unsigned)depth).u8(0);
    return f.data;
}

// A JPEG of 8 x 8 whose frame header declares w x h.
Bytes JpegDeclaring(unsigned w, unsigned h, int components = 3)
{
    Bytes pixels((size_t)64 * components, 128);
    const int space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
    Bytes file = samples::JpegFile(8, 8, components, space, pixels);
    samples::SetJpegDeclaredSize(file, w, h);
    return file;
}

// A GIF whose one frame declares w x h and holds one pixel.
Bytes GifDeclaring(int w, int h)
{
    Writer block;
    block.u8(0x2C).u16(0).u16(0).u16((unsigned)w).u16((unsigned)h).u8(0);
    block.bytes(samples::GifLiteralData(2, {1}));
    return samples::GifFile(w, h, 4, block.data);
}

// A PCX of w x h, lines of one byte a plane (the rest of each line blank).
Bytes PcxDeclaring(int bits, int planes, int w, int h)
{
    return samples::PcxFile(bits, planes, w, h, 1, samples::PcxEncode(Bytes((size_t)h * (size_t)planes, 0x11)));
}

// A compressed TIFF of w x h, gray (or RGB and alpha), of which the file
// holds the first row.
Bytes TiffFirstRow(uint32_t w, uint32_t h, int samples_per_pixel, int bits, uint32_t rows_per_strip,
                   bool rgba = false)
{
    samples::TiffLayout s;
    if (rgba) {
        s.photometric = PHOTOMETRIC_RGB;
        s.extra_alpha = 1;
    }
    s.width = (int)w;
    s.height = (int)h;
    s.samples = samples_per_pixel;
    s.bits = bits;
    s.rows_per_strip = (int)rows_per_strip;
    s.compression = COMPRESSION_ADOBE_DEFLATE;
    s.rows = {Bytes(((size_t)w * (size_t)samples_per_pixel * (size_t)bits + 7) / 8, 0x33)};
    return samples::TiffFile(s);
}

void QuietTiff()
{
    DibImage image;
    uint8_t junk[4] = {0, 0, 0, 0};
    image.LoadFromMemory(junk, 4, FORMAT_TIFF);
}

// Decodes and tells whether the budget refused the picture, and at what
// size.
bool RefusedFor(DibImage &image, const Bytes &file, int code, int64_t *width, int64_t *height)
{
    ForgetRefusedPicture();
    samples::Decode(image, file, code);
    return LastRefusedPicture(width, height);
}

} // namespace

// The pictures an honest player puts in a pack, in every reader: the camera
// photo of 24 megapixels, the 12-megapixel progressive JPEG, a large
// interlaced PNG with alpha, the last of many GIF frames composed in place.
TEST(PictureBudget, HonestPicturesOfEveryReaderDecode)
{
    QuietTiff();
    struct Case {
        const char *what;
        int code, frame;
        std::function<Bytes()> file;
        int width, height, bits;
        int tolerance;  // of the colours (JPEG's loss)
        bool rows_alike; // each row of one colour
    } cases[] = {
        {"progressive JPEG of 4000 x 3000", FORMAT_JPEG, 0, [] { return JpegBands(4000, 3000, true); }, 4000, 3000,
         24, 8, false},
        {"baseline JPEG of 6000 x 4000", FORMAT_JPEG, 0, [] { return JpegBands(6000, 4000, false); }, 6000, 4000, 24,
         8, false},
        // Its coefficients are held beside the rows in the room the shown
        // picture takes later.
        {"progressive JPEG of 6000 x 4000", FORMAT_JPEG, 0, [] { return JpegBands(6000, 4000, true); }, 6000, 4000,
         24, 8, false},
        {"interlaced RGBA PNG of 4096 x 4096", FORMAT_PNG, 0, [] { return PngBands(4096, 4096, true, true); }, 4096,
         4096, 24, 0, false},
        {"RGB TIFF of 4500 x 4000", FORMAT_TIFF, 0, [] { return TiffBands(4500, 4000); }, 4500, 4000, 24, 0, false},
        {"32-bit TGA of 6000 x 4000", FORMAT_TGA, 0, [] { return TgaRows(6000, 4000); }, 6000, 4000, 24, 0, true},
        {"24-bit PCX of 6000 x 4000", FORMAT_PCX, 0, [] { return PcxRows(6000, 4000); }, 6000, 4000, 24, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes file = c.file();
        ASSERT_FALSE(file.empty());
        DibImage image;
        image.SetFrameToRead(c.frame);
        ASSERT_TRUE(samples::Decode(image, file, c.code)) << image.GetLastError();
        ASSERT_EQ(image.GetWidth(), c.width);
        ASSERT_EQ(image.GetHeight(), c.height);
        ASSERT_EQ(image.GetBpp(), c.bits);
        for (int y : {0, c.height / 3, c.height - 1})
            for (int x : {0, c.width / 2, c.width - 1}) {
                RGBQUAD want = Band(c.rows_alike ? 0 : x, y, c.width, c.height);
                RGBQUAD got = image.GetPixelColor(x, c.height - 1 - y);
                EXPECT_NEAR(got.rgbRed, want.rgbRed, c.tolerance) << x << "," << y;
                EXPECT_NEAR(got.rgbGreen, want.rgbGreen, c.tolerance) << x << "," << y;
                EXPECT_NEAR(got.rgbBlue, want.rgbBlue, c.tolerance) << x << "," << y;
            }
    }

    // The BMP codec at 24 megapixels, of a file that holds one row.
    DibImage bmp;
    ASSERT_TRUE(samples::Decode(bmp, DibFirstRow(6000, 4000), FORMAT_BMP)) << bmp.GetLastError();
    EXPECT_EQ(bmp.GetPixelColor(5999, 0).rgbRed, Band(5999, 3999, 6000, 4000).rgbRed);
    EXPECT_EQ(bmp.GetPixelColor(5999, 1).rgbRed, 0);
}

TEST(PictureBudget, TheLastOfAHundredFramesLeftInPlaceIsComposed)
{
    // 100 frames of 512 x 512: more pixels made and drawn than the largest
    // picture has, but each frame's data gives all of them.
    const Bytes file = LeftInPlaceFrames(100);
    DibImage image;
    image.SetFrameToRead(99);
    ASSERT_TRUE(samples::Decode(image, file, FORMAT_GIF));
    EXPECT_EQ(image.GetFrameCount(), 100);
    ASSERT_EQ(image.GetWidth(), 512);
    for (int k : {0, 1, 50, 98, 99})
        EXPECT_EQ(image.GetPixelIndex(7, 511 - k), k % 3) << k;
    EXPECT_EQ(image.GetPixelIndex(7, 511 - 100), 3);
}

// Files of a few bytes that claim more than the game can hold, in every
// reader, and sizes whose byte counts would overflow 32 or 64 bits: each is
// refused by its size, before its decoder allocates anything for it.
TEST(PictureBudget, ClaimsBeyondTheBudgetAreRefusedBeforeAllocating)
{
    QuietTiff();
    struct Case {
        const char *what;
        int code;
        Bytes file;
        int64_t width, height;
        const char *message;
    } cases[] = {
        {"one-bit PNG", FORMAT_PNG, PngHeader(16384, 16384, 1, PNG_COLOR_TYPE_GRAY), 16384, 16384,
         "Error reading PNG file"},
        {"RGB PNG", FORMAT_PNG, PngHeader(30000, 30000, 8, PNG_COLOR_TYPE_RGB), 30000, 30000,
         "Error reading PNG file"},
        {"JPEG", FORMAT_JPEG, JpegDeclaring(65500, 65500), 65500, 65500, "Image of 65500 x 65500 pixels is too large"},
        {"gray JPEG", FORMAT_JPEG, JpegDeclaring(16384, 16384, 1), 16384, 16384,
         "Image of 16384 x 16384 pixels is too large"},
        {"GIF frame", FORMAT_GIF, GifDeclaring(65535, 65535), 65535, 65535, ""},
        // Within the budget as 24-bit rows, beyond it with the alpha plane
        // that composition may give it.
        {"GIF frame of 5000 x 5000", FORMAT_GIF, GifDeclaring(5000, 5000), 5000, 5000, ""},
        {"32-bit TGA", FORMAT_TGA, TgaHeader(65535, 65535, 32), 65535, 65535, "TGA Create failed"},
        {"8-bit TGA", FORMAT_TGA, TgaHeader(16384, 16384, 8), 16384, 16384, "TGA Create failed"},
        {"one-bit PCX", FORMAT_PCX, PcxDeclaring(1, 1, 16384, 16384), 16384, 16384, "corrupted PCX"},
        {"one-bit TIFF", FORMAT_TIFF, TiffFirstRow(65536, 65536, 1, 1, 1), 65536, 65536, "Corrupted TIFF file!"},
        {"RGBA TIFF", FORMAT_TIFF, TiffFirstRow(65536, 65536, 4, 8, 1, true), 65536, 65536, "Corrupted TIFF file!"},
        {"BMP as wide as 32 bits go", FORMAT_BMP, DibFirstRow(0x7FFFFFFF, 1, 1), 0x7FFFFFFF, 1,
         "Can't allocate memory"},
        {"BMP as tall as 32 bits go", FORMAT_BMP, DibFirstRow(1, 0x7FFFFFFF, 1), 1, 0x7FFFFFFF,
         "Can't allocate memory"},
        {"BMP both", FORMAT_BMP, DibFirstRow(0x7FFFFFFF, 0x7FFFFFFF, 1), 0x7FFFFFFF, 0x7FFFFFFF,
         "Can't allocate memory"},
        {"BMP of 2^32 pixels", FORMAT_BMP, DibFirstRow(65536, 65536, 1), 65536, 65536, "Can't allocate memory"},
        {"BMP of 2^62 bytes", FORMAT_BMP, DibFirstRow(0x7FFFFFFF, 0x7FFFFFFF, 32), 0x7FFFFFFF, 0x7FFFFFFF,
         "Can't allocate memory"},
        // Eleven bytes a pixel of these make 2^64 and 68 bytes.
        {"BMP whose byte count wraps past 64 bits", FORMAT_BMP, DibFirstRow(999063388, 1678548883), 999063388,
         1678548883, "Can't allocate memory"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.file.empty());
        DibImage image;
        int64_t width = 0, height = 0;
        ASSERT_TRUE(RefusedFor(image, c.file, c.code, &width, &height)) << image.GetLastError();
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_STREQ(image.GetLastError(), c.message);
        EXPECT_EQ(image.GetBits(), nullptr);
    }
}

// Both sides of the budget in each reader: the most rows of a width that
// the game holds at the reader's depth are let through (the files hold no
// rows, or the decoder fills what they lack), one row more is refused. At
// 3159 pixels wide and 8 bits the last row fits by 8 bytes, so that the
// header and the colour table count; at 3081 it ends on the budget's last
// byte.
TEST(PictureBudget, TheLastRowThatFitsAndTheFirstThatDoesNot)
{
    QuietTiff();
    struct Case {
        const char *what;
        int code;
        std::function<Bytes(int64_t rows)> file;
        int64_t width;
        int bits; // as the decoder keeps the picture
    } cases[] = {
        {"colour JPEG", FORMAT_JPEG, [](int64_t rows) { return JpegDeclaring(6000, (unsigned)rows); }, 6000, 24},
        {"gray JPEG", FORMAT_JPEG, [](int64_t rows) { return JpegDeclaring(9000, (unsigned)rows, 1); }, 9000, 8},
        {"RGB PNG", FORMAT_PNG, [](int64_t rows) { return PngHeader(6000, rows, 8, PNG_COLOR_TYPE_RGB); }, 6000, 24},
        {"RGBA PNG", FORMAT_PNG, [](int64_t rows) { return PngHeader(6000, rows, 8, PNG_COLOR_TYPE_RGB_ALPHA); },
         6000, 32},
        {"one-bit PNG", FORMAT_PNG, [](int64_t rows) { return PngHeader(16384, rows, 1, PNG_COLOR_TYPE_GRAY); },
         16384, 1},
        {"32-bit TGA", FORMAT_TGA, [](int64_t rows) { return TgaHeader(6000, (int)rows, 32); }, 6000, 32},
        {"24-bit TGA", FORMAT_TGA, [](int64_t rows) { return TgaHeader(6000, (int)rows, 24); }, 6000, 24},
        {"16-bit TGA", FORMAT_TGA, [](int64_t rows) { return TgaHeader(6000, (int)rows, 16); }, 6000, 32},
        {"CMYK JPEG", FORMAT_JPEG, [](int64_t rows) { return JpegDeclaring(6000, (unsigned)rows, 4); }, 6000, 24},
        {"RGBA TIFF", FORMAT_TIFF, [](int64_t rows) { return TiffFirstRow(6000, (uint32_t)rows, 4, 8, 1, true); },
         6000, 32},
        {"8-bit BMP of 3159", FORMAT_BMP, [](int64_t rows) { return DibFirstRow(3159, rows, 8); }, 3159, 8},
        {"8-bit BMP of 3081", FORMAT_BMP, [](int64_t rows) { return DibFirstRow(3081, rows, 8); }, 3081, 8},
        {"24-bit BMP", FORMAT_BMP, [](int64_t rows) { return DibFirstRow(6001, rows); }, 6001, 24},
        {"4-bit PCX", FORMAT_PCX, [](int64_t rows) { return PcxDeclaring(4, 1, 16383, (int)rows); }, 16383, 4},
        {"24-bit PCX", FORMAT_PCX, [](int64_t rows) { return PcxDeclaring(8, 3, 6000, (int)rows); }, 6000, 24},
        {"8-bit TIFF", FORMAT_TIFF, [](int64_t rows) { return TiffFirstRow(16384, (uint32_t)rows, 1, 8, 1); },
         16384, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const int64_t rows = samples::RowsWithinBudget(c.width, c.bits);
        ASSERT_GT(rows, 1000);
        for (int64_t height : {rows, rows + 1}) {
            const Bytes file = c.file(height);
            ASSERT_FALSE(file.empty());
            DibImage image;
            int64_t width = 0, refused_height = 0;
            const bool refused = RefusedFor(image, file, c.code, &width, &refused_height);
            EXPECT_EQ(refused, height > rows) << height << " rows: " << image.GetLastError();
            if (refused) {
                EXPECT_EQ(width, c.width);
                EXPECT_EQ(refused_height, height);
                EXPECT_EQ(image.GetBits(), nullptr);
            } else if (image.IsValid()) {
                EXPECT_EQ(image.GetHeight(), height);
            }
        }
    }
}

// What a decoder holds beside the picture counts as well: the decoded data
// of a PCX whose lines are far longer than its pixels, and the strips of a
// TIFF of many samples a pixel.
TEST(PictureBudget, WhatADecoderHoldsBesideThePictureCounts)
{
    QuietTiff();
    // Lines of 65535 bytes for 16 pixels: 4500 of them are 295 MB of data
    // to lay out, 1000 of them 66 MB.
    for (int rows : {1000, 4500}) {
        const uint64_t total = 65535ull * (uint64_t)rows;
        Bytes data;
        for (uint64_t done = 0; done < total; done += 63)
            data.insert(data.end(), {(uint8_t)(0xC0 | (total - done < 63 ? total - done : 63)), 0x24});
        Bytes tail{0x0C};
        tail.resize(1 + 768, 9);
        const Bytes file = samples::PcxFile(8, 1, 16, rows, 65535, data, Bytes(), tail);
        DibImage image;
        int64_t width = 0, height = 0;
        const bool refused = RefusedFor(image, file, FORMAT_PCX, &width, &height);
        EXPECT_EQ(refused, rows == 4500) << rows;
        if (refused) {
            EXPECT_STREQ(image.GetLastError(), "corrupted PCX");
            continue;
        }
        ASSERT_TRUE(image.IsValid()) << image.GetLastError();
        EXPECT_EQ(image.GetPixelIndex(15, 0), 0x24);
    }

    // 1000 x 1000 of 300 samples a pixel: a strip of all rows is 300 MB,
    // a strip of one row 300 kB. A strip of as many rows as 32 bits hold
    // (writers mark a single strip so) holds the picture's rows only.
    struct Strips {
        int samples;
        uint32_t rows_per_strip;
        bool refused;
    } strips[] = {{300, 1000, true}, {300, 1, false}, {1, 0xFFFFFFFF, false}};
    for (const Strips &s : strips) {
        DibImage image;
        int64_t width = 0, height = 0;
        const bool refused =
            RefusedFor(image, TiffFirstRow(1000, 1000, s.samples, 8, s.rows_per_strip), FORMAT_TIFF, &width, &height);
        EXPECT_EQ(refused, s.refused) << s.samples << " samples, " << s.rows_per_strip << ": " << image.GetLastError();
    }
}

// Sizes past what any file can say, and work past what any decoder holds:
// refused by the size alone, whatever products of them would wrap to.
TEST(PictureBudget, SizesPastAnyFileAreRefusedWithoutWrapping)
{
    struct Case {
        int64_t width, height;
        int bits;
        uint64_t work;
    } cases[] = {
        {16, (int64_t)1 << 60, 1, 0}, // 2^64 pixels
        {(int64_t)1 << 60, 16, 24, 0},
        {INT64_MAX, INT64_MAX, 32, 0},
        {1000, INT64_MAX / 1000 + 1, 8, 0},
        {10, 10, 24, UINT64_MAX},
        {10, 10, 24, UINT64_MAX - 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + ", work " + std::to_string(c.work));
        EXPECT_EQ(PictureBytes(c.width, c.height, c.bits, c.work), UINT64_MAX);
        ForgetRefusedPicture();
        EXPECT_FALSE(PictureFits(c.width, c.height, c.bits, c.work));
        int64_t width = 0, height = 0;
        ASSERT_TRUE(LastRefusedPicture(&width, &height));
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
    }
}

// The budget is the 24-megapixel photo at its dearest (24-bit rows and an
// alpha plane, 12 bytes a pixel held) rounded up to a whole MiB, and no
// more: a MiB holds fewer than 15 rows of the photo's width beyond it, or
// 22 columns of its height.
TEST(PictureBudget, ThePhotoRoundedUpToAMegabyteIsAllTheGameHolds)
{
    struct Case {
        int width, height;
        bool refused;
    } cases[] = {{6000, 4000, false}, {6000, 4015, true}, {6022, 4000, true}};
    for (const Case &c : cases) {
        DibImage image;
        int64_t width = 0, height = 0;
        EXPECT_EQ(RefusedFor(image, TgaHeader(c.width, c.height, 32), FORMAT_TGA, &width, &height), c.refused)
            << c.width << " x " << c.height << ": " << image.GetLastError();
    }
}
