// How many descriptors this process has open: a test takes it before and
// after what it runs, so that a descriptor left open shows.
#pragma once

#include <filesystem>

inline int OpenDescriptors()
{
    int count = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count;
}
