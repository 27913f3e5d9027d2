// Inputs the fuzzers found, kept under tests/fuzz/regressions: each once
// reached undefined behaviour or took seconds to decode. Each must now be
// refused with its format's message, or decode what the file holds.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "image/dib_image.h"
#include "image/sample_files.h"

namespace {

samples::Bytes ReadRegression(const std::string &name)
{
    samples::Bytes data;
    FILE *f = fopen((std::string(VX_FUZZ_REGRESSIONS) + "/" + name).c_str(), "rb");
    if (!f)
        return data;
    int c;
    while ((c = fgetc(f)) != EOF)
        data.push_back((uint8_t)c);
    fclose(f);
    return data;
}

} // namespace

TEST(FuzzRegression, HostileHeadersAreRefused)
{
    struct Case {
        const char *name;
        int code;
        const char *message;
    } cases[] = {
        {"pcx-huge-from-few-bytes.pcx", FORMAT_PCX, "corrupted PCX"},
        // Refused at once; its timeout under the fuzzer was a stall of the
        // sanitizer's allocator on a loaded machine, not of the decoder.
        {"pcx-sanitizer-stall.pcx", FORMAT_PCX, "repeat count spans end of image"},
        // 213 bytes declaring 14864 x 9744: decoded in seconds into 872 MB
        // before pictures from JPEG files were bounded.
        {"jpeg-bomb-progressive.jpg", FORMAT_JPEG, "Image of 14864 x 9744 pixels is too large"},
        // 456 bytes declaring 3856 x 16385 progressive: 190 MB of picture
        // and as much of coefficients beside it, 546 MB in all.
        {"jpeg-coefficients-beyond-bound.jpg", FORMAT_JPEG, "Image of 3856 x 16385 pixels is too large"},
        // 82 bytes declaring 3 x 167772260 of 16-bit data: a 2 GB block
        // converted row by row for 25 s.
        {"bmp-tall-bitfields.bmp", FORMAT_BMP, "Can't allocate memory"},
        // A 6 x 5 page of 58113 samples of 48392 bits: a 2.1 GB strip buffer.
        {"tiff-strip-of-huge-samples.tif", FORMAT_TIFF, "Corrupted TIFF file!"},
        // 428 bytes of 18174 x 14648 frames left in place: 800 MB once
        // composed in true colour. The GIF decoder fails without a message.
        {"gif-frames-composed-beyond-bound.gif", FORMAT_GIF, ""},
        // Found with the game's limits, 1 s and 300 MB: a 3 x 8978432 16-bit
        // picture and a 3856 x 10497 progressive one, each from few bytes.
        {"bmp-tall-sixteen-bit.bmp", FORMAT_BMP, "Can't allocate memory"},
        {"jpeg-progressive-tall.jpg", FORMAT_JPEG, "Image of 3856 x 10497 pixels is too large"},
        // A headerless DIB of 1852730990 x 1852730990 pixels: the size check
        // itself must not overflow (the sanitized build stops on it).
        {"bmp-size-product-overflow.bmp", FORMAT_BMP, "Can't allocate memory"},
        {"tga-huge-plain.tga", FORMAT_TGA, "TGA Create failed"},
        // 16384 x 5000 and 16384 x 4000 of 24 and 32 bits from 34 bytes:
        // beyond the decodable size, refused before their rows are missed.
        {"tga-rows-missing.tga", FORMAT_TGA, "TGA Create failed"},
        {"tga-runs-missing.tga", FORMAT_TGA, "TGA Create failed"},
        // 16384 x 16384 of one bit: 32 MB of rows, but eight bytes a pixel
        // once shown.
        {"pcx-blank-at-the-size-cap.pcx", FORMAT_PCX, "corrupted PCX"},
        // 57 bytes whose text chunk declares 0x3FFFFFFF bytes: the library
        // allocated and zeroed a gigabyte for it before it found the file short.
        {"png-text-chunk-of-a-gigabyte.png", FORMAT_PNG, "Error reading PNG file"},
    };
    for (const Case &c : cases) {
        samples::Bytes file = ReadRegression(c.name);
        ASSERT_FALSE(file.empty()) << c.name;
        DibImage image;
        EXPECT_FALSE(samples::Decode(image, file, c.code)) << c.name;
        EXPECT_STREQ(image.GetLastError(), c.message) << c.name;
        EXPECT_EQ(image.GetBits(), nullptr) << c.name;
    }
}

TEST(FuzzRegression, LinesShortOfTheWidthLeaveTheRestBlank)
{
    struct Case {
        const char *name;
        int32_t width, height;
        int bits;
        uint8_t first; // index of each line's first pixel
    } cases[] = {
        {"pcx-no-line-bytes.pcx", 8, 1, 1, 0},
        {"pcx-line-short-of-width.pcx", 4000, 3000, 8, 7},
    };
    for (const Case &c : cases) {
        samples::Bytes file = ReadRegression(c.name);
        ASSERT_FALSE(file.empty()) << c.name;
        DibImage image;
        ASSERT_TRUE(samples::Decode(image, file, FORMAT_PCX)) << c.name << ": " << image.GetLastError();
        ASSERT_EQ(image.GetWidth(), c.width) << c.name;
        ASSERT_EQ(image.GetHeight(), c.height) << c.name;
        EXPECT_EQ(image.GetBpp(), c.bits) << c.name;
        for (int32_t y : {0, c.height / 2, c.height - 1}) {
            EXPECT_EQ(image.GetPixelIndex(0, y), c.first) << c.name;
            for (int32_t x : {1, c.width / 2, c.width - 1})
                EXPECT_EQ(image.GetPixelIndex(x, y), 0) << c.name;
        }
    }
}

TEST(FuzzRegression, TallGifFrameDecodes)
{
    // 5 x 63777 from 667 bytes: a unit that was slow only under the
    // sanitizers, in writing the picture back.
    samples::Bytes file = ReadRegression("gif-tall-frame-written-back.gif");
    ASSERT_FALSE(file.empty());
    DibImage image;
    ASSERT_TRUE(samples::Decode(image, file, FORMAT_GIF));
    EXPECT_EQ(image.GetWidth(), 5);
    EXPECT_EQ(image.GetHeight(), 63777);
    EXPECT_EQ(image.GetBpp(), 4);
}

TEST(FuzzRegression, SmallPicturesBesideHugeOnesDecode)
{
    // Three frames, the last 512 x 65535: the first two decode, the last is
    // beyond the decodable size and was made only to be counted.
    samples::Bytes gif = ReadRegression("gif-huge-frame-counted.gif");
    ASSERT_FALSE(gif.empty());
    struct Case {
        int frame;
        bool ok;
        int bits;
    } cases[] = {{0, true, 4}, {1, true, 24}, {2, false, 0}};
    for (const Case &c : cases) {
        DibImage image;
        image.SetFrameToRead(c.frame);
        ASSERT_EQ(samples::Decode(image, gif, FORMAT_GIF), c.ok) << c.frame;
        if (!c.ok)
            continue;
        EXPECT_EQ(image.GetWidth(), 5) << c.frame;
        EXPECT_EQ(image.GetHeight(), 4) << c.frame;
        EXPECT_EQ(image.GetBpp(), c.bits) << c.frame;
    }
    // 65529 x 249, its second frame in colours the first lacks: turning the
    // picture 24-bit would take more than the decode's budget of composed
    // pixels, so it keeps its palette and the nearest entries stand in.
    samples::Bytes wide_gif = ReadRegression("gif-wide-frame-in-its-palette.gif");
    ASSERT_FALSE(wide_gif.empty());
    DibImage composed;
    composed.SetFrameToRead(1);
    ASSERT_TRUE(samples::Decode(composed, wide_gif, FORMAT_GIF));
    EXPECT_EQ(composed.GetWidth(), 65529);
    EXPECT_EQ(composed.GetBpp(), 4);
    // 4292607 x 2 of 16-bit data from 90 bytes: only the pixels there are
    // converted.
    samples::Bytes wide_bmp = ReadRegression("bmp-wide-sixteen-bit.bmp");
    ASSERT_FALSE(wide_bmp.empty());
    DibImage sixteen;
    ASSERT_TRUE(samples::Decode(sixteen, wide_bmp, FORMAT_BMP)) << sixteen.GetLastError();
    EXPECT_EQ(sixteen.GetWidth(), 4292607);
    EXPECT_EQ(sixteen.GetBpp(), 24);
    EXPECT_EQ(sixteen.GetPixelColor(4292606, 1).rgbRed, 0);
    // 3 x 16130 in colour: quick to decode, slow only to write back.
    samples::Bytes tiff = ReadRegression("tiff-tall-written-back.tif");
    ASSERT_FALSE(tiff.empty());
    DibImage image;
    ASSERT_TRUE(samples::Decode(image, tiff, FORMAT_TIFF)) << image.GetLastError();
    EXPECT_EQ(image.GetWidth(), 3);
    EXPECT_EQ(image.GetHeight(), 16130);
    EXPECT_EQ(image.GetBpp(), 24);
}

TEST(FuzzRegression, ResolutionBeyondTheHeaderFieldIsHeldAtItsEnd)
{
    // 1220000000 dpi: the pixels-per-metre twin lies past the 32-bit field.
    samples::Bytes file = ReadRegression("tiff-resolution-beyond-header.tif");
    ASSERT_FALSE(file.empty());
    DibImage image;
    ASSERT_TRUE(samples::Decode(image, file, FORMAT_TIFF)) << image.GetLastError();
    EXPECT_EQ(image.GetXDpi(), 1220000000);
    EXPECT_EQ(image.header.biXPelsPerMeter, 2147483647);
    EXPECT_EQ(image.header.biYPelsPerMeter, 2147483647);
    EXPECT_EQ(image.GetPixelIndex(0, 0), 0x80);

    DibImage small;
    small.SetXDpi(-60000000);
    EXPECT_EQ(small.header.biXPelsPerMeter, -2147483647 - 1);
    small.SetYDpi(300);
    EXPECT_EQ(small.header.biYPelsPerMeter, 11811);
}
