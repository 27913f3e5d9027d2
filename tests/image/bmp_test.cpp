/*
 * Decodes hand-built BMP byte streams through samples::Decode and checks pixels, palettes,
 * resolution and error text. InfoHeader, WithFileHeader and GrayPalette assemble the pieces in
 * file order with samples::Writer, so each test spells out its pixel bytes directly. The cases
 * cover a DIB with and without the 14-byte file header, the 12-byte core header, 16- and 32-bit
 * pixels with and without masks, RLE8 and RLE4 streams, the messages for refused input, and
 * encode-then-decode round trips at 1, 4, 8 and 24 bits.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "image/dib_image.h"
#include "image/sample_files.h"

using samples::Bytes;
using samples::Writer;

namespace {

// Writes the info header field by field: size, width, height, one plane, depth, compression, an
// image size of 0, 3780 pixels per metre on both axes (read back as 96 dpi), the colour count and
// 0 important colours.
Writer InfoHeader(int w, int h, int bits, int compression, int colors = 0, uint32_t size = 40)
{
    Writer f;
    f.u32(size).u32((uint32_t)w).u32((uint32_t)h).u16(1).u16((unsigned)bits).u32((uint32_t)compression);
    f.u32(0).u32(3780).u32(3780).u32((uint32_t)colors).u32(0);
    return f;
}

// Prepends the 14-byte file header: the BM signature as the little-endian word 0x4D42, the total
// size 14 + DIB, two reserved zeros and the pixel offset the caller passes.
Bytes WithFileHeader(const Bytes &dib, uint32_t offset)
{
    Writer f;
    f.u16(0x4D42).u32((uint32_t)(14 + dib.size())).u16(0).u16(0).u32(offset);
    f.bytes(dib);
    return f.data;
}

// n entries in blue, green, red, reserved order, entry i being gray level i with reserved 0, 4 * n
// bytes in all.
Bytes GrayPalette(int n)
{
    Bytes p;
    for (int i = 0; i < n; ++i) {
        p.push_back((uint8_t)i);
        p.push_back((uint8_t)i);
        p.push_back((uint8_t)i);
        p.push_back(0);
    }
    return p;
}

} // namespace

TEST(Bmp, HeaderlessDibDecodesLikeTheFile)
{
    Writer dib = InfoHeader(3, 2, 8, 0);
    dib.bytes(GrayPalette(256));
    // Each 3-pixel row is padded to 4 bytes; the first stored row is y 0, so index 1 + x + 3y
    // holds.
    dib.bytes(Bytes{1, 2, 3, 0, 4, 5, 6, 0});
    DibImage a, b;
    ASSERT_TRUE(samples::Decode(a, dib.data, FORMAT_BMP));
    // Offset 14 + 40 + 1024 skips the file header, the info header and 256 four-byte palette
    // entries.
    ASSERT_TRUE(samples::Decode(b, WithFileHeader(dib.data, 14 + 40 + 1024), FORMAT_BMP));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(a.GetPixelIndex(x, y), 1 + x + 3 * y);
            EXPECT_EQ(b.GetPixelIndex(x, y), 1 + x + 3 * y);
        }
    EXPECT_EQ(a.info.x_dpi, 96);
    EXPECT_EQ(b.GetPaletteColor(200).rgbGreen, 200);
}

TEST(Bmp, CoreHeaderWithThreeBytePalette)
{
    Writer f;
    // Core header: size 12, then 16-bit width 2, height 1, planes 1 and depth 4, followed by 16
    // three-byte entries (48 bytes).
    f.u32(12).u16(2).u16(1).u16(1).u16(4);
    for (int i = 0; i < 16; ++i)
        f.u8((unsigned)i).u8((unsigned)(i * 2)).u8((unsigned)(i * 3)); // blue, green, red
    // 0x5F packs two 4-bit pixels, high nibble first, 5 then 15; the three zeros pad the row to 4
    // bytes.
    f.u8(0x5F).u8(0).u8(0).u8(0);
    DibImage image;
    ASSERT_TRUE(samples::Decode(image, WithFileHeader(f.data, 14 + 12 + 48), FORMAT_BMP));
    ASSERT_EQ(image.GetBpp(), 4);
    EXPECT_EQ(image.GetPixelIndex(0, 0), 5);
    EXPECT_EQ(image.GetPixelIndex(1, 0), 15);
    RGBQUAD c = image.GetPaletteColor(15);
    EXPECT_EQ(c.rgbBlue, 15);
    EXPECT_EQ(c.rgbGreen, 30);
    EXPECT_EQ(c.rgbRed, 45);
    // Three-byte entries get a reserved byte of 0.
    EXPECT_EQ(c.rgbReserved, 0);
}

TEST(Bmp, SixteenBitDefaultsTo555)
{
    Writer f = InfoHeader(2, 1, 16, 0);
    // Without masks, 16 bits read as 5-5-5: 0x7FFF sets every channel to 31, scaled to 31 << 3 =
    // 248, and 0x001F is blue alone.
    f.u16(0x7FFF).u16(0x001F);
    DibImage image;
    ASSERT_TRUE(samples::Decode(image, WithFileHeader(f.data, 54), FORMAT_BMP));
    // 16-bit input is stored as 24-bit.
    ASSERT_EQ(image.GetBpp(), 24);
    RGBQUAD white = image.GetPixelColor(0, 0), blue = image.GetPixelColor(1, 0);
    EXPECT_EQ(white.rgbRed, 248);
    EXPECT_EQ(white.rgbGreen, 248);
    EXPECT_EQ(white.rgbBlue, 248);
    EXPECT_EQ(blue.rgbBlue, 248);
    EXPECT_EQ(blue.rgbRed, 0);
}

TEST(Bmp, SixteenBitWithMasks565)
{
    Writer f = InfoHeader(1, 2, 16, 3);
    // Compression 3 puts three masks after the header, hence offset 54 + 12; a 1-pixel 16-bit row
    // takes 2 bytes plus 2 of padding.
    f.u32(0xF800).u32(0x07E0).u32(0x001F);
    f.u16(0x07E0).u16(0).u16(0xF800).u16(0);
    DibImage image;
    ASSERT_TRUE(samples::Decode(image, WithFileHeader(f.data, 54 + 12), FORMAT_BMP));
    // 0x07E0 is green's six bits, 63 << 2 = 252; 0xF800 is red's five, 31 << 3 = 248.
    EXPECT_EQ(image.GetPixelColor(0, 0).rgbGreen, 252);
    EXPECT_EQ(image.GetPixelColor(0, 0).rgbRed, 0);
    EXPECT_EQ(image.GetPixelColor(0, 1).rgbRed, 248);
}

TEST(Bmp, ThirtyTwoBitBitfields)
{
    Writer f = InfoHeader(2, 1, 32, 3);
    f.u32(0xFF0000).u32(0xFF00).u32(0xFF);
    f.bytes(Bytes{10, 20, 30, 99, 40, 50, 60, 99});
    DibImage image;
    ASSERT_TRUE(samples::Decode(image, WithFileHeader(f.data, 54 + 12), FORMAT_BMP));
    // Bytes are read blue, green, red with the fourth ignored, so pixel 1 is 40, 50, 60.
    EXPECT_EQ(image.GetPixelColor(1, 0).rgbBlue, 40);
    EXPECT_EQ(image.GetPixelColor(1, 0).rgbRed, 60);
    Writer plain = InfoHeader(1, 1, 32, 0);
    plain.u32(0);
    // 32 bits without masks is refused with the message for a compression the depth cannot take.
    EXPECT_FALSE(samples::Decode(image, WithFileHeader(plain.data, 54), FORMAT_BMP));
    EXPECT_STREQ(image.GetLastError(), "unknown compression");
}

TEST(Bmp, Rle8)
{
    Writer f = InfoHeader(4, 2, 8, 1);
    f.bytes(GrayPalette(256));
    // 03 07 writes three 7s, 00 00 ends the line, 02 09 writes two 9s and 00 01 ends the bitmap;
    // pixels never written stay 0.
    f.bytes(Bytes{0x03, 0x07, 0x00, 0x00, 0x02, 0x09, 0x00, 0x01});
    DibImage image;
    ASSERT_TRUE(samples::Decode(image, WithFileHeader(f.data, 14 + 40 + 1024), FORMAT_BMP));
    EXPECT_EQ(image.GetPixelIndex(0, 0), 7);
    EXPECT_EQ(image.GetPixelIndex(2, 0), 7);
    EXPECT_EQ(image.GetPixelIndex(3, 0), 0);
    EXPECT_EQ(image.GetPixelIndex(0, 1), 9);
    EXPECT_EQ(image.GetPixelIndex(1, 1), 9);
    EXPECT_EQ(image.GetPixelIndex(2, 1), 0);
}

TEST(Bmp, Rle8AbsoluteAndDelta)
{
    Writer f = InfoHeader(6, 3, 8, 1);
    f.bytes(GrayPalette(256));
    // Absolute run of 3 (padded), delta (1, 1), encoded run, end.
    f.bytes(Bytes{0x00, 0x03, 5, 6, 7, 0x00, 0x00, 0x02, 0x01, 0x01, 0x02, 0x08, 0x00, 0x01});
    DibImage image;
    ASSERT_TRUE(samples::Decode(image, WithFileHeader(f.data, 14 + 40 + 1024), FORMAT_BMP));
    // Trace: 5, 6 and 7 fill x 0 to 2 of row 0; the delta moves from (3,0) to (4,1); the run puts
    // 8 at (4,1) and (5,1), leaving (3,1) at 0.
    EXPECT_EQ(image.GetPixelIndex(0, 0), 5);
    EXPECT_EQ(image.GetPixelIndex(2, 0), 7);
    EXPECT_EQ(image.GetPixelIndex(4, 1), 8);
    EXPECT_EQ(image.GetPixelIndex(5, 1), 8);
    EXPECT_EQ(image.GetPixelIndex(3, 1), 0);
}

TEST(Bmp, Rle4)
{
    Writer f = InfoHeader(8, 1, 4, 2);
    f.bytes(GrayPalette(16));
    // Encoded run of 3 alternating 1 and 2, absolute run of 3 (3, 4, 5) in
    // two bytes (already on a 16-bit boundary), encoded run of two 6s.
    f.bytes(Bytes{0x03, 0x12, 0x00, 0x03, 0x34, 0x50, 0x02, 0x66, 0x00, 0x01});
    DibImage image;
    // Offset 14 + 40 + 64 covers the 16-entry palette.
    ASSERT_TRUE(samples::Decode(image, WithFileHeader(f.data, 14 + 40 + 64), FORMAT_BMP));
    // 03 12 gives 1, 2, 1; the absolute run gives 3, 4, 5; 02 66 gives 6, 6.
    int expected[8] = {1, 2, 1, 3, 4, 5, 6, 6};
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(image.GetPixelIndex(x, 0), expected[x]) << x;
}

TEST(Bmp, Errors)
{
    DibImage image;
    // Ten bytes of 'B' lack the BM signature.
    EXPECT_FALSE(samples::Decode(image, Bytes(10, 'B'), FORMAT_BMP));
    EXPECT_STREQ(image.GetLastError(), "Not a BMP");
    // The twenty zero bytes make an all-zero info header.
    EXPECT_FALSE(samples::Decode(image, WithFileHeader(Bytes(20, 0), 0), FORMAT_BMP));
    EXPECT_STREQ(image.GetLastError(), "Error reading BMP info");
    // Compression 3 is refused at 8 bits; below, RLE8 at 24 bits and a negative (top-down) height
    // give the messages checked.
    Writer c3 = InfoHeader(1, 1, 8, 3);
    c3.bytes(GrayPalette(256)).u32(0);
    EXPECT_FALSE(samples::Decode(image, WithFileHeader(c3.data, 0), FORMAT_BMP));
    EXPECT_STREQ(image.GetLastError(), "compression type not supported");
    Writer rle24 = InfoHeader(1, 1, 24, 1);
    rle24.u32(0);
    EXPECT_FALSE(samples::Decode(image, WithFileHeader(rle24.data, 0), FORMAT_BMP));
    EXPECT_STREQ(image.GetLastError(), "unknown compression");
    Writer top_down = InfoHeader(1, -1, 24, 0);
    top_down.u32(0);
    EXPECT_FALSE(samples::Decode(image, WithFileHeader(top_down.data, 0), FORMAT_BMP));
    EXPECT_STREQ(image.GetLastError(), "Can't allocate memory");
}

TEST(Bmp, RoundTrips)
{
    for (int bits : {1, 4, 8, 24}) {
        DibImage image = samples::Pattern(7, 5, bits);
        image.SetXDpi(300);
        Bytes file = samples::Encode(image, FORMAT_BMP);
        ASSERT_FALSE(file.empty());
        uint32_t size, offset;
        // The file size sits at byte 2 and the pixel offset at byte 10 of the file header, both
        // little-endian.
        memcpy(&size, &file[2], 4);
        memcpy(&offset, &file[10], 4);
        EXPECT_EQ(size, file.size());
        // The size must equal the headers plus palette plus the row-padded image bytes, and the
        // offset the same without the image.
        EXPECT_EQ(size, 14 + 40 + image.GetPaletteSize() + image.header.biSizeImage);
        EXPECT_EQ(offset, 14 + 40 + image.GetPaletteSize());
        DibImage back;
        ASSERT_TRUE(samples::Decode(back, file, FORMAT_BMP)) << bits;
        ASSERT_EQ(back.GetBpp(), bits);
        // 300 dpi survives the trip through pixels per metre and back.
        EXPECT_EQ(back.info.x_dpi, 300);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) {
                // Colours are compared, not indices, so the palette the encoder writes must
                // reproduce each pixel.
                RGBQUAD a = image.GetPixelColor(x, y), b = back.GetPixelColor(x, y);
                EXPECT_EQ(a.rgbRed, b.rgbRed);
                EXPECT_EQ(a.rgbGreen, b.rgbGreen);
                EXPECT_EQ(a.rgbBlue, b.rgbBlue);
            }
    }
}
