// Where the Windows directory comes from when HOME is unset, and that one
// another user could change (plant a program or a pack in, or move) is
// never used.
#include <gtest/gtest.h>

#include <cstdlib>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "kernel/paths.h"
#include "platform/kernel.h"
#include "support/as_nobody.h"

namespace {

class WindowsDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char *tmp = getenv("TMPDIR");
        dir_ = std::string(tmp && *tmp ? tmp : "/tmp") + "/vx_windir_XXXXXX";
        ASSERT_NE(mkdtemp(dir_.data()), nullptr);
        for (const char *name : {"VEXMOOR_WINDIR", "XDG_DATA_HOME", "HOME"}) {
            const char *value = getenv(name);
            saved_.push_back({name, value ? value : "", value != nullptr});
        }
    }
    void TearDown() override
    {
        for (const Saved &s : saved_) {
            if (s.set)
                setenv(s.name, s.value.c_str(), 1);
            else
                unsetenv(s.name);
        }
        std::system(("rm -rf '" + dir_ + "'").c_str());
    }

    // What GetWindowsDirectoryA answers: the directory, or "" on failure.
    static std::string Answer()
    {
        char buffer[MAX_PATH] = "untouched";
        const UINT length = GetWindowsDirectoryA(buffer, sizeof buffer);
        return length == 0 ? std::string() : std::string(buffer, length);
    }

    std::string Make(const std::string &name, mode_t mode)
    {
        const std::string path = dir_ + "/" + name;
        EXPECT_EQ(mkdir(path.c_str(), 0700), 0) << path;
        EXPECT_EQ(chmod(path.c_str(), mode), 0) << path; // past the umask
        return path;
    }

    struct Saved {
        const char *name;
        std::string value;
        bool set;
    };
    std::vector<Saved> saved_;
    std::string dir_;
};

TEST_F(WindowsDirectoryTest, WithoutHomeTheUserDatabaseNamesTheHomeDirectory)
{
    passwd *entry = getpwuid(geteuid());
    ASSERT_NE(entry, nullptr);
    unsetenv("HOME");
    EXPECT_EQ(vx::kernel::HomeDirectory(), entry->pw_dir);
    setenv("HOME", dir_.c_str(), 1);
    EXPECT_EQ(vx::kernel::HomeDirectory(), dir_);
}

TEST_F(WindowsDirectoryTest, OneAnotherUserCouldChangeIsRefused)
{
    const bool root = geteuid() == 0;
    const std::string own = Make("own", 0700);
    const std::string open = Make("open", 0777);
    const std::string sticky = Make("sticky", 01777);
    ASSERT_EQ(mkdir((open + "/mine").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((sticky + "/mine").c_str(), 0700), 0);
    ASSERT_EQ(symlink(open.c_str(), (dir_ + "/link-to-open").c_str()), 0);
    const std::string theirs = Make("theirs", 0755);
    const std::string their_link = sticky + "/their-link";
    ASSERT_EQ(symlink(own.c_str(), their_link.c_str()), 0);
    if (root) {
        ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
        ASSERT_EQ(lchown(their_link.c_str(), 65534, 65534), 0);
    }
    struct {
        const char *what;
        std::string windir;
        bool used;
    } cases[] = {
        {"a directory of this user's alone", own, true},
        {"one made where this user alone writes", own + "/made/here", true},
        {"one of this user's in a sticky directory", sticky + "/mine", true},
        {"writable by everyone", open, false},
        {"sticky and writable by everyone", sticky, false},
        {"writable by the group", Make("group", 0770), false},
        {"in a directory everyone can write", open + "/mine", false},
        {"a link to a directory everyone can write", dir_ + "/link-to-open", false},
        {"another user's", theirs, !root},
        {"another user's link in a sticky directory", their_link, !root},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        setenv("VEXMOOR_WINDIR", c.windir.c_str(), 1);
        EXPECT_EQ(Answer(), c.used ? c.windir : std::string());
        EXPECT_EQ(vx::kernel::WindowsDirectory().empty(), !c.used);
    }
    struct stat st;
    ASSERT_EQ(stat((own + "/made/here").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u) << "made for this user alone";
}

// nobody's home (/nonexistent) cannot be made: with HOME unset, there is
// no Windows directory at all, and nothing is made in a shared place.
TEST_F(WindowsDirectoryTest, WithoutHomeAndWithoutAHomeDirectoryThereIsNone)
{
    VX_RUN_AS_NOBODY_WHEN_ROOT();
    passwd *entry = getpwuid(geteuid());
    const std::string home = entry && entry->pw_dir ? entry->pw_dir : "";
    struct stat st;
    if (!home.empty() && stat(home.c_str(), &st) == 0)
        GTEST_SKIP() << "this user has a home directory";
    const bool shared_was_there = stat("/tmp/vexmoor", &st) == 0;
    unsetenv("VEXMOOR_WINDIR");
    unsetenv("XDG_DATA_HOME");
    unsetenv("HOME");
    EXPECT_EQ(Answer(), "");
    EXPECT_EQ(vx::kernel::WindowsDirectory(), "");
    if (!shared_was_there) {
        EXPECT_NE(stat("/tmp/vexmoor", &st), 0) << "a directory in a shared place was made";
    }
}

} // namespace
