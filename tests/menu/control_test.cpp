// The control base: visibility, enabling, focus, moving with children,
// own surfaces, the mouse conventions and the shared drawing blocks.
#include <gtest/gtest.h>

#include <memory>

#include "engine/display.h"
#include "engine/surface_cache.h"
#include "engine/surface_loader.h"
#include "menu/control.h"
#include "menu/control_list.h"
#include "menu/cursor_set.h"
#include "menu/menu_support.h"

using cachetest::Describe;
using cachetest::ReadPixel;
using cachetest::WritePixel;
using menutest::MenuTest;
using menutest::Probe;

namespace {

// A parent with one child and one grandchild, all in gui_root's tree.
struct Tree {
    // Tree has no destructor. Its probes are reached through gui_root once the constructor adds
    // parent there.
    Probe *parent = new Probe("parent");
    Probe *child = new Probe("child");
    Probe *grandchild = new Probe("grandchild");
    // Links grandchild under child, then child under parent, and then adds parent to gui_root.
    // Searches that start at the root therefore see all three controls.
    Tree()
    {
        child->AddChild(grandchild);
        parent->AddChild(child);
        gui_root.Add(parent);
    }
};

} // namespace

TEST_F(MenuTest, IdsCountFromTheCounter)
{
    // Each new control takes the current counter value as its id and then increments it. Starting
    // from 0: first gets 0, second gets 1, and the counter is left at 2.
    next_control_id = 0;
    T3dControl first, second;
    EXPECT_EQ(first.GetId(), 0);
    EXPECT_EQ(second.GetId(), 1);
    EXPECT_EQ(next_control_id, 2);
}

TEST_F(MenuTest, NewControlHasTheInitialValues)
{
    T3dControl c;
    EXPECT_EQ(c.GetOrBlend(), 0);
    EXPECT_EQ(c.GetState(), 0);
    // The default text colour is 0x969696. Every other value checked here starts at zero, null or
    // false, except enabled and visible, which start true.
    EXPECT_EQ(c.GetTextColor(), 0x969696u);
    EXPECT_EQ(c.GetCaption(), nullptr);
    EXPECT_EQ(c.GetFont(), 0);
    EXPECT_TRUE(c.IsEnabled());
    EXPECT_TRUE(c.IsVisible());
    EXPECT_FALSE(c.IsFocused());
    EXPECT_FALSE(c.IsCaptured());
    EXPECT_EQ(c.GetName(), nullptr);
    EXPECT_EQ(c.GetParent(), nullptr);
    EXPECT_EQ(c.GetChildren().GetCount(), 0);
    EXPECT_EQ(c.x | c.y | c.width | c.height | c.tag | c.hover_cursor, 0);
    // Constructing a control sets gui_dirty to 1.
    EXPECT_EQ(gui_dirty, 1);
    // Without a size no surface is made, even with direct_draw present.
    Probe p("p");
    // With width and height still 0, no surface is made, even though direct_draw is present.
    EXPECT_EQ(p.OwnSurface(), nullptr);
}

TEST_F(MenuTest, AddChildSetsTheParentAndRootKeepsNull)
{
    Tree t;
    EXPECT_EQ(t.child->GetParent(), t.parent);
    EXPECT_EQ(t.grandchild->GetParent(), t.child);
    // gui_root.Add does not set a parent, so a top-level control keeps a null parent.
    EXPECT_EQ(t.parent->GetParent(), nullptr);
    EXPECT_EQ(t.parent->GetChildren().GetControl(0), t.child);
}

TEST_F(MenuTest, ChildCannotBeShownUnderHiddenParent)
{
    Tree t;
    t.parent->SetVisible(false);
    EXPECT_FALSE(t.child->IsVisible()); // hiding reaches the descendants
    EXPECT_FALSE(t.grandchild->IsVisible());

    // Showing a child under a hidden parent has no effect, and the child stays hidden.
    t.child->SetVisible(true);
    EXPECT_FALSE(t.child->IsVisible());

    t.parent->SetVisible(true);
    EXPECT_TRUE(t.child->IsVisible());
    EXPECT_TRUE(t.grandchild->IsVisible());

    // gui_dirty is reset to 0 so the test can see that hiding a child sets it again.
    gui_dirty = 0;
    t.child->SetVisible(false);
    EXPECT_FALSE(t.child->IsVisible());
    EXPECT_FALSE(t.grandchild->IsVisible());
    EXPECT_TRUE(t.parent->IsVisible());
    EXPECT_EQ(gui_dirty, 1);
}

TEST_F(MenuTest, HidingReleasesSurfacesAndShowingMakesThemAgain)
{
    MakePack({{"panel.bmp", cachetest::BmpBytes(8, 4, [](int, int) { return RGB(200, 10, 10); })}});
    // Loads the picture into the shared gui_bitmaps cache, which gives it a surface.
    int32_t bitmap = gui_bitmaps.Load(direct_draw, "panel.bmp", 0);
    ASSERT_NE(gui_bitmaps.GetEntry(bitmap)->surface, nullptr);

    std::unique_ptr<Probe> p(new Probe("p"));
    p->width = 6;
    p->height = 3;
    p->SetBitmapIndex(bitmap);
    // Focus is set before hiding, so the test can check that hiding drops it.
    p->SetFocus(true);

    p->repaints = 0;
    p->SetVisible(false);
    EXPECT_EQ(p->OwnSurface(), nullptr);
    // Hiding releases both the control's own surface and the cached bitmap's surface. It also
    // repaints once.
    EXPECT_EQ(gui_bitmaps.GetEntry(bitmap)->surface, nullptr);
    EXPECT_FALSE(p->IsFocused());
    EXPECT_EQ(p->repaints, 1);

    // Showing makes a new own surface at width × height (6 × 3), reloads the bitmap surface and
    // repaints again, so repaints reaches 2.
    p->SetVisible(true);
    ASSERT_NE(p->OwnSurface(), nullptr);
    DDSURFACEDESC2 desc = Describe(p->OwnSurface());
    EXPECT_EQ(desc.dwWidth, 6u);
    EXPECT_EQ(desc.dwHeight, 3u);
    // The key is pure green, read back from the surface.
    DWORD green = MatchColor(p->OwnSurface(), 0x00FF00);
    EXPECT_EQ(p->ColorKey().dwColorSpaceLowValue, green);
    DDCOLORKEY key{};
    // Reading the key back from the surface shows that the key was set on the surface itself, not
    // only kept in the control.
    EXPECT_TRUE(SUCCEEDED(p->OwnSurface()->GetColorKey(DDCKEY_SRCBLT, &key)));
    EXPECT_EQ(key.dwColorSpaceLowValue, green);
    EXPECT_NE(gui_bitmaps.GetEntry(bitmap)->surface, nullptr);
    EXPECT_EQ(p->repaints, 2);
}

TEST_F(MenuTest, ShowingWithoutDirectDrawMakesNoSurface)
{
    Probe p("p");
    p.width = 4;
    p.height = 4;
    LPDIRECTDRAW7 saved = direct_draw;
    // direct_draw is put back before any assertion, so a failing check cannot leave later code
    // without the device.
    direct_draw = nullptr;
    p.SetVisible(true);
    direct_draw = saved;
    EXPECT_TRUE(p.IsVisible());
    EXPECT_EQ(p.OwnSurface(), nullptr);
}

TEST_F(MenuTest, ChildCannotBeEnabledUnderDisabledParent)
{
    Tree t;
    t.parent->SetEnabled(false);
    EXPECT_FALSE(t.child->IsEnabled());
    EXPECT_FALSE(t.grandchild->IsEnabled());
    // Enabling a grandchild under a disabled ancestor has no effect.
    t.grandchild->SetEnabled(true);
    EXPECT_FALSE(t.grandchild->IsEnabled());
    t.parent->SetEnabled(true);
    EXPECT_TRUE(t.child->IsEnabled());
    EXPECT_TRUE(t.grandchild->IsEnabled());
    // Disabling works downward only: the parent stays enabled.
    t.child->SetEnabled(false);
    EXPECT_FALSE(t.child->IsEnabled());
    EXPECT_TRUE(t.parent->IsEnabled());
}

TEST_F(MenuTest, DisablingDropsFocusEnablingKeepsIt)
{
    Tree t;
    t.grandchild->SetFocus(true);
    // Disabling an ancestor clears focus on the focused grandchild.
    t.parent->SetEnabled(false);
    EXPECT_FALSE(t.grandchild->IsFocused());

    t.parent->SetEnabled(true);
    t.child->SetFocus(true);
    // Enabling a control that is already enabled and focused keeps its focus.
    t.child->SetEnabled(true);
    EXPECT_TRUE(t.child->IsFocused());
    t.child->SetEnabled(false);
    EXPECT_FALSE(t.child->IsFocused());
    // Enabling again does not bring the lost focus back.
    t.child->SetEnabled(true);
    EXPECT_FALSE(t.child->IsFocused());
}

TEST_F(MenuTest, FocusingTakesFocusFromEveryOtherControlOfTheRoot)
{
    Tree t;
    Probe *other = new Probe("other");
    gui_root.Add(other);
    t.grandchild->SetFocus(true);
    EXPECT_TRUE(t.grandchild->IsFocused());
    // Focusing one control unfocuses every other control reachable from gui_root, across separate
    // branches.
    other->SetFocus(true);
    EXPECT_TRUE(other->IsFocused());
    EXPECT_FALSE(t.grandchild->IsFocused());
    t.parent->SetFocus(true);
    EXPECT_FALSE(other->IsFocused());
    EXPECT_TRUE(t.parent->IsFocused());

    // Unfocusing a control clears its descendants too.
    t.grandchild->SetFocus(true);
    t.parent->SetFocus(true);
    // Focusing the grandchild takes focus from its own ancestor, the parent.
    t.grandchild->SetFocus(true);
    EXPECT_FALSE(t.parent->IsFocused());
    // Unfocusing the child also clears focus on its focused grandchild.
    t.child->SetFocus(false);
    EXPECT_FALSE(t.grandchild->IsFocused());

    // Focusing tests neither visibility nor enabling.
    other->SetVisible(false);
    // A hidden control can still take focus.
    other->SetFocus(true);
    EXPECT_TRUE(other->IsFocused());
}

TEST_F(MenuTest, HitTestIsHalfOpen)
{
    T3dControl c;
    c.x = 10;
    c.y = 20;
    c.width = 30;
    c.height = 5;
    struct Case {
        int px, py;
        bool hit;
    } cases[] = {{10, 20, true}, {39, 24, true}, {40, 20, false}, {10, 25, false},
                 {9, 20, false},  {10, 19, false}, {25, 22, true}};
    for (const Case &k : cases)
        EXPECT_EQ(c.HitTest(k.px, k.py), k.hit) << k.px << "," << k.py;
}

TEST_F(MenuTest, MovingCarriesEveryDescendant)
{
    Tree t;
    t.parent->x = 100;
    t.parent->y = 50;
    t.child->x = 110;
    t.child->y = 60;
    t.grandchild->x = 115;
    t.grandchild->y = 70;
    // gui_dirty and the repaint counters are reset so one Move can be seen to set dirty and
    // repaint a descendant.
    gui_dirty = 0;
    t.parent->repaints = t.child->repaints = t.grandchild->repaints = 0;
    // Move is relative: every descendant shifts by (5,-3) along with the parent.
    t.parent->Move(5, -3);
    EXPECT_EQ(gui_dirty, 1);
    EXPECT_EQ(t.parent->x, 105);
    EXPECT_EQ(t.parent->y, 47);
    EXPECT_EQ(t.child->x, 115);
    EXPECT_EQ(t.child->y, 57);
    EXPECT_EQ(t.grandchild->x, 120);
    EXPECT_EQ(t.grandchild->y, 67);
    EXPECT_EQ(t.grandchild->repaints, 1);

    // MoveTo shifts the whole tree by the parent's change, here (-105,-47). So the child goes
    // 115→10 and 57→10, and the grandchild goes 120→15 and 67→20.
    t.parent->MoveTo(0, 0);
    EXPECT_EQ(t.parent->x, 0);
    EXPECT_EQ(t.parent->y, 0);
    EXPECT_EQ(t.child->x, 10);
    EXPECT_EQ(t.child->y, 10);
    EXPECT_EQ(t.grandchild->x, 15);
    EXPECT_EQ(t.grandchild->y, 20);
}

TEST_F(MenuTest, SettersStoreMarkDirtyAndRepaint)
{
    Probe p("p");
    // The text is static so its address stays valid inside the lambdas. The caption check compares
    // that address, not the characters.
    static const char text[] = "Next";
    struct Case {
        const char *what;
        std::function<void()> set;
        std::function<bool()> stored;
    } cases[] = {
        {"or blend", [&] { p.SetOrBlend(1); }, [&] { return p.GetOrBlend() == 1; }},
        {"state", [&] { p.SetState(1); }, [&] { return p.GetState() == 1; }},
        {"text colour", [&] { p.SetTextColor(0x123456); }, [&] { return p.GetTextColor() == 0x123456u; }},
        {"caption", [&] { p.SetCaption(text); }, [&] { return p.GetCaption() == text; }}, // the pointer itself
        {"font", [&] { p.SetFont(2); }, [&] { return p.GetFont() == 2; }},
    };
    for (const Case &k : cases) {
        gui_dirty = 0;
        p.repaints = 0;
        // Each setter stores its value, sets gui_dirty and repaints exactly once.
        k.set();
        EXPECT_EQ(gui_dirty, 1) << k.what;
        EXPECT_EQ(p.repaints, 1) << k.what;
        EXPECT_TRUE(k.stored()) << k.what;
    }
}

TEST_F(MenuTest, BaseDrawsNothingButItsChildren)
{
    std::vector<std::string> log;
    T3dControl base;
    base.x = 2;
    base.y = 2;
    base.width = 4;
    base.height = 4;
    // This gives the base an own surface that its Draw must leave unused.
    base.RestoreSurfaces(direct_draw); // gives the base an own surface to ignore
    Probe *child = new Probe("child", &log);
    base.AddChild(child);

    // The target is filled with blue, so any pixel the base drew would differ from the value read
    // at (0,0).
    IDirectDrawSurface7 *target = Filled(8, 8, RGB(0, 0, 200));
    ASSERT_NE(target, nullptr);
    DWORD blue = ReadPixel(target, 0, 0);
    // The base draws only its children, and the child probe only logs, so every pixel must stay
    // blue.
    base.Draw(target);
    EXPECT_EQ(log, std::vector<std::string>{"draw:child"});
    for (int py = 0; py < 8; ++py)
        for (int px = 0; px < 8; ++px)
            ASSERT_EQ(ReadPixel(target, px, py), blue) << px << "," << py;
}

TEST_F(MenuTest, RestoreAndReleaseSurfacesWalkTheTree)
{
    Tree t;
    for (Probe *p : {t.parent, t.child, t.grandchild}) {
        p->width = 5;
        p->height = 2;
    }
    // The hidden grandchild gets no surface when the tree is restored.
    t.grandchild->SetVisible(false);
    // RestoreAll should repaint each visible control exactly once.
    t.parent->repaints = t.child->repaints = 0;

    gui_root.RestoreAll(direct_draw);
    ASSERT_NE(t.parent->OwnSurface(), nullptr);
    ASSERT_NE(t.child->OwnSurface(), nullptr);
    EXPECT_EQ(t.grandchild->OwnSurface(), nullptr); // hidden: none
    EXPECT_EQ(Describe(t.child->OwnSurface()).dwWidth, 5u);
    EXPECT_EQ(t.child->ColorKey().dwColorSpaceLowValue, MatchColor(t.child->OwnSurface(), 0x00FF00));
    EXPECT_EQ(t.parent->repaints, 1);
    EXPECT_EQ(t.child->repaints, 1);

    // ReleaseAll walks the same tree and clears every own surface.
    gui_root.ReleaseAll();
    EXPECT_EQ(t.parent->OwnSurface(), nullptr);
    EXPECT_EQ(t.child->OwnSurface(), nullptr);
}

TEST_F(MenuTest, DeletingAControlDeletesItsChildren)
{
    bool child_gone = false, grandchild_gone = false;
    Probe *parent = new Probe("parent");
    Probe *child = new Probe("child", nullptr, &child_gone);
    child->AddChild(new Probe("grandchild", nullptr, &grandchild_gone));
    parent->AddChild(child);
    // Deleting the parent also deletes the child, and through it the grandchild.
    delete parent;
    EXPECT_TRUE(child_gone);
    EXPECT_TRUE(grandchild_gone);
}

TEST_F(MenuTest, MouseMoveSelectsTheHoverCursor)
{
    struct Case {
        bool visible, enabled;
        int hover;
        bool inside, captured;
        bool selects;
    } cases[] = {
        {true, true, 1, true, false, true},   // hovering over it
        {true, true, 1, false, true, false},  // hover on: only the hit counts
        {true, true, 0, true, false, false},  // hover off: only a capture counts
        {true, true, 0, false, true, true},   // captured keeps its cursor
        {false, true, 1, true, false, false}, // hidden
        {true, false, 1, true, false, false}, // disabled
        {true, false, 0, false, true, false}, // disabled and captured
    };
    for (const Case &k : cases) {
        T3dControl c;
        c.x = 10;
        c.y = 10;
        c.width = 20;
        c.height = 20;
        c.hover_cursor = 3;
        // Capture is set directly on the field, so no mouse-down is needed.
        c.captured = k.captured;
        c.SetVisible(k.visible);
        c.SetEnabled(k.enabled);
        // Clearing the cursor before each case means GetCurrent shows whether this move selected
        // cursor 3.
        cursor_set.Select(-1);
        // The control covers [10, 30), so 15 is inside and 50 is outside.
        int px = k.inside ? 15 : 50;
        int32_t r = c.OnMouseMove(px, 15, k.hover);
        EXPECT_EQ(r, k.selects ? 1 : 0) << "case " << (&k - cases);
        EXPECT_EQ(cursor_set.GetCurrent(), k.selects ? 3 : -1) << "case " << (&k - cases);
    }
}

TEST_F(MenuTest, MouseMoveAddsTheChildrensResult)
{
    T3dControl parent;
    parent.width = parent.height = 10;
    parent.hover_cursor = 1;
    T3dControl *child = new T3dControl;
    child->x = 100;
    child->width = child->height = 10;
    child->hover_cursor = 4;
    parent.AddChild(child);
    // (105,5) hits only the child at [100,110). The child selects cursor 4 and returns 1, the
    // parent adds 0, and the total is 1.
    EXPECT_EQ(parent.OnMouseMove(105, 5, 1), 1);
    EXPECT_EQ(cursor_set.GetCurrent(), 4);
    // Here only the parent is hit, so its cursor 1 is selected and the result is 1.
    EXPECT_EQ(parent.OnMouseMove(5, 5, 1), 1);
    EXPECT_EQ(cursor_set.GetCurrent(), 1);
    // Neither control is hit, so both results are 0.
    EXPECT_EQ(parent.OnMouseMove(500, 5, 1), 0);
}

TEST_F(MenuTest, BaseHandlersReportTheChildrensResult)
{
    T3dControl base;
    Probe *quiet = new Probe("quiet");
    Probe *clicker = new Probe("clicker");
    base.AddChild(quiet);
    base.AddChild(clicker);

    // Both children return 0 by default, so every base handler reports 0.
    EXPECT_EQ(base.OnMouseDown(1, 1, 1), 0);
    EXPECT_EQ(quiet->last_flag, 1); // taken reaches the children unchanged
    EXPECT_EQ(base.OnMouseUp(1, 1, 0), 0);
    EXPECT_EQ(base.OnKeyDown(0x41), 0);
    EXPECT_EQ(base.OnKeyUp(0x41), 0);
    EXPECT_EQ(base.OnChar('a'), 0);

    // Once a child returns 2, every base handler reports 1, including mouse down and the key
    // handlers.
    clicker->result = 2; // a completed click below
    EXPECT_EQ(base.OnMouseUp(1, 1, 0), 1);
    EXPECT_EQ(base.OnMouseDown(1, 1, 0), 1);
    EXPECT_EQ(base.OnKeyDown(0x41), 1);
    EXPECT_EQ(base.OnKeyUp(0x41), 1);
    EXPECT_EQ(base.OnChar('a'), 1);
}

TEST_F(MenuTest, CaptureOfADescendantCounts)
{
    Tree t;
    EXPECT_FALSE(t.parent->IsCaptured());
    t.grandchild->captured = 1;
    // A capture two levels below makes the parent report captured, and the root's search finds it
    // too.
    EXPECT_TRUE(t.parent->IsCaptured());
    EXPECT_TRUE(gui_root.AnyCaptured());
    t.grandchild->captured = 0;
    t.parent->captured = 1;
    EXPECT_TRUE(t.parent->IsCaptured());
    // Capture is looked for downward only: a captured parent does not make its child captured.
    EXPECT_FALSE(t.child->IsCaptured());
}

// An own surface of four pixels: red, key green, a dark mix, blue.
class BlendTest : public MenuTest {
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        probe.reset(new Probe("p"));
        probe->width = 4;
        probe->height = 1;
        // RestoreSurfaces makes the 4 × 1 own surface. The 32-bit check matches the raw pixel
        // values that WritePixel writes.
        probe->RestoreSurfaces(direct_draw);
        ASSERT_NE(probe->OwnSurface(), nullptr);
        ASSERT_EQ(Describe(probe->OwnSurface()).ddpfPixelFormat.dwRGBBitCount, 32u);
        LPDIRECTDRAWSURFACE7 s = probe->OwnSurface();
        // Pixel 1 is pure green, the key. Pixel 2 is a dark mix, so an OR with the background
        // changes it visibly.
        const COLORREF colours[4] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0x10, 0x20, 0x01), RGB(0, 0, 255)};
        for (int i = 0; i < 4; ++i)
            WritePixel(s, i, 0, Raw(s, colours[i]));
        // A 6 × 3 target filled with 0x000080, so any pixel that was not drawn reads back as that
        // blue.
        target = Filled(6, 3, RGB(0, 0, 0x80));
        ASSERT_NE(target, nullptr);
    }
    void TearDown() override
    {
        probe.reset();
        MenuTest::TearDown();
    }
    DWORD At(int px, int py) { return cachetest::Rgb(target, px, py); }

    std::unique_ptr<Probe> probe;
    IDirectDrawSurface7 *target = nullptr;
};

TEST_F(BlendTest, ModeZeroIsAColourKeyedCopy)
{
    RECT all = {0, 0, 4, 1};
    // The destination offset is (1,1), so source pixel i lands at (1+i, 1). Row 0 and columns 0
    // and 5 stay background.
    probe->DrawInBlendMode(target, probe->OwnSurface(), all, 1, 1);
    EXPECT_EQ(At(0, 1), 0x000080u);
    EXPECT_EQ(At(1, 1), 0xFF0000u);
    EXPECT_EQ(At(2, 1), 0x000080u); // key green stays transparent
    EXPECT_EQ(At(3, 1), 0x102001u);
    EXPECT_EQ(At(4, 1), 0x0000FFu);
    EXPECT_EQ(At(5, 1), 0x000080u);
    EXPECT_EQ(At(1, 0), 0x000080u);
}

TEST_F(BlendTest, ModeOneOrsSourceOntoDestination)
{
    probe->SetOrBlend(1);
    RECT last_three = {1, 0, 4, 1};
    // The source rectangle takes pixels 1 to 3 and places them from (2,0). Key green lands at x 2,
    // the mix at x 3 and blue at x 4.
    probe->DrawInBlendMode(target, probe->OwnSurface(), last_three, 2, 0);
    EXPECT_EQ(At(1, 0), 0x000080u);
    EXPECT_EQ(At(2, 0), 0x000080u); // the key pixel
    EXPECT_EQ(At(3, 0), 0x102081u); // 0x102001 | 0x000080
    // 0x0000FF | 0x000080 is still 0x0000FF.
    EXPECT_EQ(At(4, 0), 0x0000FFu);
    EXPECT_EQ(At(5, 0), 0x000080u);
    // Only row 0 is drawn, so row 1 keeps its background.
    EXPECT_EQ(At(3, 1), 0x000080u);
}

TEST_F(BlendTest, KeyFillMakesTheWholeSurfaceTransparent)
{
    probe->FillKeyColor();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ReadPixel(probe->OwnSurface(), i, 0), color_key_value) << i;
    RECT all = {0, 0, 4, 1};
    // Every pixel holds the key, so the draw changes nothing on the target.
    probe->DrawInBlendMode(target, probe->OwnSurface(), all, 0, 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(At(i, 0), 0x000080u) << i;
}

TEST_F(BlendTest, PixelHitTestMissesPureGreenOnly)
{
    // With the control at (100,50), screen point (101,50) maps to surface pixel (1,0).
    probe->x = 100;
    probe->y = 50;
    LPDIRECTDRAWSURFACE7 s = probe->OwnSurface();
    EXPECT_TRUE(probe->PixelHitTest(s, 100, 50));  // red
    EXPECT_FALSE(probe->PixelHitTest(s, 101, 50)); // pure green
    EXPECT_TRUE(probe->PixelHitTest(s, 102, 50));
    WritePixel(s, 1, 0, Raw(s, RGB(0, 254, 0)));
    // Only the exact key colour misses: green at 254 counts as a hit.
    EXPECT_TRUE(probe->PixelHitTest(s, 101, 50)); // nearly green is a hit
    // x + width is 104, so x 104 falls outside the half-open rectangle.
    EXPECT_FALSE(probe->PixelHitTest(s, 104, 50)); // outside the rectangle
    EXPECT_FALSE(probe->PixelHitTest(s, 100, 51));
    EXPECT_FALSE(probe->PixelHitTest(nullptr, 100, 50));
}

TEST_F(MenuTest, BitmapByNameLoadsOnceAndReportsTheSize)
{
    MakePack({{"but1.bmp", cachetest::BmpBytes(20, 12, [](int, int) { return RGB(1, 2, 3); })}});
    int32_t w = -1, h = -1;
    int32_t index = Probe::BitmapByName(direct_draw, "but1.bmp", &w, &h);
    ASSERT_GE(index, 0);
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 12);
    // BitmapByName loads its entry with keep 0.
    EXPECT_EQ(gui_bitmaps.GetEntry(index)->keep, 0);
    int32_t count = gui_bitmaps.GetCount();
    // A second call with the same name returns the same index and adds no entry.
    EXPECT_EQ(Probe::BitmapByName(direct_draw, "but1.bmp", &w, &h), index);
    EXPECT_EQ(gui_bitmaps.GetCount(), count);

    // A missing picture is an entry without surface and no size.
    w = h = -1;
    // A missing file still returns an index, and both sizes are set to 0.
    Probe::BitmapByName(direct_draw, "absent.bmp", &w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}
