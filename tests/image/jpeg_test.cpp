#include <gtest/gtest.h>

#include <jpeglib.h>

#include <cstdio>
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

namespace {

void SilentOutput(j_common_ptr) {}

// The library's own lines of a JPEG file, top first.
Bytes LibraryLines(const Bytes &file)
{
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    err.output_message = SilentOutput;
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), (unsigned long)file.size());
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    size_t bytes = (size_t)cinfo.output_width * (size_t)cinfo.output_components;
    Bytes lines(bytes * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = &lines[bytes * cinfo.output_scanline];
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return lines;
}

} // namespace

TEST(Jpeg, DataEndingEarlyGivesTheLibrarysPicture)
{
    // Where the data ends, at the stream's end or at a marker, the rest of
    // the picture is what the library makes of the missing blocks. Lines of
    // one colour each are real lines up to there, and the lines still in
    // the library's hands when the data ended are too (halved chroma keeps
    // two rows of blocks in its hands: cut at 64 %, a line of one colour is
    // still real a row of blocks after the end).
    struct Case {
        int components;
        int percent; // of the file kept
        bool marker; // an end-of-image marker after the kept bytes
        bool flat;   // each line of one colour
    } cases[] = {{1, 25, false, false}, {1, 60, true, false}, {3, 25, false, false}, {3, 50, true, false},
                 {3, 30, true, false},  {1, 40, false, true},  {3, 45, true, true},
                 {3, 64, false, true}};
    for (const Case &c : cases) {
        const int w = 48, h = 400;
        // Noise, so that the data and not the tables fill the file.
        Bytes pixels((size_t)w * h * (size_t)c.components);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = c.flat ? (uint8_t)(i / ((size_t)w * (size_t)c.components) * 37 % 251)
                               : (uint8_t)((i * 2654435761u) >> 13);
        Bytes file = samples::JpegFile(w, h, c.components, c.components == 1 ? JCS_GRAYSCALE : JCS_RGB, pixels);
        file.resize(file.size() * (size_t)c.percent / 100);
        if (c.marker) {
            file.push_back(0xFF);
            file.push_back(0xD9);
        }
        Bytes lines = LibraryLines(file);
        DibImage image;
        ASSERT_TRUE(samples::Decode(image, file, FORMAT_JPEG)) << c.percent;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t *p = &lines[((size_t)y * w + x) * (size_t)c.components];
                RGBQUAD got = image.GetPixelColor(x, h - 1 - y);
                ASSERT_EQ(got.rgbRed, p[0]) << c.percent << "% " << x << "," << y;
                ASSERT_EQ(got.rgbBlue, p[c.components - 1]) << c.percent << "% " << x << "," << y;
            }
    }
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

// A progressive JPEG of the DC scan, then each AC coefficient of each
// component alone, in `refinements` successive steps: 1 + 63 x components
// x refinements scans.
Bytes ManyScans(int size, int components, int refinements)
{
    std::vector<samples::JpegScan> scans{{-1, 0, 0, 0, 0}};
    for (int step = 0; step < refinements; ++step)
        for (int c = 0; c < components; ++c)
            for (int k = 1; k <= 63; ++k) {
                int al = refinements - 1 - step;
                scans.push_back({c, k, k, step == 0 ? 0 : al + 1, al});
            }
    return samples::JpegFile(size, size, components, components == 1 ? JCS_GRAYSCALE : JCS_RGB,
                             Smooth(size, size, components), false, true, scans);
}

// The markers of a JPEG file from the first start of scan on.
std::vector<size_t> ScanStarts(const Bytes &file)
{
    std::vector<size_t> starts;
    for (size_t i = 0; i + 1 < file.size(); ++i)
        if (file[i] == 0xFF && file[i + 1] == 0xDA)
            starts.push_back(i);
    return starts;
}

} // namespace

TEST(Jpeg, ManyScansDecodeAsTheBaselineTwin)
{
    // Without successive approximation a progressive file holds the same
    // coefficients as its baseline twin, so the pixels are the same.
    struct Case {
        int size, components, refinements;
        size_t scans;
    } cases[] = {{16, 3, 1, 190}, {8, 1, 2, 127}, {32, 1, 3, 190}};
    for (const Case &c : cases) {
        Bytes file = ManyScans(c.size, c.components, c.refinements);
        ASSERT_EQ(ScanStarts(file).size(), c.scans);
        DibImage many, twin;
        ASSERT_TRUE(samples::Decode(many, file, FORMAT_JPEG)) << c.scans << ": " << many.GetLastError();
        ASSERT_TRUE(samples::Decode(twin,
                                    samples::JpegFile(c.size, c.size, c.components,
                                                      c.components == 1 ? JCS_GRAYSCALE : JCS_RGB,
                                                      Smooth(c.size, c.size, c.components)),
                                    FORMAT_JPEG));
        ASSERT_EQ(many.GetBpp(), twin.GetBpp());
        for (int y = 0; y < c.size; ++y)
            for (int x = 0; x < c.size; ++x) {
                RGBQUAD a = many.GetPixelColor(x, y), b = twin.GetPixelColor(x, y);
                if (c.refinements == 1) {
                    ASSERT_EQ(a.rgbRed, b.rgbRed) << x << "," << y;
                    ASSERT_EQ(a.rgbGreen, b.rgbGreen) << x << "," << y;
                    ASSERT_EQ(a.rgbBlue, b.rgbBlue) << x << "," << y;
                } else {
                    ASSERT_LE(Near(a.rgbRed, b.rgbRed), 8) << x << "," << y;
                }
            }
    }
}

TEST(Jpeg, WorkOfAllScansIsBounded)
{
    // A flat 2048 x 2048 picture whose last scan, a refinement of every AC
    // coefficient, is repeated: each repeat costs 33 bytes and a pass over
    // 65536 blocks. A few repeats decode; a thousand are refused.
    std::vector<samples::JpegScan> scans{{-1, 0, 0, 0, 0}, {0, 1, 63, 0, 1}, {0, 1, 63, 1, 0}};
    Bytes flat = samples::JpegFile(2048, 2048, 1, JCS_GRAYSCALE, Bytes(2048 * 2048, 128), false, true, scans);
    std::vector<size_t> starts = ScanStarts(flat);
    ASSERT_EQ(starts.size(), 3u);
    Bytes last(flat.begin() + (long)starts[2], flat.end() - 2);
    for (int repeats : {3, 1000}) {
        Bytes file(flat.begin(), flat.end() - 2);
        for (int i = 0; i < repeats; ++i)
            file.insert(file.end(), last.begin(), last.end());
        file.push_back(0xFF);
        file.push_back(0xD9);
        DibImage image;
        bool ok = samples::Decode(image, file, FORMAT_JPEG);
        if (repeats == 3) {
            ASSERT_TRUE(ok) << image.GetLastError();
            EXPECT_LE(Near(image.GetPixelIndex(1000, 1000), 128), 2);
            continue;
        }
        EXPECT_FALSE(ok);
        EXPECT_STREQ(image.GetLastError(), "Too many scans for a JPEG of 2048 x 2048 pixels");
        EXPECT_EQ(image.GetBits(), nullptr);
    }
}

TEST(Jpeg, CoefficientsOfSeveralScansShareTheBudget)
{
    // A file of several scans keeps 128 bytes a block of each component
    // beside the picture until its last scan. Three components take six
    // bytes a pixel at most, within the room the shown picture takes later;
    // ten components of full size take twenty: 4000 x 3200 of them is
    // beyond the budget beside the 24-bit rows, though the picture itself
    // is not, and a file of one scan holds no coefficients.
    struct Case {
        int components;
        unsigned width, height;
        bool progressive, ok;
    } cases[] = {
        {10, 4000, 3200, true, false},
        {3, 4000, 3200, true, true},
        {1, 16385, 8, true, true},
        {3, 16385, 8, true, true},
    };
    for (const Case &c : cases) {
        const int space = c.components == 1 ? JCS_GRAYSCALE : c.components == 3 ? JCS_RGB : JCS_UNKNOWN;
        Bytes file = samples::JpegFile(8, 8, c.components, space, Smooth(8, 8, c.components), false, c.progressive);
        samples::SetJpegDeclaredSize(file, c.width, c.height);
        DibImage image;
        bool ok = samples::Decode(image, file, FORMAT_JPEG);
        ASSERT_EQ(ok, c.ok) << c.width << "x" << c.height << ": " << image.GetLastError();
        if (!c.ok) {
            char message[64];
            snprintf(message, sizeof message, "Image of %u x %u pixels is too large", c.width, c.height);
            EXPECT_STREQ(image.GetLastError(), message);
            EXPECT_EQ(image.GetBits(), nullptr);
            continue;
        }
        EXPECT_EQ(image.GetWidth(), (int32_t)c.width);
        EXPECT_EQ(image.GetHeight(), (int32_t)c.height);
    }
}

TEST(Jpeg, DeclaredSizeIsBoundedBeforeDecoding)
{
    // Lines of 65500 pixels, gray or in colour, up to as many as the budget
    // holds decode (of a few bytes, the rest of each picture is the
    // library's fill); one line more is refused before the library sets up
    // its buffers.
    const unsigned gray = (unsigned)samples::RowsWithinBudget(65500, 8);
    const unsigned colour = (unsigned)samples::RowsWithinBudget(65500, 24);
    struct Case {
        int components;
        unsigned width, height;
        bool ok;
    } cases[] = {
        {1, 65500, gray, true},   {1, 65500, gray + 1, false}, {3, 65500, colour, true},
        {3, 65500, colour + 1, false}, {3, 20000, 20000, false}, {1, 16385, 8, true},
        {3, 16385, 8, true},
    };
    for (const Case &c : cases) {
        Bytes file = samples::JpegFile(8, 8, c.components, c.components == 1 ? JCS_GRAYSCALE : JCS_RGB,
                                       Smooth(8, 8, c.components));
        samples::SetJpegDeclaredSize(file, c.width, c.height);
        DibImage image;
        bool ok = samples::Decode(image, file, FORMAT_JPEG);
        if (!c.ok) {
            char message[64];
            snprintf(message, sizeof message, "Image of %u x %u pixels is too large", c.width, c.height);
            EXPECT_FALSE(ok) << c.width << "x" << c.height;
            EXPECT_STREQ(image.GetLastError(), message);
            EXPECT_EQ(image.GetBits(), nullptr);
            continue;
        }
        ASSERT_TRUE(ok) << c.width << "x" << c.height << ": " << image.GetLastError();
        EXPECT_EQ(image.GetWidth(), (int32_t)c.width);
        EXPECT_EQ(image.GetHeight(), (int32_t)c.height);
    }
}
