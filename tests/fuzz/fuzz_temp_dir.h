// A private directory for a fuzz target's files in the temporary
// directory, with the process's own temporary directory (extracted copies,
// converted models) inside it. It goes when the process exits.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>

inline std::string MakeFuzzDir(const char *target)
{
    static std::string dir;
    const char *tmp = std::getenv("TMPDIR");
    dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/vx_fuzz_" + target + "_XXXXXX";
    if (!mkdtemp(&dir[0]))
        abort();
    mkdir((dir + "/tmp").c_str(), 0700);
    setenv("TMPDIR", (dir + "/tmp").c_str(), 1);
    atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    });
    return dir;
}

// Writes one input into the file at path, whole.
inline void WriteFuzzInput(const std::string &path, const uint8_t *data, size_t size)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f || fwrite(data, 1, size, f) != size)
        abort();
    fclose(f);
}
