#include <cstring>
#include <string>
#include <unistd.h>

#include "kernel/paths.h"
#include "platform/kernel.h"

UINT GetWindowsDirectoryA(LPSTR buffer, UINT size)
{
    const std::string dir = vx::kernel::WindowsDirectory();
    // None that is safe to use: the call fails.
    if (dir.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    // Too small: nothing is written and the size needed (with its
    // terminator) comes back.
    if (!buffer || dir.size() + 1 > size)
        return static_cast<UINT>(dir.size() + 1);
    memcpy(buffer, dir.c_str(), dir.size() + 1);
    return static_cast<UINT>(dir.size());
}

HMODULE GetModuleHandleA(LPCSTR name)
{
    // Only the program itself is a module here.
    static int program_module;
    return name ? nullptr : reinterpret_cast<HMODULE>(&program_module);
}

DWORD GetModuleFileNameA(HMODULE, LPSTR buffer, DWORD size)
{
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0 || !buffer || size == 0)
        return 0;
    // Truncated to the buffer, as the platform does.
    size_t copied = static_cast<size_t>(n) < size ? static_cast<size_t>(n) : size - 1;
    memcpy(buffer, path, copied);
    buffer[copied] = '\0';
    return static_cast<DWORD>(copied);
}
