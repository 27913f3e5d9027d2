// The animated cursor set: shapes from frame grids, the animation timing,
// clipping at the screen's edges, and what draws nothing.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "engine/display.h"
#include "engine/surface_cache.h"
#include "menu/cursor_set.h"
#include "menu/menu_support.h"

using cachetest::Describe;
using cachetest::Rgb;
using menutest::MenuTest;

namespace {

// A 96 x 64 grid of six 32 x 32 frames, three a row. Every pixel tells
// where it lies: red from x, green from y, blue from the frame. Nothing is
// pure green.
COLORREF GridPixel(int x, int y)
{
    int frame = (y / 32) * 3 + x / 32;
    return RGB(8 + 2 * x, 3 * y, 20 + 30 * frame);
}
DWORD GridRgb(int x, int y)
{
    return cachetest::RgbOf(GridPixel(x, y));
}
// The pixel (fx, fy) of frame n of the grid.
DWORD FramePixel(int n, int fx, int fy)
{
    return GridRgb((n % 3) * 32 + fx, (n / 3) * 32 + fy);
}

const DWORD kBackground = 0x010203;

class CursorTest : public MenuTest {
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        MakePack({
            {"grid.bmp", cachetest::BmpBytes(96, 64, GridPixel)},
            {"narrow.bmp", cachetest::BmpBytes(20, 32, GridPixel)},
            // Left half pure green.
            {"keyed.bmp", cachetest::BmpBytes(32, 32, [](int x, int y) {
                 return x < 16 ? RGB(0, 255, 0) : GridPixel(x, y);
             })},
        });
        target = Filled(128, 128, RGB(1, 2, 3));
        ASSERT_NE(target, nullptr);
        screen_width = 128;
        screen_height = 128;
    }

    // The grid's 32 x 32 frames as shape 0, selected.
    void SelectGrid(int32_t last_frame, int32_t hot_x, int32_t hot_y)
    {
        cursors.AddShape(direct_draw, "grid.bmp", 32, 32, last_frame, hot_x, hot_y);
        cursors.Select(0);
    }

    struct At {
        int x, y;
        DWORD rgb;
    };
    // Each listed pixel of the target holds its colour.
    void ExpectPixels(std::initializer_list<At> pixels)
    {
        for (const At &p : pixels)
            EXPECT_EQ(Rgb(target, p.x, p.y), p.rgb) << "at " << p.x << "," << p.y;
    }

    // Nothing of the target differs from the background.
    bool Untouched()
    {
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x)
                if (Rgb(target, x, y) != kBackground)
                    return false;
        return true;
    }

    CursorSet cursors;
    IDirectDrawSurface7 *target = nullptr;
};

} // namespace

TEST_F(CursorTest, AddShapeLoadsAKeepEntryEveryTime)
{
    int32_t before = gui_bitmaps.GetCount();
    cursors.AddShape(direct_draw, "grid.bmp", 32, 32, 5, 3, 4);
    cursors.AddShape(direct_draw, "grid.bmp", 16, 32, 0, 0, 0);
    ASSERT_EQ(cursors.GetShapeCount(), 2);
    EXPECT_EQ(gui_bitmaps.GetCount(), before + 2); // the name is not looked up first

    const CursorShape *s = cursors.GetShape(0);
    EXPECT_EQ(s->frame_width, 32);
    EXPECT_EQ(s->frame_height, 32);
    EXPECT_EQ(s->frames_per_row, 3);
    EXPECT_EQ(s->last_frame, 5);
    EXPECT_EQ(s->hot_x, 3);
    EXPECT_EQ(s->hot_y, 4);
    EXPECT_EQ(gui_bitmaps.GetEntry(s->bitmap_index)->keep, 1);
    ASSERT_NE(gui_bitmaps.GetEntry(s->bitmap_index)->surface, nullptr);
    EXPECT_EQ(cursors.GetShape(1)->frames_per_row, 6);
    EXPECT_NE(cursors.GetShape(1)->bitmap_index, s->bitmap_index);
}

TEST_F(CursorTest, StartsWithNoShapeAndDrawsNothing)
{
    cursors.AddShape(direct_draw, "grid.bmp", 32, 32, 0, 0, 0);
    EXPECT_EQ(cursors.GetCurrent(), -1);
    cursors.Draw(target, 40, 40, 5000);
    EXPECT_TRUE(Untouched());

    cursors.Select(0);
    cursors.Select(-1);
    cursors.Draw(target, 40, 40, 5000);
    EXPECT_TRUE(Untouched());

    cursors.Select(7); // no such shape
    cursors.Draw(target, 40, 40, 5000);
    EXPECT_TRUE(Untouched());
}

TEST_F(CursorTest, DrawsTheFrameWithItsHotSpotAtThePointer)
{
    ASSERT_EQ(Describe(target).ddpfPixelFormat.dwRGBBitCount, 32u);
    SelectGrid(0, 5, 7);
    cursors.Draw(target, 40, 40, 0);
    ExpectPixels({
        {35, 33, FramePixel(0, 0, 0)},
        {40, 40, FramePixel(0, 5, 7)},
        {66, 64, FramePixel(0, 31, 31)},
        {67, 64, kBackground},
        {66, 65, kBackground},
        {34, 33, kBackground},
    });
}

TEST_F(CursorTest, AnimationHoldsFrameZeroASecondThenSteps50ms)
{
    SelectGrid(5, 0, 0);
    struct Step {
        DWORD now;
        int frame;
    } steps[] = {
        {2000, 1}, // the last change was 0 at the selection
        {2001, 1}, {2050, 1}, // exactly 50 ms: no change
        {2052, 2}, {2103, 3}, {2153, 3}, {2154, 4}, {2205, 5},
        {2256, 0},            // wraps after the last frame
        {2400, 0}, {3256, 0}, // exactly 1000 ms: held
        {3257, 1}, {3308, 2},
    };
    for (const Step &s : steps) {
        cursors.Draw(target, 40, 40, s.now);
        EXPECT_EQ(cursors.GetFrame(), s.frame) << s.now;
        // What is drawn is that frame's cell: row 1 for frames 3 to 5.
        EXPECT_EQ(Rgb(target, 40, 40), FramePixel(s.frame, 0, 0)) << s.now;
        EXPECT_EQ(Rgb(target, 71, 71), FramePixel(s.frame, 31, 31)) << s.now;
    }
}

TEST_F(CursorTest, FirstSecondOfTheTickCounter)
{
    SelectGrid(5, 0, 0);
    cursors.Draw(target, 0, 0, 1000);
    EXPECT_EQ(cursors.GetFrame(), 0);
    cursors.Draw(target, 0, 0, 1001);
    EXPECT_EQ(cursors.GetFrame(), 1);
}

TEST_F(CursorTest, TimeDifferencesSurviveTheCounterWrap)
{
    SelectGrid(5, 0, 0);
    cursors.Draw(target, 0, 0, 0xFFFFFFF0u);
    ASSERT_EQ(cursors.GetFrame(), 1);
    cursors.Draw(target, 0, 0, 0x22u); // 50 ms later
    EXPECT_EQ(cursors.GetFrame(), 1);
    cursors.Draw(target, 0, 0, 0x23u);
    EXPECT_EQ(cursors.GetFrame(), 2);
}

TEST_F(CursorTest, ShapeWithoutAnimationStaysOnFrameZero)
{
    SelectGrid(0, 0, 0);
    for (DWORD now : {2000u, 2100u, 9000u})
        cursors.Draw(target, 0, 0, now);
    EXPECT_EQ(cursors.GetFrame(), 0);
    EXPECT_EQ(Rgb(target, 0, 0), FramePixel(0, 0, 0));
}

TEST_F(CursorTest, SelectingTheCurrentShapeAgainDoesNotRestart)
{
    cursors.AddShape(direct_draw, "grid.bmp", 32, 32, 5, 0, 0);
    cursors.AddShape(direct_draw, "grid.bmp", 32, 32, 0, 0, 0);
    cursors.Select(0);
    cursors.Draw(target, 0, 0, 2000);
    cursors.Draw(target, 0, 0, 2052);
    ASSERT_EQ(cursors.GetFrame(), 2);
    cursors.Select(0);
    EXPECT_EQ(cursors.GetFrame(), 2);
    cursors.Draw(target, 0, 0, 2103);
    EXPECT_EQ(cursors.GetFrame(), 3);

    // Another shape and back: frame 0, left at the next draw.
    cursors.Select(1);
    cursors.Select(0);
    EXPECT_EQ(cursors.GetFrame(), 0);
    cursors.Draw(target, 0, 0, 2104);
    EXPECT_EQ(cursors.GetFrame(), 1);
}

TEST_F(CursorTest, ClippedAtTheLeftAndTop)
{
    SelectGrid(0, 32, 32);
    cursors.Draw(target, 10, 10, 0);
    // The frame's top-left lies at (-22, -22): blitted at (0, 0) from 22 in.
    ExpectPixels({
        {0, 0, FramePixel(0, 22, 22)},
        {9, 0, FramePixel(0, 31, 22)},
        {9, 9, FramePixel(0, 31, 31)},
        {10, 0, kBackground},
        {0, 10, kBackground},
    });
}

TEST_F(CursorTest, ClippedCellOfALaterFrame)
{
    SelectGrid(5, 32, 32);
    // Off-screen draws still run the animation: frames 1 to 4.
    for (DWORD now : {2000u, 2052u, 2103u})
        cursors.Draw(target, -100, -100, now);
    EXPECT_TRUE(Untouched());
    cursors.Draw(target, 10, 10, 2154);
    ASSERT_EQ(cursors.GetFrame(), 4); // row 1, column 1
    ExpectPixels({
        {0, 0, FramePixel(4, 22, 22)},
        {9, 9, FramePixel(4, 31, 31)},
        {10, 10, kBackground},
    });
}

TEST_F(CursorTest, CutAtScreenWidthAndHeight)
{
    screen_width = 100;
    screen_height = 80;
    SelectGrid(0, 0, 0);
    cursors.Draw(target, 90, 70, 0);
    ExpectPixels({
        {90, 70, FramePixel(0, 0, 0)},
        {99, 79, FramePixel(0, 9, 9)},
        {100, 70, kBackground},
        {90, 80, kBackground},
        {121, 101, kBackground},
    });
}

TEST_F(CursorTest, WhollyOffScreenDrawsNothing)
{
    SelectGrid(0, 0, 0);
    cursors.Draw(target, -40, 10, 0);
    cursors.Draw(target, 10, -32, 0);
    cursors.Draw(target, 128, 10, 0);
    cursors.Draw(target, 10, 200, 0);
    EXPECT_TRUE(Untouched());
}

TEST_F(CursorTest, KeyGreenIsTransparent)
{
    cursors.AddShape(direct_draw, "keyed.bmp", 32, 32, 0, 0, 0);
    cursors.Select(0);
    cursors.Draw(target, 20, 20, 0);
    ExpectPixels({
        {20, 20, kBackground},
        {35, 30, kBackground},
        {36, 30, GridRgb(16, 10)},
    });
}

TEST_F(CursorTest, ShapesWithoutAWholeFrameKeepTheirNumberAndDrawNothing)
{
    cursors.AddShape(direct_draw, "narrow.bmp", 32, 32, 0, 0, 0);  // narrower than a frame
    cursors.AddShape(direct_draw, "missing.bmp", 32, 32, 5, 0, 0); // not in the pack
    cursors.AddShape(direct_draw, "grid.bmp", 0, 32, 0, 0, 0);     // no frame width
    cursors.AddShape(direct_draw, "grid.bmp", 32, 32, 0, 0, 0);
    ASSERT_EQ(cursors.GetShapeCount(), 4);
    EXPECT_EQ(cursors.GetShape(0)->frames_per_row, 0);
    EXPECT_EQ(cursors.GetShape(1)->frames_per_row, 0);
    EXPECT_EQ(cursors.GetShape(2)->frames_per_row, 0);
    for (int shape = 0; shape < 3; ++shape) {
        cursors.Select(shape);
        cursors.Draw(target, 40, 40, 3000);
        cursors.Draw(target, 40, 40, 3100);
    }
    EXPECT_TRUE(Untouched());
    cursors.Select(3);
    cursors.Draw(target, 40, 40, 0);
    EXPECT_EQ(Rgb(target, 40, 40), FramePixel(0, 0, 0));
}
