// The form of the screensaver edition's setup tool vx_config: the 3D
// device and video mode, the visual and sound options and the game type,
// kept in "\vx_settings.dat", and a preview that starts the screensaver.
#pragma once

#include <QWidget>

#include <cstdint>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class TUpDown;

namespace vx_config {

// The tool's own globals; device_index and mode_index are the
// enumeration's (engine/d3d_enum.h).
extern int32_t video_chosen;
extern int32_t settings_changed;

class TForm1 : public QWidget {
public:
    // Builds the controls and runs FormCreate.
    TForm1();

    void FormCreate();
    void ComboBox1Click();
    void ComboBox1Change();
    void BitBtn1Click();
    void ComboBox3Click();
    void UpDown1ChangingEx(int16_t new_value);
    void BitBtn2Click();
    void BitBtn8Click();
    void FormClose();

    void SaveSettings();
    void LoadSettings();

    QGroupBox *GroupBox3;
    QLabel *Label3, *Label4;
    QComboBox *ComboBox1, *ComboBox2;
    QPushButton *BitBtn1;
    QGroupBox *GroupBox1;
    QCheckBox *CheckBox9, *CheckBox10, *CheckBox1, *CheckBox2, *CheckBox3;
    QGroupBox *GroupBox2;
    QLabel *Label1, *Label8;
    QComboBox *ComboBox3;
    QFrame *Panel2;
    QLabel *Label24;
    TUpDown *UpDown1;
    QFrame *Panel1;
    QPushButton *BitBtn2, *BitBtn8;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // The ship count or team size the settings file held.
    int16_t loaded_ship_count_ = 12;
};

extern TForm1 *Form1;

} // namespace vx_config
