/*
 * Checks the DibImage core: Create rounding a depth up to 1, 4, 8 or 24 bits and laying out
 * header, palette and padded rows in one block, the size limits, the defaults and dpi conversion,
 * and how buffers change hands through TakeOver, ShareFrom views, the copy constructor and
 * assignment. Further tests pin down packed pixel bit order, what reads and writes outside the
 * image give, palette lookup, gray ramps, blending and swapping, bitfield conversion into 24 bits,
 * Clear, SwapRedBlue, and that drawing calls on a disabled or empty image return 0.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "image/dib_image.h"

namespace {

// Builds an RGBQUAD from red, green, blue and an optional fourth byte, so tests can state colours
// in r, g, b order.
RGBQUAD Quad(int r, int g, int b, int a = 0)
{
    RGBQUAD q;
    q.rgbRed = (uint8_t)r;
    q.rgbGreen = (uint8_t)g;
    q.rgbBlue = (uint8_t)b;
    q.rgbReserved = (uint8_t)a;
    return q;
}

} // namespace

TEST(DibImage, CreateRoundsTheDepth)
{
    // Asked depths round up: 0 and 1 to 1 bit, 2 to 4 bits, 5 to 8 bits, and anything above 8 to
    // 24 bits with no palette.
    struct Case {
        int asked, bits, colors;
    } cases[] = {{0, 1, 2}, {1, 1, 2}, {2, 4, 16}, {4, 4, 16}, {5, 8, 256}, {8, 8, 256},
                 {15, 24, 0}, {16, 24, 0}, {32, 24, 0}};
    for (const Case &c : cases) {
        DibImage image(7, 3, c.asked);
        ASSERT_TRUE(image.IsValid()) << c.asked;
        EXPECT_EQ(image.GetBpp(), c.bits) << c.asked;
        EXPECT_EQ(image.GetNumColors(), (uint32_t)c.colors) << c.asked;
        // Rows pad to a multiple of 32 bits: 7 pixels at 4 bits are 28 bits, (28 + 31) >> 5 = 1
        // word = 4 bytes; at 24 bits, 168 bits give 6 words = 24 bytes.
        EXPECT_EQ(image.GetRowBytes(), (uint32_t)(((7 * c.bits + 31) >> 5) << 2)) << c.asked;
        EXPECT_EQ(image.header.biSizeImage, image.GetRowBytes() * 3);
        // The block holds the 40-byte header, 4 bytes per palette entry and the image, and it
        // begins with a copy of header.
        EXPECT_EQ(image.GetSize(), 40 + (uint32_t)c.colors * 4 + image.header.biSizeImage);
        EXPECT_EQ(image.info.color_kind, c.bits <= 8 ? COLOR_KIND_INDEXED : COLOR_KIND_RGB);
        EXPECT_EQ(memcmp(image.block, &image.header, sizeof image.header), 0);
        for (uint32_t i = 0; i < image.GetNumColors(); ++i)
            EXPECT_EQ(image.GetPaletteColor((uint8_t)i).rgbRed, 0);
    }
}

TEST(DibImage, NewRowsReadAsZero)
{
    DibImage image(13, 9, 24);
    for (uint32_t i = 0; i < image.header.biSizeImage; ++i)
        ASSERT_EQ(image.GetBits()[i], 0);
}

TEST(DibImage, CreateRefusesSizesBeyond32BitByteCounts)
{
    DibImage image;
    // 65535 x 65535 at 24 bits needs about 12.9 GB: its size field would wrap.
    EXPECT_EQ(image.Create(65535, 65535, 24, FORMAT_BMP), nullptr);
    EXPECT_FALSE(image.IsValid());
    // Zero width and negative height are refused too, while a small valid size still succeeds on
    // the same object.
    EXPECT_EQ(image.Create(0, 5, 8, FORMAT_BMP), nullptr);
    EXPECT_EQ(image.Create(5, -5, 8, FORMAT_BMP), nullptr);
    EXPECT_NE(image.Create(5, 5, 8, FORMAT_BMP), nullptr);
}

TEST(DibImage, DefaultsOfInit)
{
    DibImage image(FORMAT_PNG);
    EXPECT_EQ(image.info.format, FORMAT_PNG);
    EXPECT_EQ(image.info.jpeg_quality, 75);
    EXPECT_EQ(image.info.alpha_max, 255);
    EXPECT_EQ(image.info.transparent_index, -1);
    EXPECT_EQ(image.info.enabled, 1);
    EXPECT_EQ(image.info.x_dpi, 72);
    // 72 dpi is 2835 pixels per metre (72 * 39.37 is about 2834.6, rounded); 300 gives 11811 and
    // 96 gives 3780.
    EXPECT_EQ(image.header.biXPelsPerMeter, 2835);
    EXPECT_EQ(image.header.biSize, 40u);
    image.SetXDpi(300);
    EXPECT_EQ(image.header.biXPelsPerMeter, 11811);
    image.SetYDpi(96);
    EXPECT_EQ(image.header.biYPelsPerMeter, 3780);
}

TEST(DibImage, TakeOverEmptiesTheSource)
{
    DibImage target(2, 2, 8);
    DibImage *source = new DibImage(5, 4, 24);
    source->AlphaCreate();
    uint8_t *block = source->block;
    uint8_t *alpha = source->alpha;
    // TakeOver moves the block and alpha plane and zeroes the source's header and info, so the
    // source no longer refers to them.
    target.TakeOver(*source);
    EXPECT_EQ(source->block, nullptr);
    EXPECT_EQ(source->alpha, nullptr);
    BITMAPINFOHEADER zero;
    memset(&zero, 0, sizeof zero);
    EXPECT_EQ(memcmp(&source->header, &zero, sizeof zero), 0);
    EXPECT_EQ(source->info.jpeg_quality, 0);
    delete source; // frees nothing
    EXPECT_EQ(target.block, block);
    EXPECT_EQ(target.alpha, alpha);
    EXPECT_EQ(target.GetWidth(), 5);
    // The target indexes with the taken header: width 5, so (4,3) is its last pixel.
    target.SetPixelColor(4, 3, Quad(1, 2, 3));
    EXPECT_EQ(target.GetPixelColor(4, 3).rgbGreen, 2);
}

TEST(DibImage, ViewingImageFreesNothing)
{
    DibImage source(3, 3, 8);
    source.SetPixelIndex(1, 1, 9);
    {
        DibImage *view = new DibImage;
        // The view points at the source's block and records the source in shared_from, so deleting
        // the view leaves the source's pixels.
        view->ShareFrom(&source);
        EXPECT_EQ(view->block, source.block);
        EXPECT_EQ(view->info.shared_from, &source);
        EXPECT_EQ(view->GetPixelIndex(1, 1), 9);
        delete view;
    }
    EXPECT_EQ(source.GetPixelIndex(1, 1), 9);
    DibImage nothing;
    // Sharing from null leaves an invalid image.
    nothing.ShareFrom(nullptr);
    EXPECT_FALSE(nothing.IsValid());
}

TEST(DibImage, ViewFreesNeitherPlane)
{
    // A view, and a view whose planes are dropped, leave the source's alpha
    // plane and selection mask to the source.
    DibImage source(3, 3, 24);
    ASSERT_NE(source.AlphaCreate(), nullptr);
    source.AlphaSetPixel(1, 1, 77);
    source.SelectionAddRect(0, 0, 2, 2);
    for (bool drop : {false, true}) {
        DibImage *view = new DibImage;
        view->ShareFrom(&source);
        EXPECT_EQ(view->AlphaGet(1, 1), 77);
        if (drop) {
            view->AlphaDelete();
            view->SelectionDelete();
        }
        delete view;
    }
    EXPECT_EQ(source.AlphaGet(1, 1), 77);
    EXPECT_TRUE(source.SelectionIsInside(1, 1));
    // The rectangle 0..2 selects only x and y 0 and 1, so (2,2) is outside.
    EXPECT_FALSE(source.SelectionIsInside(2, 2));
}

TEST(DibImage, CopyAndAssignment)
{
    DibImage source(4, 2, 4);
    source.SetPaletteColor(3, 10, 20, 30, 0);
    source.SetPixelIndex(2, 1, 3);
    source.AlphaCreate();
    source.AlphaSetPixel(2, 1, 77);
    source.info.transparent_index = 3;

    // With all three flags true, the copy gets its own block with pixels, alpha and info; with all
    // false, it still carries the palette but no alpha.
    DibImage full(source, true, true, true);
    EXPECT_EQ(full.GetPixelIndex(2, 1), 3);
    EXPECT_EQ(full.AlphaGet(2, 1), 77);
    EXPECT_EQ(full.info.transparent_index, 3);
    EXPECT_NE(full.block, source.block);

    DibImage palette_only(source, false, false, false);
    EXPECT_EQ(palette_only.GetPaletteColor(3).rgbGreen, 20);
    EXPECT_FALSE(palette_only.HasAlpha());

    DibImage assigned;
    // Assignment brings pixels and alpha as the full copy does.
    assigned = source;
    EXPECT_EQ(assigned.GetPixelIndex(2, 1), 3);
    EXPECT_EQ(assigned.AlphaGet(2, 1), 77);
}

TEST(DibImage, PackedPixelLayout)
{
    DibImage four(4, 1, 4);
    four.SetPixelIndex(0, 0, 0xA);
    four.SetPixelIndex(1, 0, 0x5);
    four.SetPixelIndex(3, 0, 0x1F); // low nibble only
    // At 4 bits the first pixel takes the high nibble, so A then 5 give 0xA5; 0x1F keeps only F,
    // in the low nibble of byte 1 for pixel 3.
    EXPECT_EQ(four.GetBits()[0], 0xA5);
    EXPECT_EQ(four.GetBits()[1], 0x0F);

    DibImage one(10, 1, 1);
    one.SetPixelIndex(0, 0, 1);
    one.SetPixelIndex(9, 0, 3);
    // At 1 bit, pixel 0 is the top bit (0x80) and pixel 9 is bit 6 of byte 1 (0x40); 3 is stored
    // as its low bit, 1.
    EXPECT_EQ(one.GetBits()[0], 0x80);
    EXPECT_EQ(one.GetBits()[1], 0x40);
    EXPECT_EQ(one.GetPixelIndex(9, 0), 1);
    one.SetPixelIndex(0, 0, 0);
    EXPECT_EQ(one.GetBits()[0], 0x00);
}

TEST(DibImage, ReadsOutsideTheImage)
{
    DibImage indexed(3, 3, 8);
    indexed.SetPaletteColor(4, 1, 2, 3, 0);
    EXPECT_EQ(indexed.GetPixelIndex(-1, 0), 0);
    indexed.info.transparent_index = 4;
    // An indexed read outside the image returns the transparent index when one is set, else 0; the
    // colour read returns that entry, whose blue is 3.
    EXPECT_EQ(indexed.GetPixelIndex(-1, 0), 4);
    EXPECT_EQ(indexed.GetPixelIndex(0, 3), 4);
    EXPECT_EQ(indexed.GetPixelColor(3, 0).rgbBlue, 3);

    DibImage rgb(3, 3, 24);
    rgb.info.background = Quad(9, 8, 7, 6);
    rgb.info.transparent_index = 0;
    RGBQUAD outside = rgb.GetPixelColor(-5, 1);
    // With a transparent index set, an RGB read outside the image gives info.background, fourth
    // byte included.
    EXPECT_EQ(outside.rgbRed, 9);
    EXPECT_EQ(outside.rgbReserved, 6);
    RGBQUAD inside = rgb.GetPixelColor(1, 1);
    EXPECT_EQ(inside.rgbReserved, 6); // the background's fourth byte
    // For an RGB image the transparent colour is the background.
    EXPECT_EQ(rgb.GetTransparentColor().rgbGreen, 8);
    rgb.SetPixelColor(3, 3, Quad(1, 1, 1)); // ignored
    rgb.SetPixelIndex(0, 0, 5);            // no palette: ignored
}

TEST(DibImage, PaletteOperations)
{
    DibImage image(2, 2, 8);
    image.SetPaletteColor(1, 10, 0, 0, 0);
    image.SetPaletteColor(2, 10, 0, 0, 0);
    image.SetPaletteColor(0, 200, 200, 200, 0);
    // Equal distances: the lower index wins; exact match returns at once.
    EXPECT_EQ(image.GetNearestIndex(Quad(12, 0, 0)), 1);
    EXPECT_EQ(image.GetNearestIndex(Quad(200, 200, 200)), 0);

    DibImage gray(2, 2, 4);
    gray.SetGrayPalette();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(gray.GetPaletteColor((uint8_t)i).rgbRed, 17 * i);
    // Only the full 256-entry ramp counts as grayscale; the 16- and 2-entry ramps and a
    // paletteless image do not.
    EXPECT_FALSE(gray.IsGrayScale());

    DibImage ramp(2, 2, 8);
    ramp.SetGrayPalette();
    EXPECT_TRUE(ramp.IsGrayScale());
    EXPECT_FALSE(DibImage(2, 2, 24).IsGrayScale());
    DibImage bw(2, 2, 1);
    bw.SetGrayPalette();
    EXPECT_FALSE(bw.IsGrayScale());

    ramp.BlendPalette(RGB(255, 0, 0), 150);
    // A percentage of 150 gives the pure blend colour.
    EXPECT_EQ(ramp.GetPaletteColor(7).rgbRed, 255);
    EXPECT_EQ(ramp.GetPaletteColor(7).rgbGreen, 0);
    DibImage half(1, 1, 1);
    half.SetPaletteColor(1, 100, 100, 100, 0);
    half.BlendPalette(RGB(0, 0, 200), 25);
    // At 25 %: red 100 * 75 / 100 = 75, blue (100 * 75 + 200 * 25) / 100 = 125.
    EXPECT_EQ(half.GetPaletteColor(1).rgbRed, 75);
    EXPECT_EQ(half.GetPaletteColor(1).rgbBlue, 125);

    uint8_t reds[3] = {1, 2, 3};
    DibImage p(1, 1, 4);
    p.SetPalette(3, reds, nullptr, nullptr);
    // With the green and blue arrays null, entry 2's blue still reads the red array's 3.
    EXPECT_EQ(p.GetPaletteColor(2).rgbBlue, 3);
    uint8_t triples[6] = {9, 8, 7, 6, 5, 4};
    // Packed triples are read red, green, blue, so entry 1 becomes (6,5,4).
    p.SetPalette(triples, 2);
    EXPECT_EQ(p.GetPaletteColor(1).rgbRed, 6);
    EXPECT_EQ(p.GetPaletteColor(1).rgbBlue, 4);
    uint8_t r, g, b;
    EXPECT_TRUE(p.GetPaletteRgb(0, &r, &g, &b));
    EXPECT_EQ(g, 8);
    // A 24-bit image has no palette, so GetPaletteRgb fails.
    EXPECT_FALSE(DibImage(1, 1, 24).GetPaletteRgb(0, &r, &g, &b));
}

TEST(DibImage, SwapIndexExchangesEntriesAndPixels)
{
    DibImage image(3, 1, 8);
    image.SetPaletteColor(1, 1, 1, 1, 0);
    image.SetPaletteColor(2, 2, 2, 2, 0);
    image.SetPixelIndex(0, 0, 1);
    image.SetPixelIndex(1, 0, 2);
    image.SetPixelIndex(2, 0, 0);
    // Swapping exchanges both palette entries and every pixel that uses them; pixels of other
    // indices stay, and swapping an index with itself changes nothing.
    image.SwapIndex(1, 2);
    EXPECT_EQ(image.GetPixelIndex(0, 0), 2);
    EXPECT_EQ(image.GetPixelIndex(1, 0), 1);
    EXPECT_EQ(image.GetPixelIndex(2, 0), 0);
    EXPECT_EQ(image.GetPaletteColor(1).rgbRed, 2);
    image.SwapIndex(2, 2);
    EXPECT_EQ(image.GetPixelIndex(0, 0), 2);
}

TEST(DibImage, StandardPalettes)
{
    DibImage four(1, 1, 4);
    // The 16- and 256-entry standard palettes are checked at a few fixed entries.
    four.SetStdPalette();
    EXPECT_EQ(four.GetPaletteColor(7).rgbRed, 192);
    EXPECT_EQ(four.GetPaletteColor(9).rgbRed, 255);
    EXPECT_EQ(four.GetPaletteColor(9).rgbGreen, 0);
    DibImage eight(1, 1, 8);
    eight.SetStdPalette();
    EXPECT_EQ(eight.GetPaletteColor(8).rgbGreen, 220);
    EXPECT_EQ(eight.GetPaletteColor(10).rgbBlue, 212);
    EXPECT_EQ(eight.GetPaletteColor(15).rgbBlue, 37);
    EXPECT_EQ(eight.GetPaletteColor(246).rgbGreen, 251);
    EXPECT_EQ(eight.GetPaletteColor(255).rgbBlue, 255);
}

TEST(DibImage, Bitfields565AndThirtyTwo)
{
    DibImage image(2, 1, 24);
    uint8_t src[4] = {0xFF, 0xFF, 0x1F, 0x00};
    // Source words are little-endian: FF FF is 0xFFFF, every channel full, scaled under 5-6-5 to
    // 248, 252, 248; 1F 00 is pure blue.
    image.ConvertBitfields(src, 0xF800, 0x07E0, 0x001F, 16);
    RGBQUAD white = image.GetPixelColor(0, 0);
    EXPECT_EQ(white.rgbBlue, 248);
    EXPECT_EQ(white.rgbGreen, 252);
    EXPECT_EQ(white.rgbRed, 248);
    RGBQUAD blue = image.GetPixelColor(1, 0);
    EXPECT_EQ(blue.rgbBlue, 248);
    EXPECT_EQ(blue.rgbRed, 0);

    uint8_t src32[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // With 32 bits and zero masks, bytes are taken blue, green, red with the fourth dropped, so
    // pixel 1 gets 5, 6, 7.
    image.ConvertBitfields(src32, 0, 0, 0, 32);
    EXPECT_EQ(image.GetPixelColor(1, 0).rgbBlue, 5);
    EXPECT_EQ(image.GetPixelColor(1, 0).rgbRed, 7);
}

TEST(DibImage, ClearAndSwapRedBlue)
{
    DibImage image(2, 2, 24);
    // Clear fills every pixel byte with the value.
    image.Clear(0x33);
    EXPECT_EQ(image.GetPixelColor(1, 1).rgbGreen, 0x33);
    uint8_t row[7] = {1, 2, 3, 4, 5, 6, 7};
    // SwapRedBlue exchanges bytes 0 and 2 of each whole 3-byte group; the seventh byte, past the
    // last group, stays.
    image.SwapRedBlue(row, 7);
    EXPECT_EQ(row[0], 3);
    EXPECT_EQ(row[3], 6);
    EXPECT_EQ(row[6], 7);
}

TEST(DibImage, DrawingNeedsAnEnabledImage)
{
    DibImage image(2, 2, 24);
    image.info.enabled = 0;
    // The HDC is a dummy value; each drawing call on a disabled image, or on one without pixels,
    // must return 0.
    EXPECT_EQ(image.Draw(reinterpret_cast<HDC>(1), 0, 0), 0);
    EXPECT_EQ(image.Stretch(reinterpret_cast<HDC>(1), 0, 0, 4, 4), 0);
    DibImage empty;
    EXPECT_EQ(empty.Draw(reinterpret_cast<HDC>(1), 0, 0), 0);
    EXPECT_EQ(empty.Tile(reinterpret_cast<HDC>(1), nullptr), 0);
    // A null device context gives a null bitmap.
    EXPECT_EQ(image.ToDeviceBitmap(nullptr), nullptr);
}
