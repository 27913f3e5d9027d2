// The window: size and caption from its bitmap, drawing straight from the
// bitmap, dragging kept inside the screen with the children along, the
// pixel hit test, and a window that is not draggable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/display.h"
#include "engine/surface_cache.h"
#include "menu/control_list.h"
#include "menu/cursor_set.h"
#include "menu/menu_support.h"
#include "menu/window.h"

using cachetest::Rgb;
using cachetest::RgbOf;
using menutest::MenuTest;
using menutest::Probe;

namespace {

// A 60 x 40 panel whose top-left 10 x 10 corner is pure green.
const COLORREF kPanel = RGB(90, 60, 30);
// Panel pixels, with a pure green 10 x 10 corner. The draw tests treat that corner as transparent,
// and HitTest treats it as outside the window.
COLORREF PanelPixel(int x, int y)
{
    return x < 10 && y < 10 ? RGB(0, 255, 0) : kPanel;
}
const COLORREF kBackground = RGB(1, 2, 3);

// Records the window callbacks in the order they fire, so the drag test can check start, moved,
// end.
std::vector<std::string> calls;
void OnStart(T3dControl *) { calls.push_back("start"); }
void OnEnd(T3dControl *) { calls.push_back("end"); }
void OnMoved(T3dControl *) { calls.push_back("moved"); }

class WindowTest : public MenuTest {
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        MakePack({{"panel.bmp", cachetest::BmpBytes(60, 40, PanelPixel)}});
        calls.clear();
    }
    // Builds the 60 x 40 panel window at (100, 200) with all three callbacks; draggable is passed
    // through unchanged.
    T3dWindow *Window(int32_t draggable)
    {
        auto *w = new T3dWindow(direct_draw, 100, 200, "W", "panel.bmp", draggable, OnStart, OnEnd, OnMoved);
        gui_root.Add(w);
        return w;
    }
};

} // namespace

TEST_F(WindowTest, SizeAndCaptionComeFromTheBitmap)
{
    std::string bitmap = "panel.bmp";
    auto *w = new T3dWindow(direct_draw, 100, 200, "W", bitmap.c_str(), 1, nullptr, nullptr, nullptr);
    gui_root.Add(w);
    bitmap = "something else entirely";
    EXPECT_EQ(w->width, 60);
    EXPECT_EQ(w->height, 40);
    EXPECT_EQ(w->x, 100);
    EXPECT_EQ(w->y, 200);
    EXPECT_STREQ(w->GetName(), "W");
    // The caption names the bitmap even after the caller's text is gone.
    EXPECT_STREQ(w->GetCaption(), "panel.bmp");
    EXPECT_TRUE(w->IsDraggable());
    EXPECT_EQ(w->GetBitmapIndex(), gui_bitmaps.IndexOf("panel.bmp"));
    EXPECT_FALSE(w->IsCaptured());
}

// The window draws its bitmap at (100, 200) with the green corner skipped, and x 160 is one past
// its width. It then draws its children, which the Probe logs as "draw:child". A hidden window
// draws nothing.
TEST_F(WindowTest, DrawsTheBitmapWithGreenTransparentAndItsChildren)
{
    IDirectDrawSurface7 *target = Filled(300, 300, kBackground);
    ASSERT_NE(target, nullptr);
    T3dWindow *w = Window(0);
    std::vector<std::string> log;
    w->AddChild(new Probe("child", &log));
    w->Draw(target);
    EXPECT_EQ(Rgb(target, 100 + 30, 200 + 20), RgbOf(kPanel));
    EXPECT_EQ(Rgb(target, 100 + 59, 200 + 39), RgbOf(kPanel));
    EXPECT_EQ(Rgb(target, 100 + 5, 200 + 5), RgbOf(kBackground));
    EXPECT_EQ(Rgb(target, 100 + 60, 200 + 20), RgbOf(kBackground));
    EXPECT_EQ(log, std::vector<std::string>{"draw:child"});

    // Blend mode 1: (90, 60, 30) | (1, 2, 3), the green corner untouched.
    IDirectDrawSurface7 *second = Filled(300, 300, kBackground);
    w->SetOrBlend(1);
    w->Draw(second);
    EXPECT_EQ(Rgb(second, 100 + 30, 200 + 20), RgbOf(RGB(91, 62, 31)));
    EXPECT_EQ(Rgb(second, 100 + 5, 200 + 5), RgbOf(kBackground));

    // Hidden: nothing drawn.
    IDirectDrawSurface7 *other = Filled(300, 300, kBackground);
    w->SetVisible(false);
    w->Draw(other);
    EXPECT_EQ(Rgb(other, 100 + 30, 200 + 20), RgbOf(kBackground));
}

// HitTest is true only on non-green pixels inside 60 x 40. (105, 205) is in the green corner,
// (159, 239) is the last pixel, and 160 or 240 fall outside.
TEST_F(WindowTest, HitTestMissesGreenPixels)
{
    T3dWindow *w = Window(1);
    EXPECT_FALSE(w->HitTest(105, 205));
    EXPECT_TRUE(w->HitTest(110, 205));
    EXPECT_TRUE(w->HitTest(159, 239));
    EXPECT_FALSE(w->HitTest(160, 239));
    EXPECT_FALSE(w->HitTest(159, 240));
    // A press there starts no drag.
    EXPECT_EQ(w->OnMouseDown(105, 205, 0), 0);
    EXPECT_FALSE(w->IsCaptured());
    EXPECT_TRUE(calls.empty());
}

// Moving from the press (130, 220) to (150, 210) shifts everything by (+20, -10). The window goes
// to (120, 190), and the child goes from (110, 215) to (130, 205), keeping its offset. The move
// marks gui_dirty and selects hover cursor 4. Each callback fires once, in the order start, moved,
// end.
TEST_F(WindowTest, DragMovesTheWindowAndItsChildren)
{
    T3dWindow *w = Window(1);
    Probe *child = new Probe("child");
    child->x = 110;
    child->y = 215;
    w->AddChild(child);
    w->hover_cursor = 4;
    EXPECT_EQ(gui_root.MouseDownAll(130, 220, 0), 1);
    EXPECT_TRUE(w->IsCaptured());
    gui_dirty = 0;
    EXPECT_EQ(gui_root.MouseMoveAll(150, 210, 0), 1);
    EXPECT_EQ(w->x, 120);
    EXPECT_EQ(w->y, 190);
    EXPECT_EQ(child->x, 130);
    EXPECT_EQ(child->y, 205);
    EXPECT_EQ(gui_dirty, 1);
    EXPECT_EQ(cursor_set.GetCurrent(), 4);
    EXPECT_EQ(gui_root.MouseUpAll(150, 210, 0), 1);
    EXPECT_FALSE(w->IsCaptured());
    EXPECT_EQ((std::vector<std::string>{"start", "moved", "end"}), calls);
    // After the release moves do nothing to it.
    gui_root.MouseMoveAll(300, 300, 0);
    EXPECT_EQ(w->x, 120);
}

// One drag case: the pointer's offset from the press and the window's expected end position.
struct EdgeCase {
    const char *what;
    int dx, dy;        // pointer movement from the press at the centre
    int x, y;          // where the window ends
};

class WindowEdgeTest : public WindowTest, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(WindowEdgeTest, DragStopsAtTheScreenEdges)
{
    const EdgeCase &c = GetParam();
    T3dWindow *w = Window(1);
    Probe *child = new Probe("child");
    child->x = 110;
    child->y = 215;
    w->AddChild(child);
    ASSERT_EQ(w->OnMouseDown(130, 220, 0), 1);
    w->OnMouseMove(130 + c.dx, 220 + c.dy, 0);
    EXPECT_EQ(w->x, c.x) << c.what;
    EXPECT_EQ(w->y, c.y) << c.what;
    EXPECT_EQ(child->x - w->x, 10) << c.what;
    EXPECT_EQ(child->y - w->y, 15) << c.what;
}

// On the 800 x 600 screen these cases expect, a 60 x 40 window ends between 0 and 740 in x and 0
// and 560 in y. For example, 100 - 150 = -50 clamps to 0, and 200 + 500 = 700 clamps to 560.
INSTANTIATE_TEST_SUITE_P(Edges, WindowEdgeTest,
                         ::testing::Values(EdgeCase{"50 past the left edge", -150, 0, 0, 200},
                                           EdgeCase{"past the right edge", 700, 0, 800 - 60, 200},
                                           EdgeCase{"past the top edge", 0, -250, 100, 0},
                                           EdgeCase{"past the bottom edge", 30, 500, 130, 600 - 40},
                                           EdgeCase{"inside", 10, 10, 110, 210}));

// The first move, 100 - 100, lands on 0. The next move of +10 from pointer 30 to 40 gives x 10.
TEST_F(WindowTest, DragFollowsEachStepFromTheLastPosition)
{
    T3dWindow *w = Window(1);
    ASSERT_EQ(w->OnMouseDown(130, 220, 0), 1);
    w->OnMouseMove(30, 220, 0); // clamped at x 0
    EXPECT_EQ(w->x, 0);
    w->OnMouseMove(40, 220, 0); // the next step counts from the pointer
    EXPECT_EQ(w->x, 10);
}

// With flag 1, a move over a draggable window selects its hover cursor and returns 1, and the move
// still reaches the child with the same flag. Off the window, only the child's result comes back.
// With flag 0 over the window, the move returns 0 and the cursor stays at -1.
TEST_F(WindowTest, HoverSelectsTheCursorAndStillOffersTheMoveToChildren)
{
    T3dWindow *w = Window(1);
    w->hover_cursor = 5;
    std::vector<std::string> log;
    Probe *child = new Probe("child", &log);
    w->AddChild(child);
    EXPECT_EQ(w->OnMouseMove(130, 220, 1), 1);
    EXPECT_EQ(cursor_set.GetCurrent(), 5);
    EXPECT_EQ(log, std::vector<std::string>{"move:child"});
    EXPECT_EQ(child->last_flag, 1);
    // Off the window: only the children's result.
    cursor_set.Select(-1);
    child->result = 1;
    EXPECT_EQ(w->OnMouseMove(10, 10, 1), 1);
    child->result = 0;
    EXPECT_EQ(w->OnMouseMove(10, 10, 1), 0);
    EXPECT_EQ(w->OnMouseMove(130, 220, 0), 0);
    EXPECT_EQ(cursor_set.GetCurrent(), -1);
}

// A window built with draggable 0 handles no event itself and makes no callbacks. It passes each
// event to its child and returns the child's result.
TEST_F(WindowTest, WindowThatIsNotDraggableOnlyPassesEvents)
{
    T3dWindow *w = Window(0);
    std::vector<std::string> log;
    Probe *child = new Probe("child", &log);
    w->AddChild(child);
    EXPECT_EQ(w->OnMouseDown(130, 220, 0), 0);
    EXPECT_FALSE(w->IsCaptured());
    EXPECT_EQ(w->OnMouseMove(150, 230, 1), 0);
    EXPECT_EQ(w->OnMouseMove(150, 230, 0), 0);
    EXPECT_EQ(w->OnMouseUp(150, 230, 0), 0);
    EXPECT_EQ(w->x, 100);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(log, (std::vector<std::string>{"down:child", "move:child", "move:child", "up:child"}));
    child->result = 1;
    EXPECT_EQ(w->OnMouseDown(130, 220, 0), 1);
    EXPECT_EQ(w->OnMouseUp(130, 220, 0), 1);
}

// When a child takes the press, the window returns 1 without capturing or calling back. A press
// with flag 1 returns 0, and so does any press on a disabled window.
TEST_F(WindowTest, ChildThatTakesThePressKeepsTheWindowStill)
{
    T3dWindow *w = Window(1);
    Probe *child = new Probe("child");
    child->result = 1;
    w->AddChild(child);
    EXPECT_EQ(w->OnMouseDown(130, 220, 0), 1);
    EXPECT_FALSE(w->IsCaptured());
    EXPECT_TRUE(calls.empty());
    child->result = 0;
    EXPECT_EQ(w->OnMouseDown(130, 220, 1), 0); // taken elsewhere
    EXPECT_FALSE(w->IsCaptured());
    w->SetEnabled(false);
    EXPECT_EQ(w->OnMouseDown(130, 220, 0), 0);
}

// Hiding releases the bitmap's cache surface and hides the child, and a press on the hidden window
// is not taken. Showing it reloads the surface and shows the child again.
TEST_F(WindowTest, HidingReleasesTheBitmapAndShowingLoadsIt)
{
    T3dWindow *w = Window(1);
    Probe *child = new Probe("child");
    w->AddChild(child);
    SurfaceCacheEntry *entry = gui_bitmaps.GetEntry(w->GetBitmapIndex());
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->surface, nullptr);
    w->SetVisible(false);
    EXPECT_EQ(entry->surface, nullptr);
    EXPECT_FALSE(child->IsVisible());
    EXPECT_EQ(w->OnMouseDown(130, 220, 0), 0);
    w->SetVisible(true);
    EXPECT_NE(entry->surface, nullptr);
    EXPECT_TRUE(child->IsVisible());
}
