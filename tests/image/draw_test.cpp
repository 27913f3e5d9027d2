/*
 * Tests DibImage drawing onto a GDI device context: each test builds a Canvas (a memory DC holding
 * a 24-bit DIB section painted one colour), skips if that DC can't be made, draws an image and
 * reads pixels back with GetPixel. Quads gives each of its four pixels a distinct colour so
 * placement can be checked, bearing in mind that DibImage rows count from the bottom while DC rows
 * count from the top. Drawing at its own size, nearest-neighbour enlargement, palette
 * transparency, alpha blending, tiling, stretching and a round trip through a device bitmap are
 * covered.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "image/dib_image.h"
#include "image/sample_files.h"

namespace {

// A memory DC on a 24-bit DIB section, filled with one colour.
struct Canvas {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    Canvas(int w, int h, COLORREF fill)
    {
        // Zeroing leaves biCompression at BI_RGB and biSizeImage at 0, which uncompressed DIBs
        // allow; a positive biHeight makes the section bottom-up.
        BITMAPINFO bmi;
        memset(&bmi, 0, sizeof bmi);
        bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bmi.bmiHeader.biWidth = w;
        bmi.bmiHeader.biHeight = h;
        bmi.bmiHeader.biPlanes = 1;
        bmi.bmiHeader.biBitCount = 24;
        dc = CreateCompatibleDC(nullptr);
        void *bits = nullptr;
        bitmap = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
        // old stays null unless both objects exist and the select succeeds, so Ok() and the
        // destructor can both rely on it.
        if (dc && bitmap)
            old = SelectObject(dc, bitmap);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                SetPixel(dc, x, y, fill);
    }
    ~Canvas()
    {
        // The original bitmap goes back into the DC before DeleteObject, since GDI won't delete a
        // bitmap still selected into a DC.
        if (old)
            SelectObject(dc, old);
        if (bitmap)
            DeleteObject(bitmap);
        if (dc)
            DeleteDC(dc);
    }
    bool Ok() const { return dc && bitmap && old; }
};

// A 2 x 2 image: top row red, green; bottom row blue, white.
DibImage Quads()
{
    DibImage image(2, 2, 24);
    // Row 1 is the top row, because DibImage rows count from the bottom.
    image.SetPixelColor(0, 1, RGB(255, 0, 0));
    image.SetPixelColor(1, 1, RGB(0, 255, 0));
    image.SetPixelColor(0, 0, RGB(0, 0, 255));
    image.SetPixelColor(1, 0, RGB(255, 255, 255));
    return image;
}

} // namespace

TEST(Draw, AtItsOwnSize)
{
    Canvas canvas(6, 6, RGB(1, 2, 3));
    if (!canvas.Ok())
        GTEST_SKIP() << "no memory DCs in this platform layer";
    DibImage image = Quads();
    ASSERT_EQ(image.Draw(canvas.dc, 2, 3), 1);
    // DC coordinates count from the top: the image's top row lands on row 3.
    EXPECT_EQ(GetPixel(canvas.dc, 2, 3), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(canvas.dc, 3, 3), RGB(0, 255, 0));
    EXPECT_EQ(GetPixel(canvas.dc, 2, 4), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(canvas.dc, 3, 4), RGB(255, 255, 255));
    // The pixel left of the image keeps the fill colour, showing nothing is drawn outside the
    // image.
    EXPECT_EQ(GetPixel(canvas.dc, 1, 3), RGB(1, 2, 3));
}

TEST(Draw, EnlargedByNearestNeighbour)
{
    Canvas canvas(8, 8, RGB(0, 0, 0));
    if (!canvas.Ok())
        GTEST_SKIP() << "no memory DCs in this platform layer";
    DibImage image = Quads();
    // Scaling 2 x 2 to 4 x 4 makes each source pixel a 2 x 2 block: (1, 1) is still red, (3, 0) is
    // green, and (4, 4) lies outside and stays black.
    ASSERT_EQ(image.Draw(canvas.dc, 0, 0, 4, 4), 1);
    EXPECT_EQ(GetPixel(canvas.dc, 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(canvas.dc, 1, 1), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(canvas.dc, 3, 0), RGB(0, 255, 0));
    EXPECT_EQ(GetPixel(canvas.dc, 0, 3), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(canvas.dc, 3, 3), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(canvas.dc, 4, 4), RGB(0, 0, 0));
}

TEST(Draw, TransparencyAndAlphaBlend)
{
    Canvas canvas(4, 4, RGB(100, 100, 100));
    if (!canvas.Ok())
        GTEST_SKIP() << "no memory DCs in this platform layer";
    // Pixel (0, 0) keeps index 0, which is marked transparent below, so the grey canvas must show
    // through there.
    DibImage image(2, 1, 8);
    image.SetPaletteColor(0, 0, 0, 0, 0);
    image.SetPaletteColor(1, 200, 0, 0, 0);
    image.SetPixelIndex(1, 0, 1);
    image.info.transparent_index = 0;
    ASSERT_EQ(image.Draw(canvas.dc, 0, 0), 1);
    EXPECT_EQ(GetPixel(canvas.dc, 0, 0), RGB(100, 100, 100)); // transparent
    EXPECT_EQ(GetPixel(canvas.dc, 1, 0), RGB(200, 0, 0));

    DibImage glass(1, 1, 24);
    glass.SetPixelColor(0, 0, RGB(255, 255, 255));
    glass.AlphaCreate();
    glass.AlphaSet(128);
    ASSERT_EQ(glass.Draw(canvas.dc, 2, 2), 1);
    // a = (256 x 128) >> 8 = 128: (100 x 127 + 255 x 128) >> 8 = 177.
    EXPECT_EQ(GetPixel(canvas.dc, 2, 2), RGB(177, 177, 177));
}

TEST(Draw, TileAndDeviceBitmap)
{
    Canvas canvas(5, 3, RGB(0, 0, 0));
    if (!canvas.Ok())
        GTEST_SKIP() << "no memory DCs in this platform layer";
    DibImage image = Quads();
    RECT area = {0, 0, 5, 3};
    // Tiling repeats the 2 x 2 image from the area's corner: (4, 2) has even x and y and lands on
    // red, while (3, 1) has odd x and y and lands on white.
    ASSERT_EQ(image.Tile(canvas.dc, &area), 1);
    EXPECT_EQ(GetPixel(canvas.dc, 2, 0), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(canvas.dc, 4, 2), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(canvas.dc, 3, 1), RGB(255, 255, 255));

    // The caller owns the returned bitmap and deletes it once FromBitmap has copied it.
    HBITMAP bitmap = image.ToDeviceBitmap(canvas.dc);
    ASSERT_NE(bitmap, nullptr);
    DibImage back;
    back.FromBitmap(bitmap);
    DeleteObject(bitmap);
    ASSERT_TRUE(back.IsValid());
    EXPECT_EQ(back.GetWidth(), 2);
    EXPECT_EQ(QuadToRgb(back.GetPixelColor(1, 1)), RGB(0, 255, 0));
    EXPECT_EQ(QuadToRgb(back.GetPixelColor(0, 0)), RGB(0, 0, 255));
}

TEST(Draw, StretchWithAndWithoutTransparency)
{
    Canvas canvas(8, 8, RGB(9, 9, 9));
    if (!canvas.Ok())
        GTEST_SKIP() << "no memory DCs in this platform layer";
    DibImage image = Quads();
    ASSERT_EQ(image.Stretch(canvas.dc, 0, 0, 4, 4), 1);
    EXPECT_EQ(GetPixel(canvas.dc, 1, 1), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(canvas.dc, 3, 3), RGB(255, 255, 255));

    DibImage keyed(2, 1, 8);
    keyed.SetPaletteColor(0, 0, 0, 0, 0);
    keyed.SetPaletteColor(1, 0, 200, 0, 0);
    keyed.SetPixelIndex(1, 0, 1);
    keyed.info.transparent_index = 0;
    // The 2 x 1 image stretched to 4 x 2 at (4, 4): columns 4 and 5 come from the transparent
    // pixel and keep the fill, while columns 6 and 7 show green.
    ASSERT_EQ(keyed.Stretch(canvas.dc, 4, 4, 4, 2), 1);
    EXPECT_EQ(GetPixel(canvas.dc, 5, 5), RGB(9, 9, 9)); // transparent half
    EXPECT_EQ(GetPixel(canvas.dc, 7, 5), RGB(0, 200, 0));
}
