/*
 * Tests font_list by drawing into black off-screen surfaces and reading the pixels back. Fonts
 * makes a 256x64 XRGB surface and a first GDI font, Arial 9 bold, which is checked against GDI's
 * own LOGFONT and text extent. BitmapFonts packs a BMP sheet of 4x4 cells, each in a colour
 * computed from its column and row, so a drawn pixel tells which cell was copied. DisplayTest's
 * TearDown clears font_list and gui_bitmaps, so each test's fonts start again at index 0.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/caches_support.h"
#include "engine/display.h"
#include "engine/font_list.h"
#include "engine/numeric.h"
#include "engine/surface_cache.h"

namespace {

using namespace cachetest;

// The painted pixels of a surface filled with black before drawing.
struct Ink {
    // The bounds start inverted so that the first painted pixel sets all four; an empty scan
    // leaves them inverted.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    int count = 0;
    DWORD brightest = 0;
    bool grey_only = true; // every painted pixel has red = green = blue
    bool Empty() const { return count == 0; }
};

// Any non-black pixel counts as painted. brightest is the pixel with the largest red + green +
// blue, and on a tie the first in row-major order.
Ink Scan(IDirectDrawSurface7 *s)
{
    Ink ink;
    DDSURFACEDESC2 d = Describe(s);
    int best = -1;
    for (int y = 0; y < int(d.dwHeight); ++y)
        for (int x = 0; x < int(d.dwWidth); ++x) {
            DWORD p = Rgb(s, x, y);
            if (!p)
                continue;
            ++ink.count;
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            ink.top = std::min(ink.top, y);
            ink.bottom = std::max(ink.bottom, y);
            int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            if (r != g || g != b)
                ink.grey_only = false;
            if (r + g + b > best) {
                best = r + g + b;
                ink.brightest = p;
            }
        }
    return ink;
}

// Row-major, so pixel (x, y) is at index y * width + x.
std::vector<DWORD> Pixels(IDirectDrawSurface7 *s)
{
    DDSURFACEDESC2 d = Describe(s);
    std::vector<DWORD> v;
    for (int y = 0; y < int(d.dwHeight); ++y)
        for (int x = 0; x < int(d.dwWidth); ++x)
            v.push_back(Rgb(s, x, y));
    return v;
}

// The zeroed DDBLTFX leaves dwFillColor at 0, which is black in the XRGB surfaces used here.
void FillBlack(IDirectDrawSurface7 *s)
{
    DDBLTFX fx;
    std::memset(&fx, 0, sizeof fx);
    fx.dwSize = sizeof fx;
    s->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
}

class Fonts : public DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        surface = Offscreen(256, 64, Xrgb8888());
        ASSERT_NE(surface, nullptr);
        FillBlack(surface);
        // Font 0 as start-up makes it.
        ASSERT_EQ(font_list.AddGdiFont(surface, "Arial", 9, FONT_BOLD), 0);
    }
    IDirectDrawSurface7 *surface = nullptr;
};

TEST_F(Fonts, GdiFontFromPointsAndStyle)
{
    FontEntry *e = font_list.GetEntry(0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->gdi, 1);
    EXPECT_STREQ(e->name, "Arial");
    LOGFONTA lf;
    ASSERT_GT(GetObjectA(e->font, sizeof lf, &lf), 0);
    // 9 points at 96 dpi are 9 * 96 / 72 = 12 pixels; the negative sign asks GDI for character
    // height rather than cell height.
    EXPECT_EQ(lf.lfHeight, -12); // 96 dpi
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    EXPECT_EQ(lf.lfItalic, 0);
    EXPECT_EQ(lf.lfUnderline, 0);
    EXPECT_EQ(lf.lfCharSet, ANSI_CHARSET);
    EXPECT_STREQ(lf.lfFaceName, "Arial");

    // The cell is the extent of "W" in that font.
    HDC dc = nullptr;
    ASSERT_TRUE(SUCCEEDED(surface->GetDC(&dc)));
    HGDIOBJ old = SelectObject(dc, e->font);
    SIZE w = {0, 0};
    GetTextExtentPoint32A(dc, "W", 1, &w);
    SelectObject(dc, old);
    surface->ReleaseDC(dc);
    EXPECT_GT(w.cx, 0);
    EXPECT_EQ(e->cell_width, w.cx);
    EXPECT_EQ(e->cell_height, w.cy);
    EXPECT_EQ(font_list.GetCellHeight(0), w.cy);

    // screen_dpi is read when a font is made, giving 9 * 120 / 72 = 15. The 40-character face is
    // cut to 31 characters, the most LOGFONTA's face array holds before its terminator.
    screen_dpi = 120;
    std::string long_face(40, 'F');
    int i = font_list.AddGdiFont(surface, long_face.c_str(), 9, FONT_ITALIC | FONT_UNDERLINE);
    ASSERT_EQ(i, 1);
    ASSERT_GT(GetObjectA(font_list.GetEntry(i)->font, sizeof lf, &lf), 0);
    EXPECT_EQ(lf.lfHeight, -15);
    EXPECT_EQ(lf.lfWeight, FW_NORMAL);
    EXPECT_EQ(lf.lfItalic, 1);
    EXPECT_EQ(lf.lfUnderline, 1);
    EXPECT_EQ(std::strlen(lf.lfFaceName), 31u);
}

TEST_F(Fonts, TextIsDrawnWhereAndInTheColourAsked)
{
    const int w = font_list.GetTextWidth(0, "Hello", surface);
    ASSERT_GT(w, 20);
    font_list.DrawText(0, 0, 1, FONT_ALIGN_LEFT, FONT_ALIGN_TOP, surface, 20, 10, "Hello", 0xFFFFFF);
    Ink ink = Scan(surface);
    ASSERT_FALSE(ink.Empty());
    EXPECT_GE(ink.left, 20);
    EXPECT_LE(ink.left, 23);
    EXPECT_GE(ink.top, 10);
    EXPECT_LE(ink.right, 20 + w + 1);
    EXPECT_LE(ink.bottom, 10 + font_list.GetCellHeight(0));
    // White text on black should give only greys, so any coloured pixel means colour-fringed
    // smoothing or a wrong colour.
    EXPECT_TRUE(ink.grey_only);
    EXPECT_EQ(ink.brightest, 0xFFFFFFu);
}

// A clip holds every pixel of the text within it, the text drawn as it
// stands: what lies inside is as without the clip.
TEST_F(Fonts, AClipHoldsTheTextWithinIt)
{
    const char *text = "Captain Longname-of-the-Outer-Rim";
    // The unclipped drawing is the reference, and all.right above 80 shows the text crosses the
    // clip's right edge.
    font_list.DrawText(0, 0, 1, FONT_ALIGN_LEFT, FONT_ALIGN_TOP, surface, 10, 10, text, 0xFFFFFF);
    const std::vector<DWORD> whole = Pixels(surface);
    Ink all = Scan(surface);
    ASSERT_GT(all.right, 80);
    FillBlack(surface);
    // Right and bottom are exclusive, so the clip covers columns 30 to 79 and rows 14 to 19.
    const RECT clip{30, 14, 80, 20};
    font_list.DrawText(0, 0, 1, FONT_ALIGN_LEFT, FONT_ALIGN_TOP, surface, 10, 10, text, 0xFFFFFF, &clip);
    const std::vector<DWORD> clipped = Pixels(surface);
    int inside = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x) {
            const bool in = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
            const DWORD want = in ? whole[size_t(y) * 256 + size_t(x)] : 0;
            ASSERT_EQ(clipped[size_t(y) * 256 + size_t(x)], want) << x << "," << y;
            inside += want != 0;
        }
    // Shows the clip did hold text, so the check above was not passed by an all-black surface.
    EXPECT_GT(inside, 20);
}

TEST_F(Fonts, PressedAndDisabledColours)
{
    // Disabled halves each channel, 255 to 127 (0x7F). Pressed adds half the largest channel to
    // each channel, capped at 255: (100, 50, 0) plus 50 gives 0x966432, and (255, 0, 0) plus 127
    // gives 0xFF7F7F. Only the brightest pixel is compared, since smoothed edge pixels are dimmer.
    struct {
        COLORREF colour;
        int pressed, enabled;
        DWORD expected;
    } cases[] = {
        {RGB(255, 255, 255), 0, 0, 0x7F7F7F}, // disabled halves
        {RGB(255, 255, 255), 1, 0, 0x7F7F7F}, // disabled wins over pressed
        {RGB(255, 0, 0), 1, 1, 0xFF7F7F},     // pressed adds half the largest channel
        {RGB(100, 50, 0), 1, 1, 0x966432},
        {RGB(100, 50, 0), 0, 1, 0x643200},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.expected);
        FillBlack(surface);
        font_list.DrawText(0, c.pressed, c.enabled, FONT_ALIGN_LEFT, FONT_ALIGN_TOP, surface, 4, 4, "HHH", c.colour);
        EXPECT_EQ(Scan(surface).brightest, c.expected);
    }
}

// The anchor moves the text by its extent: the same pixels as the text
// drawn from the left top corner that the alignment computes.
TEST_F(Fonts, AlignmentMovesTheAnchor)
{
    IDirectDrawSurface7 *other = Offscreen(256, 64, Xrgb8888());
    const char *text = "Wolf 7";
    const int w = font_list.GetTextWidth(0, text, surface);
    const int h = font_list.GetCellHeight(0);
    // Each alignment is matched with the top-left corner it should produce. Centre subtracts w /
    // 2, right subtracts w, middle subtracts h / 2 and bottom subtracts h, so right and bottom
    // start at (100 - w, 30 - h).
    struct {
        int horizontal, vertical, x0, y0;
    } cases[] = {
        {FONT_ALIGN_CENTER, FONT_ALIGN_TOP, 100 - w / 2, 30},
        {FONT_ALIGN_RIGHT, FONT_ALIGN_TOP, 100 - w, 30},
        {FONT_ALIGN_LEFT, FONT_ALIGN_MIDDLE, 100, 30 - h / 2},
        {FONT_ALIGN_RIGHT, FONT_ALIGN_BOTTOM, 100 - w, 30 - h},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.horizontal * 10 + c.vertical);
        FillBlack(surface);
        FillBlack(other);
        font_list.DrawText(0, 0, 1, c.horizontal, c.vertical, surface, 100, 30, text, 0xFFFFFF);
        font_list.DrawText(0, 0, 1, FONT_ALIGN_LEFT, FONT_ALIGN_TOP, other, c.x0, c.y0, text, 0xFFFFFF);
        EXPECT_FALSE(Scan(surface).Empty());
        // Whole surfaces are compared, so the anchored text must match pixel for pixel and not
        // just in its bounds.
        EXPECT_TRUE(Pixels(surface) == Pixels(other));
    }
}

TEST_F(Fonts, BadIndexAndEmptyText)
{
    // Only font 0 exists, so indexes 1 and -1 are out of range; null text and a null surface are
    // expected to draw nothing too.
    font_list.DrawText(1, 0, 1, 0, 0, surface, 10, 10, "Hello", 0xFFFFFF);
    font_list.DrawText(-1, 0, 1, 0, 0, surface, 10, 10, "Hello", 0xFFFFFF);
    font_list.DrawText(0, 0, 1, 0, 0, surface, 10, 10, nullptr, 0xFFFFFF);
    font_list.DrawText(0, 0, 1, 0, 0, nullptr, 10, 10, "Hello", 0xFFFFFF);
    EXPECT_TRUE(Scan(surface).Empty());
    EXPECT_EQ(font_list.GetTextWidth(1, "Hello", surface), 0);
    EXPECT_EQ(font_list.GetTextWidth(-1, "Hello", surface), 0);
    EXPECT_EQ(font_list.GetTextWidth(0, "", surface), 0);
    EXPECT_EQ(font_list.GetTextWidth(0, nullptr, surface), 0);
    EXPECT_EQ(font_list.GetTextWidth(0, "Hello", nullptr), 0);
    EXPECT_EQ(font_list.GetCellHeight(1), 0);
    EXPECT_EQ(font_list.GetCellHeight(-1), 0);
}

// Sheet cells of 4 x 4 pixels, each a colour of its own column and row.
COLORREF CellColour(int column, int row) { return RGB(column * 8 + 1, row * 20 + 5, 200); }

class BitmapFonts : public DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        // The sheet is 128x36, that is 32 columns by 9 rows of 4x4 cells. Pixel (4, 4), the
        // top-left of column 1 in row 1, is the only keyed pixel.
        MakePack({{"font.bmp", BmpBytes(128, 36, [](int x, int y) {
                       // One keyed pixel in the cell of "A".
                       if (x == 4 && y == 4)
                           return COLORREF(0x00FF00);
                       return CellColour(x / 4, y / 4);
                   })}});
        target = Offscreen(64, 64, Xrgb8888());
        FillBlack(target);
    }
    DWORD Cell(int column, int row) { return RgbOf(CellColour(column, row)); }
    IDirectDrawSurface7 *target = nullptr;
};

TEST_F(BitmapFonts, SheetCellsByCodeAndState)
{
    int f = font_list.AddBitmapFont(direct_draw, "font.bmp");
    ASSERT_EQ(f, 0);
    FontEntry *e = font_list.GetEntry(f);
    EXPECT_EQ(e->gdi, 0);
    EXPECT_EQ(e->cell_width, 4);
    EXPECT_EQ(e->cell_height, 4);
    // The sheet lives in gui_bitmaps, loaded with keep 1.
    ASSERT_EQ(e->sheet, gui_bitmaps.IndexOf("font.bmp"));
    EXPECT_EQ(gui_bitmaps.GetEntry(e->sheet)->keep, 1);

    // Rows by state: normal is row 1, pressed row 4, and disabled row 7 whatever pressed says. Row
    // r of a block starts at code 32 * (r + 1), so A (65) is column 1 of row 1 and B is column 2.
    struct {
        int pressed, enabled, row;
    } cases[] = {{0, 1, 1}, {1, 1, 4}, {0, 0, 7}, {1, 0, 7}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.row);
        FillBlack(target);
        // "AB" at (10, 20) covers x 10 to 13 for A and 14 to 17 for B, in rows 20 to 23; x 9 and x
        // 18 lie just outside.
        font_list.DrawText(f, c.pressed, c.enabled, FONT_ALIGN_LEFT, FONT_ALIGN_TOP, target, 10, 20, "AB", 0);
        EXPECT_EQ(Rgb(target, 11, 21), Cell(1, c.row)); // A: column 1
        EXPECT_EQ(Rgb(target, 13, 23), Cell(1, c.row));
        EXPECT_EQ(Rgb(target, 14, 20), Cell(2, c.row)); // B: column 2
        EXPECT_EQ(Rgb(target, 17, 23), Cell(2, c.row));
        EXPECT_EQ(Rgb(target, 18, 20), 0u);
        EXPECT_EQ(Rgb(target, 9, 20), 0u);
    }
    // The keyed pixel of the normal "A" stays transparent.
    FillBlack(target);
    font_list.DrawText(f, 0, 1, FONT_ALIGN_LEFT, FONT_ALIGN_TOP, target, 10, 20, "A", 0);
    // The keyed pixel lands at (10, 20) and is not copied, while its right-hand neighbour is.
    EXPECT_EQ(Rgb(target, 10, 20), 0u);
    EXPECT_EQ(Rgb(target, 11, 20), Cell(1, 1));

    // Row 2 of a block holds the codes 96 to 127; "~" is 126.
    FillBlack(target);
    font_list.DrawText(f, 0, 1, FONT_ALIGN_LEFT, FONT_ALIGN_TOP, target, 0, 0, "~", 0);
    // 126 - 96 = 30, so "~" is column 30 of row 2.
    EXPECT_EQ(Rgb(target, 1, 1), Cell(30, 2));
}

TEST_F(BitmapFonts, AClipCutsTheCellsAtItsEdges)
{
    int f = font_list.AddBitmapFont(direct_draw, "font.bmp");
    ASSERT_EQ(f, 0);
    // "ABC" from x 10: cells 10-13, 14-17, 18-21; rows 20-23.
    const RECT clip{12, 21, 19, 23};
    font_list.DrawText(f, 0, 1, FONT_ALIGN_LEFT, FONT_ALIGN_TOP, target, 10, 20, "ABC", 0, &clip);
    for (int y = 18; y < 26; ++y)
        for (int x = 8; x < 24; ++x) {
            const bool in = x >= 12 && x < 19 && y >= 21 && y < 23;
            // x 18 falls in C's cell, column 1 + 8 / 4 = 3. The clip keeps A's last two columns,
            // all of B and C's first column.
            const DWORD want = in ? Cell(1 + (x - 10) / 4, 1) : 0;
            EXPECT_EQ(Rgb(target, x, y), want) << x << "," << y;
        }
}

TEST_F(BitmapFonts, AlignmentAndWidth)
{
    int f = font_list.AddBitmapFont(direct_draw, "font.bmp");
    font_list.DrawText(f, 0, 1, FONT_ALIGN_RIGHT, FONT_ALIGN_BOTTOM, target, 30, 30, "AB", 0);
    // Alignment uses the drawn width of two cells, 8 pixels: right at 30 starts at 22, and bottom
    // at 30 starts at 26.
    EXPECT_EQ(Rgb(target, 23, 27), Cell(1, 1)); // from (22, 26)
    EXPECT_EQ(Rgb(target, 29, 29), Cell(2, 1));
    EXPECT_EQ(Rgb(target, 21, 27), 0u);
    EXPECT_EQ(Rgb(target, 30, 27), 0u);
    FillBlack(target);
    font_list.DrawText(f, 0, 1, FONT_ALIGN_CENTER, FONT_ALIGN_MIDDLE, target, 30, 30, "ABC", 0);
    EXPECT_EQ(Rgb(target, 25, 29), Cell(1, 1)); // 12 wide from 24, 4 high from 28
    EXPECT_EQ(Rgb(target, 23, 29), 0u);

    EXPECT_EQ(font_list.GetTextWidth(f, "AB", target), 12); // one cell more than drawn
    EXPECT_EQ(font_list.GetBitmapTextWidth(f, "AB"), 12);
    EXPECT_EQ(font_list.GetTextWidth(f, "", target), 0);
    EXPECT_EQ(font_list.GetCellHeight(f), 4);
}

TEST_F(BitmapFonts, ExistingSheetIsShared)
{
    // A sheet already loaded under the same name is reused rather than loaded a second time.
    int sheet = gui_bitmaps.Load(direct_draw, "font.bmp", 0);
    int f = font_list.AddBitmapFont(direct_draw, "font.bmp");
    EXPECT_EQ(font_list.GetEntry(f)->sheet, sheet);
    EXPECT_EQ(gui_bitmaps.GetCount(), 1);
}

// Codes outside the sheet leave their cell empty but take its room.
TEST_F(BitmapFonts, CodesOutsideTheSheetAreSkipped)
{
    int f = font_list.AddBitmapFont(direct_draw, "font.bmp");
    // 0x01 lies below the sheet's first code and 0xE9 beyond its last, so each leaves a blank
    // 4-pixel cell and A starts at x 8.
    font_list.DrawText(f, 0, 1, FONT_ALIGN_LEFT, FONT_ALIGN_TOP, target, 0, 0, "\x01\xE9" "A", 0);
    EXPECT_EQ(Rgb(target, 1, 1), 0u);
    EXPECT_EQ(Rgb(target, 5, 1), 0u);
    EXPECT_EQ(Rgb(target, 9, 1), Cell(1, 1));
}

TEST_F(BitmapFonts, MissingSheetDrawsNothing)
{
    int f = font_list.AddBitmapFont(direct_draw, "nofont.bmp");
    ASSERT_EQ(f, 0);
    EXPECT_EQ(font_list.GetCellHeight(f), 0);
    font_list.DrawText(f, 0, 1, FONT_ALIGN_LEFT, FONT_ALIGN_TOP, target, 0, 0, "AB", 0);
    EXPECT_EQ(Rgb(target, 1, 1), 0u);
}

TEST_F(Fonts, ClearDeletesTheFonts)
{
    HFONT font = font_list.GetEntry(0)->font;
    ASSERT_EQ(GetObjectType(font), DWORD(OBJ_FONT));
    // Clear deletes the GDI font, so GetObjectType returns 0 for the old handle. It also frees the
    // list's storage, and the next font takes index 0 again.
    font_list.Clear();
    EXPECT_EQ(font_list.GetCount(), 0);
    EXPECT_EQ(font_list.GetCapacity(), 0);
    EXPECT_EQ(GetObjectType(font), 0u);
    EXPECT_EQ(font_list.AddGdiFont(surface, "Arial", 9, FONT_BOLD), 0);
}

} // namespace
