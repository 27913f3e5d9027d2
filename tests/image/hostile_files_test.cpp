// Damaged and hostile files: each would have made a decoder read or write
// outside its buffers, or run on without end. Each must fail cleanly or
// decode what is there.
#include <gtest/gtest.h>

#include <png.h>
#include <tiffio.h>

#include <cstring>
#include <functional>
#include <vector>

#include "image/dib_image.h"
#include "image/image_stream.h"
#include "image/picture_budget.h"
#include "image/sample_files.h"
#include "image/tiff_image.h"

using samples::Bytes;
using samples::Writer;

namespace {

// Packs LZW codes of the given widths into GIF sub-blocks.
Bytes GifCodes(int min_code_size, const std::vector<std::pair<int, int>> &codes)
{
    Bytes packed;
    uint32_t acc = 0;
    int held = 0;
    for (auto [code, width] : codes) {
        acc |= (uint32_t)code << held;
        held += width;
        while (held >= 8) {
            packed.push_back((uint8_t)acc);
            acc >>= 8;
            held -= 8;
        }
    }
    if (held)
        packed.push_back((uint8_t)acc);
    Writer w;
    w.u8((unsigned)min_code_size);
    for (size_t i = 0; i < packed.size(); i += 255) {
        size_t n = std::min<size_t>(255, packed.size() - i);
        w.u8((unsigned)n);
        w.data.insert(w.data.end(), packed.begin() + (long)i, packed.begin() + (long)(i + n));
    }
    w.u8(0);
    return w.data;
}

Bytes GifWithData(int width, int height, bool interlaced, const Bytes &data)
{
    Writer block;
    block.u8(0x2C).u16(0).u16(0).u16((unsigned)width).u16((unsigned)height).u8(interlaced ? 0x40 : 0);
    block.bytes(data);
    return samples::GifFile(width, height, 4, block.data);
}

void QuietTiff()
{
    DibImage image;
    uint8_t junk[4] = {0, 0, 0, 0};
    image.LoadFromMemory(junk, 4, FORMAT_TIFF);
}

} // namespace

TEST(HostileGif, SelfReferencingCodeChainEndsTheFrame)
{
    // clear, 0, then code 7 twice at 3 bits (the second makes slot 7 its own
    // prefix), then code 7 at 4 bits: a chain that never reaches a root.
    std::vector<std::pair<int, int>> codes = {{4, 3}, {0, 3}, {7, 3}, {7, 3}};
    for (int i = 0; i < 20; ++i)
        codes.push_back({7, 4});
    codes.push_back({5, 4});
    DibImage image;
    Bytes file = GifWithData(64, 64, false, GifCodes(2, codes));
    // Whatever it yields, it returns; the lines before the bad chain stand.
    samples::Decode(image, file, FORMAT_GIF);
    SUCCEED();
}

TEST(HostileGif, SurplusInterlacedLinesAreDropped)
{
    // A 4 x 2 interlaced frame followed by 3000 more lines of data.
    std::vector<int> idx;
    for (int line = 0; line < 3002; ++line)
        for (int x = 0; x < 4; ++x)
            idx.push_back(line < 2 ? line + 1 : 3);
    Bytes file = samples::GifFile(4, 2, 4, samples::GifImageBlock(0, 0, 4, 2, true, 2, idx));
    DibImage image;
    ASSERT_TRUE(samples::Decode(image, file, FORMAT_GIF));
    // Pass 1 holds file row 0, pass 4 file row 1.
    EXPECT_EQ(image.GetPixelIndex(0, 1), 1);
    EXPECT_EQ(image.GetPixelIndex(3, 0), 2);
}

TEST(HostileGif, SurplusPlainLinesAreDropped)
{
    std::vector<int> idx(4 * 500, 2);
    Bytes file = samples::GifFile(4, 2, 4, samples::GifImageBlock(0, 0, 4, 2, false, 2, idx));
    DibImage image;
    ASSERT_TRUE(samples::Decode(image, file, FORMAT_GIF));
    EXPECT_EQ(image.GetPixelIndex(3, 0), 2);
}

TEST(HostileGif, DataEndingMidFrameStops)
{
    std::vector<int> idx(16 * 16, 1);
    Bytes file = samples::GifFile(16, 16, 4, samples::GifImageBlock(0, 0, 16, 16, false, 2, idx), false);
    file.resize(file.size() - 30);
    DibImage image;
    ASSERT_TRUE(samples::Decode(image, file, FORMAT_GIF));
    EXPECT_EQ(image.GetPixelIndex(0, 15), 1); // the first rows arrived
    EXPECT_EQ(image.GetPixelIndex(15, 0), 0); // the last did not
}

TEST(HostileGif, EmptyAndHugeFramesFail)
{
    DibImage image;
    Bytes empty = GifWithData(0, 0, false, samples::GifLiteralData(2, {1}));
    EXPECT_FALSE(samples::Decode(image, empty, FORMAT_GIF));
    Bytes huge = GifWithData(65535, 65535, false, samples::GifLiteralData(2, {1}));
    EXPECT_FALSE(samples::Decode(image, huge, FORMAT_GIF));
    Bytes bad_size = GifWithData(2, 2, false, Bytes{12, 1, 0, 0});
    EXPECT_FALSE(samples::Decode(image, bad_size, FORMAT_GIF));
}

TEST(HostileGif, FramesAreBoundAsTheTrueColourPictureTheyMayBecome)
{
    // Four colours make a 4-bit frame, but composition may turn it into a
    // 24-bit picture with an alpha plane: the rows of 16384 pixels that fit
    // the budget so fit, one more row does not.
    const int rows = (int)samples::RowsWithinBudget(16384, 32);
    struct Case {
        int width, height;
        bool ok;
    } cases[] = {{16384, rows, true}, {16384, rows + 1, false}, {65535, 4096, false}};
    for (const Case &c : cases) {
        Bytes file = GifWithData(c.width, c.height, false, samples::GifLiteralData(2, {3, 1}));
        for (int frame : {0, 1}) {
            DibImage image;
            image.SetFrameToRead(frame);
            bool ok = samples::Decode(image, file, FORMAT_GIF);
            EXPECT_EQ(ok, c.ok && frame == 0) << c.width << "x" << c.height << " frame " << frame;
            if (ok) {
                EXPECT_EQ(image.GetHeight(), c.height);
                EXPECT_EQ(image.GetPixelIndex(1, c.height - 1), 1);
            }
        }
    }
}

TEST(HostileGif, PixelsComposedInOneDecodeAreBounded)
{
    // Two-colour 2048 x 2048 frames, each left in place for the next, whose
    // data gives one pixel each: a decode makes and draws as many pixels as
    // the largest picture has, and two for each pixel the data gives. The
    // first frame is made, each later one made and drawn: two later frames
    // fit, a third does not. A first frame whose data gives all its pixels
    // earns room for them alone: one later frame more fits, not all.
    struct Case {
        bool whole_first;
        int last_that_fits;
    } cases[] = {{false, 2}, {true, 3}};
    for (const Case &c : cases) {
        Writer body;
        for (int i = 0; i < 10; ++i) {
            body.bytes(samples::GifGraphicControl(1, false, 0, 0));
            if (i == 0 && c.whole_first) {
                body.bytes(samples::GifImageBlock(0, 0, 2048, 2048, false, 2, std::vector<int>(2048 * 2048, 0)));
                continue;
            }
            body.u8(0x2C).u16(0).u16(0).u16(2048).u16(2048).u8(0);
            body.bytes(samples::GifLiteralData(2, {i & 1}));
        }
        Bytes file = samples::GifFile(2048, 2048, 2, body.data);
        for (int frame : {c.last_that_fits, c.last_that_fits + 1}) {
            DibImage image;
            image.SetFrameToRead(frame);
            bool ok = samples::Decode(image, file, FORMAT_GIF);
            EXPECT_EQ(ok, frame == c.last_that_fits) << frame << (c.whole_first ? ", the first frame whole" : "");
            if (ok) {
                EXPECT_EQ(image.GetBpp(), 1);
                EXPECT_EQ(image.GetPixelIndex(0, 2047), frame & 1);
                EXPECT_EQ(image.GetPixelIndex(1, 2047), 0);
            }
        }
    }
}

TEST(HostileTiff, SixteenBitSamplesFillTheirStripBuffer)
{
    QuietTiff();
    // One strip of 64 rows of 16-bit samples: twice the bytes of the 8-bit
    // rows the image gets.
    samples::TiffLayout s;
    s.width = 64;
    s.height = 64;
    s.bits = 16;
    for (int y = 0; y < 64; ++y) {
        Bytes row;
        for (int x = 0; x < 64; ++x) {
            row.push_back(0);
            row.push_back((uint8_t)(x + y));
        }
        s.rows.push_back(row);
    }
    DibImage image;
    ASSERT_TRUE(samples::Decode(image, samples::TiffFile(s), FORMAT_TIFF));
    EXPECT_EQ(image.GetPixelIndex(63, 0), 63 + 63);
    EXPECT_EQ(image.GetPixelIndex(5, 63), 5);
}

TEST(HostileTiff, SixteenBitPaletteUsesTheFirst256Entries)
{
    QuietTiff();
    samples::TiffLayout s;
    s.width = 32;
    s.height = 32;
    s.bits = 16;
    s.photometric = PHOTOMETRIC_PALETTE;
    s.map_r.assign(65536, 0);
    s.map_g.assign(65536, 0);
    s.map_b.assign(65536, 0);
    for (int i = 0; i < 65536; ++i)
        s.map_r[i] = (uint16_t)(i & 0xFF00 ? 65535 : i * 257);
    for (int y = 0; y < 32; ++y) {
        Bytes row;
        for (int x = 0; x < 32; ++x) {
            row.push_back(0xFF);
            row.push_back((uint8_t)x); // high byte: the index kept
        }
        s.rows.push_back(row);
    }
    DibImage image;
    ASSERT_TRUE(samples::Decode(image, samples::TiffFile(s), FORMAT_TIFF));
    ASSERT_EQ(image.GetBpp(), 8);
    EXPECT_EQ(image.GetPixelIndex(7, 0), 7);
    EXPECT_EQ(image.GetPaletteColor(7).rgbRed, 7);
}

TEST(HostileTiff, ShortColourMapIsNotOverread)
{
    QuietTiff();
    // Two bits a sample: the map has 4 entries, the image 256.
    samples::TiffLayout s;
    s.width = 4;
    s.height = 1;
    s.bits = 2;
    s.photometric = PHOTOMETRIC_PALETTE;
    s.map_r = {0, 1000, 2000, 65535};
    s.map_g = {0, 0, 0, 0};
    s.map_b = {0, 0, 0, 0};
    s.rows = {Bytes{0x1B}};
    DibImage image;
    ASSERT_TRUE(samples::Decode(image, samples::TiffFile(s), FORMAT_TIFF));
    EXPECT_EQ(image.GetPaletteColor(3).rgbRed, 255);
    EXPECT_EQ(image.GetPaletteColor(4).rgbRed, 0);
    EXPECT_EQ(image.GetPaletteColor(255).rgbRed, 0);
}

// A TIFF written by the library into a temporary file, rewound: `write`
// sets its fields and writes its rows. Null when it cannot be written.
FILE *WrittenTiff(const std::function<void(TIFF *)> &write)
{
    FILE *file = tmpfile();
    if (!file)
        return nullptr;
    {
        ImageStream stream(file);
        TIFF *tif = TiffStreamOpen(&stream, "t", "w");
        if (!tif) {
            fclose(file);
            return nullptr;
        }
        write(tif);
        TIFFClose(tif);
    }
    fseek(file, 0, SEEK_SET);
    return file;
}

TEST(HostileTiff, AbsurdResolutionIsHarmless)
{
    QuietTiff();
    FILE *file = WrittenTiff([](TIFF *tif) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 1u);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1u);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, 1e30f);
        TIFFSetField(tif, TIFFTAG_XPOSITION, 5e9f);
        uint8_t px = 9;
        TIFFWriteScanline(tif, &px, 0, 0);
    });
    ASSERT_NE(file, nullptr);
    DibImage image;
    bool ok = image.LoadFromFile(file, FORMAT_TIFF);
    fclose(file);
    ASSERT_TRUE(ok) << image.GetLastError();
    EXPECT_EQ(image.GetPixelIndex(0, 0), 9);
    EXPECT_EQ(image.info.x_dpi, 0);
}

TEST(HostileTiff, RgbaRasterAndTheLibrarysStripShareTheBudget)
{
    QuietTiff();
    // 5600 x 4000 in colour, compressed, of which only the first row is
    // there. The library reads true colour into a raster of four bytes a
    // pixel, a strip at a time beside it: 16-bit samples in one strip take
    // six more, and with the 24-bit rows that is beyond the budget. In
    // strips of one row, or at 8 bits, both fit in the room the shown
    // picture takes later: such a file fails only for the rows it lacks.
    // (The library cuts a single strip that is not compressed into strips
    // of a few rows on reading.)
    struct Case {
        int bits;
        uint32_t rows_per_strip;
        bool refused;
    } cases[] = {{16, 4000, true}, {16, 1, false}, {8, 4000, false}};
    for (const Case &c : cases) {
        FILE *file = WrittenTiff([&](TIFF *tif) {
            TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 5600u);
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 4000u);
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, c.bits);
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, c.rows_per_strip);
            TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
            std::vector<uint8_t> row(5600 * 3 * (size_t)(c.bits / 8), 7);
            TIFFWriteScanline(tif, row.data(), 0, 0);
        });
        ASSERT_NE(file, nullptr);
        ForgetRefusedPicture();
        DibImage image;
        EXPECT_FALSE(image.LoadFromFile(file, FORMAT_TIFF));
        fclose(file);
        int64_t width = 0, height = 0;
        EXPECT_EQ(LastRefusedPicture(&width, &height), c.refused) << c.bits << " bits, " << c.rows_per_strip;
        EXPECT_STREQ(image.GetLastError(), c.refused ? "No space for raster buffer" : "Corrupted TIFF file!");
    }
}

TEST(HostilePcx, BytesPerLineBelowTheWidth)
{
    // 8 pixels wide, but every plane line holds one byte.
    Bytes rgb;
    for (int y = 0; y < 2; ++y)
        for (int k = 0; k < 3; ++k)
            rgb.push_back((uint8_t)(50 + k));
    DibImage image;
    ASSERT_TRUE(samples::Decode(image, samples::PcxFile(8, 3, 8, 2, 1, samples::PcxEncode(rgb)), FORMAT_PCX));
    EXPECT_EQ(image.GetPixelColor(0, 0).rgbRed, 50);
    EXPECT_EQ(image.GetPixelColor(0, 0).rgbBlue, 52);
    EXPECT_EQ(image.GetPixelColor(7, 0).rgbRed, 0);
    EXPECT_EQ(image.GetPixelColor(7, 1).rgbGreen, 0);

    Bytes tail{0x0C};
    tail.resize(1 + 768, 9);
    DibImage eight;
    ASSERT_TRUE(samples::Decode(eight, samples::PcxFile(8, 1, 8, 1, 1, Bytes{5}, Bytes(), tail), FORMAT_PCX));
    EXPECT_EQ(eight.GetPixelIndex(0, 0), 5);
    for (int x = 1; x < 8; ++x)
        EXPECT_EQ(eight.GetPixelIndex(x, 0), 0);
}

TEST(HostilePcx, HugeSizesFailQuickly)
{
    DibImage image;
    EXPECT_FALSE(samples::Decode(image, samples::PcxFile(8, 1, 65535, 65535, 65535, Bytes{1, 2, 3}), FORMAT_PCX));
    EXPECT_STREQ(image.GetLastError(), "corrupted PCX");
    Bytes reversed = samples::PcxFile(8, 1, 4, 4, 4, Bytes(16, 1));
    reversed[8] = 0; // x max below x min
    reversed[9] = 0;
    reversed[4] = 5;
    EXPECT_FALSE(samples::Decode(image, reversed, FORMAT_PCX));
}

// Without planes a file holds no pixel data at all, whatever its size says:
// it is refused as damaged (under the sanitizers, laying out the empty rows
// of such a file took the fuzzer half a minute).
TEST(HostilePcx, ZeroPlanesAreRefused)
{
    DibImage image;
    EXPECT_FALSE(samples::Decode(image, samples::PcxFile(1, 0, 2, 65535, 60000, Bytes{}), FORMAT_PCX));
    EXPECT_STREQ(image.GetLastError(), "corrupted PCX");
}

TEST(HostileTga, ColourMapLongerThanThePalette)
{
    Writer f;
    f.u8(0).u8(1).u8(1).u16(0).u16(1000).u8(24).u16(0).u16(0).u16(2).u16(1).u8(8).u8(0);
    for (int i = 0; i < 1000; ++i)
        f.u8((unsigned)(i & 0xFF)).u8(1).u8(2);
    f.u8(7).u8(200);
    DibImage image;
    ASSERT_TRUE(samples::Decode(image, f.data, FORMAT_TGA));
    EXPECT_EQ(image.GetPixelIndex(0, 0), 7);
    EXPECT_EQ(image.GetPixelIndex(1, 0), 200);
    EXPECT_EQ(image.GetPaletteColor(200).rgbBlue, 200);
    EXPECT_EQ(image.GetPaletteColor(200).rgbRed, 2);
}

TEST(HostileTga, SizesBeyond32BitByteCounts)
{
    Writer f;
    f.u8(0).u8(0).u8(2).u16(0).u16(0).u8(0).u16(0).u16(0).u16(65535).u16(65535).u8(32).u8(0);
    f.fill(64, 1);
    DibImage image;
    EXPECT_FALSE(samples::Decode(image, f.data, FORMAT_TGA));
    EXPECT_STREQ(image.GetLastError(), "TGA Create failed");
}

TEST(HostileBmp, PaletteSizedFromClrUsed)
{
    // A headerless 8-bit DIB listing 300 palette entries, and one listing 2.
    for (uint32_t listed : {300u, 2u}) {
        Writer f;
        f.u32(40).u32(2).u32(1).u16(1).u16(8).u32(0).u32(0).u32(0).u32(0).u32(listed).u32(0);
        for (uint32_t i = 0; i < listed; ++i)
            f.u8(i & 0xFF).u8(0).u8(0).u8(0);
        f.u8(1).u8(0).u8(0).u8(0); // pixels 1, 0
        DibImage image;
        ASSERT_TRUE(samples::Decode(image, f.data, FORMAT_BMP)) << listed;
        EXPECT_EQ(image.GetNumColors(), 256u);
        EXPECT_EQ(image.GetPixelIndex(0, 0), 1) << listed;
        EXPECT_EQ(image.GetPaletteColor(1).rgbBlue, 1) << listed;
        EXPECT_EQ(image.GetPaletteColor(200).rgbBlue, listed > 200 ? 200 : 0) << listed;
    }
}

TEST(HostileBmp, HeadersLongerThanForty)
{
    // A 108-byte (V4) header, headerless and in a file.
    Writer dib;
    dib.u32(108).u32(2).u32(1).u16(1).u16(4).u32(0).u32(0).u32(2835).u32(2835).u32(0).u32(0);
    dib.fill(108 - 40, 0xEE);
    for (int i = 0; i < 16; ++i)
        dib.u8((unsigned)(i * 10)).u8(0).u8(0).u8(0);
    dib.u8(0x3C).u8(0).u8(0).u8(0);
    for (bool with_file_header : {false, true}) {
        Bytes file = dib.data;
        if (with_file_header) {
            Writer h;
            h.u16(0x4D42).u32((uint32_t)(14 + dib.data.size())).u32(0).u32(14 + 108 + 64);
            h.bytes(dib.data);
            file = h.data;
        }
        DibImage image;
        ASSERT_TRUE(samples::Decode(image, file, FORMAT_BMP));
        EXPECT_EQ(image.header.biSize, 40u);
        EXPECT_EQ(image.GetPixelIndex(0, 0), 3);
        EXPECT_EQ(image.GetPixelIndex(1, 0), 12);
        EXPECT_EQ(image.GetPaletteColor(12).rgbBlue, 120);
        // The block is an ordinary one: saving and reading back agree.
        DibImage back;
        ASSERT_TRUE(samples::Decode(back, samples::Encode(image, FORMAT_BMP), FORMAT_BMP));
        EXPECT_EQ(back.GetPixelIndex(1, 0), 12);
        EXPECT_EQ(back.GetPaletteColor(12).rgbBlue, 120);
    }
    Writer short_header;
    short_header.u32(20).fill(36, 0).fill(8, 0);
    DibImage image;
    EXPECT_FALSE(samples::Decode(image, short_header.data, FORMAT_BMP));
    EXPECT_STREQ(image.GetLastError(), "Error reading BMP info");
}

TEST(HostileBmp, HugeAndShortFiles)
{
    Writer huge;
    huge.u32(40).u32(0x7FFFFFFF).u32(0x7FFFFFFF).u16(1).u16(24).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0);
    DibImage image;
    EXPECT_FALSE(samples::Decode(image, huge.data, FORMAT_BMP));
    EXPECT_STREQ(image.GetLastError(), "Can't allocate memory");

    // Rows a short file does not reach are zero.
    Writer cut;
    cut.u32(40).u32(4).u32(4).u16(1).u16(24).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0);
    cut.fill(12, 0xAB);
    ASSERT_TRUE(samples::Decode(image, cut.data, FORMAT_BMP));
    EXPECT_EQ(image.GetPixelColor(3, 0).rgbRed, 0xAB);
    for (int y = 1; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(image.GetPixelColor(x, y).rgbGreen, 0);
}

TEST(HostileBmp, BitFieldRowsTheFileLacksStayZero)
{
    // Only the pixels a short file holds are converted; a row cut inside
    // keeps what arrived of it.
    Writer sixteen; // 3 x 4, 5-5-5: a row and two pixels
    sixteen.u32(40).u32(3).u32(4).u16(1).u16(16).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0);
    sixteen.u16(0x7C00).u16(0x03E0).u16(0x001F).u16(0).u16(0x7FFF).u16(0x7C00);
    Writer thirtytwo; // 3 x 2: a row and two bytes
    thirtytwo.u32(40).u32(3).u32(2).u16(1).u16(32).u32(3).u32(0).u32(0).u32(0).u32(0).u32(0);
    thirtytwo.u32(0x00112233).u32(0x00445566).u32(0x00778899).u8(0xAA).u8(0xBB);
    struct Case {
        const Bytes &file;
        int32_t x, y;
        uint8_t blue, green, red;
    } cases[] = {
        {sixteen.data, 0, 0, 0, 0, 248}, {sixteen.data, 2, 0, 248, 0, 0},  {sixteen.data, 0, 1, 248, 248, 248},
        {sixteen.data, 1, 1, 0, 0, 248}, {sixteen.data, 2, 1, 0, 0, 0},    {sixteen.data, 0, 3, 0, 0, 0},
        {thirtytwo.data, 0, 0, 0x33, 0x22, 0x11}, {thirtytwo.data, 2, 0, 0x99, 0x88, 0x77},
        {thirtytwo.data, 0, 1, 0xAA, 0xBB, 0},    {thirtytwo.data, 1, 1, 0, 0, 0},
    };
    for (const Case &c : cases) {
        DibImage image;
        ASSERT_TRUE(samples::Decode(image, c.file, FORMAT_BMP)) << image.GetLastError();
        ASSERT_EQ(image.GetBpp(), 24);
        RGBQUAD p = image.GetPixelColor(c.x, c.y);
        EXPECT_EQ(p.rgbBlue, c.blue) << c.x << "," << c.y;
        EXPECT_EQ(p.rgbGreen, c.green) << c.x << "," << c.y;
        EXPECT_EQ(p.rgbRed, c.red) << c.x << "," << c.y;
    }
}

TEST(HostileBmp, RleWithoutEndStops)
{
    Writer f;
    f.u32(40).u32(4).u32(4).u16(1).u16(8).u32(1).u32(0).u32(0).u32(0).u32(0).u32(0);
    f.fill(1024, 0);
    for (int i = 0; i < 2000; ++i)
        f.u8(0).u8(0); // end of line, far beyond the last row
    f.u8(0).u8(2).u8(255).u8(255); // and a delta far outside
    f.u8(2).u8(1);
    DibImage image;
    ASSERT_TRUE(samples::Decode(image, f.data, FORMAT_BMP));
    EXPECT_EQ(image.GetPixelIndex(0, 0), 0);
}

TEST(HostileBmp, SixteenBitMasksOfAnyWidth)
{
    Writer f;
    f.u32(40).u32(2).u32(1).u16(1).u16(16).u32(3).u32(0).u32(0).u32(0).u32(0).u32(0);
    f.u32(0xFFFFFFFF).u32(0).u32(0x1);
    f.u16(0xFFFF).u16(0x1234);
    DibImage image;
    ASSERT_TRUE(samples::Decode(image, f.data, FORMAT_BMP));
    EXPECT_EQ(image.GetBpp(), 24);
}

TEST(HostilePng, PaletteWithBackgroundIsExpanded)
{
    // Whatever the library delivers for a palette image with a background
    // (indices or expanded colour), the rows it writes fit their buffer.
    samples::PngLayout s;
    s.width = 300;
    s.height = 2;
    s.color_type = PNG_COLOR_TYPE_PALETTE;
    s.palette_rgb = {10, 20, 30, 200, 150, 100};
    s.rows = {Bytes(300, 1), Bytes(300, 0)};
    s.has_background = true;
    s.background[0] = 0;
    DibImage image;
    ASSERT_TRUE(samples::Decode(image, samples::PngFile(s), FORMAT_PNG));
    EXPECT_EQ(image.GetPixelColor(299, 1).rgbRed, 200);
    EXPECT_EQ(image.GetPixelColor(0, 0).rgbBlue, 30);

    // Gray of 2 bits with a background: expanded to 8 bits.
    samples::PngLayout g;
    g.width = 4;
    g.height = 1;
    g.bit_depth = 2;
    g.color_type = PNG_COLOR_TYPE_GRAY;
    g.rows = {Bytes{0x1B}};
    g.has_background = true;
    DibImage gray;
    ASSERT_TRUE(samples::Decode(gray, samples::PngFile(g), FORMAT_PNG));
    EXPECT_EQ(gray.GetPixelColor(3, 0).rgbRed, 255);
    EXPECT_EQ(gray.GetPixelColor(1, 0).rgbRed, 85);
}

TEST(HostilePng, SizesBeyond32BitByteCounts)
{
    samples::PngLayout s;
    s.width = 60000;
    s.height = 60000;
    s.color_type = PNG_COLOR_TYPE_RGB;
    Bytes file = samples::PngFile(s); // header only: no rows were written
    DibImage image;
    EXPECT_FALSE(samples::Decode(image, file, FORMAT_PNG));
    EXPECT_STREQ(image.GetLastError(), "Error reading PNG file");
}

TEST(HostileIco, DeepIconsAndShortFiles)
{
    Writer f;
    f.u16(0).u16(1).u16(1);
    f.u8(16).u8(16).u8(0).u8(0).u16(1).u16(32).u32(1000).u32(22);
    f.fill(40, 0);
    DibImage image;
    EXPECT_FALSE(samples::Decode(image, f.data, FORMAT_ICO));

    Writer cut;
    cut.u16(0).u16(1).u16(1);
    cut.u8(0).u8(0).u8(2).u8(0).u16(1).u16(1).u32(1000).u32(22);
    cut.fill(40, 0).u32(0).u32(0xFFFFFF).fill(8, 0xFF);
    ASSERT_TRUE(samples::Decode(image, cut.data, FORMAT_ICO));
    EXPECT_EQ(image.GetWidth(), 256); // a size byte of 0
    EXPECT_EQ(image.GetPixelIndex(0, 0), 1);
    EXPECT_EQ(image.GetPixelIndex(0, 255), 0); // never read: zero
}

TEST(HostileJpeg, PackedGrayImagesEncode)
{
    DibImage four(40, 4, 4);
    for (int i = 0; i < 16; ++i)
        four.SetPaletteColor((uint8_t)i, (uint8_t)i, (uint8_t)i, (uint8_t)i, 0);
    ASSERT_TRUE(four.IsGrayScale());
    EXPECT_FALSE(samples::Encode(four, FORMAT_JPEG).empty());
}
