// The program's entry point: the platform starts WinMain with the
// program's module, no previous instance, an empty command line and the
// normal show command, and returns its exit code.
#include <malloc.h>

#include "platform/kernel.h"
#include "platform/user.h"
#include "testing/session_script.h"

int main()
{
    // Pictures are decoded into buffers freed as soon as they are copied:
    // kept in the heap for the next one instead of mapped and faulted in
    // anew each time.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    vx::testing::session::Start();
    static char empty_command_line[] = "";
    const int code = WinMain(GetModuleHandleA(nullptr), nullptr, empty_command_line, SW_SHOWNORMAL);
    vx::testing::session::Finish();
    return code;
}
