/*
 * Tests the screensaver setup form the same way as the minigame form: controls filled from its
 * settings file, the bytes written on close, and the Preview button. Its record is ten 32-bit
 * fields with no side and no name, 40 bytes in all. PlaceScreensaver puts an executable script in
 * the test directory that copies the settings file when it runs. WaitForSeen polls for that copy,
 * so a preview test can check that the file was already written when the screensaver started.
 */
#include "setup/saver_form.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <chrono>
#include <memory>
#include <thread>

#include <sys/stat.h>

#include "setup/form_controls.h"
#include "setup/settings_files.h"
#include "setup_form_support.h"

namespace {

using vx_config::TForm1;

class SaverForm : public SetupFormTest {
protected:
    void SetUp() override
    {
        SetupFormTest::SetUp();
        // These are globals that outlive a form, so each test starts with no video choice and no
        // change recorded.
        vx_config::video_chosen = 0;
        vx_config::settings_changed = 0;
    }

    std::unique_ptr<TForm1> Open()
    {
        auto form = std::make_unique<TForm1>();
        form->show();
        return form;
    }

    // A stand-in screensaver that keeps a copy of the settings file as it
    // found it when it started.
    void PlaceScreensaver()
    {
        // The script copies the settings file as it stands when the script starts into seen.dat in
        // the same directory.
        const std::string script = "#!/bin/sh\ncp '" + SaverFile() + "' '" + dir_ + "/seen.dat'\n";
        WriteAll(dir_ + "/Vexmoor.scr", script);
        // Made executable so that Preview can start it.
        ASSERT_EQ(chmod((dir_ + "/Vexmoor.scr").c_str(), 0755), 0);
    }

    // What the stand-in saw, once it ran (empty after five seconds).
    std::string WaitForSeen()
    {
        const std::string seen = dir_ + "/seen.dat";
        for (int i = 0; i < 500; ++i) {
            struct stat info;
            // Waits for the full 40 bytes, not just for the file to exist, because cp may still be
            // writing. 500 tries of 10 ms give the five seconds.
            if (stat(seen.c_str(), &info) == 0 && info.st_size == 40)
                return ReadAll(seen);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::string();
    }
};

std::string Record(int fps, int sound, int type, int ships, int names, int score, int informed, int chosen,
                   int device, int mode)
{
    // Ten fields of 4 bytes: 40 bytes.
    return U32(fps) + U32(sound) + U32(type) + U32(ships) + U32(names) + U32(score) + U32(informed) + U32(chosen) +
           U32(device) + U32(mode);
}

TEST_F(SaverForm, HasNoPlayerOptions)
{
    auto form = Open();
    EXPECT_EQ(form->windowTitle(), "Vexmoor setup");
    // No line edit anywhere in the form, because this record has no player name.
    EXPECT_EQ(form->findChild<QLineEdit *>(), nullptr);
    EXPECT_EQ(form->GroupBox2->title(), " Screensaver options: ");
    EXPECT_EQ(form->BitBtn2->text(), "Preview");
    EXPECT_EQ(form->BitBtn8->text(), "Save and Exit");
    Grab(form.get(), "vx_config.png");
}

TEST_F(SaverForm, ReadsTheFileIntoTheControlsAndWritesTheSameBytes)
{
    // fps on, sound off, team game with 8 ships, names off, score on, informed off, video_chosen
    // 1, device 1, mode 1.
    const std::string stored = Record(1, 0, 1, 8, 0, 1, 0, 1, 1, 1);
    WriteAll(SaverFile(), stored);
    auto form = Open();
    EXPECT_TRUE(form->CheckBox9->isChecked());
    EXPECT_FALSE(form->CheckBox3->isChecked());
    EXPECT_FALSE(form->CheckBox2->isChecked());
    EXPECT_TRUE(form->CheckBox10->isChecked());
    EXPECT_FALSE(form->CheckBox1->isChecked());
    EXPECT_EQ(form->ComboBox3->currentIndex(), 1);
    EXPECT_EQ(form->Label8->text(), "Team size:");
    EXPECT_EQ(form->Label24->text(), "8");
    EXPECT_EQ(form->ComboBox1->currentText(), "HAL16 (Hardware 3D acceleration)");
    EXPECT_EQ(form->ComboBox2->currentText(), "800x600 (16 bits)");
    // close() alone saves, and the file must equal the one read.
    form->close();
    EXPECT_EQ(ReadAll(SaverFile()), stored);
}

TEST_F(SaverForm, ClosingUnchangedWritesTheWholeRecord)
{
    auto form = Open();
    QTest::mouseClick(form->BitBtn8, Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
    SaverSettings expected;
    // SaverSettings' defaults plus the desktop pick of device 0 and mode 4.
    expected.device_index = 0;
    expected.mode_index = 4;
    EXPECT_EQ(ReadAll(SaverFile()), EncodeSettings(expected));
    EXPECT_EQ(ReadAll(SaverFile()).size(), 40u);
}

TEST_F(SaverForm, DeviceListsAndDesktopSettingsWorkAsInTheMinigameTool)
{
    WriteAll(SaverFile(), Record(0, 1, 0, 12, 1, 1, 1, 1, 2, 1));
    auto form = Open();
    EXPECT_EQ(form->ComboBox1->count(), 3);
    EXPECT_EQ(form->ComboBox1->currentIndex(), 2);
    Choose(form->ComboBox1, 1);
    EXPECT_EQ(Lines(form->ComboBox2), (QStringList{"640x480 (16 bits)", "800x600 (16 bits)", "1024x768 (16 bits)"}));
    // Mode 1 from the file is kept on the new device.
    EXPECT_EQ(form->ComboBox2->currentIndex(), 1);
    QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
    EXPECT_EQ(form->ComboBox1->currentIndex(), 0);
    EXPECT_EQ(form->ComboBox2->currentText(), "1024x768 (32 bits)");
    form->close();
    // video_chosen stays 1, with the desktop pick 0 and 4 as device and mode.
    EXPECT_EQ(ReadAll(SaverFile()), Record(0, 1, 0, 12, 1, 1, 1, 1, 0, 4));
}

TEST_F(SaverForm, PreviewWritesTheFileThenStartsTheScreensaver)
{
    PlaceScreensaver();
    auto form = Open();
    // Team game starts at 6, and one step up gives 7.
    Choose(form->ComboBox3, 1);
    QTest::mouseClick(form->UpDown1->UpButton(), Qt::LeftButton);
    EXPECT_EQ(form->Label24->text(), "7");
    QTest::mouseClick(form->BitBtn2, Qt::LeftButton);
    // Type 1 with count 7, default options, video_chosen 0, and the desktop pick 0 and 4.
    const std::string expected = Record(0, 1, 1, 7, 1, 1, 1, 0, 0, 4);
    EXPECT_EQ(ReadAll(SaverFile()), expected);
    // The copy is what the script found when it started, so a match means the file was written
    // before the screensaver ran.
    EXPECT_EQ(WaitForSeen(), expected) << "the screensaver found the new settings";
    EXPECT_TRUE(form->isVisible()) << "the form stays open";
}

TEST_F(SaverForm, PreviewWithoutTheScreensaverStillSaves)
{
    // No script is placed, so Preview finds nothing to start, yet the file is still written and
    // the form stays open.
    auto form = Open();
    QTest::mouseClick(form->CheckBox9, Qt::LeftButton, {}, QPoint(6, 8));
    QTest::mouseClick(form->BitBtn2, Qt::LeftButton);
    EXPECT_EQ(ReadAll(SaverFile()), Record(1, 1, 0, 12, 1, 1, 1, 0, 0, 4));
    EXPECT_TRUE(form->isVisible());
}

} // namespace
