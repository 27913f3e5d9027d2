// vx_windows_directory: the Windows directory as the programs find it,
// made when missing, on standard output; or exit status 1 and, on standard
// error, the one line that says why there is none. The launcher asks it,
// so that the launcher and the game follow one rule.
#include <cerrno>
#include <cstdio>

#include "kernel/paths.h"

int main()
{
    // It speaks for the launcher.
    static char name[] = "vexmoor";
    program_invocation_short_name = name;
    const std::string dir = vx::kernel::WindowsDirectory();
    if (dir.empty())
        return 1;
    printf("%s\n", dir.c_str());
    return fflush(stdout) == 0 ? 0 : 1;
}
