/*
 * Builds the minigame's setup form: the shared device and option boxes, a game-options group, a
 * fixed legend of control keys, and a save button. The globals video_chosen and settings_changed
 * go to the shared base and helpers. LoadSettings fills a MinigameSettings from what the form
 * shows before it reads the file, and SaveSettings writes the same fields back through the shared
 * helpers.
 */
#include "setup/mg_form.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstring>

#include "engine/d3d_enum.h"
#include "setup/device_choice.h"
#include "setup/form_controls.h"
#include "setup/settings_files.h"
#include "setup/setup_form_common.h"

namespace vx_mg_config {

int32_t video_chosen = 0;
int32_t settings_changed = 0;
TForm1 *Form1 = nullptr;

TForm1::TForm1() : SetupFormBase(video_chosen, settings_changed)
{
    SetUpForm(this, "Vexmoor Minigame setup", 488, 325);

    setup_form::BuildDeviceAndOptionBoxes(this);

    GroupBox2 = MakeGroupBox(this, " Game options: ", 7, 120, 234, 137);
    Label1 = MakeLabel(GroupBox2, "Game type:", 8, 27, 54, 13);
    Label2 = MakeLabel(GroupBox2, "Player name:", 8, 52, 61, 13);
    Label7 = MakeLabel(GroupBox2, "Player side:", 8, 75, 54, 13);
    Label8 = MakeLabel(GroupBox2, "Ship count:", 8, 99, 54, 13);
    ComboBox3 = MakeDropDownList(GroupBox2, 88, 24, 137, 21);
    ComboBox3->addItems({"Death match", "Team death match"});
    Edit1 = new TEdit(QStringLiteral("Player"), 20, GroupBox2);
    Edit1->setGeometry(88, 48, 137, 21);
    ComboBox4 = MakeDropDownList(GroupBox2, 88, 72, 137, 21);
    ComboBox4->addItems({"Red Team", "Blue Team"});
    Panel2 = MakePanel(GroupBox2, 88, 96, 25, 21, 2, true);
    Label24 = MakeLabel(Panel2, "20", 5, 4, 12, 13);
    UpDown1 = new TUpDown(GroupBox2);
    UpDown1->setGeometry(113, 96, 16, 21);
    // The range 6..20 with position 12 is the death-match state, the one that ComboBox3Click
    // restores.
    UpDown1->SetMin(6);
    UpDown1->SetMax(20);
    UpDown1->SetPosition(12);

    GroupBox4 = MakeGroupBox(this, " Controls: ", 247, 120, 234, 137);
    const char *const keys[7][2] = {{"Ascend:", "Up"},      {"Descend:", "Down"},        {"Turn Left:", "Left"},
                                    {"Turn Right:", "Right"}, {"Fire:", "Space"},        {"Pause:", "Pause/Break"},
                                    {"Quit:", "Escape"}};
    for (int row = 0; row < 7; ++row) {
        // A width of 0 lets MakeLabel take the text's own width. Rows sit 16 pixels apart from 19,
        // so the seventh row is at 115.
        MakeLabel(GroupBox4, keys[row][0], 16, 19 + 16 * row, 0, 13);
        MakeLabel(GroupBox4, keys[row][1], 80, 19 + 16 * row, 0, 13);
    }

    Panel1 = MakePanel(this, 7, 263, 474, 36, 0, false);
    BitBtn8 = MakeButton(Panel1, "Save and Exit", 345, 6, 129, 25);

    setup_form::ConnectSharedHandlers(this);
    connect(BitBtn8, &QPushButton::clicked, this, [this] { BitBtn8Click(); });

    FormCreate();
}

void TForm1::FormCreate()
{
    // A selection made by code runs no OnClick of a TComboBox, so the death-match state of the
    // other controls is set here directly rather than through ComboBox3Click.
    ComboBox3->setCurrentIndex(0);
    ComboBox4->setCurrentIndex(0);
    Label7->setEnabled(false);
    ComboBox4->setEnabled(false);
    Label8->setText(QStringLiteral("Ship count:"));
    setup_form::ResetShipCount(this);
    setup_form::FinishFormCreate(this, video_chosen, settings_changed, loaded_ship_count_);
}

void TForm1::ComboBox3Click()
{
    // Each branch first takes a position that both the old and the new
    // range hold, so that the number shown follows every step.
    if (ComboBox3->currentIndex() != 0) {
        Label7->setEnabled(true);
        ComboBox4->setEnabled(true);
        Label8->setText(QStringLiteral("Team size:"));
        // Starting from 12 in 6..20: 6 lies in the range now and in 3..10 afterwards, so narrowing
        // the range leaves the position at 6.
        UpDown1->SetPosition(6);
        UpDown1->SetMin(3);
        UpDown1->SetMax(10);
    } else {
        Label7->setEnabled(false);
        ComboBox4->setEnabled(false);
        Label8->setText(QStringLiteral("Ship count:"));
        // Starting from a team size of 10 in 3..10: calling SetPosition(12) first would clamp to
        // 10. So 10, which both ranges hold, is set first, and 12 only after the range widens.
        UpDown1->SetPosition(10);
        UpDown1->SetMin(6);
        UpDown1->SetMax(20);
        UpDown1->SetPosition(12);
    }
}

void TForm1::SaveSettings()
{
    MinigameSettings s;
    setup_form::StoreSharedSettings(this, s, video_chosen, settings_changed);
    s.player_side = ComboBox4->currentIndex();
    // An empty name is stored as "Player" by the writer.
    s.player_name = Edit1->text().toLatin1().toStdString();
    // An unwritable file is not reported.
    WriteSettingsFile(MinigameSettingsPath().c_str(), s);
}

void TForm1::LoadSettings()
{
    video_chosen = 0;
    // What the file does not hold keeps the values the form shows now.
    MinigameSettings s;
    setup_form::TakeSharedDefaults(this, s, video_chosen);
    s.player_side = ComboBox4->currentIndex();
    s.player_name = Edit1->text().toLatin1().toStdString();
    // This stays the shown position when the file cannot be read, because the return below skips
    // the line that replaces it.
    loaded_ship_count_ = UpDown1->Position();
    if (!ReadSettingsFile(MinigameSettingsPath().c_str(), s))
        return;
    loaded_ship_count_ = setup_form::ShowSharedSettings(this, s, video_chosen);
    // A stored side outside the two lines selects neither.
    SetItemIndex(ComboBox4, s.player_side);
    // The name ends at its first zero byte, as a C string does; a stored
    // name longer than typing allows is kept whole.
    Edit1->SetText(QString::fromLatin1(s.player_name.c_str()));
}

} // namespace vx_mg_config
