// Edit boxes and key-binding edits: focus by a press, typing and erasing,
// the capacity, the blinking caret, and the names of captured keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/display.h"
#include "menu/control_list.h"
#include "menu/edit_box.h"
#include "platform/testing/clock.h"
#include "platform/user.h"
#include "text_support.h"

using texttest::kCellHeight;
using texttest::kCellWidth;

namespace {

// Collects the caption that each change callback reports, in call order. SetUp clears it, so every
// test starts with no recorded changes.
std::vector<std::string> changes;
// Passed as the change callback to both kinds of edit. A null caption is recorded as "(null)", so
// the call still leaves an entry that the test can see.
void OnChange(T3dControl *sender)
{
    const char *text = sender->GetCaption();
    changes.push_back(text ? text : "(null)");
}

class EditTest : public texttest::TextTest {
protected:
    // The tick count is frozen at 10000, so the caret tests can predict exact times: focusing at
    // this tick gives a caret time of 10000, and a blink needs more than 200 ticks after that.
    void SetUp() override
    {
        TextTest::SetUp();
        SetUpText();
        changes.clear();
        vx::testing::SetTickCount(10000);
    }
    // Goes back to the real tick count before the base teardown, so the frozen clock does not
    // carry over into later tests.
    void TearDown() override
    {
        vx::testing::UseRealTickCount();
        TextTest::TearDown();
    }
    // Builds an edit at (50, 300) by default and adds it to gui_root, as controls are added in the
    // program. Tests that need two boxes pass another y so the boxes do not overlap.
    T3dEdit *Edit(int capacity, const char *text, int x = 50, int y = 300)
    {
        T3dEdit *edit = new T3dEdit(direct_draw, x, y, capacity, "E", text, font, OnChange);
        gui_root.Add(edit);
        return edit;
    }
    T3dKeyEdit *KeyEdit(WORD key, int x = 50, int y = 400)
    {
        T3dKeyEdit *edit = new T3dKeyEdit(direct_draw, x, y, "K", font, key, OnChange);
        gui_root.Add(edit);
        return edit;
    }
    // Presses the control at its top-left corner.
    static void Focus(T3dControl *control) { ASSERT_EQ(control->OnMouseDown(control->x, control->y, 0), 1); }
    // Clears the target, draws only this control, then reads the given number of cells from its
    // top-left corner. In the expected strings '.' is an empty cell, '|' the caret and '_' the key
    // edit's mark.
    std::string Shown(T3dControl *control, int cells)
    {
        ClearTarget();
        control->Draw(target);
        return Read(target, control->x, control->y, cells);
    }
};

} // namespace

// The width is one cell more than the capacity (10 gives 11 cells). That spare cell is where the
// caret goes when the box is full, as FullEditShowsItsCaret shows with "abc|".
TEST_F(EditTest, SizeAndInitialText)
{
    T3dEdit *edit = Edit(10, "abc");
    EXPECT_EQ(edit->width, 11 * kCellWidth);
    EXPECT_EQ(edit->height, kCellHeight);
    EXPECT_STREQ(edit->GetText(), "abc");
    EXPECT_EQ(edit->GetCapacity(), 10);
    EXPECT_FALSE(edit->IsCaretShown());
    EXPECT_EQ(Shown(edit, 4), "abc.");

    // The edit holds its own copy; no text is the empty text.
    char source[] = "xy";
    T3dEdit *copy = Edit(5, source);
    source[0] = 'q';
    EXPECT_STREQ(copy->GetText(), "xy");
    EXPECT_STREQ(Edit(5, nullptr)->GetText(), "");
    // A text longer than the capacity is cut to it.
    EXPECT_STREQ(Edit(3, "abcdef")->GetText(), "abc");
}

// Only the left three quarters of the width take a press: 3/4 of 110 is 82.5, which is cut to 82,
// so x 50..131 hit and 132 does not. The third argument 1 means another control already took the
// press, so the box refuses it even inside the area.
TEST_F(EditTest, PressOnTheLeftThreeQuartersFocuses)
{
    // 11 cells: 110 pixels, of which 82 respond.
    T3dEdit *edit = Edit(10, "");
    EXPECT_TRUE(edit->HitTest(50, 300));
    EXPECT_TRUE(edit->HitTest(50 + 81, 300 + kCellHeight - 1));
    EXPECT_FALSE(edit->HitTest(50 + 82, 300));
    EXPECT_FALSE(edit->HitTest(50, 300 + kCellHeight));

    EXPECT_EQ(edit->OnMouseDown(50 + 90, 305, 0), 0);
    EXPECT_FALSE(edit->IsFocused());
    EXPECT_EQ(edit->OnMouseDown(50 + 10, 305, 1), 0); // already taken
    EXPECT_FALSE(edit->IsFocused());
    edit->SetEnabled(false);
    EXPECT_EQ(edit->OnMouseDown(50 + 10, 305, 0), 0);
    edit->SetEnabled(true);

    EXPECT_EQ(edit->OnMouseDown(50 + 10, 305, 0), 1);
    EXPECT_TRUE(edit->IsFocused());
    EXPECT_TRUE(edit->IsCaretShown());
    // Focusing shows the caret at once and stamps the caret time with the current tick, 10000 from
    // SetUp.
    EXPECT_EQ(edit->GetCaretTime(), 10000u);
}

// Only one edit keeps the focus: pressing the second box clears the first, and only the focused
// box accepts OnChar.
TEST_F(EditTest, FocusingAnEditTakesTheFocusFromAnother)
{
    T3dEdit *first = Edit(10, "", 50, 300);
    T3dEdit *second = Edit(10, "", 50, 350);
    Focus(first);
    Focus(second);
    EXPECT_FALSE(first->IsFocused());
    EXPECT_TRUE(second->IsFocused());
    // Only the focused box takes typing.
    EXPECT_EQ(first->OnChar('a'), 0);
    EXPECT_EQ(second->OnChar('a'), 1);
    EXPECT_STREQ(first->GetText(), "");
    EXPECT_STREQ(second->GetText(), "a");
}

TEST_F(EditTest, TypingAppendsAndCallsBack)
{
    T3dEdit *edit = Edit(10, "");
    Focus(edit);
    EXPECT_EQ(edit->OnChar('H'), 1);
    EXPECT_EQ(edit->OnChar('i'), 1);
    EXPECT_STREQ(edit->GetText(), "Hi");
    EXPECT_EQ(changes, (std::vector<std::string>{"H", "Hi"}));
    edit->SetFocus(false);
    EXPECT_EQ(Shown(edit, 3), "Hi.");
}

// Only 32..126 are taken. Control characters, 127 and every byte from 128 up return 0 and leave
// the text alone, even where char is signed. The three taken characters give exactly three
// callbacks.
TEST_F(EditTest, OnlyPrintableCharactersAreTaken)
{
    T3dEdit *edit = Edit(20, "");
    Focus(edit);
    struct {
        char character;
        int taken;
    } cases[] = {
        {char(31), 0}, {char(127), 0}, {char(128), 0}, {char(200), 0}, {char(255), 0}, {'\0', 0},
        {' ', 1},      {'~', 1},       {'a', 1},
    };
    std::string expected;
    for (auto &c : cases) {
        SCOPED_TRACE(int(static_cast<unsigned char>(c.character)));
        EXPECT_EQ(edit->OnChar(c.character), c.taken);
        if (c.taken)
            expected += c.character;
        EXPECT_EQ(edit->GetText(), expected);
    }
    EXPECT_EQ(changes.size(), 3u);
}

// The capacity counts characters, so a box of 50 holds 50. The 51st returns 1, so nothing else
// gets it, but it is dropped and no callback runs.
TEST_F(EditTest, FullEditDropsTheCharacterButConsumesIt)
{
    T3dEdit *edit = Edit(50, "");
    Focus(edit);
    for (int i = 0; i < 49; ++i)
        ASSERT_EQ(edit->OnChar(char('a' + i % 26)), 1);
    EXPECT_EQ(edit->OnChar('X'), 1); // the 50th
    EXPECT_EQ(std::string(edit->GetText()).size(), 50u);
    EXPECT_EQ(edit->GetText()[49], 'X');
    changes.clear();
    EXPECT_EQ(edit->OnChar('Y'), 1); // the 51st
    EXPECT_EQ(std::string(edit->GetText()).size(), 50u);
    EXPECT_EQ(edit->GetText()[49], 'X');
    EXPECT_TRUE(changes.empty());
}

// Of the key-down codes, only VK_BACK is handled; VK_DELETE and letter codes return 0. BackSpace
// on an empty box still returns 1 but makes no change and calls nothing.
TEST_F(EditTest, BackSpaceErasesTheLastCharacter)
{
    T3dEdit *edit = Edit(10, "ab");
    EXPECT_EQ(edit->OnKeyDown(VK_BACK), 0); // not focused
    Focus(edit);
    EXPECT_EQ(edit->OnKeyDown(VK_DELETE), 0);
    EXPECT_EQ(edit->OnKeyDown('A'), 0);
    EXPECT_EQ(edit->OnKeyDown(VK_BACK), 1);
    EXPECT_STREQ(edit->GetText(), "a");
    EXPECT_EQ(edit->OnKeyDown(VK_BACK), 1);
    EXPECT_STREQ(edit->GetText(), "");
    EXPECT_EQ(changes, (std::vector<std::string>{"a", ""}));
    // On an empty box: consumed, nothing changes, no callback.
    EXPECT_EQ(edit->OnKeyDown(VK_BACK), 1);
    EXPECT_EQ(changes.size(), 2u);
    // Typing goes on after erasing.
    EXPECT_EQ(edit->OnChar('z'), 1);
    EXPECT_STREQ(edit->GetText(), "z");
}

// Disabling or hiding a focused box removes its focus. While hidden it refuses both characters and
// BackSpace.
TEST_F(EditTest, HiddenOrDisabledEditRefusesInput)
{
    T3dEdit *edit = Edit(10, "ab");
    Focus(edit);
    edit->SetEnabled(false);
    EXPECT_FALSE(edit->IsFocused()); // disabling drops the focus
    edit->SetEnabled(true);
    Focus(edit);
    edit->SetVisible(false);
    EXPECT_FALSE(edit->IsFocused());
    EXPECT_EQ(edit->OnChar('c'), 0);
    EXPECT_EQ(edit->OnKeyDown(VK_BACK), 0);
    EXPECT_STREQ(edit->GetText(), "ab");
}

// The caret flips only when the box is drawn and more than 200 ticks have passed since the caret
// time. At 10200 nothing changes; at 10201 the caret goes off and the time becomes 10201; at 10402
// (201 later) it comes back. Without the focus, drawing neither shows the caret nor moves the
// time.
TEST_F(EditTest, CaretBlinksWhileTheFocusedBoxIsDrawn)
{
    T3dEdit *edit = Edit(10, "ab");
    Focus(edit); // at 10000, caret shown
    EXPECT_EQ(Shown(edit, 4), "ab|.");
    vx::testing::SetTickCount(10200); // exactly 200 ms: no change
    EXPECT_EQ(Shown(edit, 4), "ab|.");
    vx::testing::SetTickCount(10201);
    EXPECT_EQ(Shown(edit, 4), "ab..");
    EXPECT_FALSE(edit->IsCaretShown());
    EXPECT_EQ(edit->GetCaretTime(), 10201u);
    vx::testing::SetTickCount(10402);
    EXPECT_EQ(Shown(edit, 4), "ab|.");

    // Without the focus there is no caret and no blinking.
    edit->SetFocus(false);
    vx::testing::SetTickCount(20000);
    EXPECT_EQ(Shown(edit, 4), "ab..");
    EXPECT_EQ(edit->GetCaretTime(), 10402u);
}

TEST_F(EditTest, FullEditShowsItsCaret)
{
    T3dEdit *edit = Edit(3, "abc");
    Focus(edit);
    EXPECT_EQ(Shown(edit, 4), "abc|");
}

// The caption is built from the key code when the control is constructed. Codes without a name,
// 0xFFFF among them, show "None", and constructing never calls the change callback.
TEST_F(EditTest, KeyEditNames)
{
    struct {
        WORD key;
        const char *name;
    } cases[] = {
        {0x41, "Key A"},      {0x5A, "Key Z"},       {0x30, "Key 0"},     {0x39, "Key 9"},
        {0x63, "Numpad 3"},   {0x60, "Numpad 0"},    {0x69, "Numpad 9"},  {0x70, "F1"},
        {0x7B, "F12"},        {0x7C, "None"},        {0x07, "None"},      {0x00, "None"},
        {0x08, "Back Space"}, {0x0D, "Enter"},       {0x20, "Space"},     {0x25, "Arrow Left"},
        {0x27, "Arrow Right"}, {0x28, "Arrow Down"}, {0x2E, "Delete"},    {0x5B, "Left Win"},
        {0x6A, "Numpad *"},   {0x6C, "Separator"},   {0x6F, "Numpad /"},  {0x91, "Scroll Lock"},
        {0xBA, "Key ;"},      {0xBF, "Key /"},       {0xC0, "Key `"},     {0xDB, "Key ["},
        {0xDC, "Key |"},      {0xDD, "Key ]"},       {0xDE, "Key '"},     {0x13, "Pause"},
        {0x1B, "Escape"},     {0x3A, "None"},        {0x40, "None"},      {0x5E, "None"},
        {0xFFFF, "None"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        T3dKeyEdit *edit = KeyEdit(c.key);
        EXPECT_EQ(edit->GetKey(), c.key);
        EXPECT_STREQ(edit->GetCaption(), c.name);
    }
    EXPECT_TRUE(changes.empty()); // not called while constructing
}

// The key edit is 13 cells wide and only three fifths of it take a press: 3/5 of 130 is 78, so x
// 50..127 hit. Once focused it shows only the '_' mark, which blinks on the same 200-tick rule as
// the caret.
TEST_F(EditTest, KeyEditShowsTheNameThenABlinkingMark)
{
    T3dKeyEdit *edit = KeyEdit(0x41);
    EXPECT_EQ(edit->width, 13 * kCellWidth);
    EXPECT_EQ(Shown(edit, 6), "Key A.");
    // Three fifths of 130 pixels respond.
    EXPECT_TRUE(edit->HitTest(50 + 77, 400));
    EXPECT_FALSE(edit->HitTest(50 + 78, 400));
    EXPECT_EQ(edit->OnMouseDown(50 + 80, 405, 0), 0);
    Focus(edit);
    EXPECT_EQ(Shown(edit, 6), "_.....");
    vx::testing::SetTickCount(10201);
    EXPECT_EQ(Shown(edit, 6), "......");
}

// Focused, the key edit ignores characters and refuses Escape and Pause while keeping the focus.
// Any other key, VK_BACK included, becomes the new key, drops the focus and calls back once with
// the new name. SetKey renames the caption without a callback, so changes stays at 2.
TEST_F(EditTest, KeyEditTakesTheNextKey)
{
    T3dKeyEdit *edit = KeyEdit(0x41);
    EXPECT_EQ(edit->OnKeyDown(0x42), 0); // not focused
    Focus(edit);
    EXPECT_EQ(edit->OnChar('x'), 0);
    EXPECT_EQ(edit->OnKeyDown(VK_ESCAPE), 0);
    EXPECT_EQ(edit->OnKeyDown(VK_PAUSE), 0);
    EXPECT_EQ(edit->GetKey(), 0x41);
    EXPECT_TRUE(edit->IsFocused());
    EXPECT_TRUE(changes.empty());

    EXPECT_EQ(edit->OnKeyDown(VK_F1), 1);
    EXPECT_EQ(edit->GetKey(), VK_F1);
    EXPECT_FALSE(edit->IsFocused());
    EXPECT_EQ(changes, (std::vector<std::string>{"F1"}));
    EXPECT_EQ(Shown(edit, 3), "F1.");

    // VK_BACK is a key like any other here.
    Focus(edit);
    EXPECT_EQ(edit->OnKeyDown(VK_BACK), 1);
    EXPECT_STREQ(edit->GetCaption(), "Back Space");
    edit->SetKey(0x63);
    EXPECT_STREQ(edit->GetCaption(), "Numpad 3");
    EXPECT_EQ(changes.size(), 2u);
}
