// Shared by the settings tests: a fresh Windows directory per test and
// little-endian helpers written independently of the code under test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

// Gives each test a fresh temporary directory that VEXMOOR_WINDIR points to, and afterwards
// restores the variable's earlier value or its absence. It also provides byte helpers for building
// and reading settings files. U32 writes a 32-bit value low byte first, so 0x01020304 becomes the
// bytes 04 03 02 01. ReadAll and WriteAll move whole files as raw bytes.
inline std::string U32(uint32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

inline std::string ReadAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteAll(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class WindowsDirTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // On success mkdtemp replaces the six X's in place, so pattern then names the directory it
        // created.
        char pattern[] = "/tmp/vx_windir_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        const char *old = getenv("VEXMOOR_WINDIR");
        // Presence is kept apart from the value, so that TearDown can unset a variable that was
        // never set instead of leaving it empty.
        had_ = old != nullptr;
        if (old)
            old_ = old;
        setenv("VEXMOOR_WINDIR", dir_.c_str(), 1);
    }
    void TearDown() override
    {
        if (had_)
            setenv("VEXMOOR_WINDIR", old_.c_str(), 1);
        else
            unsetenv("VEXMOOR_WINDIR");
        std::system(("rm -rf '" + dir_ + "'").c_str());
    }

    std::string MinigameFile() const { return dir_ + "/vx_mg_settings.dat"; }
    std::string SaverFile() const { return dir_ + "/vx_settings.dat"; }

    std::string dir_, old_;
    bool had_ = false;
};
