// The form of the screensaver edition's setup tool vx_config: the 3D
// device and video mode, the visual and sound options and the game type,
// kept in "\vx_settings.dat", and a preview that starts the screensaver.
#pragma once

#include <cstdint>

#include "setup/setup_form_base.h"

namespace vx_config {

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
    void BitBtn2Click();

    void SaveSettings() override;
    void LoadSettings() override;

    QPushButton *BitBtn2;
};

extern TForm1 *Form1;

} // namespace vx_config
