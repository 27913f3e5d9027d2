// The program's entry point: the platform starts WinMain with the
// program's module, no previous instance, an empty command line and the
// normal show command, and returns its exit code.
#include "d3d/room_memory.h"
#include "platform/kernel.h"
#include "platform/user.h"
#include "testing/session_script.h"

int main()
{
    vxd3d::SetHeapPolicy();
    vx::testing::session::Start();
    static char empty_command_line[] = "";
    const int code = WinMain(GetModuleHandleA(nullptr), nullptr, empty_command_line, SW_SHOWNORMAL);
    vx::testing::session::Finish();
    return code;
}
