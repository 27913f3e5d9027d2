// The progress bar: cells for the value, stretching from the 800 x 600
// layout to the display, and a hidden bar that stays hidden.
#include <gtest/gtest.h>

#include "engine/display.h"
#include "engine/surface_cache.h"
#include "menu/control_list.h"
#include "menu/menu_support.h"
#include "menu/progress_bar.h"

using cachetest::Rgb;
using cachetest::RgbOf;
using menutest::MenuTest;

namespace {

// A 20 x 10 cell whose rightmost two columns are pure green.
const COLORREF kCell = RGB(40, 180, 220);
// Builds the cell bitmap one pixel at a time. The row argument is ignored, so every row is the
// same. Columns 18 and 19 return pure green, and the draw tests expect those columns to leave the
// target untouched.
COLORREF CellPixel(int x, int)
{
    return x >= 18 ? RGB(0, 255, 0) : kCell;
}
// Every target starts in this colour, so a probe that reads it back means the bar drew nothing at
// that point.
const COLORREF kBackground = RGB(1, 2, 3);

// Exposes the own surface.
class Bar : public T3dProgressBar {
public:
    using T3dProgressBar::T3dProgressBar;
    // Returns the protected surface of T3dProgressBar. Tests use it to see whether the bar holds a
    // surface of its own after construction, hiding, releasing, or being built with zero cells.
    LPDIRECTDRAWSURFACE7 OwnSurface() const { return surface; }
};

class ProgressTest : public MenuTest {
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        // Runs after MenuTest::SetUp and packs "cell.bmp". Every MakeBar names that file, so the
        // pack must exist before any bar is built.
        MakePack({{"cell.bmp", cachetest::BmpBytes(20, 10, CellPixel)}});
    }
    Bar *MakeBar(int32_t x, int32_t y, int32_t cells)
    {
        auto *b = new Bar(direct_draw, x, y, cells, "LoadProgressBar", "cell.bmp");
        // The bar is added to gui_root; the construction test relies on this when it finds the bar
        // with FindByName.
        gui_root.Add(b);
        return b;
    }
    // How many cells the bar drew, looking at the middle of each cell.
    int CellsShown(IDirectDrawSurface7 *target, const Bar *bar, int cells)
    {
        int shown = 0;
        // Samples column 9 of each cell on row y + 5, the middle of a 20 x 10 cell and well clear
        // of the green columns. Matching cells are counted whether or not they are adjacent; the
        // parameterised test checks their order separately.
        for (int i = 0; i < cells; ++i)
            if (Rgb(target, bar->x + i * 20 + 9, bar->y + 5) == RgbOf(kCell))
                ++shown;
        return shown;
    }
};

// One parameter row: the bar's cell count, the value passed to SetValue, and the number of cells
// expected on screen.
struct CellCase {
    int cells;
    int value;
    int shown;
};

class ProgressCellTest : public ProgressTest, public ::testing::WithParamInterface<CellCase> {};

// A cell shows for every started step of 100 / cells percent. With 10 cells a step is 10 percent,
// so 10 gives 1, 11 gives 2 and 15 gives 2. With 3 cells a step is 33.33, so 33 (0.99 steps) gives
// 1 and 34 (1.02 steps) gives 2. Negative values show none, and values over 100 show every cell.
TEST_P(ProgressCellTest, ShowsOneCellForEveryStartedStep)
{
    const CellCase &c = GetParam();
    IDirectDrawSurface7 *target = Filled(800, 600, kBackground);
    ASSERT_NE(target, nullptr);
    Bar *bar = MakeBar(100, 50, c.cells);
    bar->SetValue(c.value);
    bar->Draw(target);
    EXPECT_EQ(CellsShown(target, bar, c.cells), c.shown) << c.cells << " cells at " << c.value;
    // The cells are drawn from the left, and nothing beyond the bar.
    for (int i = 0; i < c.cells; ++i)
        EXPECT_EQ(Rgb(target, 100 + i * 20 + 9, 55) == RgbOf(kCell), i < c.shown) << "cell " << i;
    // One pixel past the bar's last cell, at 100 + cells * 20 + 1, must still be background.
    EXPECT_EQ(Rgb(target, 100 + c.cells * 20 + 1, 55), RgbOf(kBackground));
}

INSTANTIATE_TEST_SUITE_P(Values, ProgressCellTest,
                         ::testing::Values(CellCase{10, 0, 0}, CellCase{10, 15, 2}, CellCase{10, 100, 10},
                                           CellCase{10, 10, 1}, CellCase{10, 11, 2}, CellCase{10, -5, 0},
                                           CellCase{3, 34, 2}, CellCase{3, 33, 1}, CellCase{3, 100, 3},
                                           CellCase{10, 150, 10}));

} // namespace

// The width is cells times the cell width (10 x 20 = 200), the height is the cell height, and the
// percent per cell is 100 / 10.
TEST_F(ProgressTest, ConstructionTakesItsSizeFromTheCell)
{
    Bar *bar = MakeBar(100, 50, 10);
    EXPECT_EQ(bar->width, 200);
    EXPECT_EQ(bar->height, 10);
    EXPECT_EQ(bar->GetCellWidth(), 20);
    EXPECT_EQ(bar->GetCellHeight(), 10);
    EXPECT_FLOAT_EQ(bar->GetPercentPerCell(), 10.0f);
    EXPECT_EQ(bar->GetValue(), 0);
    EXPECT_STREQ(bar->GetName(), "LoadProgressBar");
    EXPECT_EQ(gui_root.FindByName("LoadProgressBar"), bar);
    EXPECT_NE(bar->OwnSurface(), nullptr);
    EXPECT_EQ(bar->GetCellBitmapIndex(), gui_bitmaps.IndexOf("cell.bmp"));
    // Cleared so that the check after SetValue sees only the dirty mark that SetValue itself sets.
    gui_dirty = 0;
    bar->SetValue(40);
    EXPECT_EQ(bar->GetValue(), 40);
    EXPECT_EQ(gui_dirty, 1);
}

// x 118 is column 18 of the first cell (green, so skipped), x 117 is its last drawn column, and x
// 120 is column 0 of the second cell.
TEST_F(ProgressTest, CellGreenStaysTransparent)
{
    IDirectDrawSurface7 *target = Filled(800, 600, kBackground);
    Bar *bar = MakeBar(100, 50, 10);
    bar->SetValue(100);
    bar->Draw(target);
    EXPECT_EQ(Rgb(target, 100 + 18, 55), RgbOf(kBackground));
    EXPECT_EQ(Rgb(target, 100 + 17, 55), RgbOf(kCell));
    EXPECT_EQ(Rgb(target, 100 + 20, 55), RgbOf(kCell));
}

TEST_F(ProgressTest, StretchesToTheDisplay)
{
    screen_width = 1024;
    screen_height = 768;
    IDirectDrawSurface7 *target = Filled(1024, 768, kBackground);
    ASSERT_NE(target, nullptr);
    Bar *bar = MakeBar(100, 300, 10);
    bar->SetValue(100);
    bar->Draw(target);
    // 100 x 1024 / 800 = 128 to 128 + 256; 300 x 768 / 600 = 384, 12.8 high.
    EXPECT_EQ(Rgb(target, 127, 390), RgbOf(kBackground));
    EXPECT_EQ(Rgb(target, 128, 390), RgbOf(kCell));
    // Each scaled cell is 25.6 wide, so the last cell starts at 128 + 9 x 25.6 = 358.4. Its green
    // columns start at 358.4 + 18 x 1.28 = 381.4, which puts 382 on green and 370 inside the cell.
    EXPECT_EQ(Rgb(target, 382, 390), RgbOf(kBackground)); // last cell's green edge
    EXPECT_EQ(Rgb(target, 370, 390), RgbOf(kCell));
    EXPECT_EQ(Rgb(target, 384, 390), RgbOf(kBackground));
    EXPECT_EQ(Rgb(target, 200, 383), RgbOf(kBackground));
    EXPECT_EQ(Rgb(target, 200, 384), RgbOf(kCell));
    EXPECT_EQ(Rgb(target, 200, 395), RgbOf(kCell));
    EXPECT_EQ(Rgb(target, 200, 396), RgbOf(kBackground));
}

// SetOrBlend(1) ORs each channel with the target: 40|16 = 56, 180|2 = 182, 220|1 = 221. The green
// column at x 118 still shows the target unchanged.
TEST_F(ProgressTest, BlendModeOneOrsTheCellsOverTheTarget)
{
    IDirectDrawSurface7 *target = Filled(800, 600, RGB(16, 2, 1));
    Bar *bar = MakeBar(100, 50, 10);
    bar->SetValue(100);
    bar->SetOrBlend(1);
    bar->Draw(target);
    EXPECT_EQ(Rgb(target, 105, 55), RgbOf(RGB(40 | 16, 180 | 2, 220 | 1)));
    EXPECT_EQ(Rgb(target, 118, 55), RgbOf(RGB(16, 2, 1)));
}

// SetVisible(false) drops both the bar's own surface and the cell bitmap's cache surface at once,
// before any Draw. SetVisible(true) recreates the own surface right away, and the next Draw shows
// the value set before hiding.
TEST_F(ProgressTest, HiddenBarIsNotDrawnAndKeepsNoSurface)
{
    IDirectDrawSurface7 *target = Filled(800, 600, kBackground);
    Bar *bar = MakeBar(100, 50, 10);
    bar->SetValue(100);
    bar->SetVisible(false);
    EXPECT_EQ(bar->OwnSurface(), nullptr);
    EXPECT_EQ(gui_bitmaps.GetEntry(bar->GetCellBitmapIndex())->surface, nullptr);
    bar->Draw(target);
    EXPECT_FALSE(bar->IsVisible());
    EXPECT_EQ(bar->OwnSurface(), nullptr);
    EXPECT_EQ(Rgb(target, 105, 55), RgbOf(kBackground));
    // Shown again, it draws its value.
    bar->SetVisible(true);
    EXPECT_NE(bar->OwnSurface(), nullptr);
    bar->Draw(target);
    EXPECT_EQ(Rgb(target, 105, 55), RgbOf(kCell));
}

// After ReleaseSurfaces the bar has no surface, yet Draw must still show the stored value: 50
// percent at 10 percent a cell is 5 cells.
TEST_F(ProgressTest, DrawShowsTheCurrentValueAfterTheSurfaceWasLost)
{
    IDirectDrawSurface7 *target = Filled(800, 600, kBackground);
    Bar *bar = MakeBar(100, 50, 10);
    bar->SetValue(50);
    bar->ReleaseSurfaces();
    EXPECT_EQ(bar->OwnSurface(), nullptr);
    bar->Draw(target);
    EXPECT_EQ(CellsShown(target, bar, 10), 5);
}

// With zero cells the width is 0 and no own surface is made. SetValue and Draw must then leave the
// target alone.
TEST_F(ProgressTest, BarWithoutCellsShowsNothing)
{
    IDirectDrawSurface7 *target = Filled(800, 600, kBackground);
    Bar *bar = MakeBar(100, 50, 0);
    EXPECT_EQ(bar->width, 0);
    EXPECT_EQ(bar->OwnSurface(), nullptr);
    bar->SetValue(50);
    bar->Draw(target);
    EXPECT_EQ(Rgb(target, 105, 55), RgbOf(kBackground));
}
