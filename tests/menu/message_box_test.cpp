// The message box: its children, Show's layout of the chosen buttons, the
// caption and the text, the click that closes it, and a shown box taking
// every press and key.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/display.h"
#include "engine/font_list.h"
#include "engine/surface_cache.h"
#include "menu/control_list.h"
#include "menu/cursor_set.h"
#include "menu/image_button.h"
#include "menu/label.h"
#include "menu/memo.h"
#include "menu/menu_support.h"
#include "menu/message_box.h"

using cachetest::Rgb;
using cachetest::RgbOf;
using menutest::MenuTest;
using menutest::Probe;

namespace {

// The colour of box.bmp; the draw test expects it wherever no chosen button covers the box.
const COLORREF kBoxColor = RGB(30, 30, 30);

// For each button: its child name, its bitmap file, its width, a fill colour to spot it on screen,
// and the tag that a click on it reports.
struct ButtonPicture {
    const char *name;
    const char *bitmap;
    int width;
    COLORREF color;
    int32_t tag;
};
// Widths differ so that the row shows each button's own width.
const ButtonPicture kButtons[] = {
    {"ButtonOk", "ok_btn.bmp", 40, RGB(200, 0, 0), 4},
    {"ButtonOkPause", "stoptime_btn.bmp", 50, RGB(0, 0, 200), 8},
    {"ButtonCancel", "cancel_btn.bmp", 60, RGB(200, 200, 0), 64},
    {"ButtonAttack", "atack_btn.bmp", 45, RGB(0, 200, 200), 16},
    {"ButtonEnter", "enterPort_btn.bmp", 55, RGB(200, 0, 200), 32},
};

// Filled by the box's close callback with the sender, once per close; SetUp clears it.
std::vector<T3dControl *> results;
void RecordResult(T3dControl *sender) { results.push_back(sender); }

class MessageBoxTest : public MenuTest {
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        // Makes a pixel function that returns the same colour for every x and y.
        auto flat = [](COLORREF c) { return [c](int, int) { return c; }; };
        std::vector<std::pair<std::string, std::vector<uint8_t>>> pack = {
            {"box.bmp", cachetest::BmpBytes(400, 250, flat(kBoxColor))},
            {"warea3.bmp", cachetest::BmpBytes(200, 100, flat(RGB(60, 60, 60)))},
            // 68 rows of track, a 10-row thumb.
            {"bar3.bmp", cachetest::BmpBytes(16, 78, flat(RGB(90, 90, 90)))},
            {"up_btn.bmp", cachetest::BmpBytes(16, 48, flat(RGB(120, 120, 120)))},
            {"down_btn.bmp", cachetest::BmpBytes(16, 48, flat(RGB(150, 150, 150)))},
            // A bitmap font of 8 x 16 cells.
            {"sheet.bmp", cachetest::BmpBytes(256, 144, flat(RGB(250, 250, 250)))},
        };
        // Each button bitmap is 60 rows high and as wide as its table entry.
        for (const ButtonPicture &b : kButtons)
            pack.push_back({b.bitmap, cachetest::BmpBytes(b.width, 60, flat(b.color))});
        MakePack(pack);
        ASSERT_EQ(font_list.AddBitmapFont(direct_draw, "sheet.bmp"), 0);
        results.clear();
        // Each test starts with no modal box and the mouse at the origin, unless the test moves
        // it.
        modal_active = 0;
        mouse_x = mouse_y = 0;
        // Built at 20,30 and added to gui_root, which deletes it in MenuTest::TearDown.
        box = new T3dMessageBox(direct_draw, 20, 30, "Box", "box.bmp", RecordResult);
        gui_root.Add(box);
    }

    void TearDown() override
    {
        // The memo keeps only the pointers, so the fixture owns these texts; the lists are freed
        // by their unique_ptrs.
        for (char *text : texts)
            delete[] text;
        texts.clear();
        modal_active = 0;
        MenuTest::TearDown();
    }

    // Looks only among the box's direct children, so the memo's own arrow buttons are not found
    // here.
    T3dControl *Child(const char *name) { return box->GetChildren().FindByName(name); }
    T3dMemo *Memo() { return dynamic_cast<T3dMemo *>(Child("MessageBoxText01")); }

    // A list of n new lines; the test frees the texts (the memo keeps the
    // pointers only).
    TListMy *Lines(int n)
    {
        auto *list = new TListMy;
        lists.emplace_back(list);
        for (int i = 0; i < n; ++i) {
            char *text = new char[16];
            std::snprintf(text, 16, "line %d", i);
            texts.push_back(text);
            list->Add(text);
        }
        return list;
    }

    // A press and a release at the middle of a control, through the box.
    int32_t ClickOn(T3dControl *c)
    {
        // The middle of the control. For example, a 40 x 60 button at 425,375 is pressed at
        // 445,405.
        const int32_t px = c->x + c->width / 2, py = c->y + c->height / 2;
        // A shown box takes the press, so a click that starts anywhere must first return 1.
        EXPECT_EQ(box->OnMouseDown(px, py, 0), 1);
        return box->OnMouseUp(px, py, 0);
    }

    T3dMessageBox *box = nullptr;
    std::vector<char *> texts;
    std::vector<std::unique_ptr<TListMy>> lists;
};

TEST_F(MessageBoxTest, IsBuiltHiddenWithItsSevenChildren)
{
    // The box starts hidden, and its size is taken from box.bmp, which is 400 x 250.
    EXPECT_FALSE(box->IsVisible());
    EXPECT_TRUE(box->IsDraggable());
    EXPECT_EQ(box->width, 400);
    EXPECT_EQ(box->height, 250);
    EXPECT_EQ(box->GetResult(), 0);
    EXPECT_EQ(modal_active, 0);
    T3dControlList &children = box->GetChildren();
    ASSERT_EQ(children.GetCount(), 7);
    // The five buttons, the caption and the text, each hidden and held by
    // the box.
    struct ChildRow {
        const char *name;
        int32_t tag, x, y;
    };
    std::vector<ChildRow> rows;
    // Before Show, ButtonOk sits at 250 and the other four at 320, all at y 230, which is the
    // box's 20,30 plus offsets.
    const int32_t button_x[] = {250, 320, 320, 320, 320};
    for (int i = 0; i < 5; ++i)
        rows.push_back({kButtons[i].name, kButtons[i].tag, button_x[i], 230});
    // The caption sits 6,6 from the box corner and the text 49,30; the Show test checks that the
    // same offsets hold after the box moves.
    rows.push_back({"MessageBoxCaption", 1, 26, 36});
    rows.push_back({"MessageBoxText01", 2, 69, 60});
    for (int32_t i = 0; i < 7; ++i) {
        T3dControl *child = children.GetControl(i);
        ASSERT_NE(child, nullptr) << i;
        EXPECT_STREQ(child->GetName(), rows[i].name);
        EXPECT_EQ(child->tag, rows[i].tag) << i;
        EXPECT_EQ(child->x, rows[i].x) << i;
        EXPECT_EQ(child->y, rows[i].y) << i;
        EXPECT_FALSE(child->IsVisible()) << i;
        EXPECT_EQ(child->GetParent(), box) << i;
    }
    for (int i = 0; i < 5; ++i) {
        auto *b = dynamic_cast<T3dImageButton *>(children.GetControl(i));
        ASSERT_NE(b, nullptr) << i;
        EXPECT_EQ(b->width, kButtons[i].width);
        EXPECT_EQ(b->GetCaption(), nullptr);
        EXPECT_EQ(b->GetBitmapIndex(), gui_bitmaps.IndexOf(kButtons[i].bitmap));
    }
    auto *label = dynamic_cast<T3dLabel *>(children.GetControl(5));
    ASSERT_NE(label, nullptr);
    // Room for 40 cells of the 8-pixel-wide font.
    EXPECT_EQ(label->width, 40 * 8);
    EXPECT_EQ(label->GetTextColor(), COLORREF(0x141414));
    auto *memo = dynamic_cast<T3dMemo *>(children.GetControl(6));
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->GetMargin(), 0);
    EXPECT_EQ(memo->GetTextWidth(), 200);
    EXPECT_EQ(memo->GetTextColor(), COLORREF(0x0060C4));
}

TEST_F(MessageBoxTest, ShowCentresTheBoxWithOkCancelAndTheCaption)
{
    // Centring gives x = (800 - 400) / 2 = 200 and y = (600 - 250) / 2 = 175.
    box->Show("Leave the match?", nullptr, MSGBOX_OK | MSGBOX_CANCEL);
    EXPECT_TRUE(box->IsVisible());
    EXPECT_EQ(box->x, 200);
    EXPECT_EQ(box->y, 175);
    EXPECT_EQ(modal_active, 1);
    T3dControl *ok = Child("ButtonOk");
    T3dControl *cancel = Child("ButtonCancel");
    EXPECT_TRUE(ok->IsVisible());
    EXPECT_TRUE(cancel->IsVisible());
    // The row ends at 200 + 265 = 465, so the 40-wide Ok starts at 425. The 60-wide Cancel ends 5
    // pixels left of it and so starts at 360.
    EXPECT_EQ(ok->x + ok->width, box->x + 265);
    EXPECT_EQ(cancel->x + cancel->width + 5, ok->x);
    EXPECT_EQ(ok->y, box->y + 200);
    EXPECT_EQ(cancel->y, box->y + 200);
    for (const char *hidden : {"ButtonOkPause", "ButtonAttack", "ButtonEnter", "MessageBoxText01"})
        EXPECT_FALSE(Child(hidden)->IsVisible()) << hidden;
    T3dControl *label = Child("MessageBoxCaption");
    EXPECT_TRUE(label->IsVisible());
    EXPECT_STREQ(label->GetCaption(), "Leave the match?");
    // The children moved with the box.
    EXPECT_EQ(label->x, box->x + 6);
    EXPECT_EQ(Memo()->x, box->x + 49);
    EXPECT_EQ(Memo()->y, box->y + 30);
}

TEST_F(MessageBoxTest, AllFiveButtonsStandInARowFromTheRight)
{
    // The raw bits are the five button tags, which asks for every button at once.
    box->Show(nullptr, nullptr, 4 | 8 | 16 | 32 | 64);
    // The row ends at 200 + 265; each button 5 pixels left of the one
    // before it, in child order: 40, 50, 60, 45 and 55 pixels wide.
    const int32_t want_x[] = {425, 370, 305, 255, 195};
    for (int i = 0; i < 5; ++i) {
        T3dControl *b = Child(kButtons[i].name);
        EXPECT_TRUE(b->IsVisible()) << i;
        EXPECT_EQ(b->x, want_x[i]) << kButtons[i].name;
        EXPECT_EQ(b->y, 375);
    }
    // With no caption text, the label is hidden and its caption cleared.
    EXPECT_FALSE(Child("MessageBoxCaption")->IsVisible());
    EXPECT_EQ(Child("MessageBoxCaption")->GetCaption(), nullptr);
}

TEST_F(MessageBoxTest, AShownBoxDrawsItsChosenButtonsOnly)
{
    box->Show(nullptr, nullptr, MSGBOX_ATTACK);
    // The target starts in a colour used nowhere else, so any pixel that matches the box or a
    // button was drawn by the box.
    IDirectDrawSurface7 *target = Filled(800, 600, RGB(1, 2, 3));
    ASSERT_NE(target, nullptr);
    gui_root.DrawAll(target);
    T3dControl *attack = Child("ButtonAttack");
    EXPECT_EQ(attack->x, 420); // 470 - 45 - 5
    EXPECT_EQ(Rgb(target, attack->x + 5, attack->y + 5), RgbOf(kButtons[3].color));
    // Left of it and where the other buttons were built the box shows.
    EXPECT_EQ(Rgb(target, attack->x - 3, box->y + 205), RgbOf(kBoxColor));
    EXPECT_EQ(Rgb(target, box->x + 305, box->y + 205), RgbOf(kBoxColor));
    EXPECT_EQ(Rgb(target, box->x + 325, box->y + 205), RgbOf(kBoxColor));
    EXPECT_EQ(Rgb(target, box->x + 100, box->y + 100), RgbOf(kBoxColor));
}

struct LinesCase {
    int lines; // -1: no list at all
    bool shown;
};

class MessageBoxLinesTest : public MessageBoxTest, public ::testing::WithParamInterface<LinesCase> {};

TEST_P(MessageBoxLinesTest, ShowsTheTextOnlyWithLines)
{
    const LinesCase &c = GetParam();
    // A negative count means Show gets a null list instead of an empty one.
    TListMy *lines = c.lines < 0 ? nullptr : Lines(c.lines);
    box->Show("Caption", lines, MSGBOX_OK);
    T3dMemo *memo = Memo();
    EXPECT_EQ(memo->IsVisible(), c.shown);
    // A null list leaves the memo with no lines, the same as an empty one; in both cases the memo
    // stays hidden.
    ASSERT_EQ(memo->GetLines().GetCount(), c.lines < 0 ? 0 : c.lines);
    for (int i = 0; i < memo->GetLines().GetCount(); ++i)
        EXPECT_EQ(memo->GetLines().GetItem(i), lines->GetItem(i)) << i; // the same texts, not copies
    EXPECT_EQ(memo->GetTopLine(), 0);
}

INSTANTIATE_TEST_SUITE_P(Lines, MessageBoxLinesTest,
                         ::testing::Values(LinesCase{-1, false}, LinesCase{0, false}, LinesCase{3, true},
                                           LinesCase{20, true}));

// Show appends to the lines the memo already holds, so 20 + 3 gives 23, and it scrolls back to the
// top.
TEST_F(MessageBoxTest, ShowAgainKeepsTheLinesTheMemoHeldAndStartsAtTheTop)
{
    box->Show(nullptr, Lines(20), MSGBOX_OK);
    Memo()->ScrollToLine(5);
    box->Show(nullptr, Lines(3), MSGBOX_OK);
    EXPECT_EQ(Memo()->GetLines().GetCount(), 23);
    EXPECT_EQ(Memo()->GetTopLine(), 0);
}

// Show first sends a release with taken 0 through gui_root, so a control held by an earlier press
// gets "up" before anything else.
TEST_F(MessageBoxTest, ShowReleasesTheControlThatIsHeld)
{
    std::vector<std::string> log;
    auto *held = new Probe("Held", &log);
    gui_root.Add(held);
    mouse_x = 11;
    mouse_y = 12;
    box->Show(nullptr, nullptr, MSGBOX_OK);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "up:Held");
    EXPECT_EQ(held->last_flag, 0);
}

struct ClickCase {
    int32_t mask;
    const char *button;
    int32_t tag;
};

class MessageBoxClickTest : public MessageBoxTest, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(MessageBoxClickTest, AClickOnAButtonClosesTheBoxWithItsTag)
{
    const ClickCase &c = GetParam();
    // Four lines make the memo visible too, so the click must still reach the button past the
    // text.
    box->Show("Question", Lines(4), c.mask);
    ASSERT_EQ(modal_active, 1);
    // The release returns the button's tag, which is also stored as the result and passed to the
    // callback.
    EXPECT_EQ(ClickOn(Child(c.button)), c.tag);
    EXPECT_EQ(box->GetResult(), c.tag);
    EXPECT_EQ(modal_active, 0);
    EXPECT_FALSE(box->IsVisible());
    EXPECT_FALSE(Child(c.button)->IsVisible());
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], box);
}

// Both buttons of Ok | Cancel are tried, so each reports its own tag even when the other one is
// shown.
INSTANTIATE_TEST_SUITE_P(Buttons, MessageBoxClickTest,
                         ::testing::Values(ClickCase{MSGBOX_OK, "ButtonOk", 4},
                                           ClickCase{MSGBOX_OK | MSGBOX_CANCEL, "ButtonCancel", 64},
                                           ClickCase{MSGBOX_OK | MSGBOX_CANCEL, "ButtonOk", 4},
                                           ClickCase{MSGBOX_OK_PAUSE | MSGBOX_ENTER, "ButtonEnter", 32},
                                           ClickCase{MSGBOX_ATTACK, "ButtonAttack", 16}));

TEST_F(MessageBoxTest, AReleaseAwayFromTheButtonLeavesTheBoxOpen)
{
    box->Show(nullptr, nullptr, MSGBOX_OK);
    T3dControl *ok = Child("ButtonOk");
    // The press lands on Ok, but the release is at box + 10, off the button. The box still takes
    // it and returns 1, yet nothing closes.
    ASSERT_EQ(box->OnMouseDown(ok->x + 5, ok->y + 5, 0), 1);
    EXPECT_EQ(box->OnMouseUp(box->x + 10, box->y + 10, 0), 1);
    EXPECT_TRUE(box->IsVisible());
    EXPECT_EQ(box->GetResult(), 0);
    EXPECT_EQ(modal_active, 1);
    EXPECT_TRUE(results.empty());
}

TEST_F(MessageBoxTest, AClickOnTheTextArrowsScrollsAndLeavesTheBoxOpen)
{
    box->Show(nullptr, Lines(20), MSGBOX_OK);
    T3dMemo *memo = Memo();
    T3dControl *down = memo->GetChildren().FindByName("T3dMemoBtnDown");
    ASSERT_NE(down, nullptr);
    ASSERT_EQ(memo->GetHalfOffset(), 0);
    // A click on the memo's down arrow returns 1 rather than a tag. It moves the half offset from
    // 0 to 8 without closing the box.
    EXPECT_EQ(ClickOn(down), 1);
    EXPECT_EQ(memo->GetHalfOffset(), 8);
    EXPECT_TRUE(box->IsVisible());
    EXPECT_EQ(box->GetResult(), 0);
    EXPECT_EQ(modal_active, 1);
    EXPECT_TRUE(results.empty());
}

TEST_F(MessageBoxTest, AShownBoxTakesEveryPress)
{
    // A shown box takes presses anywhere, even at 0,0 and 799,599, outside its 200..600 by
    // 175..425 area. It declines once another control has taken the press or once it is disabled.
    EXPECT_EQ(box->OnMouseDown(0, 0, 0), 0); // hidden
    box->Show(nullptr, nullptr, MSGBOX_OK);
    EXPECT_EQ(box->OnMouseDown(0, 0, 0), 1);
    EXPECT_EQ(box->OnMouseDown(799, 599, 0), 1);
    EXPECT_EQ(box->OnMouseDown(0, 0, 1), 0); // taken by another control
    box->SetEnabled(false);
    EXPECT_EQ(box->OnMouseDown(0, 0, 0), 0);
}

TEST_F(MessageBoxTest, AShownBoxSwallowsTheKeyboard)
{
    std::vector<std::string> log;
    auto *probe = new Probe("Inside", &log);
    // The probe would answer 1 to every key, so an empty log after Show shows the box answers keys
    // itself without passing them to its children.
    probe->result = 1;
    box->AddChild(probe);
    EXPECT_EQ(box->OnKeyDown('A'), 0);
    EXPECT_EQ(box->OnKeyUp('A'), 0);
    EXPECT_EQ(box->OnChar('a'), 0);
    box->Show(nullptr, nullptr, MSGBOX_OK);
    log.clear(); // the release that Show sends round
    EXPECT_EQ(box->OnKeyDown('A'), 1);
    EXPECT_EQ(box->OnKeyUp('A'), 1);
    EXPECT_EQ(box->OnChar('a'), 1);
    // Through gui_root the shown box still swallows the key and reports 1.
    EXPECT_EQ(gui_root.KeyDownAll(8), 1);
    EXPECT_TRUE(log.empty());
}

TEST_F(MessageBoxTest, AShownBoxSelectsItsHoverCursorOnEveryMove)
{
    box->hover_cursor = 4;
    cursor_set.Select(-1);
    // A hidden box ignores the move and leaves the cursor alone; a shown one selects hover_cursor
    // even when hover is 0.
    EXPECT_EQ(box->OnMouseMove(5, 5, 1), 0);
    EXPECT_EQ(cursor_set.GetCurrent(), -1);
    box->Show(nullptr, nullptr, MSGBOX_OK);
    EXPECT_EQ(box->OnMouseMove(5, 5, 0), 1);
    EXPECT_EQ(cursor_set.GetCurrent(), 4);
}

TEST_F(MessageBoxTest, WithoutCaptionLabelAndMemoShowSkipsThem)
{
    for (const char *name : {"MessageBoxCaption", "MessageBoxText01"}) {
        T3dControl *c = Child(name);
        // Remove detaches the child from the list without freeing it, so the test deletes it and
        // Show then runs with neither caption nor text present.
        box->GetChildren().Remove(c);
        delete c;
    }
    box->Show("Caption", Lines(3), MSGBOX_OK);
    EXPECT_TRUE(box->IsVisible());
    EXPECT_TRUE(Child("ButtonOk")->IsVisible());
    EXPECT_EQ(modal_active, 1);
    EXPECT_EQ(ClickOn(Child("ButtonOk")), 4);
}

} // namespace
