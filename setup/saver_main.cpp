// vx_config: the screensaver edition's setup tool.
#include "platform/user.h"
#include "setup/run_form.h"
#include "setup/saver_form.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    return RunSetupTool("Vexmoor setup", [] {
        vx_config::Form1 = new vx_config::TForm1;
        return vx_config::Form1;
    });
}
