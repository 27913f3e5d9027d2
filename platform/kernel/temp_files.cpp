#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "kernel/paths.h"
#include "platform/kernel.h"

// Copies `text` into a caller's buffer of `size` bytes. Returns the length
// without the terminator, or the size needed with it when it doesn't fit.
static DWORD CopyOut(const std::string &text, LPSTR buffer, DWORD size)
{
    if (!buffer || text.size() + 1 > size)
        return static_cast<DWORD>(text.size() + 1);
    memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}

DWORD GetTempPathA(DWORD size, LPSTR buffer) { return CopyOut(vx::kernel::TempDirectory(), buffer, size); }

UINT GetTempFileNameA(LPCSTR path, LPCSTR prefix, UINT unique, LPSTR temp_name)
{
    // No directory at all (none was usable) is not the root.
    if (!path || !*path || !temp_name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string dir = path;
    if (!dir.empty() && dir.back() != '/' && dir.back() != '\\')
        dir += '\\';
    std::string head = dir + std::string(prefix ? prefix : "").substr(0, 3);

    auto name_for = [&](UINT number) {
        char hex[8];
        snprintf(hex, sizeof hex, "%X", number & 0xFFFF);
        return head + hex + ".TMP";
    };
    auto fits = [](const std::string &name) { return name.size() < MAX_PATH; };

    if (unique != 0) {
        std::string name = name_for(unique);
        if (!fits(name)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        strcpy(temp_name, name.c_str());
        return unique & 0xFFFF;
    }

    // Numbers start from the clock and the process, then count up until a
    // new file can be created, as the platform does.
    static std::atomic<UINT> next{0};
    UINT start = (static_cast<UINT>(getpid()) * 7919u + GetTickCount() + next.fetch_add(1)) & 0xFFFF;
    for (UINT i = 0; i < 0x10000; ++i) {
        UINT number = ((start + i) & 0xFFFF) ? ((start + i) & 0xFFFF) : 1;
        std::string name = name_for(number);
        if (!fits(name)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        int fd = open(vx::kernel::NativePath(name.c_str()).c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0) {
            close(fd);
            strcpy(temp_name, name.c_str());
            return number;
        }
        if (errno != EEXIST) {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return 0;
        }
    }
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}
