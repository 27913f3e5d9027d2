#include "engine/windows_path.h"

#include <vector>

#include "platform/kernel.h"

std::string WindowsFilePath(const char *name)
{
    std::vector<char> directory(200);
    UINT length = GetWindowsDirectoryA(directory.data(), static_cast<UINT>(directory.size()));
    // No Windows directory: no path, rather than one from the root.
    if (length == 0)
        return std::string();
    // A longer directory: the call told the size it needs.
    if (length >= directory.size()) {
        directory.resize(length + 1);
        length = GetWindowsDirectoryA(directory.data(), static_cast<UINT>(directory.size()));
        if (length >= directory.size())
            return std::string();
    }
    return std::string(directory.data(), length) + name;
}
