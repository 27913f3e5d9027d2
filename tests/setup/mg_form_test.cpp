/*
 * Drives the minigame setup form through Qt test input and checks both what its controls show and
 * the bytes it writes to the settings file. SetUp clears the form's video_chosen and
 * settings_changed globals before each test. Open builds and shows a form, which fills its
 * controls from the file, so a test writes the file first. CloseAndRead presses BitBtn8 and
 * returns what that close wrote. Record lays out those bytes by hand, so each test compares the
 * written file against an exact expected record.
 */
#include "setup/mg_form.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <memory>

#include <sys/stat.h>

#include "setup/form_controls.h"
#include "setup/settings_files.h"
#include "setup_form_support.h"

namespace {

using vx_mg_config::TForm1;

class MinigameForm : public SetupFormTest {
protected:
    void SetUp() override
    {
        SetupFormTest::SetUp();
        // These are globals that outlive a form, so each test starts with no stored video choice
        // and no change recorded.
        vx_mg_config::video_chosen = 0;
        vx_mg_config::settings_changed = 0;
    }

    std::unique_ptr<TForm1> Open()
    {
        // The controls are already filled from the settings file and the device list when this
        // returns, so a test must write the file before calling Open.
        auto form = std::make_unique<TForm1>();
        form->show();
        return form;
    }

    // Closes the form and returns the file it wrote.
    std::string CloseAndRead(TForm1 &form)
    {
        // The click both hides the form and writes the file, as the two lines after it expect.
        QTest::mouseClick(form.BitBtn8, Qt::LeftButton);
        EXPECT_FALSE(form.isVisible());
        return ReadAll(MinigameFile());
    }
};

// The record laid out by hand: options, name, then the video choice.
std::string Record(int fps, int sound, int type, int ships, int side, int names, int score, int informed,
                   const std::string &name, int chosen, int device, int mode)
{
    // Eight options, the name's byte count, the name's bytes, then chosen, device and mode. With
    // "Player" that is 8×4 + 4 + 6 + 3×4 = 54 bytes.
    return U32(fps) + U32(sound) + U32(type) + U32(ships) + U32(side) + U32(names) + U32(score) + U32(informed) +
           U32(static_cast<uint32_t>(name.size())) + name + U32(chosen) + U32(device) + U32(mode);
}

TEST_F(MinigameForm, FirstStartShowsTheDesignAndTheDesktopMode)
{
    auto form = Open();
    EXPECT_EQ(form->windowTitle(), "Vexmoor Minigame setup");
    EXPECT_EQ(Lines(form->ComboBox1), (QStringList{"Direct3D HAL (Hardware 3D acceleration)",
                                                   "HAL16 (Hardware 3D acceleration)",
                                                   "RGB Emulation (Software 3D acceleration)"}));
    EXPECT_EQ(Lines(form->ComboBox2), AllModeLines());
    // Desktop 1024 x 768: the hardware device's 32-bit mode of that size.
    EXPECT_EQ(form->ComboBox1->currentIndex(), 0);
    EXPECT_EQ(form->ComboBox2->currentText(), "1024x768 (32 bits)");
    EXPECT_EQ(form->ComboBox3->currentText(), "Death match");
    EXPECT_EQ(Lines(form->ComboBox4), (QStringList{"Red Team", "Blue Team"}));
    // Death match (type 0) has no sides, so the side list and its label are disabled.
    EXPECT_FALSE(form->ComboBox4->isEnabled());
    EXPECT_FALSE(form->Label7->isEnabled());
    EXPECT_EQ(form->Label8->text(), "Ship count:");
    EXPECT_EQ(form->Label24->text(), "12");
    // Death match counts run from 6 to 20, starting at 12.
    EXPECT_EQ(form->UpDown1->Position(), 12);
    EXPECT_EQ(form->UpDown1->Min(), 6);
    EXPECT_EQ(form->UpDown1->Max(), 20);
    EXPECT_FALSE(form->CheckBox9->isChecked());
    for (QCheckBox *box : {form->CheckBox10, form->CheckBox1, form->CheckBox2, form->CheckBox3})
        EXPECT_TRUE(box->isChecked()) << box->text().toStdString();
    EXPECT_EQ(form->Edit1->text(), "Player");
    Grab(form.get(), "vx_mg_config.png");

    // Nothing changed: the desktop choice is stored, but not as chosen.
    EXPECT_EQ(CloseAndRead(*form), Record(0, 1, 0, 12, 0, 1, 1, 1, "Player", 0, 0, 4));
}

TEST_F(MinigameForm, ReadsTheFileIntoTheControlsAndWritesTheSameBytes)
{
    // Every option differs from its default, so each control proves it was read from the file: fps
    // on, sound off, team game with 4 ships on side 1, names and score off, informed on, device 2,
    // mode 3.
    const std::string stored = Record(1, 0, 1, 4, 1, 0, 0, 1, "Ace", 1, 2, 3);
    WriteAll(MinigameFile(), stored);
    auto form = Open();
    EXPECT_TRUE(form->CheckBox9->isChecked());
    EXPECT_FALSE(form->CheckBox3->isChecked());
    EXPECT_FALSE(form->CheckBox2->isChecked());
    EXPECT_FALSE(form->CheckBox10->isChecked());
    EXPECT_TRUE(form->CheckBox1->isChecked());
    EXPECT_EQ(form->ComboBox3->currentIndex(), 1);
    // A team game changes the count's label and range to 3..10.
    EXPECT_EQ(form->Label8->text(), "Team size:");
    EXPECT_EQ(form->UpDown1->Min(), 3);
    EXPECT_EQ(form->UpDown1->Max(), 10);
    EXPECT_EQ(form->Label24->text(), "4");
    EXPECT_TRUE(form->ComboBox4->isEnabled());
    EXPECT_TRUE(form->Label7->isEnabled());
    EXPECT_EQ(form->ComboBox4->currentText(), "Blue Team");
    EXPECT_EQ(form->Edit1->text(), "Ace");
    // The stored choice, not the desktop's.
    EXPECT_EQ(form->ComboBox1->currentIndex(), 2);
    EXPECT_EQ(form->ComboBox2->currentText(), "1024x768 (16 bits)");
    // Closing without changes must write back byte for byte what was read.
    EXPECT_EQ(CloseAndRead(*form), stored);
}

TEST_F(MinigameForm, TheFileMatchesTheSettingsWriter)
{
    WriteAll(MinigameFile(), Record(0, 1, 0, 15, 0, 1, 0, 0, "Zed", 1, 1, 2));
    auto form = Open();
    // Only fields that differ from MinigameSettings' defaults are set, so EncodeSettings must give
    // exactly the bytes the form writes.
    MinigameSettings expected;
    expected.show_score = 0;
    expected.keep_informed = 0;
    expected.ship_count = 15;
    expected.player_name = "Zed";
    expected.video_chosen = 1;
    expected.device_index = 1;
    expected.mode_index = 2;
    EXPECT_EQ(CloseAndRead(*form), EncodeSettings(expected));
}

TEST_F(MinigameForm, StoredIndicesOutsideTheListsSelectTheFirstLines)
{
    WriteAll(MinigameFile(), Record(0, 1, 0, 12, 0, 1, 1, 1, "P", 1, 7, 9));
    auto form = Open();
    EXPECT_EQ(form->ComboBox1->currentIndex(), 0);
    EXPECT_EQ(form->ComboBox2->currentIndex(), 0);
    EXPECT_EQ(CloseAndRead(*form), Record(0, 1, 0, 12, 0, 1, 1, 1, "P", 1, 0, 0));
}

TEST_F(MinigameForm, UseDesktopSettingsPicksWhatTheEnumerationPicks)
{
    WriteAll(MinigameFile(), Record(0, 1, 0, 12, 0, 1, 1, 1, "P", 0, 2, 0));
    // The desktop is 800x600 while the form opens. With video_chosen 0, the stored device 2 is
    // replaced at once by the pick for that size.
    vx::testing::SetDesktopSize(800, 600);
    auto form = Open();
    // video_chosen 0: the desktop mode replaced the stored one at once.
    EXPECT_EQ(form->ComboBox1->currentIndex(), 0);
    EXPECT_EQ(form->ComboBox2->currentText(), "800x600 (32 bits)");

    Choose(form->ComboBox1, 2);
    Choose(form->ComboBox2, 5);
    // The desktop size changes before BitBtn1 is pressed, so the button must follow the new
    // 1024x768 size, not the size at opening.
    vx::testing::SetDesktopSize(1024, 768);
    QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
    // Set to -5 so the enumeration's own pick must overwrite both. It gives device 0 and mode 4,
    // the same lines the button selected.
    device_index = mode_index = -5;
    D3DEnum_PickDesktopMode();
    EXPECT_EQ(device_index, 0);
    EXPECT_EQ(mode_index, 4);
    EXPECT_EQ(form->ComboBox1->currentIndex(), 0);
    EXPECT_EQ(form->ComboBox2->currentIndex(), 4);
    // The record holds video_chosen 1 with the desktop pick 0 and 4.
    EXPECT_EQ(CloseAndRead(*form), Record(0, 1, 0, 12, 0, 1, 1, 1, "P", 1, 0, 4));
}

TEST_F(MinigameForm, UseDesktopSettingsWithOnlySoftwareDevicesKeepsTheChoice)
{
    // The list is freed first, so the form builds it from the two software-only devices installed
    // next.
    FreeDeviceList();
    InstallMachine({FakeDevice("RGB Emulation", false, DDBD_16 | DDBD_32, 1),
                    FakeDevice("Ramp", false, DDBD_16, 4)});
    WriteAll(MinigameFile(), Record(0, 1, 0, 12, 0, 1, 1, 1, "P", 1, 1, 2));
    auto form = Open();
    // With no hardware device, the button leaves the stored device 1 and mode 2 in place, as the
    // lines and the record show.
    QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
    EXPECT_EQ(form->ComboBox1->currentIndex(), 1);
    EXPECT_EQ(Lines(form->ComboBox2), (QStringList{"640x480 (16 bits)", "800x600 (16 bits)", "1024x768 (16 bits)"}));
    EXPECT_EQ(form->ComboBox2->currentIndex(), 2);
    EXPECT_EQ(CloseAndRead(*form), Record(0, 1, 0, 12, 0, 1, 1, 1, "P", 1, 1, 2));
}

TEST_F(MinigameForm, ChangingTheDeviceRefillsTheModesAtTheKeptIndex)
{
    WriteAll(MinigameFile(), Record(0, 1, 0, 12, 0, 1, 1, 1, "P", 1, 0, 2));
    auto form = Open();
    EXPECT_EQ(form->ComboBox2->currentIndex(), 2);
    // A line chosen in the mode list is not the index the next device takes.
    Choose(form->ComboBox2, 5);
    Choose(form->ComboBox1, 2);
    EXPECT_EQ(Lines(form->ComboBox2), AllModeLines());
    EXPECT_EQ(form->ComboBox2->currentIndex(), 2);
    // The 16-bit device has three modes: index 2 is still inside.
    Choose(form->ComboBox1, 1);
    EXPECT_EQ(Lines(form->ComboBox2), (QStringList{"640x480 (16 bits)", "800x600 (16 bits)", "1024x768 (16 bits)"}));
    EXPECT_EQ(form->ComboBox2->currentIndex(), 2);
    EXPECT_EQ(CloseAndRead(*form), Record(0, 1, 0, 12, 0, 1, 1, 1, "P", 1, 1, 2));
}

// Opens the list and picks line `index` from it, as a user does with the
// mouse; the line already selected is picked again.
void PickFromList(QComboBox *combo, int index)
{
    combo->showPopup();
    QAbstractItemView *view = combo->view();
    // Return in the open list picks the view's current line, even when that line is already the
    // selected one.
    view->setCurrentIndex(view->model()->index(index, 0));
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_EQ(combo->currentIndex(), index);
}

TEST_F(MinigameForm, PickingTheSelectedLineAgainChangesNothing)
{
    WriteAll(MinigameFile(), Record(0, 1, 0, 12, 0, 1, 1, 1, "P", 1, 0, 2));
    auto form = Open();
    // The user's mode, then the selected device picked again: the mode stays.
    Choose(form->ComboBox2, 5);
    // Cleared after Choose, so only the picks below can set it.
    vx_mg_config::settings_changed = 0;
    PickFromList(form->ComboBox1, 0);
    EXPECT_EQ(form->ComboBox2->currentIndex(), 5);
    EXPECT_EQ(vx_mg_config::settings_changed, 0) << "no change of choice";
    PickFromList(form->ComboBox2, 5);
    EXPECT_EQ(vx_mg_config::settings_changed, 0);
    // The user's ship count, then the selected game type picked again.
    QTest::mouseClick(form->UpDown1->UpButton(), Qt::LeftButton);
    // Game type 0 is picked again. A real change of type resets the count to that type's default,
    // so 13 shows that nothing was redone.
    PickFromList(form->ComboBox3, 0);
    EXPECT_EQ(form->UpDown1->Position(), 13);
    EXPECT_EQ(form->Label24->text(), "13");

    // Another line picked from the list is a change, as with the keys.
    PickFromList(form->ComboBox1, 1);
    EXPECT_EQ(form->ComboBox2->count(), 3);
    EXPECT_EQ(form->ComboBox2->currentIndex(), 2) << "the kept index, not the line last chosen";
    EXPECT_EQ(vx_mg_config::settings_changed, 1);
    PickFromList(form->ComboBox3, 1);
    EXPECT_EQ(form->Label8->text(), "Team size:");
    // Switching to the team type reset the count to 6, its default, so the record stores type 1
    // with 6 ships.
    EXPECT_EQ(CloseAndRead(*form), Record(0, 1, 1, 6, 0, 1, 1, 1, "P", 1, 1, 2));
}

TEST_F(MinigameForm, ADeviceWithFewerModesFallsBackToItsFirst)
{
    // Mode 5 is past the three modes of device 1.
    WriteAll(MinigameFile(), Record(0, 1, 0, 12, 0, 1, 1, 1, "P", 1, 0, 5));
    auto form = Open();
    Choose(form->ComboBox1, 1);
    EXPECT_EQ(form->ComboBox2->currentIndex(), 0);
    // The fallback became the index: back on the first device, line 0.
    Choose(form->ComboBox1, 0);
    EXPECT_EQ(form->ComboBox2->currentIndex(), 0);
}

TEST_F(MinigameForm, ChangingOnlyTheOptionsKeepsVideoChosen)
{
    WriteAll(MinigameFile(), Record(0, 1, 0, 12, 0, 1, 1, 1, "P", 0, 1, 1));
    auto form = Open();
    // The click lands at (6, 8), on the box's indicator, so the box toggles.
    QTest::mouseClick(form->CheckBox9, Qt::LeftButton, {}, QPoint(6, 8));
    EXPECT_TRUE(form->CheckBox9->isChecked());
    // video_chosen 0: the desktop pick stands in the lists and is stored.
    EXPECT_EQ(CloseAndRead(*form), Record(1, 1, 0, 12, 0, 1, 1, 1, "P", 0, 0, 4));
}

TEST_F(MinigameForm, GameTypeSetsLabelsSideAndRange)
{
    auto form = Open();
    // Switching to team play sets the count to 6, the team default, and enables the side list.
    Choose(form->ComboBox3, 1);
    EXPECT_EQ(form->Label8->text(), "Team size:");
    EXPECT_EQ(form->Label24->text(), "6");
    EXPECT_EQ(form->UpDown1->Position(), 6);
    EXPECT_TRUE(form->ComboBox4->isEnabled());
    EXPECT_TRUE(form->Label7->isEnabled());
    // Six clicks from 6 only reach 10, the team maximum.
    for (int i = 0; i < 6; ++i)
        QTest::mouseClick(form->UpDown1->UpButton(), Qt::LeftButton);
    EXPECT_EQ(form->UpDown1->Position(), 10);
    EXPECT_EQ(form->Label24->text(), "10") << "a step past the maximum changes nothing";
    Choose(form->ComboBox3, 0);
    EXPECT_EQ(form->Label8->text(), "Ship count:");
    EXPECT_EQ(form->Label24->text(), "12");
    EXPECT_FALSE(form->ComboBox4->isEnabled());
    // Eight clicks down from 12 stop at 6, the death match minimum.
    for (int i = 0; i < 8; ++i)
        QTest::mouseClick(form->UpDown1->DownButton(), Qt::LeftButton);
    EXPECT_EQ(form->Label24->text(), "6");
    EXPECT_EQ(CloseAndRead(*form), Record(0, 1, 0, 6, 0, 1, 1, 1, "Player", 0, 0, 4));
}

TEST_F(MinigameForm, AStoredCountOutsideTheRangeGivesTheDefault)
{
    struct Case {
        int type, stored, shown;
    } cases[] = {{0, 30, 12}, {0, 5, 12}, {1, 11, 6}, {1, 3, 3}, {0, 20, 20}, {0, 0x10007, 7}};
    for (const Case &c : cases) {
        // Freed before each Open, so each form starts from an empty device list.
        FreeDeviceList();
        WriteAll(MinigameFile(), Record(0, 1, c.type, c.stored, 0, 1, 1, 1, "P", 1, 0, 0));
        auto form = Open();
        EXPECT_EQ(form->UpDown1->Position(), c.shown) << c.stored;
        EXPECT_EQ(form->Label24->text(), QString::number(c.shown)) << c.stored;
        // Hidden rather than closed, because a close writes the file, as
        // ClosingTheWindowAnyWaySaves shows.
        form->hide();
    }
}

TEST_F(MinigameForm, TheNameTakesTwentyCharactersAndAnEmptyOneIsStoredAsPlayer)
{
    auto form = Open();
    form->Edit1->clear();
    // 25 letters are typed, and only the first 20 are taken.
    QTest::keyClicks(form->Edit1, "ABCDEFGHIJKLMNOPQRSTUVWXY");
    EXPECT_EQ(form->Edit1->text(), "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(CloseAndRead(*form), Record(0, 1, 0, 12, 0, 1, 1, 1, "ABCDEFGHIJKLMNOPQRST", 0, 0, 4));

    FreeDeviceList();
    auto again = Open();
    EXPECT_EQ(again->Edit1->text(), "ABCDEFGHIJKLMNOPQRST");
    again->Edit1->clear();
    // The second form showed the 20 letters the first one saved. Emptying the name stores
    // "Player".
    EXPECT_EQ(CloseAndRead(*again), Record(0, 1, 0, 12, 0, 1, 1, 1, "Player", 0, 0, 4));
}

// The limit of 20 is on typing only: a longer stored name (up to the 99
// bytes a file may hold) is shown whole and written back byte for byte,
// and typing never makes it longer.
TEST_F(MinigameForm, ALongerStoredNameIsWrittenBackUnchanged)
{
    // Some of the bytes past ASCII.
    std::string fifty = "Commander \xC9lise of the Outer Belt, Squadron \xD8-7";
    // Padded with '!' to exactly 50 bytes.
    fifty.resize(50, '!');
    // Lengths 21, 50 and 99. 99 is the most a file may hold, and the last name ends in a byte
    // above 0x7F.
    const std::string names[] = {"ABCDEFGHIJKLMNOPQRSTU", fifty, std::string(98, 'n') + "\xFF"};
    for (const std::string &name : names) {
        SCOPED_TRACE(name.size());
        FreeDeviceList();
        const std::string stored = Record(0, 1, 0, 12, 0, 1, 1, 1, name, 1, 0, 2);
        WriteAll(MinigameFile(), stored);
        auto form = Open();
        // Compared as Latin-1, so each stored byte must appear as one character.
        EXPECT_EQ(form->Edit1->text().toLatin1().toStdString(), name);
        form->Edit1->end(false);
        QTest::keyClicks(form->Edit1, "XY");
        // "XY" typed at the end adds nothing, and the length stays the stored one.
        EXPECT_EQ(form->Edit1->text().size(), static_cast<int>(name.size()));
        EXPECT_EQ(CloseAndRead(*form), stored);
    }

    // Shortened by the user, it takes typing up to its new length or 20.
    FreeDeviceList();
    auto again = Open();
    again->Edit1->end(false);
    // 89 backspaces from the last 99-byte name remove its final byte and 88 n's, leaving 10 n's.
    for (int i = 0; i < 89; ++i)
        QTest::keyClick(again->Edit1, Qt::Key_Backspace);
    // Typing now stops at 20 characters, so only 10 of the 26 letters are taken.
    QTest::keyClicks(again->Edit1, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    EXPECT_EQ(again->Edit1->text().toStdString(), std::string(10, 'n') + "ABCDEFGHIJ");
}

// Deleting inside a stored name longer than typing allows takes away the
// characters before the cursor, one after another, as in any name.
TEST_F(MinigameForm, ALongerStoredNameIsEditedWhereTheCursorIs)
{
    const std::string name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    WriteAll(MinigameFile(), Record(0, 1, 0, 12, 0, 1, 1, 1, name, 1, 0, 2));
    auto form = Open();
    form->Edit1->setCursorPosition(10);
    QTest::keyClick(form->Edit1, Qt::Key_Backspace);
    QTest::keyClick(form->Edit1, Qt::Key_Backspace);
    EXPECT_EQ(form->Edit1->cursorPosition(), 8);
    // The cursor at 10 removes the characters at positions 9 and 8 in turn and ends at 8.
    EXPECT_EQ(form->Edit1->text().toStdString(), name.substr(0, 8) + name.substr(10));
}

TEST_F(MinigameForm, AShortFileSetsOnlyWhatItHolds)
{
    // Three fields only: fps on, sound off, team game. Everything after keeps its default, with
    // the count at the team default of 6.
    WriteAll(MinigameFile(), U32(1) + U32(0) + U32(1));
    auto form = Open();
    EXPECT_TRUE(form->CheckBox9->isChecked());
    EXPECT_FALSE(form->CheckBox3->isChecked());
    EXPECT_EQ(form->ComboBox3->currentIndex(), 1);
    EXPECT_EQ(form->Label24->text(), "6");
    EXPECT_EQ(form->Edit1->text(), "Player");
    EXPECT_EQ(form->ComboBox2->currentIndex(), 4) << "video_chosen stayed 0: the desktop mode";
}

TEST_F(MinigameForm, WithoutDevicesTheListsStayEmptyAndStoreMinusOne)
{
    FreeDeviceList();
    // A machine with no devices at all.
    InstallMachine({});
    auto form = Open();
    EXPECT_FALSE(form->ComboBox1->isEnabled());
    EXPECT_EQ(form->ComboBox1->count(), 0);
    EXPECT_EQ(form->ComboBox2->count(), 0);
    // With no devices, the button changes nothing and the mode list stays empty and disabled.
    QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
    EXPECT_EQ(form->ComboBox2->count(), 0);
    EXPECT_FALSE(form->ComboBox2->isEnabled());
    // Empty lists store -1 for both device and mode, with video_chosen 1.
    EXPECT_EQ(CloseAndRead(*form), Record(0, 1, 0, 12, 0, 1, 1, 1, "Player", 1, -1, -1));
}

TEST_F(MinigameForm, ClosingTheWindowAnyWaySaves)
{
    auto form = Open();
    // The window's own close, not the button, still writes the record: 54 bytes for the defaults
    // (see Record).
    form->close();
    EXPECT_EQ(ReadAll(MinigameFile()).size(), 54u);
}

TEST_F(MinigameForm, AnUnwritableFileIsNotReported)
{
    // A directory at the file's path makes the write fail. The form must still hide after the
    // click, with nothing holding it open.
    ASSERT_EQ(mkdir(MinigameFile().c_str(), 0700), 0);
    auto form = Open();
    QTest::mouseClick(form->BitBtn8, Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
}

} // namespace
