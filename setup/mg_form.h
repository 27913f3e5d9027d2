// The form of the minigame's setup tool vx_mg_config: the 3D device and
// video mode, the visual and sound options and the game options, kept in
// "\vx_mg_settings.dat", which the game reads when the user presses Play.
#pragma once

#include <cstdint>

#include "setup/setup_form_base.h"

class TEdit;

namespace vx_mg_config {

// The tool's own globals; device_index and mode_index are the
// enumeration's (engine/d3d_enum.h).
extern int32_t video_chosen;
extern int32_t settings_changed;

class TForm1 : public SetupFormBase {
public:
    // Builds the controls and runs FormCreate.
    TForm1();

    void FormCreate();
    void ComboBox3Click();

    void SaveSettings() override;
    void LoadSettings() override;

    QLabel *Label2, *Label7;
    TEdit *Edit1;
    TComboBox *ComboBox4;
    QGroupBox *GroupBox4;
};

extern TForm1 *Form1;

} // namespace vx_mg_config
