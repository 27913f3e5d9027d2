/*
 * Tests the TIFF reader and writer. Input files are written through libtiff by samples::TiffFile,
 * and files written by Encode and EncodeMulti are read back with libtiff over an ImageStream to
 * check their tags. Cases cover orientations, bilevel and palette pages with 8- and 16-bit colour
 * maps, extra alpha, 16-bit gray, pages and errors. Every test first calls QuietLibrary, so the
 * libtiff message setting is made before any real decode. Images index rows from the bottom, so
 * file row 0 of an h-row page is y = h - 1 unless the orientation moves it.
 */
#include <gtest/gtest.h>

#include <tiffio.h>

#include <cstring>
#include <utility>
#include <vector>

#include "image/dib_image.h"
#include "image/image_stream.h"
#include "image/sample_files.h"
#include "image/tiff_image.h"

using samples::Bytes;
using samples::TiffLayout;

namespace {

// Decoding first switches libtiff's message box off for the rest of the
// run, so that no test can stop at a dialog.
void QuietLibrary()
{
    // The four zero bytes are no TIFF; the decode runs only for its side effect, and its result is
    // ignored.
    DibImage image;
    uint8_t junk[4] = {0, 0, 0, 0};
    image.LoadFromMemory(junk, 4, FORMAT_TIFF);
}

// Pixel x of file row y (from the top) is 10y + x, so a 3 x 2 page reads 0 1 2 / 10 11 12. Values
// fit a byte only while 10(h - 1) + w - 1 is at most 255.
TiffLayout Gray(int w, int h, int orientation = 1)
{
    TiffLayout s;
    s.width = w;
    s.height = h;
    s.orientation = orientation;
    for (int y = 0; y < h; ++y) {
        Bytes row;
        for (int x = 0; x < w; ++x)
            row.push_back((uint8_t)(10 * y + x));
        s.rows.push_back(row);
    }
    return s;
}

// A one-row palette TIFF of the given indices, its colour map all 0.
TiffLayout PaletteRow(const Bytes &row)
{
    // Each map gets 256 entries, the 2^bits that 8-bit indices need.
    TiffLayout s;
    s.width = (int)row.size();
    s.height = 1;
    s.photometric = PHOTOMETRIC_PALETTE;
    s.rows = {row};
    s.map_r.assign(256, 0);
    s.map_g.assign(256, 0);
    s.map_b.assign(256, 0);
    return s;
}

// Opens a libtiff handle over a memory stream of the file's bytes. tif is null when opening fails,
// and the destructor closes only a non-null handle, before the stream member is destroyed.
struct TiffReader {
    ImageStream stream;
    TIFF *tif;
    explicit TiffReader(Bytes &file) : stream(file.data(), (int32_t)file.size())
    {
        tif = TiffStreamOpen(&stream, "check", "r");
    }
    ~TiffReader()
    {
        if (tif)
            TIFFClose(tif);
    }
};

} // namespace

TEST(Tiff, GrayDecodesWithTheRamp)
{
    QuietLibrary();
    DibImage image;
    ASSERT_TRUE(samples::Decode(image, samples::TiffFile(Gray(3, 2)), FORMAT_TIFF));
    ASSERT_EQ(image.GetBpp(), 8);
    EXPECT_TRUE(image.IsGrayScale());
    // In a 2-row page, y = 1 is the top, holding file row 0, so (2, 1) is 2; the bottom row holds
    // file row 1, so (1, 0) is 11.
    EXPECT_EQ(image.GetPixelIndex(2, 1), 2);  // file row 0 on top
    EXPECT_EQ(image.GetPixelIndex(1, 0), 11);
    EXPECT_EQ(image.info.frame_count, 1);
    EXPECT_EQ(image.info.format, FORMAT_TIFF);
}

TEST(Tiff, Orientations)
{
    QuietLibrary();
    DibImage flipped;
    // Orientation 4 flips top to bottom, so file row 0 lands at y = 0.
    ASSERT_TRUE(samples::Decode(flipped, samples::TiffFile(Gray(3, 2, 4)), FORMAT_TIFF));
    EXPECT_EQ(flipped.GetPixelIndex(2, 0), 2);
    EXPECT_EQ(flipped.GetPixelIndex(1, 1), 11);
    DibImage mirrored;
    // Orientation 2 mirrors each row, so the top row reads 2 1 0 and (0, 1) is 2.
    ASSERT_TRUE(samples::Decode(mirrored, samples::TiffFile(Gray(3, 2, 2)), FORMAT_TIFF));
    EXPECT_EQ(mirrored.GetPixelIndex(0, 1), 2);
    DibImage turned;
    // Orientation 6 is a quarter turn, so a 3 x 2 page becomes 2 x 3.
    ASSERT_TRUE(samples::Decode(turned, samples::TiffFile(Gray(3, 2, 6)), FORMAT_TIFF));
    ASSERT_EQ(turned.GetWidth(), 2);
    ASSERT_EQ(turned.GetHeight(), 3);
    // A quarter turn clockwise of  0 1 2 / 10 11 12:  10 0 / 11 1 / 12 2.
    EXPECT_EQ(turned.GetPixelIndex(0, 2), 10);
    EXPECT_EQ(turned.GetPixelIndex(1, 2), 0);
    EXPECT_EQ(turned.GetPixelIndex(1, 0), 2);
    DibImage back;
    ASSERT_TRUE(samples::Decode(back, samples::TiffFile(Gray(3, 2, 8)), FORMAT_TIFF));
    EXPECT_EQ(back.GetPixelIndex(0, 0), 0); // counter-clockwise: 2 12 / 1 11 / 0 10
    EXPECT_EQ(back.GetPixelIndex(1, 2), 12);
}

// A page of 67 x 65524 one-bit pixels in orientation 3 (flip top to bottom,
// then mirror) from a few hundred bytes: turned a pixel at a time it took
// over a second. Each marked pixel of the file lands where the turn puts it
// and no other pixel is set; 67 ends three bits into a byte.
TEST(Tiff, TallBilevelPageInOrientationThree)
{
    QuietLibrary();
    // The file is compressed with zstd, so libtiff must have that codec built in.
    ASSERT_TRUE(TIFFIsCODECConfigured(COMPRESSION_ZSTD));
    const int w = 67, h = 65524;
    TiffLayout s;
    s.width = w;
    s.height = h;
    s.bits = 1;
    s.photometric = PHOTOMETRIC_MINISWHITE;
    s.orientation = ORIENTATION_BOTRIGHT;
    s.compression = COMPRESSION_ZSTD;
    // Each row takes (67 + 7) / 8 = 9 bytes, the last holding 3 used bits.
    s.rows.assign(h, Bytes((w + 7) / 8, 0));
    // (column, file row from the top)
    const std::vector<std::pair<int, int>> marks = {{0, 0}, {3, 0}, {66, 1}, {10, h - 1}, {66, h - 1}, {40, 30000}};
    for (auto [x, row] : marks)
        s.rows[(size_t)row][(size_t)x / 8] |= (uint8_t)(0x80 >> (x % 8));
    const Bytes file = samples::TiffFile(s);
    // Nearly all-zero rows compress to under 400 bytes while the page has over four million
    // pixels.
    ASSERT_LT(file.size(), 400u);
    DibImage image;
    ASSERT_TRUE(samples::Decode(image, file, FORMAT_TIFF)) << image.GetLastError();
    ASSERT_EQ(image.GetWidth(), w);
    ASSERT_EQ(image.GetHeight(), h);
    ASSERT_EQ(image.GetBpp(), 1);
    // File row f is image row h - 1 - f counted from the bottom; flipped it
    // is row f, and mirrored column x is column w - 1 - x.
    for (auto [x, row] : marks)
        EXPECT_EQ(image.GetPixelIndex(w - 1 - x, row), 1) << x << "," << row;
    // Counting indices over the whole page proves that exactly the six marked pixels are set.
    int set = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            set += image.GetPixelIndex(x, y);
    EXPECT_EQ(set, (int)marks.size());
    EXPECT_EQ(image.GetPaletteColor(0).rgbRed, 255);
}

TEST(Tiff, MinIsWhiteBilevel)
{
    QuietLibrary();
    TiffLayout s;
    s.width = 8;
    s.height = 1;
    s.bits = 1;
    s.photometric = PHOTOMETRIC_MINISWHITE;
    // 0xF0 sets the first four pixels. Under min-is-white, index 1 is black, so pixel 0 has index
    // 1 and pixel 7 has index 0.
    s.rows = {Bytes{0xF0}};
    DibImage image;
    ASSERT_TRUE(samples::Decode(image, samples::TiffFile(s), FORMAT_TIFF));
    ASSERT_EQ(image.GetBpp(), 1);
    EXPECT_EQ(image.GetPaletteColor(0).rgbRed, 255);
    EXPECT_EQ(image.GetPaletteColor(1).rgbRed, 0);
    EXPECT_EQ(image.GetPixelIndex(0, 0), 1);
    EXPECT_EQ(image.GetPixelIndex(7, 0), 0);
}

TEST(Tiff, PaletteMapsNarrowAndWide)
{
    QuietLibrary();
    // While every map value is at most 255, the map is read as 8-bit and values are kept as they
    // are. Once 65535 appears it is 16-bit, and 32768 comes out as 127.
    TiffLayout s = PaletteRow(Bytes{1, 255});
    s.map_r[1] = 100;
    s.map_g[255] = 200;
    DibImage narrow;
    ASSERT_TRUE(samples::Decode(narrow, samples::TiffFile(s), FORMAT_TIFF));
    EXPECT_EQ(narrow.GetPaletteColor(1).rgbRed, 100);
    EXPECT_EQ(narrow.GetPaletteColor(255).rgbGreen, 200);
    EXPECT_EQ(narrow.GetPixelIndex(1, 0), 255);
    s.map_r[1] = 65535;
    s.map_g[255] = 32768;
    DibImage wide;
    ASSERT_TRUE(samples::Decode(wide, samples::TiffFile(s), FORMAT_TIFF));
    EXPECT_EQ(wide.GetPaletteColor(1).rgbRed, 255);
    EXPECT_EQ(wide.GetPaletteColor(255).rgbGreen, 127);
}

TEST(Tiff, WideMapUsingFewEntries)
{
    // Four entries used, the other 252 (the last among them) left 0: any
    // value above 255 makes the map 16-bit.
    QuietLibrary();
    TiffLayout s = PaletteRow(Bytes{0, 1, 2, 3});
    s.map_r[1] = 0xFF00;
    s.map_g[2] = 0x8000;
    s.map_r[3] = 0x1234;
    s.map_g[3] = 0x5678;
    s.map_b[3] = 0x9ABC;
    DibImage image;
    ASSERT_TRUE(samples::Decode(image, samples::TiffFile(s), FORMAT_TIFF));
    ASSERT_EQ(image.GetBpp(), 8);
    struct Expect {
        int x;
        uint8_t r, g, b;
    } expect[] = {{0, 0, 0, 0}, {1, 254, 0, 0}, {2, 0, 127, 0}, {3, 18, 86, 154}};
    for (const Expect &e : expect) {
        RGBQUAD c = image.GetPixelColor(e.x, 0);
        EXPECT_EQ(c.rgbRed, e.r) << e.x;
        EXPECT_EQ(c.rgbGreen, e.g) << e.x;
        EXPECT_EQ(c.rgbBlue, e.b) << e.x;
    }
}

TEST(Tiff, RgbaKeepsItsAlpha)
{
    QuietLibrary();
    TiffLayout s;
    s.width = 2;
    s.height = 1;
    s.samples = 4;
    s.photometric = PHOTOMETRIC_RGB;
    s.extra_alpha = 1;
    // Four samples with the fourth marked as unassociated alpha: bytes are red, green, blue,
    // alpha, so pixel 0 has red 10, blue 30 and alpha 255.
    s.rows = {Bytes{10, 20, 30, 255, 40, 50, 60, 128}};
    DibImage image;
    ASSERT_TRUE(samples::Decode(image, samples::TiffFile(s), FORMAT_TIFF));
    ASSERT_EQ(image.GetBpp(), 24);
    ASSERT_TRUE(image.HasAlpha());
    EXPECT_EQ(image.GetPixelColor(0, 0).rgbRed, 10);
    EXPECT_EQ(image.GetPixelColor(0, 0).rgbBlue, 30);
    EXPECT_EQ(image.AlphaGet(0, 0), 255);
    EXPECT_EQ(image.AlphaGet(1, 0), 128);
}

TEST(Tiff, SixteenBitGrayKeepsTheHighBytes)
{
    QuietLibrary();
    TiffLayout s;
    s.width = 3;
    s.height = 2;
    s.bits = 16;
    // The expectations take each sample pair low byte first and keep the high byte: 0x11, 0xA0
    // gives 0xA0, and 0, 3 gives 3.
    s.rows = {Bytes{0x11, 0xA0, 0x22, 0xB0, 0x33, 0xC0}, Bytes{0, 1, 0, 2, 0, 3}};
    DibImage image;
    ASSERT_TRUE(samples::Decode(image, samples::TiffFile(s), FORMAT_TIFF));
    ASSERT_EQ(image.GetBpp(), 8);
    EXPECT_EQ(image.GetPixelIndex(0, 1), 0xA0);
    EXPECT_EQ(image.GetPixelIndex(2, 1), 0xC0);
    EXPECT_EQ(image.GetPixelIndex(2, 0), 3);
}

TEST(Tiff, PagesAndErrors)
{
    QuietLibrary();
    // frame_to_read counts pages from 0: with two pages, 2 is absent and 1 is the 5 x 2 four-bit
    // page b.
    DibImage a = samples::Pattern(4, 3, 8), b = samples::Pattern(5, 2, 4);
    DibImage *pages[2] = {&a, &b};
    Bytes file = samples::EncodeMulti(pages, 2, FORMAT_TIFF);
    ASSERT_FALSE(file.empty());
    DibImage image;
    image.info.frame_to_read = 2;
    EXPECT_FALSE(samples::Decode(image, file, FORMAT_TIFF));
    EXPECT_STREQ(image.GetLastError(), "Error: page not present in TIFF file");
    image.info.frame_to_read = 1;
    ASSERT_TRUE(samples::Decode(image, file, FORMAT_TIFF));
    EXPECT_EQ(image.info.frame_count, 2);
    EXPECT_EQ(image.GetWidth(), 5);
    EXPECT_EQ(image.GetBpp(), 4);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(image.GetPixelIndex(x, y), b.GetPixelIndex(x, y));
    EXPECT_EQ(image.GetPaletteColor(3).rgbRed, b.GetPaletteColor(3).rgbRed);

    // An "II" header with 42 that ends partway through its four-byte directory offset.
    EXPECT_FALSE(samples::Decode(image, Bytes{'I', 'I', 42, 0, 1, 2}, FORMAT_TIFF));
    EXPECT_STREQ(image.GetLastError(), "Error encountered while opening TIFF file");
}

TEST(Tiff, WrittenTags)
{
    QuietLibrary();
    // A 1-bit page with white at index 0 must be written as min-is-white with CCITT Group 3, and
    // index 1 at (3, 1) must survive.
    DibImage mono(16, 2, 1);
    mono.SetPaletteColor(0, 255, 255, 255, 0);
    mono.SetPaletteColor(1, 0, 0, 0, 0);
    mono.SetPixelIndex(3, 1, 1);
    Bytes file = samples::Encode(mono, FORMAT_TIFF);
    {
        TiffReader r(file);
        ASSERT_NE(r.tif, nullptr);
        // Start values that differ from the expected ones, so a missing tag shows up as a failure.
        uint16_t photometric = 9, compression = 0;
        TIFFGetField(r.tif, TIFFTAG_PHOTOMETRIC, &photometric);
        TIFFGetField(r.tif, TIFFTAG_COMPRESSION, &compression);
        EXPECT_EQ(photometric, PHOTOMETRIC_MINISWHITE);
        EXPECT_EQ(compression, COMPRESSION_CCITTFAX3);
    }
    DibImage mono_back;
    ASSERT_TRUE(samples::Decode(mono_back, file, FORMAT_TIFF));
    EXPECT_EQ(mono_back.GetPixelIndex(3, 1), 1);
    EXPECT_EQ(mono_back.GetPixelIndex(4, 1), 0);

    // An 8-bit gray page must be written min-is-black with PackBits, and its 300 dpi must come
    // back as x_dpi.
    DibImage gray(4, 4, 8);
    gray.SetGrayPalette();
    gray.SetPixelIndex(1, 2, 77);
    gray.SetXDpi(300);
    Bytes gfile = samples::Encode(gray, FORMAT_TIFF);
    {
        TiffReader r(gfile);
        ASSERT_NE(r.tif, nullptr);
        uint16_t photometric = 9, compression = 0;
        float xres = 0;
        TIFFGetField(r.tif, TIFFTAG_PHOTOMETRIC, &photometric);
        TIFFGetField(r.tif, TIFFTAG_COMPRESSION, &compression);
        TIFFGetField(r.tif, TIFFTAG_XRESOLUTION, &xres);
        EXPECT_EQ(photometric, PHOTOMETRIC_MINISBLACK);
        EXPECT_EQ(compression, COMPRESSION_PACKBITS);
        EXPECT_EQ(xres, 300.0f);
    }
    DibImage gray_back;
    ASSERT_TRUE(samples::Decode(gray_back, gfile, FORMAT_TIFF));
    EXPECT_EQ(gray_back.GetPixelIndex(1, 2), 77);
    EXPECT_EQ(gray_back.info.x_dpi, 300);
}

TEST(Tiff, MultiPageNamesAndNumbers)
{
    QuietLibrary();
    // Pages of 8, 24 and 1 bits: each directory must carry the name "Page n", page number n of 3
    // and the page subfile type.
    DibImage a = samples::Pattern(3, 3, 8), b = samples::Pattern(3, 3, 24), c = samples::Pattern(8, 2, 1);
    DibImage *pages[3] = {&a, &b, &c};
    Bytes file = samples::EncodeMulti(pages, 3, FORMAT_TIFF);
    ASSERT_FALSE(file.empty());
    TiffReader r(file);
    ASSERT_NE(r.tif, nullptr);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(TIFFSetDirectory(r.tif, (tdir_t)i));
        char *name = nullptr;
        uint16_t page = 0, count = 0;
        uint32_t subfile = 0;
        ASSERT_TRUE(TIFFGetField(r.tif, TIFFTAG_PAGENAME, &name));
        EXPECT_STREQ(name, (std::string("Page ") + std::to_string(i + 1)).c_str());
        ASSERT_TRUE(TIFFGetField(r.tif, TIFFTAG_PAGENUMBER, &page, &count));
        EXPECT_EQ(page, i + 1);
        EXPECT_EQ(count, 3);
        TIFFGetField(r.tif, TIFFTAG_SUBFILETYPE, &subfile);
        EXPECT_EQ(subfile, (uint32_t)FILETYPE_PAGE);
    }
    // There are exactly three directories, so a fourth cannot be selected.
    EXPECT_FALSE(TIFFSetDirectory(r.tif, 3));

    DibImage plain;
    // Failures are reported on the carrier image: a count of 0, and a null entry among the pages.
    EXPECT_TRUE(samples::EncodeMulti(pages, 0, FORMAT_TIFF, &plain).empty());
    EXPECT_STREQ(plain.GetLastError(), "multipage TIFF, no images!");
    DibImage *holes[2] = {&a, nullptr};
    EXPECT_TRUE(samples::EncodeMulti(holes, 2, FORMAT_TIFF, &plain).empty());
    EXPECT_STREQ(plain.GetLastError(), "Bad image pointer");
}

TEST(Tiff, RoundTrips)
{
    QuietLibrary();
    // Indexed depths must keep every index exactly, and at 4 and 8 bits the red and green of each
    // pixel too.
    for (int bits : {1, 4, 8}) {
        DibImage image = samples::Pattern(10, 7, bits);
        DibImage back;
        ASSERT_TRUE(samples::Decode(back, samples::Encode(image, FORMAT_TIFF), FORMAT_TIFF)) << bits;
        ASSERT_EQ(back.GetBpp(), bits);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 10; ++x) {
                // Bilevel pages keep indices; their colours become black
                // and white.
                EXPECT_EQ(image.GetPixelIndex(x, y), back.GetPixelIndex(x, y)) << bits;
                if (bits == 1)
                    continue;
                RGBQUAD p = image.GetPixelColor(x, y), q = back.GetPixelColor(x, y);
                EXPECT_EQ(p.rgbRed, q.rgbRed) << bits;
                EXPECT_EQ(p.rgbGreen, q.rgbGreen) << bits;
            }
    }
    // True colour goes through JPEG: compare within a tolerance.
    DibImage rgb(16, 16, 24);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            RGBQUAD c = {(uint8_t)(50 + 5 * x), (uint8_t)(90 + 4 * y), (uint8_t)120, 0};
            rgb.SetPixelColor(x, y, c);
        }
    // Quality 95 with a tolerance of 10 per channel leaves room for JPEG loss on the smooth ramp.
    rgb.info.jpeg_quality = 95;
    DibImage back;
    ASSERT_TRUE(samples::Decode(back, samples::Encode(rgb, FORMAT_TIFF), FORMAT_TIFF));
    ASSERT_EQ(back.GetBpp(), 24);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            RGBQUAD p = rgb.GetPixelColor(x, y), q = back.GetPixelColor(x, y);
            EXPECT_LE(abs(p.rgbBlue - q.rgbBlue), 10);
            EXPECT_LE(abs(p.rgbGreen - q.rgbGreen), 10);
            EXPECT_LE(abs(p.rgbRed - q.rgbRed), 10);
        }
}

TEST(Tiff, ColourMapWidthAtTheBoundary)
{
    // An 8-bit map may hold 255 (white); 256 is already a 16-bit value.
    QuietLibrary();
    struct Case {
        uint16_t value;
        uint8_t expect;
    } cases[] = {{255, 255}, {254, 254}, {256, 0}, {65535, 255}, {0x8000, 127}};
    for (const Case &c : cases) {
        TiffLayout s = PaletteRow(Bytes{0, 1});
        s.map_r[1] = s.map_g[1] = s.map_b[1] = c.value;
        s.map_g[0] = 100;
        DibImage image;
        ASSERT_TRUE(samples::Decode(image, samples::TiffFile(s), FORMAT_TIFF)) << c.value;
        RGBQUAD white = image.GetPixelColor(1, 0);
        EXPECT_EQ(white.rgbRed, c.expect) << c.value;
        EXPECT_EQ(white.rgbGreen, c.expect) << c.value;
        EXPECT_EQ(white.rgbBlue, c.expect) << c.value;
        // Entry 0's green of 100 survives only in an 8-bit map; in a 16-bit one, 100 / 257 is 0.
        EXPECT_EQ(image.GetPixelColor(0, 0).rgbGreen, c.value > 255 ? 0 : 100) << c.value;
    }
}
