// Where the Windows directory comes from when HOME is unset, and that one
// another user could change (plant a program or a pack in, or move) is
// never used.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "kernel/paths.h"
#include "kernel/trusted_path.h"
#include "platform/kernel.h"
#include "support/as_nobody.h"
#include "support/as_player.h"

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
    ASSERT_EQ(symlink(sticky.c_str(), (dir_ + "/link-to-sticky").c_str()), 0);
    const std::string theirs = Make("theirs", 0755);
    const std::string their_link = sticky + "/their-link";
    ASSERT_EQ(symlink(own.c_str(), their_link.c_str()), 0);
    const std::string group = Make("group", 0770);
    if (root) {
        ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
        ASSERT_EQ(lchown(their_link.c_str(), 65534, 65534), 0);
        ASSERT_NE(AnotherUsersGroup(), 0u) << "the user database names no user but root";
        ASSERT_EQ(chown(group.c_str(), 0, AnotherUsersGroup()), 0);
    }
    struct Case {
        const char *what;
        std::string windir;
        std::string fails; // the directory the refusal names; empty when used
    };
    std::vector<Case> cases = {
        {"a directory of this user's alone", own, ""},
        {"one made where this user alone writes", own + "/made/here", ""},
        {"one of this user's in a sticky directory", sticky + "/mine", ""},
        {"writable by everyone", open, open},
        {"sticky and writable by everyone", sticky, sticky},
        {"in a directory everyone can write", open + "/mine", open},
        {"a link to a directory everyone can write", dir_ + "/link-to-open", open},
        {"a link to a sticky directory everyone can write", dir_ + "/link-to-sticky", sticky},
        {"another user's", theirs, root ? theirs : ""},
        {"another user's link in a sticky directory", their_link, root ? their_link : ""},
    };
    // Without root the group is this user's own, which may or may not be
    // his alone.
    if (root)
        cases.push_back({"writable by a group another user is in", group, group});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        setenv("VEXMOOR_WINDIR", c.windir.c_str(), 1);
        EXPECT_EQ(Answer(), c.fails.empty() ? c.windir : std::string());
        EXPECT_EQ(vx::kernel::WindowsDirectory().empty(), !c.fails.empty());
        std::string why;
        EXPECT_EQ(vx::kernel::OnlyOursToChange(c.windir, &why), c.fails.empty());
        EXPECT_EQ(why.substr(0, c.fails.size() + 1), c.fails.empty() ? "" : c.fails + " ") << why;
    }
    struct stat st;
    ASSERT_EQ(stat((own + "/made/here").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u) << "made for this user alone";
}

// A refused place gets nothing made in it, and the refusal names the
// directory that fails and why.
TEST_F(WindowsDirectoryTest, NothingIsMadeWhereItWouldBeRefused)
{
    const std::string open = Make("open", 0777);
    const std::string windir = open + "/deeper/vexmoor";
    setenv("VEXMOOR_WINDIR", windir.c_str(), 1);
    EXPECT_EQ(Answer(), "");
    struct stat st;
    EXPECT_NE(stat((open + "/deeper").c_str(), &st), 0) << "a directory was made in a shared place";
    ASSERT_EQ(mkdir((open + "/x").c_str(), 0700), 0);
    std::string why;
    EXPECT_FALSE(vx::kernel::OnlyOursToChange(open + "/x", &why));
    EXPECT_EQ(why, open + " can be written by every user and is not sticky: chmod +t " + open);
    EXPECT_FALSE(vx::kernel::OnlyOursToChange(open, &why, "set VEXMOOR_WINDIR to a directory of your own"));
    EXPECT_EQ(why, open + " can be written by every user: chmod o-w " + open +
                       ", or set VEXMOOR_WINDIR to a directory of your own");
}

// One that cannot be reached is refused with what stands in the way, in
// the system's words.
TEST_F(WindowsDirectoryTest, OneThatCannotBeReachedIsRefusedWithTheReason)
{
    const std::string file = dir_ + "/file", loop = dir_ + "/loop";
    std::ofstream(file) << "not a directory";
    ASSERT_EQ(symlink(loop.c_str(), loop.c_str()), 0);
    const struct {
        const char *what;
        std::string windir;
        int error;
    } cases[] = {
        {"under a file", file + "/vexmoor", ENOTDIR},
        {"under a link to itself", loop + "/vexmoor", ELOOP},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        setenv("VEXMOOR_WINDIR", c.windir.c_str(), 1);
        testing::internal::CaptureStderr();
        EXPECT_EQ(Answer(), "");
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(c.windir + " is not safe to use: "), std::string::npos) << said;
        EXPECT_NE(said.find(std::string("(") + strerror(c.error) + ")"), std::string::npos) << said;
    }
}

// The base directory rules say a relative XDG_DATA_HOME is to be ignored:
// the home directory's default stands, and nothing is made from the
// working directory.
TEST_F(WindowsDirectoryTest, ARelativeXdgDataHomeIsIgnored)
{
    const std::string home = Make("home", 0700), work = Make("work", 0700);
    unsetenv("VEXMOOR_WINDIR");
    setenv("XDG_DATA_HOME", "relative/data", 1);
    setenv("HOME", home.c_str(), 1);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(work.c_str()), 0);
    const std::string answer = Answer();
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_EQ(answer, home + "/.local/share/vexmoor");
    struct stat st;
    EXPECT_NE(stat((work + "/relative").c_str(), &st), 0);
}

// An entry of an access list: its tag (2 a user, 8 a group), permissions
// and the id it names.
struct ListEntry {
    uint32_t tag, perms, id;
};

// Sets a directory's access list as the kernel stores it: its owner rwx,
// the named users, its owning group `group_perms`, the named groups (each
// in the order of their ids), the mask rwx, others r-x.
bool SetAccessList(const std::string &dir, uint32_t group_perms, const std::vector<ListEntry> &named)
{
    const uint32_t none = 0xFFFFFFFF;
    std::vector<ListEntry> entries = {{1, 7, none}};
    for (uint32_t tag : {2u, 8u}) {
        if (tag == 8)
            entries.push_back({4, group_perms, none});
        for (const ListEntry &e : named)
            if (e.tag == tag)
                entries.push_back(e);
    }
    entries.push_back({0x10, 7, none});
    entries.push_back({0x20, 5, none});
    std::string list;
    auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            list += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    put(2, 4);
    for (const ListEntry &e : entries) {
        put(e.tag, 2);
        put(e.perms, 2);
        put(e.id, 4);
    }
    return setxattr(dir.c_str(), "system.posix_acl_access", list.data(), list.size(), 0) == 0;
}

// The owner a user namespace shows for what it does not map.
unsigned OverflowUid()
{
    unsigned uid = 65534;
    std::ifstream("/proc/sys/kernel/overflowuid") >> uid;
    return uid;
}

// Honest players are never refused, and a shared place still is: as a
// player of his own (uid and gid 4242, without a database entry), with a
// user-private group and umask 002, or in a sandbox that maps only him.
TEST_F(WindowsDirectoryTest, APlayerOfHisOwnIsRefusedOnlyWhereOthersCouldChange)
{
    if (!CanBecomePlayer())
        GTEST_SKIP() << "playing as another user takes root";
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    const uid_t player = kPlayerId;
    // A directory of the given owner, group and mode.
    auto make = [&](const std::string &name, uid_t uid, gid_t gid, mode_t mode) {
        const std::string path = dir_ + "/" + name;
        EXPECT_EQ(mkdir(path.c_str(), 0700), 0) << path;
        EXPECT_EQ(chown(path.c_str(), uid, gid), 0) << path;
        EXPECT_EQ(chmod(path.c_str(), mode), 0) << path;
        return path;
    };
    const std::string upg = make("upg", player, player, 0775);
    make("upg/.local", player, player, 0775);
    make("upg/.local/share", player, player, 0775);
    const std::string sandboxed = make("sandboxed", player, player, 0700);
    const std::string sandboxed_below = make("sandboxed-below", player, player, 0700);
    const std::string nobodys = make("nobodys", 65534, 65534, 0755);
    const std::string below_nobodys = make("nobodys/mine", player, player, 0700);
    // Below a directory of his: a stranger's, and root's; through a link
    // of his, a tree of root's.
    make("ours", player, player, 0755);
    const std::string theirs_in_ours = make("ours/theirs", player + 59, player + 59, 0755);
    const std::string below_theirs_in_ours = make("ours/theirs/mine", player, player, 0700);
    const std::string roots_in_ours = make("ours/roots", 0, 0, 0755);
    const std::string below_roots_in_ours = make("ours/roots/mine", player, player, 0700);
    make("roots", 0, 0, 0755);
    make("roots/deeper", 0, 0, 0755);
    make("roots/deeper/mine", player, player, 0700);
    EXPECT_EQ(symlink((dir_ + "/roots").c_str(), (dir_ + "/ours/link").c_str()), 0);
    EXPECT_EQ(lchown((dir_ + "/ours/link").c_str(), player, player), 0);
    const std::string through_link = dir_ + "/ours/link/deeper/mine";
    const std::string open = make("open", 0, 0, 0777);
    const std::string sticky = make("sticky", 0, 0, 01777);
    const std::string shared_group = make("shared-group", player, AnotherUsersGroup(), 0775);
    const std::string strange_group = make("strange-group", player, player + 101, 0775);
    // Directories of his whose access lists let others in, or only him.
    const struct {
        const char *what;
        const char *name;
        gid_t gid;
        uint32_t group_perms;
        std::vector<ListEntry> named;
        std::string mends; // the command the refusal names; empty when his
    } lists[] = {
        {"an access list lets another user write", "listed", player, 5, {{2, 7, player + 101}},
         "setfacl -x u:" + std::to_string(player + 101)},
        {"an access list lets only him write", "listed-mine", player, 5, {{2, 7, player}}, ""},
        {"an access list lets another user only read", "listed-read", player, 5, {{2, 7, player}, {2, 5, player + 101}},
         ""},
        {"an access list lets root write", "listed-root", player, 5, {{2, 7, 0}}, ""},
        {"an access list lets a group others are in write", "listed-group", player, 5,
         {{8, 7, static_cast<uint32_t>(AnotherUsersGroup())}}, "setfacl -x g:" + std::to_string(AnotherUsersGroup())},
        {"an access list lets his own group write", "listed-own-group", player, 5, {{8, 7, player}}, ""},
        {"an access list over a directory whose group others are in", "listed-shared", AnotherUsersGroup(), 7,
         {{2, 7, player}}, "chmod g-w"},
    };
    // Where the file system keeps access lists.
    bool keeps_lists = true;
    for (const auto &l : lists)
        keeps_lists = SetAccessList(make(l.name, player, l.gid, 0755), l.group_perms, l.named) && keeps_lists;
    struct Case {
        const char *what;
        bool in_sandbox;
        std::string home;    // HOME, when the Windows directory is the default
        std::string windir;  // else VEXMOOR_WINDIR
        std::string used;    // the Windows directory, or empty when refused
        std::string fails;   // the directory the refusal names
        unsigned inside = kPlayerId; // his id in the sandbox
        std::string mends = ""; // the command the refusal ends with, when one mends it
    };
    std::vector<Case> cases = {
        {"home and ~/.local/share at 0775, a private group", false, upg, "", upg + "/.local/share/vexmoor", ""},
        {"a 0700 home in a sandbox", true, sandboxed, "", sandboxed + "/.local/share/vexmoor", ""},
        {"a 0700 home in a sandbox that makes him the id below the overflow uid", true, sandboxed_below, "",
         sandboxed_below + "/.local/share/vexmoor", "", OverflowUid() - 1},
        {"below the real nobody's directory", false, "", below_nobodys, "", nobodys, kPlayerId},
        {"below an unmapped owner's, seen from a sandbox", true, "", below_nobodys, below_nobodys, ""},
        {"below a stranger's directory in his own", false, "", below_theirs_in_ours, "", theirs_in_ours},
        {"below it, seen from a sandbox", true, "", below_theirs_in_ours, "", theirs_in_ours},
        {"below a directory of root's in his own", false, "", below_roots_in_ours, below_roots_in_ours, ""},
        {"below it, seen from a sandbox, where root and a stranger look alike", true, "", below_roots_in_ours, "",
         roots_in_ours},
        {"through a link of his to a tree of root's, seen from a sandbox", true, "", through_link, through_link, ""},
        {"below a 0777 directory that is not sticky", false, "", open + "/vexmoor", "", open, kPlayerId,
         "chmod +t " + open},
        {"below it in a sandbox", true, "", open + "/vexmoor", "", open, kPlayerId, "chmod +t " + open},
        {"below a sticky 1777 directory", false, "", sticky + "/vexmoor", sticky + "/vexmoor", ""},
        {"group-writable by another user's group", false, "", shared_group + "/vexmoor", "", shared_group, kPlayerId,
         "chmod g-w " + shared_group},
        {"group-writable by a group without entry, not his", false, "", strange_group + "/vexmoor", "", strange_group,
         kPlayerId, "chmod g-w " + strange_group},
    };
    if (keeps_lists)
        for (const auto &l : lists) {
            const std::string listed = dir_ + "/" + l.name;
            const bool refused = !l.mends.empty();
            cases.push_back({l.what, false, "", listed + "/vexmoor", refused ? "" : listed + "/vexmoor",
                             refused ? listed : "", kPlayerId, refused ? l.mends + " " + listed : ""});
        }
    std::string not_here; // the cases this system cannot set up
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        struct stat st;
        const bool was_there = stat(c.windir.c_str(), &st) == 0;
        // What the call answers, what it said, and whether what it gave is
        // the player's alone.
        const std::string answer = AsPlayer(
            c.in_sandbox,
            [&] {
            umask(002);
            if (c.windir.empty()) {
                unsetenv("VEXMOOR_WINDIR");
                unsetenv("XDG_DATA_HOME");
                setenv("HOME", c.home.c_str(), 1);
            } else {
                setenv("VEXMOOR_WINDIR", c.windir.c_str(), 1);
            }
            FILE *said = tmpfile();
            if (!said || dup2(fileno(said), 2) < 0)
                return std::string("!no file for what it says");
            const std::string used = Answer();
            std::string text(4096, '\0');
            rewind(said);
            text.resize(fread(&text[0], 1, text.size(), said));
            struct stat st;
            const bool alone = stat(used.c_str(), &st) == 0 && (st.st_mode & 077) == 0;
            return used + "|" + text + "|" + (used.empty() || alone ? "" : "open to others");
            },
            "", "", c.inside);
        if (SetUpRefusedHere(answer)) {
            not_here += std::string("; ") + c.what + ": " + answer.substr(1);
            continue;
        }
        ASSERT_NE(answer.substr(0, 1), "!") << answer;
        const size_t first = answer.find('|'), last = answer.rfind('|');
        const std::string used = answer.substr(0, first), said = answer.substr(first + 1, last - first - 1);
        EXPECT_EQ(used, c.used) << said;
        if (c.fails.empty()) {
            EXPECT_EQ(said, "");
        } else {
            const std::string windir = c.windir.empty() ? c.home + "/.local/share/vexmoor" : c.windir;
            EXPECT_NE(said.find(": no Windows directory: " + windir + " is not safe to use: " + c.fails + " "),
                      std::string::npos)
                << said;
            // It ends with what mends it, and what else he can do.
            const std::string ends = (c.mends.empty() ? ": " : ": " + c.mends + ", or ") +
                                     "set VEXMOOR_WINDIR to a directory of your own\n";
            EXPECT_EQ(said.substr(said.size() - std::min(said.size(), ends.size())), ends) << said;
        }
        EXPECT_EQ(answer.substr(last + 1), "");
        if (c.used.empty() && !was_there) {
            EXPECT_NE(stat(c.windir.c_str(), &st), 0) << "made where it is refused";
        }
    }
    if (!not_here.empty())
        GTEST_SKIP() << "the other cases passed; not possible here" << not_here;
}

// Which groups may write: with user and group databases of the test's
// own, the player "alice" (uid 4242, her group "alice" 4242) meets
// directories of hers that a group can write. Only a group that is hers,
// her primary group or one that lists her alone (root may be listed too),
// may; one that lists another user, or that the databases do not name as
// hers, may not.
TEST_F(WindowsDirectoryTest, OnlyAGroupNobodyElseCanBeInMayWrite)
{
    if (!CanBecomePlayer())
        GTEST_SKIP() << "playing as another user takes root";
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    const std::string passwd = dir_ + "/passwd", group = dir_ + "/group";
    std::ofstream(passwd) << "root:x:0:0::/root:/bin/sh\n"
                          << "alice:x:4242:4242::/nonexistent:/bin/sh\n"
                          << "bob:x:4343:4444::/nonexistent:/bin/sh\n"
                          << "carol:x:4545:4801::/nonexistent:/bin/sh\n";
    std::ofstream(group) << "root:x:0:\n"
                         << "alice:x:4242:alice\n"
                         << "bobs:x:4444:\n"
                         << "team:x:4600:alice,bob\n"
                         << "lonely:x:4700:alice\n"
                         << "alice:x:4801:\n"
                         << "alice:x:4802:alice,bob\n"
                         << "alice:x:4803:alice,root\n"
                         << "wheel:x:4900:root\n";
    const struct {
        const char *what;
        gid_t gid;
        const char *refused_as; // how the refusal names the group; null when hers
    } cases[] = {
        {"her user-private group", 4242, nullptr},
        {"a group that lists her alone", 4700, nullptr},
        {"a group that lists only her and root", 4803, nullptr},
        {"root's group, not hers", 0, "root (gid 0)"},
        {"a group another user is in", 4600, "team (gid 4600)"},
        {"another user's own group", 4444, "bobs (gid 4444)"},
        {"a group named after her that lists nobody and is not her primary one", 4801, "alice (gid 4801)"},
        {"a group named after her that another user is in", 4802, "alice (gid 4802)"},
        {"a group that lists only root", 4900, "wheel (gid 4900)"},
        {"a gid without entry, not hers", 4999, "gid 4999"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string shared = dir_ + "/" + std::to_string(c.gid);
        ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
        ASSERT_EQ(chown(shared.c_str(), kPlayerId, c.gid), 0);
        ASSERT_EQ(chmod(shared.c_str(), 0775), 0);
        const std::string why = AsPlayer(
            false,
            [&] {
                std::string why;
                return vx::kernel::OnlyOursToChange(shared, &why) ? std::string("hers") : why;
            },
            passwd, group);
        if (SetUpRefusedHere(why))
            GTEST_SKIP() << "not possible here: " << why.substr(1);
        ASSERT_NE(why.substr(0, 1), "!") << why;
        EXPECT_EQ(why, c.refused_as ? shared + " can be written by group " + c.refused_as +
                                          ", which other users can be in: chmod g-w " + shared
                                    : "hers");
    }
}

// Where the file system keeps no access lists (ramfs here), the group
// write bit speaks for itself: a directory of his that his own group may
// write is his, one that a group other users are in may write is not.
TEST_F(WindowsDirectoryTest, WithoutAccessListsTheGroupDecides)
{
    if (!CanBecomePlayer())
        GTEST_SKIP() << "playing as another user takes root";
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    const std::string mounted = dir_ + "/ramfs";
    ASSERT_EQ(mkdir(mounted.c_str(), 0755), 0);
    const gid_t theirs = AnotherUsersGroup();
    ASSERT_NE(theirs, 0u) << "the user database names no user but root";
    // In a mount namespace of its own, so that the mount goes with it.
    const std::string answer = InChild([&] {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("ramfs", mounted.c_str(), "ramfs", 0, "mode=755") != 0)
            return std::string("!no ramfs here");
        std::string said;
        for (const gid_t gid : {static_cast<gid_t>(kPlayerId), theirs}) {
            const std::string shared = mounted + "/" + std::to_string(gid);
            if (mkdir(shared.c_str(), 0700) != 0 || chown(shared.c_str(), kPlayerId, gid) != 0 ||
                chmod(shared.c_str(), 0775) != 0 || lgetxattr(shared.c_str(), "system.posix_acl_access", nullptr, 0) >= 0)
                return std::string("!no directory without an access list");
            said += AsPlayer(false, [&] {
                std::string why;
                return vx::kernel::OnlyOursToChange(shared, &why) ? std::string("his") : why;
            }) + "\n";
        }
        return said;
    });
    if (answer == "!no ramfs here")
        GTEST_SKIP() << "ramfs cannot be mounted here";
    ASSERT_NE(answer.substr(0, 1), "!") << answer;
    const std::string refused = mounted + "/" + std::to_string(theirs) + " can be written by group ";
    EXPECT_EQ(answer.substr(0, answer.find('\n') + 1), "his\n") << answer;
    EXPECT_NE(answer.find("\n" + refused), std::string::npos) << answer;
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
