// Memos and list boxes: the layout of text and scroll column, scrolling in
// half lines by the arrows, the track and the thumb, the end position,
// content changes, and selecting lines of a list box.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/display.h"
#include "engine/surface_cache.h"
#include "menu/control_list.h"
#include "menu/cursor_set.h"
#include "menu/memo.h"
#include "text_support.h"

using cachetest::Describe;
using cachetest::Rgb;
using cachetest::RgbOf;

namespace {

// A 100 x 100 background; a 12 x 100 scroll-bar bitmap with 80 rows of
// track and a 20-row thumb below; 12 x 30 arrow bitmaps (three frames of
// 10 rows); a 98 x 16 selection bitmap.
const COLORREF kBg = RGB(30, 60, 90);
const COLORREF kTrack = RGB(70, 70, 70);
const COLORREF kThumb = RGB(200, 100, 50);
const COLORREF kArrow[3] = {RGB(220, 0, 0), RGB(0, 0, 220), RGB(90, 90, 90)};
const COLORREF kSelection = RGB(0, 0, 160);

// The memo at (200, 100) with margin 2: 16-pixel lines give 13 visible
// halves; the up arrow covers rows 0-9, the track 10-89, the down arrow
// 90-99 of the scroll column at x 300-311.
const int kX = 200, kY = 100;

std::vector<T3dControl *> selections;
void OnSelect(T3dControl *sender) { selections.push_back(sender); }

template <class Base> struct View : Base {
    using Base::Base;
    IDirectDrawSurface7 *Own() const { return this->surface; }
};
using MemoView = View<T3dMemo>;
using ListView = View<T3dListBox>;

class MemoTest : public texttest::TextTest {
protected:
    void SetUp() override
    {
        TextTest::SetUp();
        SetUpText({
            {"bg.bmp", cachetest::BmpBytes(100, 100, [](int, int) { return kBg; })},
            {"bar.bmp", cachetest::BmpBytes(12, 100, [](int, int y) { return y < 80 ? kTrack : kThumb; })},
            {"up.bmp", cachetest::BmpBytes(12, 30, [](int, int y) { return kArrow[y / 10]; })},
            {"down.bmp", cachetest::BmpBytes(12, 30, [](int, int y) { return kArrow[y / 10]; })},
            {"sel.bmp", cachetest::BmpBytes(98, 16, [](int, int) { return kSelection; })},
        });
        for (int i = 0; i < 40; ++i) {
            char text[8];
            std::snprintf(text, sizeof text, "L%02d", i);
            texts.push_back(text);
        }
        selections.clear();
    }
    MemoView *Memo(int lines, int margin = 2)
    {
        auto *memo = new MemoView(direct_draw, kX, kY, "M", "bg.bmp", "bar.bmp", "up.bmp", "down.bmp", font, margin);
        gui_root.Add(memo);
        Fill(memo, lines);
        return memo;
    }
    ListView *List(int lines)
    {
        auto *list = new ListView(direct_draw, kX, kY, "LB", "bg.bmp", "bar.bmp", "up.bmp", "down.bmp", "sel.bmp",
                                  font, 2, OnSelect);
        gui_root.Add(list);
        Fill(list, lines);
        return list;
    }
    // Gives the memo that many lines and tells it so.
    void Fill(T3dMemo *memo, int lines)
    {
        memo->GetLines().Clear();
        for (int i = 0; i < lines; ++i)
            memo->GetLines().Add(const_cast<char *>(texts[i].c_str()));
        if (lines)
            memo->ContentChanged();
    }
    static T3dControl *Up(T3dMemo *memo) { return memo->GetChildren().GetControl(0); }
    static T3dControl *Down(T3dMemo *memo) { return memo->GetChildren().GetControl(1); }
    // A press and release on the down (or up) arrow.
    static int Click(T3dMemo *memo, bool down)
    {
        int py = down ? kY + 95 : kY + 5;
        memo->OnMouseDown(305, py, 0);
        return memo->OnMouseUp(305, py, 0);
    }
    void Draw(T3dControl *control)
    {
        ClearTarget();
        control->Draw(target);
    }

    std::vector<std::string> texts;
};

} // namespace

TEST_F(MemoTest, LayoutOfTextAreaAndScrollColumn)
{
    MemoView *memo = Memo(0);
    EXPECT_EQ(memo->width, 112);
    EXPECT_EQ(memo->height, 100);
    EXPECT_EQ(memo->GetTextWidth(), 100);
    EXPECT_EQ(memo->GetLineHeight(), 16);
    EXPECT_EQ(memo->GetVisibleHalves(), 13); // 2 x 96 / 16 + 1
    EXPECT_EQ(memo->GetUpHeight(), 10);
    EXPECT_EQ(memo->GetTrackLength(), 80);
    EXPECT_EQ(memo->GetThumbHeight(), 20);
    EXPECT_EQ(memo->GetThumbTop(), 10);
    EXPECT_EQ(memo->GetTopLine(), 0);
    EXPECT_EQ(memo->GetHalfOffset(), 0);

    // The text surface: text width - margin wide, (7 + 1) lines high.
    ASSERT_NE(memo->Own(), nullptr);
    EXPECT_EQ(Describe(memo->Own()).dwWidth, 98u);
    EXPECT_EQ(Describe(memo->Own()).dwHeight, 128u);

    ASSERT_EQ(memo->GetChildren().GetCount(), 2);
    EXPECT_STREQ(Up(memo)->GetName(), "T3dMemoBtnUp");
    EXPECT_STREQ(Down(memo)->GetName(), "T3dMemoBtnDown");
    EXPECT_EQ(Up(memo)->x, 300);
    EXPECT_EQ(Up(memo)->y, 100);
    EXPECT_EQ(Down(memo)->x, 300);
    EXPECT_EQ(Down(memo)->y, 190);
    EXPECT_EQ(Up(memo)->GetParent(), memo);
    // Nothing to scroll.
    EXPECT_FALSE(Up(memo)->IsEnabled());
    EXPECT_FALSE(Down(memo)->IsEnabled());
}

TEST_F(MemoTest, VisibleHalvesFollowHeightMarginAndLine)
{
    EXPECT_EQ(Memo(0, 6)->GetVisibleHalves(), 12); // 2 x 88 / 16 + 1
    EXPECT_EQ(Memo(0, 0)->GetVisibleHalves(), 13); // 2 x 100 / 16 = 12.5
    EXPECT_EQ(Memo(0, 10)->GetVisibleHalves(), 11);
}

TEST_F(MemoTest, FewLinesDisableBothArrows)
{
    MemoView *memo = Memo(3);
    EXPECT_FALSE(Up(memo)->IsEnabled());
    EXPECT_FALSE(Down(memo)->IsEnabled());
    EXPECT_EQ(memo->GetThumbTop(), 10);
    EXPECT_EQ(memo->GetTopLine(), 0);
    EXPECT_EQ(memo->GetHalfOffset(), 0);
    // Clicks on the arrows and presses on the track do not scroll.
    Click(memo, true);
    memo->OnMouseDown(305, kY + 80, 0);
    memo->OnMouseUp(305, kY + 80, 0);
    EXPECT_EQ(memo->GetTopLine(), 0);
    EXPECT_EQ(memo->GetHalfOffset(), 0);
}

TEST_F(MemoTest, DrawsBackgroundTextTrackThumbAndArrows)
{
    MemoView *memo = Memo(20);
    Draw(memo);
    EXPECT_EQ(Rgb(target, kX + 1, kY + 1), RgbOf(kBg)); // margin
    EXPECT_EQ(Read(target, kX + 2, kY + 2, 4), "L00.");
    EXPECT_EQ(Read(target, kX + 2, kY + 2 + 5 * 16, 4), "L05.");
    EXPECT_EQ(Rgb(target, kX + 50, kY + 2 + 5), RgbOf(kBg)); // transparent text surface
    // Only the text area shows text: line 6 would start at row 98.
    EXPECT_EQ(Rgb(target, kX + 5, kY + 98), RgbOf(kBg));
    EXPECT_EQ(Rgb(target, 305, kY + 15), RgbOf(kThumb));
    EXPECT_EQ(Rgb(target, 305, kY + 50), RgbOf(kTrack));
    EXPECT_EQ(Rgb(target, 305, kY + 5), RgbOf(kArrow[2]));  // up: disabled at the top
    EXPECT_EQ(Rgb(target, 305, kY + 95), RgbOf(kArrow[0])); // down: normal
    EXPECT_EQ(Rgb(target, 312, kY + 50), RgbOf(kBackground));

    memo->SetVisible(false);
    Draw(memo);
    EXPECT_EQ(Rgb(target, kX + 1, kY + 1), RgbOf(kBackground));
    EXPECT_EQ(Rgb(target, 305, kY + 95), RgbOf(kBackground));
}

TEST_F(MemoTest, ArrowsScrollInHalfLines)
{
    MemoView *memo = Memo(20); // P = 28, S = 60 / 28
    EXPECT_EQ(memo->GetPositions(), 28);
    EXPECT_FLOAT_EQ(memo->GetStep(), 60.0f / 28.0f);
    EXPECT_FALSE(Up(memo)->IsEnabled());
    EXPECT_TRUE(Down(memo)->IsEnabled());

    EXPECT_EQ(Click(memo, true), 2);
    EXPECT_EQ(memo->GetTopLine(), 0);
    EXPECT_EQ(memo->GetHalfOffset(), 8);
    EXPECT_TRUE(Up(memo)->IsEnabled());
    EXPECT_EQ(memo->GetThumbTop(), 12); // 10 + 1 x 2.14
    // Half a line up: line 0's lower half, then line 1.
    Draw(memo);
    EXPECT_EQ(Read(target, kX + 2, kY + 2 + 8, 3), "L01");

    EXPECT_EQ(Click(memo, true), 2);
    EXPECT_EQ(memo->GetTopLine(), 1);
    EXPECT_EQ(memo->GetHalfOffset(), 0);
    EXPECT_EQ(memo->GetThumbTop(), 14);
    Draw(memo);
    EXPECT_EQ(Read(target, kX + 2, kY + 2, 3), "L01");

    EXPECT_EQ(Click(memo, false), 2);
    EXPECT_EQ(memo->GetTopLine(), 0);
    EXPECT_EQ(memo->GetHalfOffset(), 8);
    EXPECT_EQ(Click(memo, false), 2);
    EXPECT_EQ(memo->GetTopLine(), 0);
    EXPECT_EQ(memo->GetHalfOffset(), 0);
    EXPECT_FALSE(Up(memo)->IsEnabled());
    // The disabled up arrow cannot scroll past the top.
    EXPECT_EQ(Click(memo, false), 0);
    EXPECT_EQ(memo->GetTopLine(), 0);
    EXPECT_EQ(memo->GetHalfOffset(), 0);
}

TEST_F(MemoTest, DownArrowStopsAtTheEnd)
{
    MemoView *memo = Memo(20);
    int clicks = 0;
    while (Down(memo)->IsEnabled() && clicks < 100) {
        ASSERT_EQ(Click(memo, true), 2);
        ++clicks;
    }
    // 27 halves down, and the last line shows at the bottom.
    EXPECT_EQ(clicks, 28);
    EXPECT_EQ(memo->GetTopLine(), 14);
    EXPECT_EQ(memo->GetHalfOffset(), 0);
    EXPECT_EQ(memo->GetThumbTop(), 70); // the bottom of the track
    EXPECT_EQ(Click(memo, true), 0);
    EXPECT_EQ(memo->GetTopLine(), 14);
    Draw(memo);
    EXPECT_EQ(Read(target, kX + 2, kY + 2 + 5 * 16, 3), "L19");
}

TEST_F(MemoTest, ScrollToLineStopsAtTheEndPosition)
{
    struct {
        int margin, line, top, half;
    } cases[] = {
        {2, 3, 3, 0},   // V 13: room enough below
        {2, 18, 14, 0}, // V 13 odd: the end without half offset
        {6, 18, 14, 8}, // V 12 even: the end with the half offset set
        {6, 14, 14, 0}, // 40 - 28 = 12 halves: not yet the end
        {6, 15, 14, 8},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.line);
        MemoView *memo = Memo(20, c.margin);
        memo->ScrollToLine(c.line);
        EXPECT_EQ(memo->GetTopLine(), c.top);
        EXPECT_EQ(memo->GetHalfOffset(), c.half);
        if (c.margin == 6 && c.half != 0) {
            // With V even the last line ends at the bottom of the text area.
            memo->Repaint();
            Draw(memo);
            EXPECT_EQ(Read(target, kX + 6, kY + 6 + 88 - 16, 3), "L19");
        }
    }

    // All lines fit: nothing happens.
    MemoView *few = Memo(5);
    few->ScrollToLine(3);
    EXPECT_EQ(few->GetTopLine(), 0);
}

TEST_F(MemoTest, PressOnTheTrackJumpsAndDrags)
{
    MemoView *memo = Memo(20);
    memo->ScrollToLine(10); // p = 20: thumb from 10 + 42
    EXPECT_EQ(memo->GetThumbTop(), 52);
    gui_dirty = 0;
    // 20 pixels into the track, above the thumb: q = 9.
    EXPECT_EQ(memo->OnMouseDown(305, kY + 30, 0), 1);
    EXPECT_TRUE(memo->IsCaptured());
    EXPECT_EQ(memo->GetTopLine(), 4);
    EXPECT_EQ(memo->GetHalfOffset(), 8);
    EXPECT_EQ(gui_dirty, 1);
    EXPECT_EQ(cursor_set.GetCurrent(), memo->hover_cursor);
    Draw(memo);
    EXPECT_EQ(Read(target, kX + 2, kY + 2 + 8, 3), "L05");

    // Dragging keeps scrolling, also with the pointer off the column.
    EXPECT_EQ(memo->OnMouseMove(100, kY + 50, 0), 1); // q = 18
    EXPECT_EQ(memo->GetTopLine(), 9);
    EXPECT_EQ(memo->GetHalfOffset(), 0);
    EXPECT_EQ(memo->OnMouseMove(305, kY + 200, 0), 1); // past the track: the end
    EXPECT_EQ(memo->GetTopLine(), 14);
    EXPECT_EQ(memo->OnMouseMove(305, kY + 10, 0), 1); // within the first step: the top
    EXPECT_EQ(memo->GetTopLine(), 0);
    EXPECT_EQ(memo->GetHalfOffset(), 0);

    EXPECT_EQ(memo->OnMouseUp(305, kY + 10, 0), 1);
    EXPECT_FALSE(memo->IsCaptured());
    EXPECT_EQ(memo->OnMouseMove(305, kY + 50, 0), 0);
    EXPECT_EQ(memo->GetTopLine(), 0);
}

TEST_F(MemoTest, PressOnTheThumbGrabsWithoutScrolling)
{
    MemoView *memo = Memo(20);
    memo->ScrollToLine(10);
    EXPECT_EQ(memo->OnMouseDown(305, kY + 60, 0), 1);
    EXPECT_TRUE(memo->IsCaptured());
    EXPECT_EQ(memo->GetTopLine(), 10);
    // A press someone else took does nothing.
    memo->OnMouseUp(305, kY + 60, 0);
    EXPECT_EQ(memo->OnMouseDown(305, kY + 30, 1), 0);
    EXPECT_FALSE(memo->IsCaptured());
    EXPECT_EQ(memo->GetTopLine(), 10);
    // Outside the column: not handled.
    EXPECT_EQ(memo->OnMouseDown(kX + 50, kY + 50, 0), 0);
}

TEST_F(MemoTest, ReleaseWhileDraggingDoesNotReachTheArrows)
{
    MemoView *memo = Memo(20);
    // The down arrow held, then a drag on the track.
    ASSERT_EQ(Down(memo)->OnMouseDown(305, kY + 95, 0), 1);
    ASSERT_EQ(memo->OnMouseDown(305, kY + 30, 0), 1);
    int top = memo->GetTopLine(), half = memo->GetHalfOffset();
    EXPECT_EQ(memo->OnMouseUp(305, kY + 95, 0), 1);
    EXPECT_EQ(Down(memo)->GetState(), 1); // still held: not offered the release
    EXPECT_EQ(memo->GetTopLine(), top);
    EXPECT_EQ(memo->GetHalfOffset(), half);
    // The next release completes the arrow's click.
    EXPECT_EQ(memo->OnMouseUp(305, kY + 95, 0), 2);
    EXPECT_EQ(Down(memo)->GetState(), 0);
}

TEST_F(MemoTest, HitPartTestsTheThumbFirstAndStrictly)
{
    MemoView *memo = Memo(0); // thumb rows 10-29, track 10-89
    struct {
        int px, py, region;
    } cases[] = {
        {300, 120, 0}, {301, 120, 1}, {311, 120, 1}, {312, 120, 0}, {305, 110, 0},
        {305, 111, 1}, {305, 129, 1}, {305, 130, 2}, {305, 189, 2}, {305, 190, 0},
        {250, 150, 0},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.py);
        EXPECT_EQ(memo->HitPart(c.px, c.py), c.region);
    }
}

TEST_F(MemoTest, HoverSelectsTheCursor)
{
    MemoView *memo = Memo(20);
    memo->hover_cursor = 3;
    EXPECT_EQ(memo->OnMouseMove(kX + 500, kY, 1), 0);
    EXPECT_EQ(cursor_set.GetCurrent(), -1);
    EXPECT_EQ(memo->OnMouseMove(kX + 50, kY + 50, 1), 1);
    EXPECT_EQ(cursor_set.GetCurrent(), 3);
    memo->SetEnabled(false);
    cursor_set.Select(-1);
    EXPECT_EQ(memo->OnMouseMove(kX + 50, kY + 50, 1), 0);
    EXPECT_EQ(cursor_set.GetCurrent(), -1);
}

TEST_F(MemoTest, ContentChangesKeepThePositionWithinTheEnd)
{
    MemoView *memo = Memo(20);
    memo->ScrollToLine(14);
    EXPECT_EQ(memo->GetTopLine(), 14);
    // Ten lines: P = 8, and the end is at line 4.
    Fill(memo, 10);
    EXPECT_EQ(memo->GetPositions(), 8);
    EXPECT_FLOAT_EQ(memo->GetStep(), 7.5f);
    EXPECT_EQ(memo->GetTopLine(), 4);
    EXPECT_EQ(memo->GetHalfOffset(), 0);
    EXPECT_FALSE(Down(memo)->IsEnabled());
    Draw(memo);
    EXPECT_EQ(Read(target, kX + 2, kY + 2, 3), "L04");

    // No lines: back to the top, nothing to scroll, nothing drawn.
    memo->GetLines().Clear();
    memo->ContentChanged();
    EXPECT_EQ(memo->GetTopLine(), 0);
    EXPECT_EQ(memo->GetHalfOffset(), 0);
    EXPECT_EQ(memo->GetThumbTop(), 10);
    EXPECT_FALSE(Up(memo)->IsEnabled());
    EXPECT_FALSE(Down(memo)->IsEnabled());
    Draw(memo);
    EXPECT_EQ(Read(target, kX + 2, kY + 2, 3), "...");

    // The owner may restart at the top.
    Fill(memo, 20);
    memo->ScrollToLine(8);
    memo->SetTopLine(0);
    memo->ContentChanged();
    EXPECT_EQ(memo->GetTopLine(), 0);
    EXPECT_FALSE(Up(memo)->IsEnabled());
}

TEST_F(MemoTest, DestructorLeavesTheTextsToTheOwner)
{
    char *text = new char[4]{'a', 'b', 'c', 0};
    auto *memo = new T3dMemo(direct_draw, kX, kY, "M", "bg.bmp", "bar.bmp", "up.bmp", "down.bmp", font, 2);
    memo->GetLines().Add(text);
    memo->ContentChanged();
    delete memo;
    EXPECT_STREQ(text, "abc");
    delete[] text;
}

TEST_F(MemoTest, HidingReleasesAndShowingRecreatesTheSurfaces)
{
    MemoView *memo = Memo(20);
    int bg = gui_bitmaps.IndexOf("bg.bmp");
    int bar = gui_bitmaps.IndexOf("bar.bmp");
    ASSERT_GE(bg, 0);
    ASSERT_GE(bar, 0);
    memo->SetVisible(false);
    EXPECT_EQ(memo->Own(), nullptr);
    EXPECT_EQ(gui_bitmaps.GetEntry(bg)->surface, nullptr);
    EXPECT_EQ(gui_bitmaps.GetEntry(bar)->surface, nullptr);
    EXPECT_FALSE(Up(memo)->IsVisible());

    memo->SetVisible(true);
    ASSERT_NE(memo->Own(), nullptr);
    EXPECT_EQ(Describe(memo->Own()).dwWidth, 98u);
    EXPECT_EQ(Describe(memo->Own()).dwHeight, 128u);
    EXPECT_NE(gui_bitmaps.GetEntry(bg)->surface, nullptr);
    EXPECT_NE(gui_bitmaps.GetEntry(bar)->surface, nullptr);
    EXPECT_TRUE(Down(memo)->IsVisible());
    Draw(memo);
    EXPECT_EQ(Read(target, kX + 2, kY + 2, 3), "L00");

    // After a release the restore makes the text surface again.
    memo->ReleaseSurfaces();
    EXPECT_EQ(memo->Own(), nullptr);
    memo->RestoreSurfaces(direct_draw);
    ASSERT_NE(memo->Own(), nullptr);
    EXPECT_EQ(Describe(memo->Own()).dwHeight, 128u);
    Draw(memo);
    EXPECT_EQ(Read(target, kX + 2, kY + 2, 3), "L00");
}

TEST_F(MemoTest, ListBoxSelectsTheLineUnderAPress)
{
    ListView *list = List(20);
    EXPECT_EQ(list->GetSelected(), 0);
    gui_dirty = 0;
    EXPECT_EQ(list->OnMouseDown(kX + 20, kY + 2 + 3 * 16 + 5, 0), 1);
    EXPECT_EQ(list->GetSelected(), 3);
    EXPECT_EQ(selections, (std::vector<T3dControl *>{list}));
    EXPECT_EQ(gui_dirty, 1);

    // The selected line again: handled, no callback.
    EXPECT_EQ(list->OnMouseDown(kX + 20, kY + 2 + 3 * 16 + 1, 0), 1);
    EXPECT_EQ(selections.size(), 1u);
    // The margins are not the text area.
    EXPECT_EQ(list->OnMouseDown(kX + 1, kY + 50, 0), 0);
    EXPECT_EQ(list->OnMouseDown(kX + 98, kY + 50, 0), 0);
    EXPECT_EQ(list->OnMouseDown(kX + 20, kY + 98, 0), 0);
    // Someone else's press.
    EXPECT_EQ(list->OnMouseDown(kX + 20, kY + 2 + 16, 1), 0);
    EXPECT_EQ(list->GetSelected(), 3);

    // Half a line down the rows count from the shifted text.
    Click(list, true);
    ASSERT_EQ(list->GetHalfOffset(), 8);
    EXPECT_EQ(list->OnMouseDown(kX + 20, kY + 2 + 9, 0), 1); // 8 + 9 = 17: line 1
    EXPECT_EQ(list->GetSelected(), 1);
}

TEST_F(MemoTest, ListBoxPressBelowTheLastLineSelectsNothing)
{
    ListView *list = List(3);
    EXPECT_EQ(list->OnMouseDown(kX + 20, kY + 2 + 5 * 16 + 4, 0), 1);
    EXPECT_EQ(list->GetSelected(), 0);
    EXPECT_TRUE(selections.empty());
    // The scroll column still works as the memo's.
    EXPECT_EQ(list->HitPart(305, kY + 15), 1);
}

TEST_F(MemoTest, ListBoxDrawsTheSelectionPressedOverItsBitmap)
{
    ListView *list = List(20);
    list->OnMouseDown(kX + 20, kY + 2 + 2 * 16 + 5, 0);
    ASSERT_EQ(list->GetSelected(), 2);
    Draw(list);
    // The text stands at x = margin inside the text surface.
    EXPECT_EQ(Read(target, kX + 4, kY + 2 + 2 * 16, 3, 1), "L02");
    EXPECT_EQ(Rgb(target, kX + 3, kY + 2 + 2 * 16 + 8), RgbOf(kSelection));
    EXPECT_EQ(Rgb(target, kX + 90, kY + 2 + 2 * 16 + 8), RgbOf(kSelection));
    EXPECT_EQ(Read(target, kX + 4, kY + 2 + 1 * 16, 3), "L01");
    EXPECT_EQ(Rgb(target, kX + 3, kY + 2 + 16 + 8), RgbOf(kBg));
    EXPECT_EQ(Read(target, kX + 4, kY + 2 + 3 * 16, 3), "L03");
}

TEST_F(MemoTest, ListBoxKeepsTheSelectionOnALine)
{
    ListView *list = List(20);
    list->OnMouseDown(kX + 20, kY + 2 + 3 * 16 + 5, 0);
    ASSERT_EQ(list->GetSelected(), 3);
    selections.clear();

    // Removing lines past the selection moves it to the last line.
    Fill(list, 2);
    EXPECT_EQ(list->GetSelected(), 1);
    EXPECT_EQ(selections.size(), 1u);
    // No lines: -1.
    list->GetLines().Clear();
    list->ContentChanged();
    EXPECT_EQ(list->GetSelected(), -1);
    EXPECT_EQ(selections.size(), 2u);
    // Lines again: the first is selected.
    Fill(list, 4);
    EXPECT_EQ(list->GetSelected(), 0);
    EXPECT_EQ(selections.size(), 3u);
    // A change that leaves the selection valid calls nothing.
    Fill(list, 6);
    EXPECT_EQ(selections.size(), 3u);
}

TEST_F(MemoTest, ListBoxHidesAndShowsItsSelectionBitmap)
{
    ListView *list = List(5);
    int sel = gui_bitmaps.IndexOf("sel.bmp");
    ASSERT_GE(sel, 0);
    list->SetVisible(false);
    EXPECT_EQ(gui_bitmaps.GetEntry(sel)->surface, nullptr);
    EXPECT_EQ(list->Own(), nullptr);
    list->SetVisible(true);
    EXPECT_NE(gui_bitmaps.GetEntry(sel)->surface, nullptr);
    ASSERT_NE(list->Own(), nullptr);
    EXPECT_EQ(Describe(list->Own()).dwWidth, 98u);
}

TEST_F(MemoTest, MissingBitmapsAndFontDoNotCrash)
{
    auto *memo = new T3dMemo(direct_draw, kX, kY, "M", "none.bmp", "none2.bmp", "none3.bmp", "none4.bmp", 9, 2);
    gui_root.Add(memo);
    memo->GetLines().Add(const_cast<char *>(texts[0].c_str()));
    memo->ContentChanged();
    memo->Draw(target);
    memo->OnMouseDown(kX, kY, 0);
    memo->OnMouseMove(kX, kY, 1);
    memo->OnMouseUp(kX, kY, 0);
    memo->ScrollToLine(3);
    memo->ScrollToY(kY + 50);
    EXPECT_EQ(memo->width, 0);
    EXPECT_EQ(memo->height, 0);
}
