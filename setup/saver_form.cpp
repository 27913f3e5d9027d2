/*
 * Builds and runs the screensaver edition's setup form. The constructor lays out the shared device
 * and option boxes, then the game-type list, the ship-count spinner with its label, and the
 * Preview and Save and Exit buttons. It ends in FormCreate, which resets the controls and, through
 * FinishFormCreate, builds the device list and calls LoadSettings. SaveSettings and LoadSettings
 * move a SaverSettings record between the controls, the tool's globals video_chosen and
 * settings_changed, and the file. Preview saves before it starts the screensaver.
 */
#include "setup/saver_form.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include <string>

#include "engine/d3d_enum.h"
#include "engine/windows_path.h"
#include "platform/shell.h"
#include "platform/user.h"
#include "setup/device_choice.h"
#include "setup/form_controls.h"
#include "setup/settings_files.h"
#include "setup/setup_form_common.h"

namespace vx_config {

int32_t video_chosen = 0;
int32_t settings_changed = 0;
TForm1 *Form1 = nullptr;

// The base keeps references to these two globals, so the base's handlers set the same
// settings_changed that SaveSettings later reads.
TForm1::TForm1() : SetupFormBase(video_chosen, settings_changed)
{
    SetUpForm(this, "Vexmoor setup", 488, 244);

    setup_form::BuildDeviceAndOptionBoxes(this);

    GroupBox2 = MakeGroupBox(this, " Screensaver options: ", 7, 120, 474, 57);
    Label1 = MakeLabel(GroupBox2, "Game type:", 8, 27, 54, 13);
    ComboBox3 = MakeDropDownList(GroupBox2, 88, 24, 137, 21);
    ComboBox3->addItems({"Death match", "Team death match"});
    Label8 = MakeLabel(GroupBox2, "Ship count:", 248, 27, 54, 13);
    Panel2 = MakePanel(GroupBox2, 312, 24, 25, 21, 2, true);
    // Label24 shows the count; UpDown1ChangingEx rewrites it as the spinner moves, but only with
    // values inside the spinner's range.
    Label24 = MakeLabel(Panel2, "20", 5, 4, 12, 13);
    UpDown1 = new TUpDown(GroupBox2);
    UpDown1->setGeometry(337, 24, 16, 21);
    // The death match range, 6 to 20 at 12; FormCreate sets it again through ResetShipCount.
    UpDown1->SetMin(6);
    UpDown1->SetMax(20);
    UpDown1->SetPosition(12);

    Panel1 = MakePanel(this, 7, 183, 474, 36, 0, false);
    BitBtn2 = MakeButton(Panel1, "Preview", 243, 6, 114, 25);
    BitBtn8 = MakeButton(Panel1, "Save and Exit", 360, 6, 114, 25);

    setup_form::ConnectSharedHandlers(this);
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn8, &QPushButton::clicked, this, [this] { BitBtn8Click(); });

    // FormCreate needs every control built, since FinishFormCreate loads the file into them and
    // calls ComboBox1Click and ComboBox3Click.
    FormCreate();
}

void TForm1::FormCreate()
{
    ComboBox3->setCurrentIndex(0);
    Label8->setText(QStringLiteral("Ship count:"));
    setup_form::ResetShipCount(this);
    // loaded_ship_count_ goes by reference because LoadSettings, called inside, sets it; it is
    // applied only after ComboBox3Click has set the game type's range.
    setup_form::FinishFormCreate(this, video_chosen, settings_changed, loaded_ship_count_);
}

void TForm1::ComboBox3Click()
{
    // Each branch first takes a position that both the old and the new
    // range hold, so that the number shown follows every step.
    if (ComboBox3->currentIndex() != 0) {
        Label8->setText(QStringLiteral("Team size:"));
        // Team: 6 lies in both 6..20 and 3..10, so the position stays valid while the bounds
        // change, and the team size ends at 6.
        UpDown1->SetPosition(6);
        UpDown1->SetMin(3);
        UpDown1->SetMax(10);
    } else {
        Label8->setText(QStringLiteral("Ship count:"));
        // Death match: 10 lies in both 3..10 and 6..20; once the new bounds are set, the count
        // moves to 12.
        UpDown1->SetPosition(10);
        UpDown1->SetMin(6);
        UpDown1->SetMax(20);
        UpDown1->SetPosition(12);
    }
}

void TForm1::BitBtn2Click()
{
    // The screensaver reads the choices the form shows now.
    SaveSettings();
    // The screensaver is looked for in the Windows directory, where the settings files also lie.
    const std::string path = WindowsFilePath("\\Vexmoor.scr");
    // A missing screensaver fails silently.
    ShellExecuteA(nullptr, "open", path.c_str(), nullptr, nullptr, SW_SHOW);
}

void TForm1::SaveSettings()
{
    SaverSettings s;
    // video_chosen becomes 1 once settings_changed is 1, and it keeps that value afterwards; the
    // device and mode indices are taken from the two lists.
    setup_form::StoreSharedSettings(this, s, video_chosen, settings_changed);
    // An unwritable file is not reported.
    WriteSettingsFile(SaverSettingsPath().c_str(), s);
}

void TForm1::LoadSettings()
{
    // The reset comes first so that a file too short to hold the field leaves 0, and
    // FinishFormCreate then picks the desktop mode.
    video_chosen = 0;
    // What the file does not hold keeps the values the form shows now.
    SaverSettings s;
    setup_form::TakeSharedDefaults(this, s, video_chosen);
    // Without a readable file this is the position the spinner shows, for example 12 after
    // ResetShipCount.
    loaded_ship_count_ = UpDown1->Position();
    if (!ReadSettingsFile(SaverSettingsPath().c_str(), s))
        return;
    // The file's ship count, cut to 16 bits; FinishFormCreate applies it only when it lies in the
    // game type's range.
    loaded_ship_count_ = setup_form::ShowSharedSettings(this, s, video_chosen);
}

} // namespace vx_config
