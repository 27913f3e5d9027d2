// What both setup forms share: the device and option boxes, their signals,
// the start-up order and the fields both settings records hold. The forms
// keep their own class-library names, so these work on any form with them.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <cstdint>

#include "engine/d3d_enum.h"
#include "setup/device_choice.h"
#include "setup/form_controls.h"
#include "setup/settings_files.h"

namespace setup_form {

// " Choose 3D device and video mode " and " Visual and sound options ".
template <class Form>
void BuildDeviceAndOptionBoxes(Form *f)
{
    f->GroupBox3 = MakeGroupBox(f, " Choose 3D device and video mode ", 8, 8, 233, 105);
    f->Label3 = MakeLabel(f->GroupBox3, "3D device:", 8, 27, 52, 13);
    f->Label4 = MakeLabel(f->GroupBox3, "Video mode:", 8, 51, 59, 13);
    f->ComboBox1 = MakeDropDownList(f->GroupBox3, 72, 24, 153, 21);
    f->ComboBox2 = MakeDropDownList(f->GroupBox3, 72, 48, 153, 21);
    f->BitBtn1 = MakeButton(f->GroupBox3, "Use desktop settings", 8, 72, 217, 25);

    f->GroupBox1 = MakeGroupBox(f, " Visual and sound options ", 248, 8, 233, 105);
    f->CheckBox9 = MakeCheckBox(f->GroupBox1, "FPS On/Off", 8, 16, 209, 17, false);
    f->CheckBox10 = MakeCheckBox(f->GroupBox1, "Show score", 8, 32, 209, 17, true);
    f->CheckBox1 = MakeCheckBox(f->GroupBox1, "Keep informed", 8, 48, 209, 17, true);
    f->CheckBox2 = MakeCheckBox(f->GroupBox1, "Display brakkars names", 8, 64, 209, 17, true);
    f->CheckBox3 = MakeCheckBox(f->GroupBox1, "Sound On/Off", 8, 80, 209, 17, true);
}

// The ship count control's start: 6 to 20, at 12.
template <class Form>
void ResetShipCount(Form *f)
{
    f->UpDown1->SetMin(6);
    f->UpDown1->SetPosition(12);
    f->UpDown1->SetMax(20);
}

// The handlers both forms have, bar their own buttons.
template <class Form>
void ConnectSharedHandlers(Form *f)
{
    f->ComboBox1->OnClick = [f] { f->ComboBox1Click(); };
    f->ComboBox1->OnChange = [f] { f->ComboBox1Change(); };
    f->ComboBox2->OnChange = [f] { f->ComboBox1Change(); };
    QObject::connect(f->BitBtn1, &QPushButton::clicked, f, [f] { f->BitBtn1Click(); });
    f->ComboBox3->OnClick = [f] { f->ComboBox3Click(); };
    f->UpDown1->OnChangingEx = [f](int16_t value) { f->UpDown1ChangingEx(value); };
}

// FormCreate after each form's own resets: the device list, the file, the
// desktop mode when no mode was chosen, the lists, then the ship count the
// file held when the game type's range takes it. `loaded_ship_count` is
// read after LoadSettings has set it.
template <class Form>
void FinishFormCreate(Form *f, int32_t &video_chosen, int32_t &settings_changed, const int16_t &loaded_ship_count)
{
    D3DEnum_BuildDeviceList();

    f->ComboBox3->setCurrentIndex(0);
    settings_changed = 0;

    f->LoadSettings();

    if (video_chosen == 0)
        D3DEnum_PickDesktopMode();

    FillDeviceList(f->ComboBox1);
    if (D3DEnum_Devices.GetCount() > 0)
        f->ComboBox1Click();

    f->ComboBox3Click();
    if (loaded_ship_count >= f->UpDown1->Min() && loaded_ship_count <= f->UpDown1->Max())
        f->UpDown1->SetPosition(loaded_ship_count);
}

// The fields both records hold, from the controls, as SaveSettings stores
// them (video_chosen set once the user changed the device or mode).
template <class Form, class Settings>
void StoreSharedSettings(const Form *f, Settings &s, int32_t &video_chosen, int32_t settings_changed)
{
    s.show_fps = f->CheckBox9->isChecked() ? 1 : 0;
    s.sound_enabled = f->CheckBox3->isChecked() ? 1 : 0;
    s.game_type = f->ComboBox3->currentIndex();
    s.ship_count = f->UpDown1->Position();
    s.show_names = f->CheckBox2->isChecked() ? 1 : 0;
    s.show_score = f->CheckBox10->isChecked() ? 1 : 0;
    s.keep_informed = f->CheckBox1->isChecked() ? 1 : 0;
    if (settings_changed == 1)
        video_chosen = 1;
    s.video_chosen = video_chosen;
    device_index = f->ComboBox1->currentIndex();
    mode_index = f->ComboBox2->currentIndex();
    s.device_index = device_index;
    s.mode_index = mode_index;
}

// The values the form shows now, for what a file does not hold.
template <class Form, class Settings>
void TakeSharedDefaults(const Form *f, Settings &s, int32_t video_chosen)
{
    s.show_fps = f->CheckBox9->isChecked();
    s.sound_enabled = f->CheckBox3->isChecked();
    s.game_type = f->ComboBox3->currentIndex();
    s.ship_count = f->UpDown1->Position();
    s.show_names = f->CheckBox2->isChecked();
    s.show_score = f->CheckBox10->isChecked();
    s.keep_informed = f->CheckBox1->isChecked();
    s.video_chosen = video_chosen;
    s.device_index = device_index;
    s.mode_index = mode_index;
}

// What a read file holds, into the controls and the globals; the ship
// count as the file held it.
template <class Form, class Settings>
int16_t ShowSharedSettings(Form *f, const Settings &s, int32_t &video_chosen)
{
    f->CheckBox9->setChecked(s.show_fps != 0);
    f->CheckBox3->setChecked(s.sound_enabled != 0);
    SetItemIndex(f->ComboBox3, s.game_type);
    int16_t ship_count = static_cast<int16_t>(static_cast<uint16_t>(s.ship_count & 0xFFFF));
    f->UpDown1->SetPosition(ship_count);
    f->CheckBox2->setChecked(s.show_names != 0);
    f->CheckBox10->setChecked(s.show_score != 0);
    f->CheckBox1->setChecked(s.keep_informed != 0);
    video_chosen = s.video_chosen;
    device_index = s.device_index;
    mode_index = s.mode_index;
    return ship_count;
}

} // namespace setup_form
