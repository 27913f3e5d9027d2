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

namespace vx_mg_config {

int32_t video_chosen = 0;
int32_t settings_changed = 0;
TForm1 *Form1 = nullptr;

TForm1::TForm1()
{
    SetUpForm(this, "Vexmoor Minigame setup", 488, 325);

    GroupBox3 = MakeGroupBox(this, " Choose 3D device and video mode ", 8, 8, 233, 105);
    Label3 = MakeLabel(GroupBox3, "3D device:", 8, 27, 52, 13);
    Label4 = MakeLabel(GroupBox3, "Video mode:", 8, 51, 59, 13);
    ComboBox1 = MakeDropDownList(GroupBox3, 72, 24, 153, 21);
    ComboBox2 = MakeDropDownList(GroupBox3, 72, 48, 153, 21);
    BitBtn1 = MakeButton(GroupBox3, "Use desktop settings", 8, 72, 217, 25);

    GroupBox1 = MakeGroupBox(this, " Visual and sound options ", 248, 8, 233, 105);
    CheckBox9 = MakeCheckBox(GroupBox1, "FPS On/Off", 8, 16, 209, 17, false);
    CheckBox10 = MakeCheckBox(GroupBox1, "Show score", 8, 32, 209, 17, true);
    CheckBox1 = MakeCheckBox(GroupBox1, "Keep informed", 8, 48, 209, 17, true);
    CheckBox2 = MakeCheckBox(GroupBox1, "Display brakkars names", 8, 64, 209, 17, true);
    CheckBox3 = MakeCheckBox(GroupBox1, "Sound On/Off", 8, 80, 209, 17, true);

    GroupBox2 = MakeGroupBox(this, " Game options: ", 7, 120, 234, 137);
    Label1 = MakeLabel(GroupBox2, "Game type:", 8, 27, 54, 13);
    Label2 = MakeLabel(GroupBox2, "Player name:", 8, 52, 61, 13);
    Label7 = MakeLabel(GroupBox2, "Player side:", 8, 75, 54, 13);
    Label8 = MakeLabel(GroupBox2, "Ship count:", 8, 99, 54, 13);
    ComboBox3 = MakeDropDownList(GroupBox2, 88, 24, 137, 21);
    ComboBox3->addItems({"Death match", "Team death match"});
    Edit1 = new QLineEdit(QStringLiteral("Player"), GroupBox2);
    Edit1->setGeometry(88, 48, 137, 21);
    Edit1->setMaxLength(20);
    ComboBox4 = MakeDropDownList(GroupBox2, 88, 72, 137, 21);
    ComboBox4->addItems({"Red Team", "Blue Team"});
    Panel2 = MakePanel(GroupBox2, 88, 96, 25, 21, 2, true);
    Label24 = MakeLabel(Panel2, "20", 5, 4, 12, 13);
    UpDown1 = new TUpDown(GroupBox2);
    UpDown1->setGeometry(113, 96, 16, 21);
    UpDown1->SetMin(6);
    UpDown1->SetMax(20);
    UpDown1->SetPosition(12);

    GroupBox4 = MakeGroupBox(this, " Controls: ", 247, 120, 234, 137);
    const char *const keys[7][2] = {{"Ascend:", "Up"},      {"Descend:", "Down"},        {"Turn Left:", "Left"},
                                    {"Turn Right:", "Right"}, {"Fire:", "Space"},        {"Pause:", "Pause/Break"},
                                    {"Quit:", "Escape"}};
    for (int row = 0; row < 7; ++row) {
        MakeLabel(GroupBox4, keys[row][0], 16, 19 + 16 * row, 0, 13);
        MakeLabel(GroupBox4, keys[row][1], 80, 19 + 16 * row, 0, 13);
    }

    Panel1 = MakePanel(this, 7, 263, 474, 36, 0, false);
    BitBtn8 = MakeButton(Panel1, "Save and Exit", 345, 6, 129, 25);

    // The class library runs OnClick, then OnChange, for a choice the user
    // makes; a choice made by code runs neither.
    connect(ComboBox1, &QComboBox::activated, this, [this] {
        ComboBox1Click();
        ComboBox1Change();
    });
    connect(ComboBox2, &QComboBox::activated, this, [this] { ComboBox1Change(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(ComboBox3, &QComboBox::activated, this, [this] { ComboBox3Click(); });
    UpDown1->OnChangingEx = [this](int16_t value) { UpDown1ChangingEx(value); };
    connect(BitBtn8, &QPushButton::clicked, this, [this] { BitBtn8Click(); });

    FormCreate();
}

void TForm1::FormCreate()
{
    ComboBox3->setCurrentIndex(0);
    ComboBox4->setCurrentIndex(0);
    Label7->setEnabled(false);
    ComboBox4->setEnabled(false);
    Label8->setText(QStringLiteral("Ship count:"));
    UpDown1->SetMin(6);
    UpDown1->SetPosition(12);
    UpDown1->SetMax(20);

    D3DEnum_BuildDeviceList();

    ComboBox3->setCurrentIndex(0);
    settings_changed = 0;

    LoadSettings();

    if (video_chosen == 0)
        D3DEnum_PickDesktopMode();

    FillDeviceList(ComboBox1);
    if (D3DEnum_Devices.GetCount() > 0)
        ComboBox1Click();

    ComboBox3Click();
    if (loaded_ship_count_ >= UpDown1->Min() && loaded_ship_count_ <= UpDown1->Max())
        UpDown1->SetPosition(loaded_ship_count_);
}

void TForm1::ComboBox1Click() { FillModeList(ComboBox1, ComboBox2); }

void TForm1::ComboBox1Change() { settings_changed = 1; }

void TForm1::BitBtn1Click()
{
    D3DEnum_PickDesktopMode();
    settings_changed = 1;
    SelectDeviceLine(ComboBox1);
    ComboBox1Click();
}

void TForm1::ComboBox3Click()
{
    // Each branch first takes a position that both the old and the new
    // range hold, so that the number shown follows every step.
    if (ComboBox3->currentIndex() != 0) {
        Label7->setEnabled(true);
        ComboBox4->setEnabled(true);
        Label8->setText(QStringLiteral("Team size:"));
        UpDown1->SetPosition(6);
        UpDown1->SetMin(3);
        UpDown1->SetMax(10);
    } else {
        Label7->setEnabled(false);
        ComboBox4->setEnabled(false);
        Label8->setText(QStringLiteral("Ship count:"));
        UpDown1->SetPosition(10);
        UpDown1->SetMin(6);
        UpDown1->SetMax(20);
        UpDown1->SetPosition(12);
    }
}

void TForm1::UpDown1ChangingEx(int16_t new_value)
{
    if (new_value >= UpDown1->Min() && new_value <= UpDown1->Max())
        Label24->setText(QString::number(new_value));
}

void TForm1::BitBtn8Click() { close(); }

void TForm1::FormClose() { SaveSettings(); }

void TForm1::closeEvent(QCloseEvent *event)
{
    FormClose();
    event->accept();
}

void TForm1::SaveSettings()
{
    MinigameSettings s;
    s.show_fps = CheckBox9->isChecked() ? 1 : 0;
    s.sound_enabled = CheckBox3->isChecked() ? 1 : 0;
    s.game_type = ComboBox3->currentIndex();
    s.ship_count = UpDown1->Position();
    s.player_side = ComboBox4->currentIndex();
    s.show_names = CheckBox2->isChecked() ? 1 : 0;
    s.show_score = CheckBox10->isChecked() ? 1 : 0;
    s.keep_informed = CheckBox1->isChecked() ? 1 : 0;
    // An empty name is stored as "Player" by the writer.
    s.player_name = Edit1->text().toLatin1().toStdString();
    if (settings_changed == 1)
        video_chosen = 1;
    s.video_chosen = video_chosen;
    device_index = ComboBox1->currentIndex();
    mode_index = ComboBox2->currentIndex();
    s.device_index = device_index;
    s.mode_index = mode_index;
    // An unwritable file is not reported.
    WriteSettingsFile(MinigameSettingsPath().c_str(), s);
}

void TForm1::LoadSettings()
{
    video_chosen = 0;
    // What the file does not hold keeps the values the form shows now.
    MinigameSettings s;
    s.show_fps = CheckBox9->isChecked();
    s.sound_enabled = CheckBox3->isChecked();
    s.game_type = ComboBox3->currentIndex();
    s.ship_count = UpDown1->Position();
    s.player_side = ComboBox4->currentIndex();
    s.show_names = CheckBox2->isChecked();
    s.show_score = CheckBox10->isChecked();
    s.keep_informed = CheckBox1->isChecked();
    s.player_name = Edit1->text().toLatin1().toStdString();
    s.video_chosen = video_chosen;
    s.device_index = device_index;
    s.mode_index = mode_index;
    loaded_ship_count_ = UpDown1->Position();
    if (!ReadSettingsFile(MinigameSettingsPath().c_str(), s))
        return;

    CheckBox9->setChecked(s.show_fps != 0);
    CheckBox3->setChecked(s.sound_enabled != 0);
    SetItemIndex(ComboBox3, s.game_type);
    loaded_ship_count_ = static_cast<int16_t>(static_cast<uint16_t>(s.ship_count & 0xFFFF));
    UpDown1->SetPosition(loaded_ship_count_);
    SetItemIndex(ComboBox4, s.player_side);
    CheckBox2->setChecked(s.show_names != 0);
    CheckBox10->setChecked(s.show_score != 0);
    CheckBox1->setChecked(s.keep_informed != 0);
    // The name ends at its first zero byte, as a C string does.
    Edit1->setText(QString::fromLatin1(s.player_name.c_str()));
    video_chosen = s.video_chosen;
    device_index = s.device_index;
    mode_index = s.mode_index;
}

} // namespace vx_mg_config
