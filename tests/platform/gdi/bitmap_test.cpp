// Device contexts, bitmaps, DIB exchange, blits and shapes.
#include <gtest/gtest.h>

#include "platform/gdi.h"
#include "tests/platform/gdi/gdi_helpers.h"

using namespace gdi_test;

namespace {

// RGBQUAD stores blue, green, red, reserved in that order, so entry 1 is red and entry 3 is blue;
// indices 0 to 3 serve as palette indices throughout, and 1-bit cases use only entries 0 and 1.
const std::vector<RGBQUAD> kFour = {
    {0, 0, 0, 0},       // black
    {0, 0, 255, 0},     // red
    {0, 255, 0, 0},     // green
    {255, 0, 0, 0},     // blue
};

// A DDB made from a DIB, selected into a memory DC, read back pixel by pixel.
std::vector<COLORREF> ReadBack(HBITMAP bitmap, int w, int h)
{
    // Pixels come back row by row, top row first, so pixel (x, y) is out[y * w + x]; the old
    // bitmap is put back before DeleteDC so the caller's bitmap is no longer selected and can be
    // deleted.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    std::vector<COLORREF> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.push_back(GetPixel(dc, x, y));
    SelectObject(dc, old);
    DeleteDC(dc);
    return out;
}

} // namespace

TEST(GdiDc, NewMemoryDcHasThePlatformDefaults)
{
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 0));
    EXPECT_EQ(GetBkColor(dc), RGB(255, 255, 255));
    EXPECT_EQ(GetBkMode(dc), OPAQUE);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
    // The brush, pen and font in a new DC are the stock ones.
    EXPECT_EQ(SelectObject(dc, GetStockObject(BLACK_BRUSH)), GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(SelectObject(dc, GetStockObject(WHITE_PEN)), GetStockObject(BLACK_PEN));
    EXPECT_EQ(SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT)), GetStockObject(SYSTEM_FONT));
    // Its bitmap is a 1 x 1 monochrome one.
    HBITMAP b = CreateBitmap(4, 4, 1, 1, nullptr);
    // SelectObject returns the object it replaces, so first is the DC's initial bitmap; b exists
    // only to push it out and be inspected.
    HGDIOBJ first = SelectObject(dc, b);
    BITMAP bm{};
    ASSERT_EQ(GetObject(first, sizeof bm, &bm), int(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 1);
    EXPECT_EQ(bm.bmHeight, 1);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    // Reselecting first releases b, which a selected bitmap would otherwise block from
    // DeleteObject.
    SelectObject(dc, first);
    EXPECT_TRUE(DeleteObject(b));
    EXPECT_TRUE(DeleteDC(dc));
    // The handle is already gone, so a second DeleteDC fails.
    EXPECT_FALSE(DeleteDC(dc));
}

TEST(GdiDc, SelectedBitmapCannotBeDeletedOrSelectedTwice)
{
    HDC a = CreateCompatibleDC(nullptr);
    HDC b = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateBitmap(8, 8, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(a, bitmap);
    ASSERT_NE(old, nullptr);
    // A bitmap can be in only one DC at a time; selecting it into a second DC returns nullptr.
    EXPECT_EQ(SelectObject(b, bitmap), nullptr);
    // Deleting a bitmap that is still selected is refused; it succeeds once a is given back its
    // old bitmap.
    EXPECT_FALSE(DeleteObject(bitmap));
    SelectObject(a, old);
    EXPECT_TRUE(DeleteObject(bitmap));
    // Type 0 shows the handle no longer names any object.
    EXPECT_EQ(GetObjectType(bitmap), 0u);
    DeleteDC(a);
    DeleteDC(b);
}

struct DibCase {
    int bpp;
    const char *name;
};

class GdiDibDepths : public ::testing::TestWithParam<DibCase> {};

// A 4 x 2 DIB whose bottom row (stored first) is black, red, green, blue
// and whose top row is the reverse: the DDB must show the top row first.
TEST_P(GdiDibDepths, CreateDIBitmapKeepsColoursAndRowOrder)
{
    const int bpp = GetParam().bpp;
    // Only indexed depths get a table; 1 bit gets just black and red, so every index is reduced to
    // its low bit before it is stored and compared.
    std::vector<RGBQUAD> palette = bpp <= 8 ? kFour : std::vector<RGBQUAD>{};
    if (bpp == 1)
        palette = {{0, 0, 0, 0}, {0, 0, 255, 0}};
    Dib d = MakeDib(4, 2, bpp, palette);
    const int bottom[4] = {0, 1, 2, 3}, top[4] = {3, 2, 1, 0};
    // put ORs the index into its place rather than storing it, so each call adds to what the row
    // already holds.
    auto put = [&](int row, int x, int index) {
        uint8_t *p = d.bits() + d.stride * row;
        const RGBQUAD &q = kFour[size_t(index)];
        switch (bpp) {
        case 1:
            // Pixel x of a 1-bit row is bit 7 - x of the first byte, and only odd indices set it;
            // x = 2 with index 1 sets 0x20.
            if (index & 1)
                p[0] |= uint8_t(0x80 >> x);
            break;
        case 4:
            // Even x goes in the high nibble, odd x in the low; x = 2, index 1 sets p[1] |= 0x10.
            p[x / 2] |= uint8_t((x & 1) ? index : index << 4);
            break;
        case 8:
            p[x] = uint8_t(index);
            break;
        case 24:
            // 24-bit pixels are stored blue, green, red.
            p[3 * x] = q.rgbBlue;
            p[3 * x + 1] = q.rgbGreen;
            p[3 * x + 2] = q.rgbRed;
            break;
        }
    };
    for (int x = 0; x < 4; ++x) {
        // Row 0 in memory is the picture's bottom row, row 1 its top.
        put(0, x, bpp == 1 ? (bottom[x] & 1) : bottom[x]);
        put(1, x, bpp == 1 ? (top[x] & 1) : top[x]);
    }
    // A DC with a 32-bit bitmap makes 32-bit bitmaps (a fresh memory DC
    // would make monochrome ones).
    Canvas32 reference(1, 1);
    HBITMAP b = CreateDIBitmap(reference.dc, d.header(), CBM_INIT, d.bits(), d.info(), DIB_RGB_COLORS);
    ASSERT_NE(b, nullptr);
    BITMAP bm{};
    GetObject(b, sizeof bm, &bm);
    EXPECT_EQ(bm.bmBitsPixel, 32);
    // ReadBack gives the top row first, so px[0..3] must match top and px[4..7] bottom.
    std::vector<COLORREF> px = ReadBack(b, 4, 2);
    auto color = [&](int index) {
        // In 1-bit mode the colour comes from the two-entry table: odd indices are red, even ones
        // black.
        if (bpp == 1)
            return index & 1 ? RGB(255, 0, 0) : RGB(0, 0, 0);
        const RGBQUAD &q = kFour[size_t(index)];
        return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
    };
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(px[size_t(x)], color(top[x])) << "top row, x " << x;
        EXPECT_EQ(px[size_t(4 + x)], color(bottom[x])) << "bottom row, x " << x;
    }
    DeleteObject(b);
}

// The fourth argument names each instance after DibCase::name, giving suffixes such as mono and
// true.
INSTANTIATE_TEST_SUITE_P(Depths, GdiDibDepths,
                         ::testing::Values(DibCase{1, "mono"}, DibCase{4, "four"}, DibCase{8, "eight"},
                                           DibCase{24, "true"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(GdiBitmaps, GetObjectAndGetDIBitsToTwentyFourBits)
{
    // The image layer's round trip: GetObject, then GetDIBits into a 24-bit block.
    Canvas32 c(3, 2);
    // Canvas pixels are 0x00RRGGBB here, so the fill is red 0x10, green 0x20, blue 0x30.
    c.Fill(0x00102030);
    c.pixels[0] = 0x00FF0000; // top-left red
    c.pixels[5] = 0x000000FF; // bottom-right blue
    HDC screen = CreateCompatibleDC(nullptr);
    HBITMAP ddb = CreateCompatibleBitmap(c.dc, 3, 2);
    HDC mem = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mem, ddb);
    ASSERT_TRUE(BitBlt(mem, 0, 0, 3, 2, c.dc, 0, 0, SRCCOPY));
    SelectObject(mem, old);
    BITMAP bm{};
    ASSERT_EQ(GetObject(ddb, sizeof bm, &bm), int(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 3);
    EXPECT_EQ(bm.bmHeight, 2);
    EXPECT_EQ(bm.bmBitsPixel, 32);
    // A compatible bitmap is device-dependent, so GetObject reports no pixel pointer.
    EXPECT_EQ(bm.bmBits, nullptr);

    Dib d = MakeDib(3, 2, 24, {});
    // GetDIBits returns the number of scan lines copied, both of them here.
    EXPECT_EQ(GetDIBits(screen, ddb, 0, 2, d.bits(), d.info(), DIB_RGB_COLORS), 2);
    // Bottom row first: blue at its right end; top row: red at its left.
    const uint8_t *bottom = d.bits();
    const uint8_t *top = d.bits() + d.stride;
    // Pixel 2 of the bottom row is bytes 6 to 8 in blue, green, red order, so blue 0xFF shows as
    // 0xFF, 0x00, 0x00.
    EXPECT_EQ(bottom[6], 0xFF); // blue byte
    EXPECT_EQ(bottom[7], 0x00);
    EXPECT_EQ(bottom[8], 0x00);
    EXPECT_EQ(top[0], 0x00);
    EXPECT_EQ(top[2], 0xFF); // red byte
    // Top-row pixel 1 keeps the fill colour, stored as 0x30, 0x20, 0x10.
    EXPECT_EQ(top[3], 0x30);
    EXPECT_EQ(top[4], 0x20);
    EXPECT_EQ(top[5], 0x10);
    DeleteObject(ddb);
    DeleteDC(mem);
    DeleteDC(screen);
}

TEST(GdiBitmaps, SetDIBitsToDevicePutsTheTopRowAtY)
{
    Canvas32 c(6, 6);
    c.Fill(0);
    Dib d = MakeDib(2, 2, 24, {});
    // bottom row: white, white; top row: red, green
    uint8_t *bottom = d.bits(), *top = d.bits() + d.stride;
    // Six bytes are the two pixels of the bottom row, both white.
    std::memset(bottom, 0xFF, 6);
    // Byte 2 is pixel 0's red and byte 4 is pixel 1's green.
    top[2] = 0xFF;
    top[4] = 0xFF;
    // The DIB's top row, stored second, lands at the destination y of 1; the return value counts
    // scan lines set.
    EXPECT_EQ(SetDIBitsToDevice(c.dc, 3, 1, 2, 2, 0, 0, 0, 2, d.bits(), d.info(), DIB_RGB_COLORS), 2);
    EXPECT_EQ(c.At(3, 1), 0xFF0000u);
    EXPECT_EQ(c.At(4, 1), 0x00FF00u);
    EXPECT_EQ(c.At(3, 2), 0xFFFFFFu);
    EXPECT_EQ(c.At(4, 2), 0xFFFFFFu);
    EXPECT_EQ(c.At(2, 1), 0u);
    EXPECT_EQ(c.At(5, 2), 0u);
    EXPECT_EQ(c.At(3, 3), 0u);
    // Off the edge: clipped, nothing outside.
    EXPECT_EQ(SetDIBitsToDevice(c.dc, 5, 5, 2, 2, 0, 0, 0, 2, d.bits(), d.info(), DIB_RGB_COLORS), 2);
    EXPECT_EQ(c.At(5, 5), 0xFF0000u);
}

TEST(GdiBitmaps, StretchDIBitsScalesAndReadsSourceRowsFromTheBottom)
{
    Canvas32 c(8, 8);
    c.Fill(0);
    Dib d = MakeDib(2, 2, 8, kFour);
    d.bits()[0] = 1;              // bottom-left red
    d.bits()[1] = 2;              // bottom-right green
    d.bits()[d.stride] = 3;       // top-left blue
    d.bits()[d.stride + 1] = 0;   // top-right black
    // COLORONCOLOR drops or repeats pixels instead of blending them, so each 4 x 4 block keeps an
    // exact palette colour.
    SetStretchBltMode(c.dc, COLORONCOLOR);
    // A 2 x 2 source stretched to 8 x 8 gives 4 x 4 blocks: top-left blue, top-right black,
    // bottom-left red, bottom-right green; the return is 8 lines.
    EXPECT_EQ(StretchDIBits(c.dc, 0, 0, 8, 8, 0, 0, 2, 2, d.bits(), d.info(), DIB_RGB_COLORS, SRCCOPY), 8);
    EXPECT_EQ(c.At(0, 0), 0x0000FFu);
    EXPECT_EQ(c.At(3, 3), 0x0000FFu);
    EXPECT_EQ(c.At(4, 3), 0u);
    EXPECT_EQ(c.At(0, 4), 0xFF0000u);
    EXPECT_EQ(c.At(7, 7), 0x00FF00u);
    // The source rectangle (0, 0, 1, 1) of a bottom-up DIB is its bottom-left pixel.
    c.Fill(0);
    // One source pixel stretched to 2 x 2, so (1, 1) takes the bottom-left red.
    StretchDIBits(c.dc, 0, 0, 2, 2, 0, 0, 1, 1, d.bits(), d.info(), DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ(c.At(1, 1), 0xFF0000u);
}

TEST(GdiBlits, RasterOperationsCombinePixelValues)
{
    Canvas32 src(1, 1), dst(1, 1);
    struct Case {
        DWORD rop;
        uint32_t expected;
    } cases[] = {
        {SRCCOPY, 0x00F0F00Fu},
        {SRCPAINT, 0x00F0F00Fu | 0x003C3C3Cu},
        {SRCAND, 0x00F0F00Fu & 0x003C3C3Cu},
        {SRCINVERT, 0x00F0F00Fu ^ 0x003C3C3Cu},
        {NOTSRCCOPY, ~0x00F0F00Fu & 0x00FFFFFFu},
        {BLACKNESS, 0u},
    };
    for (const Case &k : cases) {
        // Both pixels are reset on each pass, since every blit overwrites dst.
        src.pixels[0] = 0x00F0F00F;
        dst.pixels[0] = 0x003C3C3C;
        EXPECT_TRUE(BitBlt(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, k.rop));
        // Showing the operation code in hex tells which case failed.
        EXPECT_EQ(dst.At(0, 0), k.expected) << std::hex << k.rop;
    }
}

TEST(GdiBlits, MonochromeMaskMakesAColourTransparent)
{
    // The transparent stretch of the image layer: a mask from the
    // background colour, then image XOR, mask AND, image XOR.
    const uint32_t key = 0x00FF00FF;
    Canvas32 image(4, 1), target(4, 1);
    image.pixels[0] = 0x00112233;
    image.pixels[1] = key;
    image.pixels[2] = 0x00445566;
    image.pixels[3] = key;
    target.Fill(0x00ABCDEF);
    // mask_dc holds a 4 x 1 monochrome bitmap into which the colour image is reduced.
    HDC mask_dc = CreateCompatibleDC(image.dc);
    HBITMAP mask = CreateBitmap(4, 1, 1, 1, nullptr);
    HGDIOBJ old = SelectObject(mask_dc, mask);
    SetBkColor(image.dc, RGB(255, 0, 255));
    // In a colour-to-monochrome blit, pixels equal to the source DC's background colour become
    // white and all others black; the key 0x00FF00FF matches RGB(255, 0, 255).
    ASSERT_TRUE(BitBlt(mask_dc, 0, 0, 4, 1, image.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(GetPixel(mask_dc, 0, 0), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(mask_dc, 1, 0), RGB(255, 255, 255));
    // The expected values rely on the mask's white reaching the target as all ones and its black
    // as zero: at pixel 0, 0xABCDEF ^ 0x112233, AND 0, then ^ 0x112233 gives 0x112233; at key
    // pixels the AND keeps the first XOR and the second one undoes it, leaving 0xABCDEF.
    ASSERT_TRUE(StretchBlt(target.dc, 0, 0, 4, 1, image.dc, 0, 0, 4, 1, SRCINVERT));
    ASSERT_TRUE(StretchBlt(target.dc, 0, 0, 4, 1, mask_dc, 0, 0, 4, 1, SRCAND));
    ASSERT_TRUE(StretchBlt(target.dc, 0, 0, 4, 1, image.dc, 0, 0, 4, 1, SRCINVERT));
    EXPECT_EQ(target.At(0, 0), 0x00112233u);
    EXPECT_EQ(target.At(1, 0), 0x00ABCDEFu);
    EXPECT_EQ(target.At(2, 0), 0x00445566u);
    EXPECT_EQ(target.At(3, 0), 0x00ABCDEFu);
    SelectObject(mask_dc, old);
    DeleteObject(mask);
    DeleteDC(mask_dc);
}

TEST(GdiBlits, MonochromeSourceTakesTheTargetsTextAndBackgroundColours)
{
    // 0xA0 is binary 1010 0000, so pixels 0 and 2 are set and 1 and 3 clear.
    const BYTE row[2] = {0xA0, 0x00}; // 1 0 1 0 ...
    HBITMAP mono = CreateBitmap(4, 1, 1, 1, row);
    HDC mono_dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mono_dc, mono);
    Canvas32 target(4, 1);
    SetTextColor(target.dc, RGB(10, 20, 30));
    SetBkColor(target.dc, RGB(200, 210, 220));
    // Set bits take the target's background colour and clear bits its text colour, as the checks
    // show.
    ASSERT_TRUE(BitBlt(target.dc, 0, 0, 4, 1, mono_dc, 0, 0, SRCCOPY));
    EXPECT_EQ(target.At(0, 0), Xrgb(RGB(200, 210, 220)));
    EXPECT_EQ(target.At(1, 0), Xrgb(RGB(10, 20, 30)));
    EXPECT_EQ(target.At(2, 0), Xrgb(RGB(200, 210, 220)));
    SelectObject(mono_dc, old);
    DeleteObject(mono);
    DeleteDC(mono_dc);
}

TEST(GdiBlits, CompatibleBitmapOfAFreshMemoryDcIsMonochrome)
{
    HDC mem = CreateCompatibleDC(nullptr);
    // A fresh memory DC holds a 1 x 1 monochrome bitmap, so bitmaps compatible with it are
    // monochrome too; one compatible with Canvas32's DC has 32 bits.
    HBITMAP b = CreateCompatibleBitmap(mem, 5, 5);
    BITMAP bm{};
    GetObject(b, sizeof bm, &bm);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    DeleteObject(b);
    Canvas32 c(2, 2);
    b = CreateCompatibleBitmap(c.dc, 5, 5);
    GetObject(b, sizeof bm, &bm);
    EXPECT_EQ(bm.bmBitsPixel, 32);
    DeleteObject(b);
    DeleteDC(mem);
}

TEST(GdiDraw, RectangleLeavesRightAndBottomEdgesOut)
{
    Canvas32 c(10, 10);
    c.Fill(0x00808080);
    SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
    SelectObject(c.dc, GetStockObject(WHITE_PEN));
    // Rectangle(2, 3, 7, 8) covers x 2 to 6 and y 3 to 7: the pen draws the outline and the brush
    // fills the inside.
    ASSERT_TRUE(Rectangle(c.dc, 2, 3, 7, 8));
    EXPECT_EQ(c.At(2, 3), 0xFFFFFFu); // outline
    EXPECT_EQ(c.At(6, 7), 0xFFFFFFu);
    EXPECT_EQ(c.At(3, 4), 0u);        // inside
    EXPECT_EQ(c.At(5, 6), 0u);
    EXPECT_EQ(c.At(7, 5), 0x808080u); // right edge excluded
    EXPECT_EQ(c.At(4, 8), 0x808080u); // bottom edge excluded
    EXPECT_EQ(c.At(1, 3), 0x808080u);
    // Black brush and black pen clear a rectangle to black.
    SelectObject(c.dc, GetStockObject(BLACK_PEN));
    // With pen and brush both black, all of 0..9 by 0..9 ends up 0.
    Rectangle(c.dc, 0, 0, 10, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ(c.At(x, y), 0u);
    // Puts back the stock white brush and black pen.
    SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
    SelectObject(c.dc, GetStockObject(BLACK_PEN));
}

TEST(GdiDraw, LineToDrawsUpToButNotIncludingItsEnd)
{
    Canvas32 c(20, 30);
    c.Fill(0);
    HGDIOBJ old = SelectObject(c.dc, GetStockObject(WHITE_PEN));
    POINT previous{};
    MoveToEx(c.dc, 11, 5, nullptr);
    // MoveToEx reports the previous current position, (11, 5) from the first call.
    MoveToEx(c.dc, 11, 3, &previous);
    EXPECT_EQ(previous.x, 11);
    EXPECT_EQ(previous.y, 5);
    // The line from (11, 3) to (11, 26) colours y 3 to 25; its end point is left out.
    ASSERT_TRUE(LineTo(c.dc, 11, 26));
    EXPECT_EQ(c.At(11, 2), 0u);
    EXPECT_EQ(c.At(11, 3), 0xFFFFFFu);
    EXPECT_EQ(c.At(11, 25), 0xFFFFFFu);
    EXPECT_EQ(c.At(11, 26), 0u);
    EXPECT_EQ(c.At(10, 10), 0u);
    EXPECT_EQ(c.At(12, 10), 0u);
    SelectObject(c.dc, old);
}

TEST(GdiDraw, FillRectAndSolidBrushes)
{
    Canvas32 c(6, 6);
    c.Fill(0);
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    // FillRect covers x 1 to 3 and y 1 to 2; the right and bottom edges are excluded.
    RECT r{1, 1, 4, 3};
    EXPECT_TRUE(FillRect(c.dc, &r, brush));
    // RGB(1, 2, 3) shows in the canvas as 0x010203.
    EXPECT_EQ(c.At(1, 1), 0x010203u);
    EXPECT_EQ(c.At(3, 2), 0x010203u);
    EXPECT_EQ(c.At(4, 2), 0u);
    EXPECT_EQ(c.At(3, 3), 0u);
    EXPECT_TRUE(DeleteObject(brush));
}

TEST(GdiDc, ClipBoxAndVisibleRectangles)
{
    Canvas32 c(30, 20);
    RECT box{};
    // With no clipping set, the clip box is the whole 30 x 20 bitmap.
    EXPECT_EQ(GetClipBox(c.dc, &box), SIMPLEREGION);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.top, 0);
    EXPECT_EQ(box.right, 30);
    EXPECT_EQ(box.bottom, 20);
    // inside overlaps the bitmap's corner at x 25 to 29 and y 15 to 19; outside starts at x 30,
    // which is past the last column, and left_of ends at x 0, which it excludes.
    RECT inside{25, 15, 40, 40}, outside{30, 0, 50, 10}, left_of{-10, -10, 0, 5};
    EXPECT_TRUE(RectVisible(c.dc, &inside));
    EXPECT_FALSE(RectVisible(c.dc, &outside));
    EXPECT_FALSE(RectVisible(c.dc, &left_of));
}

TEST(GdiPixels, SetPixelReturnsTheColourSetAndGetPixelOutsideIsInvalid)
{
    Canvas32 c(4, 4);
    EXPECT_EQ(SetPixel(c.dc, 1, 2, RGB(9, 8, 7)), RGB(9, 8, 7));
    EXPECT_EQ(GetPixel(c.dc, 1, 2), RGB(9, 8, 7));
    EXPECT_EQ(c.At(1, 2), 0x090807u);
    // x 4 is one past the right edge of a 4-wide canvas.
    EXPECT_EQ(GetPixel(c.dc, 4, 0), CLR_INVALID);
    EXPECT_EQ(GetPixel(c.dc, -1, 0), CLR_INVALID);
    EXPECT_EQ(SetPixel(c.dc, 0, 9, RGB(1, 1, 1)), CLR_INVALID);
}

TEST(GdiBitmaps, DibSectionColourTable)
{
    Dib d = MakeDib(4, 4, 8, kFour);
    void *bits = nullptr;
    // bits receives a pointer to the section's pixel memory, which the test writes directly.
    HBITMAP section = CreateDIBSection(nullptr, d.info(), DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(section, nullptr);
    ASSERT_NE(bits, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, section);
    RGBQUAD table[256] = {};
    // Only the four entries the DIB declares are copied, though 256 are asked for.
    EXPECT_EQ(GetDIBColorTable(dc, 0, 256, table), 4u);
    EXPECT_EQ(table[1].rgbRed, 255);
    EXPECT_EQ(table[3].rgbBlue, 255);
    // The 4 x 4 DIB is bottom-up, so byte 0 is device pixel (0, 3).
    static_cast<uint8_t *>(bits)[0] = 2; // bottom-left pixel: green
    EXPECT_EQ(GetPixel(dc, 0, 3), RGB(0, 255, 0));
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 0));
    SelectObject(dc, old);
    // A device-dependent bitmap has no colour table.
    Canvas32 reference(1, 1);
    HBITMAP ddb = CreateCompatibleBitmap(reference.dc, 2, 2);
    SelectObject(dc, ddb);
    // A device-dependent bitmap yields no table entries.
    EXPECT_EQ(GetDIBColorTable(dc, 0, 256, table), 0u);
    SelectObject(dc, old);
    DeleteObject(ddb);
    DeleteObject(section);
    DeleteDC(dc);
}

TEST(GdiBitmaps, BadArgumentsAreRefused)
{
    HDC dc = CreateCompatibleDC(nullptr);
    Dib d = MakeDib(4, 4, 24, {});
    // 7 is not a valid bit count, so each call below must fail.
    d.info()->bmiHeader.biBitCount = 7;
    EXPECT_EQ(CreateDIBitmap(dc, d.header(), CBM_INIT, d.bits(), d.info(), DIB_RGB_COLORS), nullptr);
    EXPECT_EQ(CreateDIBSection(dc, d.info(), DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(StretchDIBits(dc, 0, 0, 4, 4, 0, 0, 4, 4, d.bits(), d.info(), DIB_RGB_COLORS, SRCCOPY), 0);
    EXPECT_EQ(GetPixel(nullptr, 0, 0), CLR_INVALID);
    EXPECT_FALSE(BitBlt(nullptr, 0, 0, 1, 1, dc, 0, 0, SRCCOPY));
    // A value that no call here returned as a handle is refused with nullptr.
    EXPECT_EQ(SelectObject(dc, reinterpret_cast<HGDIOBJ>(0x1234)), nullptr);
    DeleteDC(dc);
}
