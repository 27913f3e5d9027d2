// The scroll bar: layout of arrows, track and thumb, the step, positions
// from the pointer, the arrows' enabling, clamping and the change callback.
#include <gtest/gtest.h>

#include <vector>

#include "engine/display.h"
#include "engine/surface_cache.h"
#include "menu/control_list.h"
#include "menu/cursor_set.h"
#include "menu/image_button.h"
#include "menu/menu_support.h"
#include "menu/scroll_bar.h"

using cachetest::Rgb;
using cachetest::RgbOf;
using menutest::MenuTest;

namespace {

const COLORREF kTrack = RGB(30, 30, 120);
const COLORREF kThumb = RGB(220, 200, 40);
// Each arrow bitmap is 16 x 48, made of three 16-high bands chosen by y / 16. The draw tests read
// band 0 on an enabled arrow, and band 2 on the left arrow at position 0, where it is disabled.
const COLORREF kArrow[3] = {RGB(200, 0, 0), RGB(0, 200, 0), RGB(90, 90, 90)};
const COLORREF kBackground = RGB(1, 2, 3);

// The bar at (40, 100): left arrow 16 wide, track 200, thumb 20, right
// arrow 16; all 16 high.
const int kX = 40, kY = 100, kMid = kY + 8;
// The track starts right after the 16-wide left arrow. Track 200 plus the two arrows gives a bar
// width of 16 + 200 + 16 = 232, with the right arrow at offset 216.
const int kTrackX = kX + 16;

// Exposes the own surface.
class Exposed : public T3dScrollBar {
public:
    using T3dScrollBar::T3dScrollBar;
    LPDIRECTDRAWSURFACE7 OwnSurface() const { return surface; }
};

// A global, because the callback is a plain function that receives only the sender. It is cleared
// in SetUp and again by tests that care only about later calls.
std::vector<int> changes; // the position at each call
void OnChange(T3dControl *sender)
{
    // The sender is cast to T3dScrollBar because this callback is only ever given to scroll bars.
    changes.push_back(static_cast<T3dScrollBar *>(sender)->GetPos());
}

class ScrollTest : public MenuTest {
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        auto arrow = [](int, int y) { return kArrow[y / 16]; };
        MakePack({
            // Track with a pure-green notch in the middle of its last 20 columns.
            {"track.bmp", cachetest::BmpBytes(200, 16,
                                              [](int x, int) { return x >= 190 ? RGB(0, 255, 0) : kTrack; })},
            {"thumb.bmp", cachetest::BmpBytes(20, 16, [](int, int) { return kThumb; })},
            {"left.bmp", cachetest::BmpBytes(16, 48, arrow)},
            {"right.bmp", cachetest::BmpBytes(16, 48, arrow)},
        });
        changes.clear();
    }
    // Builds a bar at (kX, kY) with every bitmap and the given range, registered in gui_root. The
    // callback defaults to OnChange, which records positions.
    T3dScrollBar *Bar(int32_t range, T3dCallback change = OnChange)
    {
        auto *b = new T3dScrollBar(direct_draw, kX, kY, "Scroll", "track.bmp", "thumb.bmp", "left.bmp",
                                   "right.bmp", range, change);
        gui_root.Add(b);
        return b;
    }
    // The left and right arrow buttons are the bar's children 0 and 1; the layout test confirms
    // this order by their names.
    static T3dControl *Left(T3dScrollBar *b) { return b->GetChildren().GetControl(0); }
    static T3dControl *Right(T3dScrollBar *b) { return b->GetChildren().GetControl(1); }
    // A full click through gui_root.
    static int32_t Click(int x, int y)
    {
        // Presses and releases at the same point through gui_root and returns the release result
        // from MouseUpAll.
        gui_root.MouseDownAll(x, y, 0);
        return gui_root.MouseUpAll(x, y, 0);
    }
};

} // namespace

// With position 0 the thumb sits at offset 16, flush with the start of the track. The right arrow
// is at kX + 216 on the bar's row.
TEST_F(ScrollTest, LayoutOfArrowsTrackAndThumb)
{
    T3dScrollBar *b = Bar(10);
    EXPECT_EQ(b->width, 232);
    EXPECT_EQ(b->height, 16);
    EXPECT_EQ(b->GetLeftWidth(), 16);
    EXPECT_EQ(b->GetTrackWidth(), 200);
    EXPECT_EQ(b->GetThumbWidth(), 20);
    EXPECT_EQ(b->GetThumbX(), 16);
    EXPECT_STREQ(b->GetName(), "Scroll");
    ASSERT_EQ(b->GetChildren().GetCount(), 2);
    EXPECT_STREQ(Left(b)->GetName(), "T3dScrollBarBtnLeft");
    EXPECT_STREQ(Right(b)->GetName(), "T3dScrollBarBtnRight");
    EXPECT_EQ(Left(b)->x, kX);
    EXPECT_EQ(Right(b)->x, kX + 216);
    EXPECT_EQ(Right(b)->y, kY);
    EXPECT_EQ(Left(b)->GetParent(), b);
    EXPECT_NE(dynamic_cast<T3dImageButton *>(Left(b)), nullptr);
    EXPECT_EQ(gui_root.FindByName("T3dScrollBarBtnRight"), Right(b));
}

// Construction makes no callback. SetPos(2) calls back once, and SetRange(20) calls back again
// even though the position stays 2.
TEST_F(ScrollTest, ChangeCallbackIsNotCalledDuringConstruction)
{
    T3dScrollBar *b = Bar(10);
    EXPECT_TRUE(changes.empty());
    b->SetPos(2);
    EXPECT_EQ(changes, std::vector<int>{2});
    b->SetRange(20);
    EXPECT_EQ(changes, (std::vector<int>{2, 2}));
}

// The step is (track 200 - thumb 20) / range = 180 / 10 = 18, and the thumb's x is 16 + pos x
// step. Position 5 gives 16 + 90, and position 10 gives 196, flush with the track's end. With
// range 7, 3 x 25.71 = 77.1 is truncated to 77. Range 0 yields a step of 1000.
TEST_F(ScrollTest, StepAndThumbPosition)
{
    T3dScrollBar *b = Bar(10);
    EXPECT_FLOAT_EQ(b->GetStep(), 18.0f);
    b->SetPos(5);
    EXPECT_EQ(b->GetThumbX(), 16 + 90);
    b->SetPos(10);
    EXPECT_EQ(b->GetThumbX(), 16 + 200 - 20);
    b->SetRange(7); // 180 / 7 = 25.71: position 3 at 77
    b->SetPos(3);
    EXPECT_EQ(b->GetThumbX(), 16 + 77);
    b->SetRange(0);
    EXPECT_FLOAT_EQ(b->GetStep(), 1000.0f);
}

struct TrackCase {
    int into; // pixels into the track
    int position;
};

class ScrollTrackTest : public ScrollTest, public ::testing::WithParamInterface<TrackCase> {};

// With position 5 the thumb covers 90..110 pixels into the track, so none of the presses land on
// it. The cases follow into / 18 rounded down and capped at the range: 17 gives 0, 80 gives 4, 179
// gives 9, and 199 (11.05) gives 10. The press also selects hover cursor 6, sets gui_dirty, calls
// back once and holds capture until release.
TEST_P(ScrollTrackTest, PressOnTheTrackJumpsToThePointer)
{
    const TrackCase &c = GetParam();
    T3dScrollBar *b = Bar(10);
    b->SetPos(5); // thumb at 106..126 from the bar's x, clear of the presses
    b->hover_cursor = 6;
    changes.clear();
    gui_dirty = 0;
    EXPECT_EQ(gui_root.MouseDownAll(kTrackX + c.into, kMid, 0), 1);
    EXPECT_EQ(b->GetPos(), c.position) << c.into;
    EXPECT_EQ(changes, std::vector<int>{c.position});
    EXPECT_TRUE(b->IsCaptured());
    EXPECT_EQ(gui_dirty, 1);
    EXPECT_EQ(cursor_set.GetCurrent(), 6);
    EXPECT_EQ(gui_root.MouseUpAll(kTrackX + c.into, kMid, 0), 1);
    EXPECT_FALSE(b->IsCaptured());
}

INSTANTIATE_TEST_SUITE_P(Presses, ScrollTrackTest,
                         ::testing::Values(TrackCase{1, 0}, TrackCase{17, 0}, TrackCase{18, 1},
                                           TrackCase{36, 2}, TrackCase{80, 4}, TrackCase{130, 7},
                                           TrackCase{179, 9}, TrackCase{180, 10}, TrackCase{199, 10}));

// 100 / 18 = 5.56 rounds down to 5. HitPart code 2 means the track.
TEST_F(ScrollTest, PressAtHundredPixelsIntoTheTrackSetsFive)
{
    T3dScrollBar *b = Bar(10);
    EXPECT_EQ(b->HitPart(kTrackX + 100, kMid), 2);
    EXPECT_EQ(b->OnMouseDown(kTrackX + 100, kMid, 0), 1);
    EXPECT_EQ(b->GetPos(), 5);
}

// HitPart returns 1 on the thumb, 2 on the track, and 0 elsewhere, including on the arrows (kX +
// 5). Points on the top row kY, on row kY + 16 and at the track's left edge are outside. The
// thumb's right edge (offset 36) counts as track, and 215 is the last track column.
TEST_F(ScrollTest, HitPartIsStrictlyInside)
{
    T3dScrollBar *b = Bar(10);
    // Thumb at 16..36 from the bar's x.
    EXPECT_EQ(b->HitPart(kX + 20, kMid), 1);
    EXPECT_EQ(b->HitPart(kX + 16, kMid), 0); // on the thumb's and track's left edge
    EXPECT_EQ(b->HitPart(kX + 36, kMid), 2); // thumb's right edge is track
    EXPECT_EQ(b->HitPart(kX + 215, kMid), 2);
    EXPECT_EQ(b->HitPart(kX + 216, kMid), 0);
    EXPECT_EQ(b->HitPart(kX + 20, kY), 0);
    EXPECT_EQ(b->HitPart(kX + 20, kY + 16), 0);
    EXPECT_EQ(b->HitPart(kX + 20, kY + 1), 1);
    EXPECT_EQ(b->HitPart(kX + 5, kMid), 0);
    // A press off the arrows, the track and the thumb is not taken.
    EXPECT_EQ(b->OnMouseDown(kX + 20, kY, 0), 0);
    EXPECT_FALSE(b->IsCaptured());
}

// A press on the thumb captures without moving it or calling back. While held, only the pointer's
// x counts: kTrackX + 60 gives 60 / 18 = 3.33, so 3, with no allowance for where on the thumb the
// press landed. Moves far left and far right clamp to 0 and 10. After the release, moves are not
// handled.
TEST_F(ScrollTest, DraggingTheThumbFollowsThePointer)
{
    T3dScrollBar *b = Bar(10);
    ASSERT_EQ(b->OnMouseDown(kX + 25, kMid, 0), 1); // on the thumb
    EXPECT_EQ(b->GetPos(), 0);
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(b->OnMouseMove(kTrackX + 60, kMid + 40, 0), 1); // height does not matter while held
    EXPECT_EQ(b->GetPos(), 3);
    EXPECT_EQ(b->OnMouseMove(kX - 100, kMid, 0), 1);
    EXPECT_EQ(b->GetPos(), 0);
    EXPECT_EQ(b->OnMouseMove(kX + 500, kMid, 0), 1);
    EXPECT_EQ(b->GetPos(), 10);
    EXPECT_EQ(b->OnMouseUp(kX + 500, kMid, 0), 1);
    EXPECT_FALSE(b->IsCaptured());
    EXPECT_EQ(b->OnMouseMove(kTrackX + 60, kMid, 0), 0);
    EXPECT_EQ(b->GetPos(), 10);
}

// The left arrow is disabled at 0 and the right at the range. Range 0 disables both, forces
// position 0 and the thumb back to offset 16, and clamps later SetPos calls to 0.
TEST_F(ScrollTest, ArrowsAreDisabledAtTheEnds)
{
    T3dScrollBar *b = Bar(10);
    EXPECT_FALSE(Left(b)->IsEnabled());
    EXPECT_TRUE(Right(b)->IsEnabled());
    b->SetPos(4);
    EXPECT_TRUE(Left(b)->IsEnabled());
    EXPECT_TRUE(Right(b)->IsEnabled());
    b->SetPos(10);
    EXPECT_TRUE(Left(b)->IsEnabled());
    EXPECT_FALSE(Right(b)->IsEnabled());
    b->SetRange(0);
    EXPECT_FALSE(Left(b)->IsEnabled());
    EXPECT_FALSE(Right(b)->IsEnabled());
    EXPECT_EQ(b->GetPos(), 0);
    EXPECT_EQ(b->GetThumbX(), 16);
    b->SetPos(3);
    EXPECT_EQ(b->GetPos(), 0);
    // With nothing to scroll a press on the track changes nothing.
    changes.clear();
    b->OnMouseDown(kTrackX + 100, kMid, 0);
    EXPECT_EQ(b->GetPos(), 0);
    EXPECT_TRUE(changes.empty());
}

// Out-of-range values are clamped before the callback, which fires once with the clamped value.
// The range stays 10.
TEST_F(ScrollTest, SetPosClampsAndCallsBackOnce)
{
    T3dScrollBar *b = Bar(10);
    b->SetPos(-3);
    EXPECT_EQ(b->GetPos(), 0);
    EXPECT_EQ(changes, std::vector<int>{0});
    changes.clear();
    b->SetPos(15);
    EXPECT_EQ(b->GetPos(), 10);
    EXPECT_EQ(changes, std::vector<int>{10});
    EXPECT_EQ(b->GetRange(), 10);
}

// From 9, a right-arrow click steps to 10 and disables that arrow. gui_root reports 1 for the
// click, while the bar's own OnMouseUp returns 2 when an arrow click steps.
TEST_F(ScrollTest, ArrowClicksStepByOne)
{
    T3dScrollBar *b = Bar(10);
    b->SetPos(9);
    changes.clear();
    EXPECT_EQ(Click(kX + 216 + 8, kMid), 1); // a click through the list is 1
    EXPECT_EQ(b->GetPos(), 10);
    EXPECT_FALSE(Right(b)->IsEnabled());
    EXPECT_EQ(changes, std::vector<int>{10});
    // Disabled now: another click does nothing.
    Click(kX + 216 + 8, kMid);
    EXPECT_EQ(b->GetPos(), 10);

    // A press and release on the left arrow steps down and enables the right arrow again.
    // Releasing off the arrow returns 1, makes no step and puts the left arrow's state back to 0.
    ASSERT_EQ(b->OnMouseDown(kX + 8, kMid, 0), 1);
    EXPECT_EQ(b->OnMouseUp(kX + 8, kMid, 0), 2);
    EXPECT_EQ(b->GetPos(), 9);
    EXPECT_TRUE(Right(b)->IsEnabled());
    // Pressed on the arrow, released elsewhere: no step.
    ASSERT_EQ(b->OnMouseDown(kX + 8, kMid, 0), 1);
    EXPECT_EQ(b->OnMouseUp(kX + 8, kMid + 100, 0), 1);
    EXPECT_EQ(b->GetPos(), 9);
    EXPECT_EQ(Left(b)->GetState(), 0);
    // A release with nothing pressed is not handled.
    EXPECT_EQ(b->OnMouseUp(kX + 8, kMid, 0), 0);
}

// At position 5 the thumb covers kX + 106 to kX + 125, and kX + 126 is track again. The track's
// green columns 190..199 leave kTrackX + 195 as background, and kX + 232 is one past the bar.
TEST_F(ScrollTest, DrawsTrackThumbAndArrows)
{
    IDirectDrawSurface7 *target = Filled(400, 200, kBackground);
    ASSERT_NE(target, nullptr);
    T3dScrollBar *b = Bar(10);
    b->SetPos(5);
    b->Draw(target);
    EXPECT_EQ(Rgb(target, kX + 8, kMid), RgbOf(kArrow[0]));
    EXPECT_EQ(Rgb(target, kX + 20, kMid), RgbOf(kTrack));
    EXPECT_EQ(Rgb(target, kX + 106, kMid), RgbOf(kThumb));
    EXPECT_EQ(Rgb(target, kX + 125, kMid), RgbOf(kThumb));
    EXPECT_EQ(Rgb(target, kX + 126, kMid), RgbOf(kTrack));
    EXPECT_EQ(Rgb(target, kX + 224, kMid), RgbOf(kArrow[0]));
    EXPECT_EQ(Rgb(target, kTrackX + 195, kMid), RgbOf(kBackground)); // green notch
    EXPECT_EQ(Rgb(target, kX + 232, kMid), RgbOf(kBackground));
}

// ORing onto black leaves each drawn colour unchanged, so the track reads exactly kTrack.
TEST_F(ScrollTest, BlendModeOneKeepsGreenTransparent)
{
    IDirectDrawSurface7 *target = Filled(400, 200, RGB(0, 0, 0));
    T3dScrollBar *b = Bar(10);
    b->SetOrBlend(1);
    b->Draw(target);
    EXPECT_EQ(Rgb(target, kTrackX + 100, kMid), RgbOf(kTrack));
    // The green columns stay black, and so does nothing else.
    EXPECT_EQ(Rgb(target, kTrackX + 195, kMid), 0u);
}

// Hiding releases the cache surfaces of the track and thumb and hides both arrows. A hidden bar
// draws nothing and does not take a press. Showing it again reloads both surfaces and shows the
// arrows.
TEST_F(ScrollTest, HidingReleasesTheBitmapsAndHidesTheArrows)
{
    IDirectDrawSurface7 *target = Filled(400, 200, kBackground);
    T3dScrollBar *b = Bar(10);
    SurfaceCacheEntry *track = gui_bitmaps.GetEntry(b->GetBitmapIndex());
    SurfaceCacheEntry *thumb = gui_bitmaps.GetEntry(b->GetThumbBitmapIndex());
    ASSERT_NE(track, nullptr);
    ASSERT_NE(thumb, nullptr);
    b->SetVisible(false);
    EXPECT_EQ(track->surface, nullptr);
    EXPECT_EQ(thumb->surface, nullptr);
    EXPECT_FALSE(Left(b)->IsVisible());
    EXPECT_FALSE(Right(b)->IsVisible());
    b->Draw(target);
    EXPECT_EQ(Rgb(target, kX + 20, kMid), RgbOf(kBackground));
    EXPECT_EQ(b->OnMouseDown(kTrackX + 100, kMid, 0), 0);
    b->SetVisible(true);
    EXPECT_NE(track->surface, nullptr);
    EXPECT_NE(thumb->surface, nullptr);
    EXPECT_TRUE(Right(b)->IsVisible());
}

TEST_F(ScrollTest, RestoreMakesNoOwnSurfaceButRestoresTheArrows)
{
    IDirectDrawSurface7 *target = Filled(400, 200, kBackground);
    auto *b = new Exposed(direct_draw, kX, kY, "Scroll", "track.bmp", "thumb.bmp", "left.bmp", "right.bmp", 10,
                          nullptr);
    gui_root.Add(b);
    gui_root.ReleaseAll();
    gui_root.RestoreAll(direct_draw);
    EXPECT_EQ(b->OwnSurface(), nullptr);
    b->Draw(target);
    EXPECT_EQ(Rgb(target, kX + 224, kMid), RgbOf(kArrow[0]));
    EXPECT_EQ(Rgb(target, kX + 8, kMid), RgbOf(kArrow[2]));
    EXPECT_EQ(Rgb(target, kX + 20, kMid), RgbOf(kThumb));
}
