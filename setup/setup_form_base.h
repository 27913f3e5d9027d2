// What both setup forms share: the device and option controls, the ship
// count, and the handlers whose work is the same in both tools. Each tool's
// TForm1 adds its own controls, its game options and its settings record.
#pragma once

#include <QWidget>

#include <cstdint>

class QCheckBox;
class TComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class TUpDown;

class SetupFormBase : public QWidget {
public:
    void ComboBox1Click();
    void ComboBox1Change();
    void BitBtn1Click();
    void UpDown1ChangingEx(int16_t new_value);
    void BitBtn8Click();
    void FormClose();

    virtual void SaveSettings() = 0;
    virtual void LoadSettings() = 0;

    QGroupBox *GroupBox3;
    QLabel *Label3, *Label4;
    TComboBox *ComboBox1, *ComboBox2;
    QPushButton *BitBtn1;
    QGroupBox *GroupBox1;
    QCheckBox *CheckBox9, *CheckBox10, *CheckBox1, *CheckBox2, *CheckBox3;
    QGroupBox *GroupBox2;
    QLabel *Label1, *Label8;
    TComboBox *ComboBox3;
    QFrame *Panel2;
    QLabel *Label24;
    TUpDown *UpDown1;
    QFrame *Panel1;
    QPushButton *BitBtn8;

protected:
    // The tool's own video_chosen and settings_changed globals.
    SetupFormBase(int32_t &video_chosen, int32_t &settings_changed)
        : video_chosen_(video_chosen), settings_changed_(settings_changed)
    {
    }

    void closeEvent(QCloseEvent *event) override;

    int32_t &video_chosen_;
    int32_t &settings_changed_;
    // The ship count or team size the settings file held.
    int16_t loaded_ship_count_ = 12;
};
