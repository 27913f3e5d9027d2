// Image, toggle and hover buttons: frames by state, the pixel hit test,
// press and click, the caption, toggling, and hovering without taking the
// move from the controls after the button.
#include <gtest/gtest.h>

#include <vector>

#include "engine/display.h"
#include "engine/font_list.h"
#include "engine/surface_cache.h"
#include "menu/control_list.h"
#include "menu/cursor_set.h"
#include "menu/image_button.h"
#include "menu/menu_support.h"

using cachetest::Rgb;
using cachetest::RgbOf;
using menutest::MenuTest;
using menutest::Probe;

namespace {

// A 40 x 30 button bitmap: three 10-pixel frames, each one colour, with
// the leftmost four columns pure green.
const COLORREF kFrame[3] = {RGB(200, 0, 0), RGB(0, 0, 200), RGB(100, 100, 100)};
// Rows 0-9 form the normal frame, rows 10-19 the pressed one and rows 20-29 the disabled one.
// Columns 0-3 are pure green, the colour the button treats as transparent and as not hit.
COLORREF ButtonPixel(int x, int y)
{
    return x < 4 ? RGB(0, 255, 0) : kFrame[y / 10];
}

// Hover pictures: 30 x 20, the normal one with a green top-left corner.
const COLORREF kNormal = RGB(10, 150, 10);
const COLORREF kHover = RGB(250, 250, 0);
// Only the normal picture has the 5 x 5 green corner. The tests use it to check that the hover
// picture is drawn whole and that a pixel hit test follows the normal picture.
COLORREF NormalPixel(int x, int y)
{
    return x < 5 && y < 5 ? RGB(0, 255, 0) : kNormal;
}

// A 128 x 54 glyph sheet of 4 x 6 cells: normal glyphs white, pressed
// yellow, disabled cyan.
const COLORREF kGlyph[3] = {RGB(255, 255, 255), RGB(255, 255, 0), RGB(0, 255, 255)};
// The 54 rows split into three bands of 18 rows picked by y / 18: white for normal glyphs, yellow
// for pressed and cyan for disabled. So a drawn pixel's colour tells which glyph set the caption
// used.
COLORREF SheetPixel(int, int y)
{
    return kGlyph[y / 18];
}

// The target fill. It appears wherever nothing was drawn or a green pixel was skipped.
const COLORREF kBackground = RGB(1, 2, 3);

// Each callback appends its sender, so a test can check both how many calls there were and which
// control made them. SetUp empties all three lists.
std::vector<T3dControl *> presses, clicks, thirds;
void OnPress(T3dControl *sender) { presses.push_back(sender); }
void OnClick(T3dControl *sender) { clicks.push_back(sender); }
void OnThird(T3dControl *sender) { thirds.push_back(sender); }

class ButtonTest : public MenuTest {
protected:
    // Packs the four test bitmaps and makes a 200 x 150 target filled with kBackground. The ASSERT
    // stops the test early if the surface could not be made.
    void SetUp() override
    {
        MenuTest::SetUp();
        MakePack({
            {"btn.bmp", cachetest::BmpBytes(40, 30, ButtonPixel)},
            {"normal.bmp", cachetest::BmpBytes(30, 20, NormalPixel)},
            {"hover.bmp", cachetest::BmpBytes(30, 20, [](int, int) { return kHover; })},
            {"sheet.bmp", cachetest::BmpBytes(128, 54, SheetPixel)},
        });
        target = Filled(200, 150, kBackground);
        ASSERT_NE(target, nullptr);
        presses.clear();
        clicks.clear();
        thirds.clear();
    }

    // What a fresh draw of the control leaves at (px, py) of the target.
    DWORD DrawnAt(T3dControl *control, int px, int py)
    {
        // The target is cleared first, so a pixel left over from an earlier draw cannot pass for
        // this one.
        Clear();
        control->Draw(target);
        return Rgb(target, px, py);
    }
    // Fills the whole target with the surface's raw value for kBackground. Skipped or transparent
    // pixels then read back exactly as RgbOf(kBackground).
    void Clear()
    {
        DDBLTFX fx = {};
        fx.dwSize = sizeof fx;
        fx.dwFillColor = Raw(target, kBackground);
        target->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
    }
    // Places the button at (50, 40) on btn.bmp with no caption. The callbacks default to the
    // recording ones, and passing nullptr checks that missing callbacks are skipped.
    T3dImageButton *Button(T3dCallback press = OnPress, T3dCallback click = OnClick)
    {
        auto *b = new T3dImageButton(direct_draw, 50, 40, "B", nullptr, 0, "btn.bmp", press, click);
        gui_root.Add(b);
        return b;
    }

    IDirectDrawSurface7 *target = nullptr;
};

} // namespace

// The bitmap holds three frames stacked vertically, so a 40 x 30 bitmap gives a 40 x 10 button. A
// second button on the same file adds no new entry to gui_bitmaps.
TEST_F(ButtonTest, SizeIsTheBitmapsWidthAndAThirdOfItsHeight)
{
    T3dImageButton *b = Button();
    EXPECT_EQ(b->width, 40);
    EXPECT_EQ(b->height, 10);
    EXPECT_EQ(b->x, 50);
    EXPECT_EQ(b->y, 40);
    EXPECT_STREQ(b->GetName(), "B");
    EXPECT_EQ(b->GetState(), 0);
    ASSERT_GE(b->GetBitmapIndex(), 0);
    EXPECT_EQ(b->GetBitmapIndex(), gui_bitmaps.IndexOf("btn.bmp"));
    // A second button shares the bitmap entry.
    int32_t count = gui_bitmaps.GetCount();
    Button();
    EXPECT_EQ(gui_bitmaps.GetCount(), count);
}

// Only rows 0-9 are drawn. Green pixels are skipped, so the background shows through at x 52, and
// nothing is drawn below the button or left of x 50.
TEST_F(ButtonTest, DrawsTheNormalFrameWithGreenTransparent)
{
    T3dImageButton *b = Button();
    EXPECT_EQ(DrawnAt(b, 50 + 20, 40 + 5), RgbOf(kFrame[0]));
    EXPECT_EQ(Rgb(target, 50 + 39, 40 + 9), RgbOf(kFrame[0]));
    EXPECT_EQ(Rgb(target, 50 + 2, 40 + 5), RgbOf(kBackground));  // green column
    EXPECT_EQ(Rgb(target, 50 + 20, 40 + 10), RgbOf(kBackground)); // below: only one frame
    EXPECT_EQ(Rgb(target, 49, 45), RgbOf(kBackground));
}

// With blend 1 each drawn pixel is ORed into the target: (1, 2, 3) | (200, 0, 0) gives (201, 2,
// 3). Green pixels are still skipped.
TEST_F(ButtonTest, BlendModeOneOrsTheButtonOverTheTarget)
{
    T3dImageButton *b = Button();
    b->SetOrBlend(1);
    // (1, 2, 3) | (200, 0, 0) and the green column left alone.
    EXPECT_EQ(DrawnAt(b, 70, 45), RgbOf(RGB(201, 2, 3)));
    EXPECT_EQ(Rgb(target, 52, 45), RgbOf(kBackground));
}

// The hit test works per pixel: a green pixel (x 52) is outside the button even though it lies
// inside the rectangle, so a press there is not taken and nothing is captured.
TEST_F(ButtonTest, PressOnGreenPixelIsNotTaken)
{
    T3dImageButton *b = Button();
    EXPECT_FALSE(b->HitTest(52, 45));
    EXPECT_TRUE(b->HitTest(54, 45));
    EXPECT_EQ(b->OnMouseDown(52, 45, 0), 0);
    EXPECT_EQ(b->GetState(), 0);
    EXPECT_EQ(b->captured, 0);
    EXPECT_TRUE(presses.empty());
}

// A press sets state 1, captures the button, calls the press callback and draws the pressed frame.
// A release on a non-green pixel returns 2, calls click, drops the capture and goes back to state
// 0.
TEST_F(ButtonTest, PressAndReleaseOnTheButtonCompletesAClick)
{
    T3dImageButton *b = Button();
    EXPECT_EQ(gui_root.MouseDownAll(60, 45, 0), 1);
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_EQ(presses[0], b);
    EXPECT_EQ(b->GetState(), 1);
    EXPECT_TRUE(b->IsCaptured());
    EXPECT_EQ(DrawnAt(b, 70, 45), RgbOf(kFrame[1]));
    EXPECT_TRUE(clicks.empty());

    EXPECT_EQ(b->OnMouseUp(62, 46, 0), 2);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0], b);
    EXPECT_EQ(b->GetState(), 0);
    EXPECT_FALSE(b->IsCaptured());
    EXPECT_EQ(DrawnAt(b, 70, 45), RgbOf(kFrame[0]));
}

// A captured release that misses, whether outside the rectangle or on a green pixel, returns 1:
// the capture ends and the frame resets, but there is no click. Without a capture a release
// returns 0.
TEST_F(ButtonTest, ReleaseOutsideRestoresWithoutClick)
{
    T3dImageButton *b = Button();
    ASSERT_EQ(b->OnMouseDown(60, 45, 0), 1);
    EXPECT_EQ(b->OnMouseUp(150, 120, 0), 1);
    EXPECT_TRUE(clicks.empty());
    EXPECT_EQ(b->GetState(), 0);
    EXPECT_EQ(b->captured, 0);
    EXPECT_EQ(DrawnAt(b, 70, 45), RgbOf(kFrame[0]));
    // Released on a green pixel of the button: no click either.
    ASSERT_EQ(b->OnMouseDown(60, 45, 0), 1);
    EXPECT_EQ(b->OnMouseUp(51, 45, 0), 1);
    EXPECT_TRUE(clicks.empty());
    // A release without a press is not handled.
    EXPECT_EQ(b->OnMouseUp(60, 45, 0), 0);
}

// With both callbacks null the return codes are unchanged: 1 for the press and 2 for the click.
TEST_F(ButtonTest, NullCallbacksAreSkipped)
{
    T3dImageButton *b = Button(nullptr, nullptr);
    EXPECT_EQ(b->OnMouseDown(60, 45, 0), 1);
    EXPECT_EQ(b->OnMouseUp(60, 45, 0), 2);
}

// A disabled button draws its third frame and refuses presses. Enabling it again brings back the
// normal frame.
TEST_F(ButtonTest, DisabledButtonShowsThirdFrameAndIgnoresPresses)
{
    T3dImageButton *b = Button();
    b->SetEnabled(false);
    EXPECT_EQ(DrawnAt(b, 70, 45), RgbOf(kFrame[2]));
    EXPECT_EQ(b->OnMouseDown(60, 45, 0), 0);
    EXPECT_EQ(b->GetState(), 0);
    EXPECT_TRUE(presses.empty());
    b->SetEnabled(true);
    EXPECT_EQ(DrawnAt(b, 70, 45), RgbOf(kFrame[0]));
}

// The button takes no press that is already marked as taken. A child that returns 1 takes the
// press before the button, and an earlier entry in gui_root that takes it stops MouseDownAll
// before it reaches the button.
TEST_F(ButtonTest, TakenPressDoesNotPressTheButton)
{
    T3dImageButton *b = Button();
    EXPECT_EQ(b->OnMouseDown(60, 45, 1), 0);
    EXPECT_EQ(b->GetState(), 0);
    // A child that takes the press keeps it from the button too.
    Probe *child = new Probe("child");
    child->result = 1;
    b->AddChild(child);
    EXPECT_EQ(b->OnMouseDown(60, 45, 0), 1);
    EXPECT_EQ(b->GetState(), 0);
    EXPECT_EQ(b->captured, 0);
    EXPECT_TRUE(presses.empty());
    // An earlier control of the list that takes it stops the broadcast.
    Probe *front = new Probe("front");
    front->result = 1;
    gui_root.InsertAt(0, front);
    child->result = 0;
    EXPECT_EQ(gui_root.MouseDownAll(60, 45, 0), 1);
    EXPECT_EQ(b->GetState(), 0);
}

// Hidden, the button draws nothing and refuses presses; showing it draws the normal frame again.
TEST_F(ButtonTest, HiddenButtonNeitherDrawsNorTakesPresses)
{
    T3dImageButton *b = Button();
    b->SetVisible(false);
    EXPECT_EQ(DrawnAt(b, 70, 45), RgbOf(kBackground));
    EXPECT_EQ(b->OnMouseDown(60, 45, 0), 0);
    b->SetVisible(true);
    EXPECT_EQ(DrawnAt(b, 70, 45), RgbOf(kFrame[0]));
}

// The two 4 x 6 glyphs make an 8 x 6 caption, centred with (40 - 8) / 2 = 16 and (10 - 6) / 2 = 2,
// so it covers columns 16..23 and rows 2..7. Pressed captions use the yellow band of the sheet and
// disabled ones the cyan band.
TEST_F(ButtonTest, CaptionIsCentredAndFollowsTheState)
{
    ASSERT_EQ(font_list.AddBitmapFont(direct_draw, "sheet.bmp"), 0);
    auto *b = new T3dImageButton(direct_draw, 50, 40, "B", "AB", 0, "btn.bmp", nullptr, nullptr);
    gui_root.Add(b);
    // Two 4 x 6 glyphs centred on (20, 5): columns 16..23, rows 2..7.
    Clear();
    b->Draw(target);
    EXPECT_EQ(Rgb(target, 50 + 16, 40 + 2), RgbOf(kGlyph[0]));
    EXPECT_EQ(Rgb(target, 50 + 23, 40 + 7), RgbOf(kGlyph[0]));
    EXPECT_EQ(Rgb(target, 50 + 15, 40 + 4), RgbOf(kFrame[0]));
    EXPECT_EQ(Rgb(target, 50 + 24, 40 + 4), RgbOf(kFrame[0]));
    EXPECT_EQ(Rgb(target, 50 + 20, 40 + 1), RgbOf(kFrame[0]));
    EXPECT_EQ(Rgb(target, 50 + 20, 40 + 8), RgbOf(kFrame[0]));
    ASSERT_EQ(b->OnMouseDown(70, 45, 0), 1);
    EXPECT_EQ(DrawnAt(b, 50 + 18, 40 + 4), RgbOf(kGlyph[1]));
    EXPECT_EQ(Rgb(target, 50 + 30, 40 + 4), RgbOf(kFrame[1]));
    b->OnMouseUp(70, 45, 0);
    b->SetEnabled(false);
    EXPECT_EQ(DrawnAt(b, 50 + 18, 40 + 4), RgbOf(kGlyph[2]));
}

// Without its bitmap the button has a size of 0 x 0, so it draws nothing and no press can hit it.
TEST_F(ButtonTest, MissingBitmapGivesAnEmptyButton)
{
    auto *b = new T3dImageButton(direct_draw, 5, 5, "M", "x", 0, "absent.bmp", OnPress, OnClick);
    gui_root.Add(b);
    EXPECT_EQ(b->width, 0);
    EXPECT_EQ(b->height, 0);
    EXPECT_EQ(DrawnAt(b, 5, 5), RgbOf(kBackground));
    EXPECT_EQ(b->OnMouseDown(5, 5, 0), 0);
}

// A toggle's press captures it without changing the state or the frame. Each release on the button
// flips the state between 0 and 1, draws the matching frame and calls click.
TEST_F(ButtonTest, ToggleButtonFlipsOnEachClick)
{
    auto *t = new T3dToggleButton(direct_draw, 50, 40, "T", nullptr, 0, "btn.bmp", OnPress, OnClick);
    gui_root.Add(t);
    // The press captures without changing the look.
    EXPECT_EQ(t->OnMouseDown(60, 45, 0), 1);
    EXPECT_EQ(presses.size(), 1u);
    EXPECT_EQ(t->GetState(), 0);
    EXPECT_TRUE(t->IsCaptured());
    EXPECT_EQ(DrawnAt(t, 70, 45), RgbOf(kFrame[0]));
    EXPECT_EQ(t->OnMouseUp(60, 45, 0), 2);
    EXPECT_EQ(t->GetState(), 1);
    EXPECT_FALSE(t->IsCaptured());
    EXPECT_EQ(DrawnAt(t, 70, 45), RgbOf(kFrame[1]));

    EXPECT_EQ(t->OnMouseDown(60, 45, 0), 1);
    EXPECT_EQ(t->GetState(), 1);
    EXPECT_EQ(t->OnMouseUp(60, 45, 0), 2);
    EXPECT_EQ(t->GetState(), 0);
    EXPECT_EQ(clicks.size(), 2u);
    EXPECT_EQ(DrawnAt(t, 70, 45), RgbOf(kFrame[0]));
}

// A release off the button only ends the capture. The next click sets any state other than 0, such
// as 7, to 0.
TEST_F(ButtonTest, ToggleReleaseElsewhereOnlyEndsTheCapture)
{
    auto *t = new T3dToggleButton(direct_draw, 50, 40, "T", nullptr, 0, "btn.bmp", OnPress, OnClick);
    gui_root.Add(t);
    ASSERT_EQ(t->OnMouseDown(60, 45, 0), 1);
    EXPECT_EQ(t->OnMouseUp(150, 120, 0), 1);
    EXPECT_EQ(t->GetState(), 0);
    EXPECT_FALSE(t->IsCaptured());
    EXPECT_TRUE(clicks.empty());
    // Not captured: a release is not handled; a state other than 0 or 1
    // turns off on the next click.
    EXPECT_EQ(t->OnMouseUp(60, 45, 0), 0);
    t->SetState(7);
    ASSERT_EQ(t->OnMouseDown(60, 45, 0), 1);
    EXPECT_EQ(t->OnMouseUp(60, 45, 0), 2);
    EXPECT_EQ(t->GetState(), 0);
}

// Hovering sets the cursor to hover_cursor, marks gui_dirty and switches to the hover picture. The
// move still returns 0, so the Probe added after the button is logged as moved too.
TEST_F(ButtonTest, HoverButtonShowsHoverPictureAndLetsTheMoveGoOn)
{
    auto *h = new T3dHoverButton(direct_draw, 20, 30, "H", "normal.bmp", "hover.bmp", 1, OnPress, OnClick,
                                 OnThird);
    h->hover_cursor = 3;
    Probe *after = new Probe("after");
    std::vector<std::string> log;
    after->log = &log;
    gui_root.Add(h);
    gui_root.Add(after);
    EXPECT_EQ(h->width, 30);
    EXPECT_EQ(h->height, 20);
    EXPECT_STREQ(h->GetCaption(), "normal.bmp");
    EXPECT_EQ(DrawnAt(h, 40, 40), RgbOf(kNormal));
    EXPECT_EQ(Rgb(target, 21, 31), RgbOf(kBackground)); // green corner

    gui_dirty = 0;
    EXPECT_EQ(gui_root.MouseMoveAll(40, 40, 1), 0);
    EXPECT_TRUE(h->IsHovering());
    EXPECT_EQ(cursor_set.GetCurrent(), 3);
    EXPECT_EQ(gui_dirty, 1);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "move:after");
    EXPECT_EQ(DrawnAt(h, 40, 40), RgbOf(kHover));
    // The hover picture has no green corner.
    EXPECT_EQ(Rgb(target, 21, 31), RgbOf(kHover));

    gui_root.MouseMoveAll(150, 120, 1);
    EXPECT_FALSE(h->IsHovering());
    EXPECT_EQ(DrawnAt(h, 40, 40), RgbOf(kNormal));
}

// The seventh argument picks the hit test: with 1 the green corner of the normal picture is not
// hit, and with 0 the whole 30 x 20 rectangle is (x 20..49), so x 50 misses.
TEST_F(ButtonTest, HoverButtonPixelHitIgnoresGreenOfNormalPicture)
{
    auto *pixel = new T3dHoverButton(direct_draw, 20, 30, "P", "normal.bmp", "hover.bmp", 1, nullptr, nullptr,
                                     nullptr);
    auto *rect = new T3dHoverButton(direct_draw, 20, 30, "R", "normal.bmp", "hover.bmp", 0, nullptr, nullptr,
                                    nullptr);
    gui_root.Add(pixel);
    gui_root.Add(rect);
    EXPECT_FALSE(pixel->HitTest(21, 31));
    EXPECT_TRUE(pixel->HitTest(30, 40));
    EXPECT_TRUE(rect->HitTest(21, 31));
    EXPECT_FALSE(rect->HitTest(50, 40));
    // Hovering over the green corner: only the rectangle button hovers.
    pixel->OnMouseMove(21, 31, 1);
    rect->OnMouseMove(21, 31, 1);
    EXPECT_FALSE(pixel->IsHovering());
    EXPECT_TRUE(rect->IsHovering());
}

// A held button keeps its capture on a move without hovering allowed: it returns 1, stays hovering
// with its cursor and does not move. A release on it calls click and keeps the hover, while a
// release away ends both. The third callback is never called by these steps.
TEST_F(ButtonTest, HoverButtonClickCallsPressAndClickNeverTheThird)
{
    auto *h = new T3dHoverButton(direct_draw, 20, 30, "H", "normal.bmp", "hover.bmp", 1, OnPress, OnClick,
                                 OnThird);
    h->hover_cursor = 2;
    gui_root.Add(h);
    EXPECT_EQ(h->OnMouseDown(40, 40, 1), 0); // taken elsewhere
    EXPECT_EQ(h->OnMouseDown(21, 31, 0), 0); // green corner
    EXPECT_EQ(h->OnMouseDown(40, 40, 0), 1);
    EXPECT_EQ(presses.size(), 1u);
    EXPECT_TRUE(h->IsCaptured());
    // Held, it is not dragged: a move keeps it in place and, without
    // hovering allowed, it alone takes the move.
    EXPECT_EQ(h->OnMouseMove(90, 90, 0), 1);
    EXPECT_TRUE(h->IsHovering());
    EXPECT_EQ(cursor_set.GetCurrent(), 2);
    EXPECT_EQ(h->x, 20);
    EXPECT_EQ(h->y, 30);
    EXPECT_EQ(h->OnMouseUp(40, 40, 0), 2);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0], h);
    EXPECT_TRUE(h->IsHovering());
    EXPECT_FALSE(h->IsCaptured());
    EXPECT_TRUE(thirds.empty());
    // Released away from it: the capture ends, no click.
    ASSERT_EQ(h->OnMouseDown(40, 40, 0), 1);
    EXPECT_EQ(h->OnMouseUp(150, 120, 0), 1);
    EXPECT_EQ(clicks.size(), 1u);
    EXPECT_FALSE(h->IsHovering());
    EXPECT_TRUE(thirds.empty());
}

// Hiding releases the cached surfaces of both pictures and refuses presses; showing the button
// recreates both.
TEST_F(ButtonTest, HoverButtonHidingReleasesBothPictures)
{
    auto *h = new T3dHoverButton(direct_draw, 20, 30, "H", "normal.bmp", "hover.bmp", 1, nullptr, nullptr,
                                 nullptr);
    gui_root.Add(h);
    SurfaceCacheEntry *normal = gui_bitmaps.GetEntry(h->GetBitmapIndex());
    SurfaceCacheEntry *hover = gui_bitmaps.GetEntry(h->GetHoverBitmapIndex());
    ASSERT_NE(normal, nullptr);
    ASSERT_NE(hover, nullptr);
    ASSERT_NE(normal->surface, nullptr);
    ASSERT_NE(hover->surface, nullptr);
    h->SetVisible(false);
    EXPECT_EQ(normal->surface, nullptr);
    EXPECT_EQ(hover->surface, nullptr);
    EXPECT_EQ(h->OnMouseDown(40, 40, 0), 0);
    h->SetVisible(true);
    EXPECT_NE(normal->surface, nullptr);
    EXPECT_NE(hover->surface, nullptr);
}
