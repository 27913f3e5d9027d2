// A directory of a test's own under the temporary directory, removed with
// all it holds when the object goes: tests running at once never meet
// each other's files, and none is left behind.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class PrivateTempDir {
public:
    PrivateTempDir()
    {
        std::string pattern = ::testing::TempDir() + "vx_test_XXXXXX";
        if (mkdtemp(pattern.data()))
            path_ = pattern;
        else
            ADD_FAILURE() << "no private directory in " << ::testing::TempDir();
    }
    ~PrivateTempDir()
    {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    PrivateTempDir(const PrivateTempDir &) = delete;
    PrivateTempDir &operator=(const PrivateTempDir &) = delete;

    // Where a file named `name` goes inside it.
    std::string Path(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};
