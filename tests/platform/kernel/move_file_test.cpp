// MoveFileExA: a file takes its new name in one step; only a file gives
// way to it, and a move that happened is a success.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/kernel.h"
#include "support/as_nobody.h"
#include "support/temp_dir.h"

namespace {

void Put(const std::string &path, const std::string &bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string Get(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(MoveFile, OnlyAFileGivesWayToTheMovedOne)
{
    struct {
        const char *what;
        const char *in_place; // "", "file" or "directory"
        DWORD flags;
        BOOL moved;
        DWORD error;
    } cases[] = {
        {"to a new name", "", MOVEFILE_WRITE_THROUGH, TRUE, 0},
        {"over a file", "file", MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH, TRUE, 0},
        {"over a file it may not replace", "file", MOVEFILE_WRITE_THROUGH, FALSE, ERROR_ALREADY_EXISTS},
        {"over a directory", "directory", MOVEFILE_REPLACE_EXISTING, FALSE, ERROR_ACCESS_DENIED},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PrivateTempDir dir;
        const std::string from = dir.Path("new"), to = dir.Path("old");
        Put(from, "new bytes");
        if (std::string(c.in_place) == "file") {
            Put(to, "old bytes");
        } else if (std::string(c.in_place) == "directory") {
            ASSERT_EQ(mkdir(to.c_str(), 0700), 0);
        }
        EXPECT_EQ(MoveFileExA(from.c_str(), to.c_str(), c.flags), c.moved);
        if (c.moved) {
            EXPECT_EQ(Get(to), "new bytes");
            EXPECT_NE(access(from.c_str(), F_OK), 0);
        } else {
            EXPECT_EQ(GetLastError(), c.error);
            EXPECT_EQ(Get(from), "new bytes");
        }
    }
}

// A directory this user may write but not read cannot be synced; the file
// is moved all the same, and the call says so.
TEST(MoveFile, AMoveIntoADirectoryThatCannotBeSyncedSucceeds)
{
    VX_RUN_AS_NOBODY_WHEN_ROOT();
    PrivateTempDir dir;
    const std::string closed = dir.Path("closed");
    ASSERT_EQ(mkdir(closed.c_str(), 0700), 0);
    Put(closed + "/new", "new bytes");
    Put(closed + "/old", "old bytes");
    ASSERT_EQ(chmod(closed.c_str(), 0300), 0);
    EXPECT_TRUE(MoveFileExA((closed + "/new").c_str(), (closed + "/old").c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    EXPECT_EQ(Get(closed + "/old"), "new bytes");
    EXPECT_NE(access((closed + "/new").c_str(), F_OK), 0);
    ASSERT_EQ(chmod(closed.c_str(), 0700), 0);
}

} // namespace
