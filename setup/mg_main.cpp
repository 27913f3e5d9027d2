// vx_mg_config: the minigame's setup tool.
#include "platform/user.h"
#include "setup/mg_form.h"
#include "setup/run_form.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    return RunSetupTool("Vexmoor Minigame setup", [] {
        // The form is kept in the tool's global Form1 and also handed to RunSetupTool, which shows
        // it.
        vx_mg_config::Form1 = new vx_mg_config::TForm1;
        return vx_mg_config::Form1;
    });
}
