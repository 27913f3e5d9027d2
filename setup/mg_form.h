// The form of the minigame's setup tool vx_mg_config: the 3D device and
// video mode, the visual and sound options and the game options, kept in
// "\vx_mg_settings.dat", which the game reads when the user presses Play.
#pragma once

#include <QWidget>

#include <cstdint>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TUpDown;

namespace vx_mg_config {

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
    QLabel *Label1, *Label2, *Label7, *Label8;
    QComboBox *ComboBox3;
    QLineEdit *Edit1;
    QComboBox *ComboBox4;
    QFrame *Panel2;
    QLabel *Label24;
    TUpDown *UpDown1;
    QGroupBox *GroupBox4;
    QFrame *Panel1;
    QPushButton *BitBtn8;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // The ship count or team size the settings file held.
    int16_t loaded_ship_count_ = 12;
};

extern TForm1 *Form1;

} // namespace vx_mg_config
