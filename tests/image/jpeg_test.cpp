#include <gtest/gtest.h>

#include <jpeglib.h>

#include <cstdlib>

#include "image/dib_image.h"
#include "image/image_stream.h"
#include "image/jpeg_image.h"
#include "image/sample_files.h"

using samples::Bytes;

namespace {

Bytes Smooth(int w, int h, int components)
{
    Bytes pixels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < components; ++c)
                pixels.push_back((uint8_t)(c == 0 ? 200 : c == 1 ? 40 + 4 * x : 10 + 3 * y));
    return pixels;
}

// The first value of the first quantisation table.
int FirstQuantValue(const Bytes &file)
{
    for (size_t i = 0; i + 5 < file.size(); ++i)
        if (file[i] == 0xFF && file[i + 1] == 0xDB)
            return file[i + 5];
    return -1;
}

int Near(int a, int b) { return abs(a - b); }

} // namespace

TEST(Jpeg, EmptyInputFails)
{
    DibImage image;
    uint8_t nothing = 0;
    EXPECT_FALSE(image.LoadFromMemory(&nothing, 0, FORMAT_JPEG));
    EXPECT_STREQ(image.GetLastError(), "Empty input file");
}

TEST(Jpeg, RgbIsBlueFirst)
{
    Bytes file = samples::JpegFile(16, 8, 3, JCS_RGB, Smooth(16, 8, 3));
    DibImage image;
    ASSERT_TRUE(samples::Decode(image, file, FORMAT_JPEG));
    ASSERT_EQ(image.GetBpp(), 24);
    EXPECT_EQ(image.GetNumColors(), 0u);
    EXPECT_EQ(image.info.format, FORMAT_JPEG);
    // Top-left pixel of the file is the image's top row.
    RGBQUAD c = image.GetPixelColor(0, 7);
    EXPECT_LE(Near(c.rgbRed, 200), 6);
    EXPECT_LE(Near(c.rgbGreen, 40), 6);
    EXPECT_LE(Near(c.rgbBlue, 10), 6);
    RGBQUAD d = image.GetPixelColor(15, 0);
    EXPECT_LE(Near(d.rgbGreen, 100), 6);
    EXPECT_LE(Near(d.rgbBlue, 31), 6);
}

TEST(Jpeg, GrayscaleGivesTheRamp)
{
    Bytes pixels;
    for (int i = 0; i < 64; ++i)
        pixels.push_back((uint8_t)(i * 4));
    DibImage image;
    ASSERT_TRUE(samples::Decode(image, samples::JpegFile(8, 8, 1, JCS_GRAYSCALE, pixels), FORMAT_JPEG));
    ASSERT_EQ(image.GetBpp(), 8);
    EXPECT_TRUE(image.IsGrayScale());
    EXPECT_LE(Near(image.GetPixelIndex(7, 0), 252), 8);
}

TEST(Jpeg, InvertedCmyk)
{
    // Adobe CMYK as stored inverted: c0 c1 c2 k with k = 255 means full
    // brightness of the other three.
    Bytes pixels;
    for (int i = 0; i < 64; ++i) {
        pixels.push_back(255);
        pixels.push_back(128);
        pixels.push_back(0);
        pixels.push_back(255);
    }
    DibImage image;
    ASSERT_TRUE(samples::Decode(image, samples::JpegFile(8, 8, 4, JCS_CMYK, pixels, true), FORMAT_JPEG));
    ASSERT_EQ(image.GetBpp(), 24);
    RGBQUAD c = image.GetPixelColor(3, 3);
    EXPECT_LE(Near(c.rgbRed, 255), 6);
    EXPECT_LE(Near(c.rgbGreen, 128), 6);
    EXPECT_LE(Near(c.rgbBlue, 0), 6);
}

TEST(Jpeg, TruncatedFileStillDecodes)
{
    Bytes file = samples::JpegFile(64, 64, 3, JCS_RGB, Smooth(64, 64, 3));
    file.resize(file.size() * 2 / 3);
    DibImage image;
    ASSERT_TRUE(samples::Decode(image, file, FORMAT_JPEG));
    EXPECT_EQ(image.GetWidth(), 64);
    EXPECT_LE(Near(image.GetPixelColor(0, 63).rgbRed, 200), 6);
}

TEST(Jpeg, BrokenFileKeepsTheLibrarysMessage)
{
    Bytes file{0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x02, 0xFF, 0xD9};
    DibImage image;
    EXPECT_FALSE(samples::Decode(image, file, FORMAT_JPEG));
    EXPECT_STRNE(image.GetLastError(), "");
}

TEST(Jpeg, EncodingGrayAndRefusals)
{
    DibImage gray(8, 8, 8);
    gray.SetGrayPalette();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            gray.SetPixelIndex(x, y, (uint8_t)(x * 30));
    Bytes file = samples::Encode(gray, FORMAT_JPEG);
    ASSERT_FALSE(file.empty());
    DibImage back;
    ASSERT_TRUE(samples::Decode(back, file, FORMAT_JPEG));
    EXPECT_EQ(back.GetBpp(), 8); // one component
    EXPECT_LE(Near(back.GetPixelIndex(7, 3), 210), 8);

    DibImage colour = samples::Pattern(4, 4, 4);
    EXPECT_TRUE(samples::Encode(colour, FORMAT_JPEG).empty());
    EXPECT_STREQ(colour.GetLastError(), "JPEG can save only RGB or GreyScale images");
}

TEST(Jpeg, QualityReachesTheLibrary)
{
    DibImage image = samples::Pattern(16, 16, 24);
    EXPECT_EQ(FirstQuantValue(samples::Encode(image, FORMAT_JPEG)), 8); // 75
    image.info.jpeg_quality = 50;
    EXPECT_EQ(FirstQuantValue(samples::Encode(image, FORMAT_JPEG)), 16);
}

TEST(Jpeg, RoundTripWithinTolerance)
{
    DibImage image(24, 16, 24);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) {
            RGBQUAD c = {(uint8_t)(100 + 2 * y), (uint8_t)(60 + 3 * x), (uint8_t)180, 0};
            image.SetPixelColor(x, y, c);
        }
    image.info.jpeg_quality = 95;
    DibImage back;
    ASSERT_TRUE(samples::Decode(back, samples::Encode(image, FORMAT_JPEG), FORMAT_JPEG));
    ASSERT_EQ(back.GetWidth(), 24);
    ASSERT_EQ(back.GetHeight(), 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) {
            RGBQUAD a = image.GetPixelColor(x, y), b = back.GetPixelColor(x, y);
            EXPECT_LE(Near(a.rgbRed, b.rgbRed), 8);
            EXPECT_LE(Near(a.rgbGreen, b.rgbGreen), 8);
            EXPECT_LE(Near(a.rgbBlue, b.rgbBlue), 8);
        }
}

TEST(Jpeg, TheStreamIsTakenAndClosed)
{
    DibImage image = samples::Pattern(8, 8, 24);
    JpegImage codec;
    codec.ShareFrom(&image);
    ImageStream stream(ImageStream::kMemory);
    stream.Open(nullptr, nullptr);
    ASSERT_TRUE(codec.Encode(stream));
    EXPECT_EQ(stream.GetHandle(), nullptr);
}

namespace {

// A gray 8 x 8 progressive JPEG of 1 + 63 x refinements scans: the DC scan,
// then each AC coefficient alone, in `refinements` successive steps.
Bytes ManyScans(int refinements)
{
    std::vector<samples::JpegScan> scans{{-1, 0, 0, 0, 0}};
    for (int step = 0; step < refinements; ++step)
        for (int k = 1; k <= 63; ++k) {
            int al = refinements - 1 - step;
            scans.push_back({0, k, k, step == 0 ? 0 : al + 1, al});
        }
    return samples::JpegFile(8, 8, 1, JCS_GRAYSCALE, Smooth(8, 8, 1), false, true, scans);
}

// Puts a width and height into the first frame header of a JPEG file.
void SetDeclaredSize(Bytes &file, unsigned width, unsigned height)
{
    for (size_t i = 0; i + 8 < file.size(); ++i)
        if (file[i] == 0xFF && (file[i + 1] == 0xC0 || file[i + 1] == 0xC2)) {
            file[i + 5] = (uint8_t)(height >> 8);
            file[i + 6] = (uint8_t)height;
            file[i + 7] = (uint8_t)(width >> 8);
            file[i + 8] = (uint8_t)width;
            return;
        }
}

} // namespace

TEST(Jpeg, ScansBeyondTheLimitAreRefused)
{
    // 64 scans decode; 127 (more than 100) stop with a message.
    DibImage fine;
    ASSERT_TRUE(samples::Decode(fine, ManyScans(1), FORMAT_JPEG)) << fine.GetLastError();
    EXPECT_LE(Near(fine.GetPixelIndex(7, 3), 200), 8);
    DibImage endless;
    EXPECT_FALSE(samples::Decode(endless, ManyScans(2), FORMAT_JPEG));
    EXPECT_STREQ(endless.GetLastError(), "More than 100 scans in a progressive JPEG");
    EXPECT_EQ(endless.GetBits(), nullptr);
}

TEST(Jpeg, DeclaredSizeIsBoundedBeforeDecoding)
{
    // 256 MB of pixel rows at most: a gray line of 65500 pixels takes
    // 65500 bytes, so 4099 such lines are too many. A wide picture of few
    // bytes is fine.
    struct Case {
        int components;
        unsigned width, height;
        const char *message;
    } cases[] = {
        {1, 65500, 4099, "Image of 65500 x 4099 pixels is too large"},
        {3, 65500, 1367, "Image of 65500 x 1367 pixels is too large"},
        {3, 20000, 20000, "Image of 20000 x 20000 pixels is too large"},
        {1, 16385, 8, nullptr},
        {3, 16385, 8, nullptr},
    };
    for (const Case &c : cases) {
        Bytes file = samples::JpegFile(8, 8, c.components, c.components == 1 ? JCS_GRAYSCALE : JCS_RGB,
                                       Smooth(8, 8, c.components));
        SetDeclaredSize(file, c.width, c.height);
        DibImage image;
        bool ok = samples::Decode(image, file, FORMAT_JPEG);
        if (c.message) {
            EXPECT_FALSE(ok) << c.width << "x" << c.height;
            EXPECT_STREQ(image.GetLastError(), c.message);
            EXPECT_EQ(image.GetBits(), nullptr);
            continue;
        }
        ASSERT_TRUE(ok) << c.width << "x" << c.height << ": " << image.GetLastError();
        EXPECT_EQ(image.GetWidth(), (int32_t)c.width);
        EXPECT_EQ(image.GetHeight(), (int32_t)c.height);
    }
}
