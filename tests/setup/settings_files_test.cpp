#include "setup/settings_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings_test_util.h"
#include "support/as_nobody.h"
#include "support/as_player.h"
#include "support/watchdog.h"

#include <acl/libacl.h>
#include <algorithm>
#include <functional>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <dirent.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/fs.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/acl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

using SettingsFiles = WindowsDirTest;

MinigameSettings AceRecord()
{
    MinigameSettings s;
    s.show_fps = 1;
    s.sound_enabled = 0;
    s.game_type = 1;
    s.ship_count = 4;
    s.player_side = 1;
    s.show_names = 0;
    s.show_score = 1;
    s.keep_informed = 0;
    s.player_name = "Ace";
    s.video_chosen = 1;
    s.device_index = 2;
    s.mode_index = 7;
    return s;
}

// The same record laid out by hand.
const std::string kAceBytes = U32(1) + U32(0) + U32(1) + U32(4) + U32(1) + U32(0) + U32(1) + U32(0) + U32(3) +
                              "Ace" + U32(1) + U32(2) + U32(7);

// Values no file in these tests holds, to see which fields a read left.
MinigameSettings Untouched()
{
    MinigameSettings s;
    s.show_fps = s.sound_enabled = s.game_type = s.ship_count = s.player_side = 77;
    s.show_names = s.show_score = s.keep_informed = 77;
    s.player_name = "Keep";
    s.video_chosen = s.device_index = s.mode_index = 77;
    return s;
}

std::vector<std::string> Fields(const MinigameSettings &s)
{
    std::vector<std::string> f;
    for (int32_t v : {s.show_fps, s.sound_enabled, s.game_type, s.ship_count, s.player_side, s.show_names,
                      s.show_score, s.keep_informed})
        f.push_back(std::to_string(v));
    f.push_back(s.player_name);
    for (int32_t v : {s.video_chosen, s.device_index, s.mode_index})
        f.push_back(std::to_string(v));
    return f;
}

std::vector<std::string> Fields(const SaverSettings &s)
{
    std::vector<std::string> f;
    for (int32_t v : {s.show_fps, s.sound_enabled, s.game_type, s.ship_count, s.show_names, s.show_score,
                      s.keep_informed, s.video_chosen, s.device_index, s.mode_index})
        f.push_back(std::to_string(v));
    return f;
}

// The first `applied` fields of `read`, the rest of `kept`.
std::vector<std::string> Mixed(std::vector<std::string> read, const std::vector<std::string> &kept, size_t applied)
{
    for (size_t i = applied; i < read.size(); ++i)
        read[i] = kept[i];
    return read;
}

TEST_F(SettingsFiles, MinigameRecordIsWrittenByteForByte)
{
    ASSERT_TRUE(WriteSettingsFile(MinigameSettingsPath().c_str(), AceRecord()));
    const std::string bytes = ReadAll(MinigameFile());
    EXPECT_EQ(bytes.size(), 51u);
    EXPECT_EQ(bytes, kAceBytes);
    EXPECT_EQ(bytes.substr(36, 3), "Ace");
    EXPECT_EQ(bytes.substr(39, 4), U32(1));
}

TEST_F(SettingsFiles, AnEmptyNameIsStoredAsPlayer)
{
    MinigameSettings s;
    s.player_name = "";
    ASSERT_TRUE(WriteSettingsFile(MinigameFile().c_str(), s));
    const std::string bytes = ReadAll(MinigameFile());
    ASSERT_EQ(bytes.size(), 54u);
    EXPECT_EQ(bytes.substr(32, 4), U32(6));
    EXPECT_EQ(bytes.substr(36, 6), "Player");

    MinigameSettings back = Untouched();
    ASSERT_TRUE(ReadSettingsFile(MinigameFile().c_str(), back));
    EXPECT_EQ(back.player_name, "Player");
}

TEST_F(SettingsFiles, NoDeviceStoresMinusOneForBothIndices)
{
    MinigameSettings s;
    s.device_index = -1;
    s.mode_index = -1;
    ASSERT_TRUE(WriteSettingsFile(MinigameFile().c_str(), s));
    const std::string bytes = ReadAll(MinigameFile());
    EXPECT_EQ(bytes.substr(bytes.size() - 8), std::string(8, '\xFF'));
}

TEST_F(SettingsFiles, SaverRecordIsFortyBytes)
{
    SaverSettings s;
    s.show_fps = 1;
    s.sound_enabled = 0;
    s.game_type = 1;
    s.ship_count = 6;
    s.show_names = 0;
    s.show_score = 0;
    s.keep_informed = 1;
    s.video_chosen = 1;
    s.device_index = 0;
    s.mode_index = -1;
    ASSERT_TRUE(WriteSettingsFile(SaverSettingsPath().c_str(), s));
    EXPECT_EQ(ReadAll(SaverFile()), U32(1) + U32(0) + U32(1) + U32(6) + U32(0) + U32(0) + U32(1) + U32(1) + U32(0) +
                                        U32(0xFFFFFFFFu));

    // The designed defaults are 40 bytes as well.
    ASSERT_TRUE(WriteSettingsFile(SaverFile().c_str(), SaverSettings()));
    EXPECT_EQ(ReadAll(SaverFile()).size(), 40u);
}

TEST_F(SettingsFiles, ReadingBackAndWritingAgainGivesTheSameBytes)
{
    WriteAll(MinigameFile(), kAceBytes);
    MinigameSettings m = Untouched();
    ASSERT_TRUE(ReadSettingsFile(MinigameFile().c_str(), m));
    EXPECT_EQ(Fields(m), Fields(AceRecord()));
    ASSERT_TRUE(WriteSettingsFile(MinigameFile().c_str(), m));
    EXPECT_EQ(ReadAll(MinigameFile()), kAceBytes);

    SaverSettings s;
    s.game_type = 1;
    s.ship_count = 3;
    s.device_index = 4;
    ASSERT_TRUE(WriteSettingsFile(SaverFile().c_str(), s));
    const std::string saved = ReadAll(SaverFile());
    SaverSettings back;
    back.ship_count = 99;
    back.device_index = 99;
    ASSERT_TRUE(ReadSettingsFile(SaverFile().c_str(), back));
    EXPECT_EQ(Fields(back), Fields(s));
    ASSERT_TRUE(WriteSettingsFile(SaverFile().c_str(), back));
    EXPECT_EQ(ReadAll(SaverFile()), saved);
}

TEST_F(SettingsFiles, AShortMinigameFileAppliesOnlyTheFieldsReadWhole)
{
    // Cut length, fields applied (the name counts as one field with its
    // length; it lies at 36..38 and the indices follow at 39).
    const std::vector<std::pair<size_t, size_t>> cuts = {
        {0, 0}, {3, 0}, {4, 1}, {8, 2}, {31, 7}, {32, 8}, {36, 8}, {38, 8}, {39, 9}, {42, 9}, {43, 10}, {50, 11},
    };
    for (const auto &[cut, applied] : cuts) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        WriteAll(MinigameFile(), kAceBytes.substr(0, cut));
        MinigameSettings s = Untouched();
        ASSERT_TRUE(ReadSettingsFile(MinigameFile().c_str(), s));
        EXPECT_EQ(Fields(s), Mixed(Fields(AceRecord()), Fields(Untouched()), applied));
    }
}

TEST_F(SettingsFiles, AShortSaverFileAppliesOnlyTheFieldsReadWhole)
{
    SaverSettings full;
    full.show_fps = 1;
    full.game_type = 1;
    full.ship_count = 5;
    full.video_chosen = 1;
    full.device_index = 3;
    full.mode_index = 2;
    SaverSettings kept;
    kept.show_fps = kept.sound_enabled = kept.game_type = kept.ship_count = kept.show_names = 55;
    kept.show_score = kept.keep_informed = kept.video_chosen = kept.device_index = kept.mode_index = 55;
    const std::string bytes = EncodeSettings(full);
    for (size_t cut : {0, 7, 8, 28, 39}) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        WriteAll(SaverFile(), bytes.substr(0, cut));
        SaverSettings s = kept;
        ASSERT_TRUE(ReadSettingsFile(SaverFile().c_str(), s));
        EXPECT_EQ(Fields(s), Mixed(Fields(full), Fields(kept), cut / 4));
    }
}

TEST_F(SettingsFiles, NameLengthsTheRecordCannotHoldKeepTheName)
{
    const std::string head = kAceBytes.substr(0, 32);
    const std::string tail = U32(1) + U32(2) + U32(7);
    struct Case {
        const char *what;
        std::string bytes;
        std::string name;
        bool indices_read;
    };
    const std::vector<Case> cases = {
        {"length 0", head + U32(0) + tail, "Player", true},
        {"negative length", head + U32(0xFFFFFFF0u) + tail, "Player", true},
        {"longest name", head + U32(99) + std::string(99, 'n') + tail, std::string(99, 'n'), true},
        {"beyond the bound", head + U32(100) + std::string(100, 'n') + tail, "Keep", false},
        {"huge length", head + U32(0x7FFFFFFF) + "Ace" + tail, "Keep", false},
        {"beyond the file", head + U32(50) + "Ace" + tail, "Keep", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(MinigameFile(), c.bytes);
        MinigameSettings s = Untouched();
        ASSERT_TRUE(ReadSettingsFile(MinigameFile().c_str(), s));
        EXPECT_EQ(s.keep_informed, 0); // the fields before the name stand
        EXPECT_EQ(s.player_name, c.name);
        EXPECT_EQ(s.video_chosen, c.indices_read ? 1 : 77);
        EXPECT_EQ(s.mode_index, c.indices_read ? 7 : 77);
    }
}

// Neither file can be read from these paths: nothing changes.
void ExpectNothingRead(const std::string &minigame, const std::string &saver)
{
    MinigameSettings m = Untouched();
    EXPECT_FALSE(ReadSettingsFile(minigame.c_str(), m));
    EXPECT_EQ(Fields(m), Fields(Untouched()));
    SaverSettings s;
    s.ship_count = 9;
    EXPECT_FALSE(ReadSettingsFile(saver.c_str(), s));
    EXPECT_EQ(s.ship_count, 9);
}

TEST_F(SettingsFiles, AMissingFileChangesNothingAndAnUnwritableOneIsNotWritten)
{
    ExpectNothingRead(MinigameFile(), SaverFile());

    EXPECT_FALSE(WriteSettingsFile((dir_ + "/no/such/dir/vx_mg_settings.dat").c_str(), AceRecord()));
    EXPECT_FALSE(WriteSettingsFile((dir_ + "/no/such/dir/vx_settings.dat").c_str(), SaverSettings()));
}

// Neither reading nor writing waits on a FIFO in a file's place: it is no
// file, and stays a FIFO.
TEST_F(SettingsFiles, AFifoInAFilesPlaceIsNeitherReadNorWritten)
{
    ASSERT_EQ(mkfifo(MinigameFile().c_str(), 0644), 0);
    ASSERT_EQ(mkfifo(SaverFile().c_str(), 0644), 0);
    Watchdog watchdog(60);
    ExpectNothingRead(MinigameFile(), SaverFile());
    EXPECT_FALSE(WriteSettingsFile(MinigameFile().c_str(), AceRecord()));
    EXPECT_FALSE(WriteSettingsFile(SaverFile().c_str(), SaverSettings()));
    struct stat st;
    ASSERT_EQ(stat(MinigameFile().c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// The names in the Windows directory.
std::vector<std::string> Names(const std::string &dir)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A save under a file-size limit, in a child: with the limit's signal it
// dies at its write, as a save killed there does; with the signal ignored
// the write fails, as on a full disk. The child's wait status.
template <typename Record>
int SaveUnderLimit(const std::string &path, const Record &record, rlim_t limit, bool die)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const rlimit no_core{0, 0}, size{limit, limit};
        setrlimit(RLIMIT_CORE, &no_core);
        signal(SIGXFSZ, die ? SIG_DFL : SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &size);
        _exit(WriteSettingsFile(path.c_str(), record) ? 1 : 0);
    }
    int status = -1;
    waitpid(pid, &status, 0);
    return status;
}

// A save cut short costs nothing that was there: the old file stays whole,
// no file is made where none was, and nothing else is left behind but
// what a killed save could not remove.
TEST_F(SettingsFiles, ASaveCutShortLeavesTheOldFileWhole)
{
    MinigameSettings longer = AceRecord();
    longer.player_name = "Commander of the Belt";
    const std::string saver_bytes = U32(1) + std::string(36, '\x07');
    struct {
        const char *what;
        bool minigame;
        bool old_file;
        rlim_t limit;
        bool killed;
    } cases[] = {
        {"killed at its write", true, true, 20, true},
        {"killed at its write, no file before", true, false, 20, true},
        {"killed at its first byte", false, true, 0, true},
        {"a full disk", true, true, 20, false},
        {"a full disk at the first byte", true, true, 0, false},
        {"a full disk at the first byte, no file before", true, false, 0, false},
        {"the saver's file on a full disk", false, true, 20, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::system(("rm -rf '" + dir_ + "'/*").c_str());
        const std::string path = c.minigame ? MinigameFile() : SaverFile();
        const std::string old = c.minigame ? kAceBytes : saver_bytes;
        if (c.old_file)
            WriteAll(path, old);
        const int status = c.minigame ? SaveUnderLimit(path, longer, c.limit, c.killed)
                                      : SaveUnderLimit(path, SaverSettings(), c.limit, c.killed);
        if (c.killed) {
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
        } else {
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save did not fail: " << status;
            EXPECT_EQ(Names(dir_).size(), c.old_file ? 1u : 0u) << "something left behind";
        }
        struct stat st;
        if (c.old_file)
            EXPECT_EQ(ReadAll(path), old);
        else
            EXPECT_NE(stat(path.c_str(), &st), 0) << "a file where none was";
    }
}

// The new file replaces the old one whole, with the mode a new file gets.
TEST_F(SettingsFiles, ASaveReplacesTheOldFileAndLeavesNothingElse)
{
    WriteAll(MinigameFile(), std::string(200, 'x'));
    ASSERT_TRUE(WriteSettingsFile(MinigameFile().c_str(), AceRecord()));
    EXPECT_EQ(ReadAll(MinigameFile()), kAceBytes);
    EXPECT_EQ(Names(dir_), std::vector<std::string>{"vx_mg_settings.dat"});
    const mode_t mask = umask(022);
    umask(mask);
    struct stat st;
    ASSERT_EQ(stat(MinigameFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644 & ~mask);
}

// Each case as fopen(path, "wb") would meet it: a file it opens is
// replaced whole (through a link, where the link leads, with the file's
// mode kept), and anything it could not open is left as it is, without a
// word. A killed save leaves no file, and a save removes none of another
// name. Run as an ordinary user, for whom a read-only file is one.
TEST_F(SettingsFiles, ASaveWritesWhereWbWouldAndLeavesWhatItCannotOpen)
{
    VX_RUN_AS_NOBODY_WHEN_ROOT();
    const std::string old = kAceBytes.substr(0, 20);
    const std::string record = EncodeSettings(AceRecord());
    const std::string file = MinigameFile(), sync = dir_ + "/sync", synced = sync + "/copy.dat";
    const mode_t mask = umask(022);
    umask(mask);
    auto old_file = [&](const std::string &path, mode_t mode) {
        WriteAll(path, old);
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
    };
    // The settings file as a link (`to`) to a copy in another directory,
    // of mode `mode` (none when 0), that directory of mode `dir_mode`.
    auto linked_copy = [&](mode_t mode, mode_t dir_mode, const std::string &to) {
        ASSERT_EQ(mkdir(sync.c_str(), 0700), 0);
        if (mode != 0)
            old_file(synced, mode);
        ASSERT_EQ(chmod(sync.c_str(), dir_mode), 0);
        ASSERT_EQ(symlink(to.c_str(), file.c_str()), 0);
    };
    // The settings file and `links - 1` links more, the last to the copy;
    // the system follows 40 links in a path and refuses the 41st.
    auto link_chain = [&](int links) {
        linked_copy(0640, 0700, dir_ + "/chain1");
        for (int i = 1; i < links; ++i) {
            const std::string to = i < links - 1 ? dir_ + "/chain" + std::to_string(i + 1) : synced;
            ASSERT_EQ(symlink(to.c_str(), (dir_ + "/chain" + std::to_string(i)).c_str()), 0);
        }
        FILE *followed = fopen(file.c_str(), "rb");
        ASSERT_EQ(followed != nullptr, links <= 40) << "the system follows another number of links";
        if (followed)
            fclose(followed);
    };
    struct Case {
        const char *what;
        std::function<void()> make;
        bool saved;
        std::string lands;  // the file that holds the new record, or keeps the old one
        mode_t mode;        // its mode afterwards
        std::string link;   // a link that stays one
    };
    const std::vector<Case> cases = {
        {"a file of its own", [&] { old_file(file, 0644); }, true, file, 0644, ""},
        {"a 0600 file", [&] { old_file(file, 0600); }, true, file, 0600, ""},
        {"a read-only file", [&] { old_file(file, 0444); }, false, file, 0444, ""},
        {"a link to a synced copy", [&] { linked_copy(0640, 0700, synced); }, true, synced, 0640, file},
        {"a relative link", [&] { linked_copy(0644, 0700, "sync/copy.dat"); }, true, synced, 0644, file},
        {"a link to a link",
         [&] {
             linked_copy(0640, 0700, dir_ + "/middle");
             ASSERT_EQ(symlink(synced.c_str(), (dir_ + "/middle").c_str()), 0);
         },
         true, synced, 0640, file},
        {"as many links as the system follows", [&] { link_chain(40); }, true, synced, 0640, file},
        {"more links than the system follows", [&] { link_chain(41); }, false, synced, 0640, file},
        {"a link to no file yet", [&] { linked_copy(0, 0700, synced); }, true, synced, 0666 & ~mask, file},
        {"a link to a read-only file", [&] { linked_copy(0444, 0700, synced); }, false, synced, 0444, file},
        {"a file in a directory it may not enter", [&] { linked_copy(0644, 0600, synced); }, false, synced, 0644,
         file},
        {"a file it may write in a directory it may not", [&] { linked_copy(0644, 0500, synced); }, true, synced,
         0644, file},
        {"links that go round",
         [&] {
             const std::string round = dir_ + "/round";
             ASSERT_EQ(symlink(file.c_str(), round.c_str()), 0);
             ASSERT_EQ(symlink(round.c_str(), file.c_str()), 0);
         },
         false, "", 0, file},
        {"a directory in the way", [&] { ASSERT_EQ(mkdir(file.c_str(), 0700), 0); }, false, "", 0, ""},
        {"after killed saves",
         [&] {
             old_file(file, 0600);
             // Each removes the one before's new file and leaves its own.
             for (int kill = 0; kill < 3; ++kill)
                 ASSERT_TRUE(WIFSIGNALED(SaveUnderLimit(file, AceRecord(), 20, true)));
             ASSERT_EQ(Names(dir_).size(), 2u) << "not one killed save's file beside the file";
         },
         true, file, 0600, ""},
    };
    // Not ours to remove: other names, or names not of a save's own form.
    const std::string kept[] = {"vx_mg_settings.dat.kept.tmp", "vx_mg_settings.dat.0000ABCD.tmp",
                                "vx_mg_settings.dat.0000abcd.tmp", "vx_mg_settings.dat.12.tmp",
                                "vx_mg_settings.dat.12.x.tmp", "vx_mg_settings.dat..3.tmp",
                                "vx_mg_settings.dat.0000ABCD.tmp.old", "vx_mg_settings.dat.0000ABCD.bak",
                                "vx_mg_settings.dat.0000ABCG.tmp", "vx_mg_settings.old.0000ABCD.tmp"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::system(("chmod -R u+rwx '" + dir_ + "'; rm -rf '" + dir_ + "'/*").c_str());
        c.make();
        for (const std::string &name : kept)
            WriteAll(dir_ + "/" + name, "theirs");
        EXPECT_EQ(WriteSettingsFile(MinigameSettingsPath().c_str(), AceRecord()), c.saved);
        struct stat st;
        if (lstat(sync.c_str(), &st) == 0) {
            ASSERT_EQ(chmod(sync.c_str(), 0700), 0);
        }
        if (!c.lands.empty()) {
            EXPECT_EQ(ReadAll(c.lands), c.saved ? record : old);
            ASSERT_EQ(lstat(c.lands.c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_mode & 07777, c.mode);
        }
        if (!c.link.empty()) {
            EXPECT_TRUE(lstat(c.link.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) << "the link was replaced";
        }
        if (c.lands.empty() && c.link.empty()) {
            EXPECT_TRUE(lstat(file.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
        }
        // Nothing of the save's own stays behind, anywhere.
        std::vector<std::string> names = Names(dir_);
        for (const std::string &name : Names(sync))
            names.push_back("sync/" + name);
        for (const std::string &name : names)
            if (name.find(".tmp") != std::string::npos) {
                EXPECT_NE(std::find(std::begin(kept), std::end(kept), name), std::end(kept)) << name;
            }
        for (const std::string &name : kept)
            EXPECT_EQ(ReadAll(dir_ + "/" + name), "theirs") << name;
    }
}

// Where the file can only be written in place (a file the player may write
// in a directory he may not), a full disk makes the save fail.
TEST_F(SettingsFiles, AFullDiskFailsASaveInPlace)
{
    VX_RUN_AS_NOBODY_WHEN_ROOT();
    const std::string sync = dir_ + "/sync", synced = sync + "/copy.dat";
    ASSERT_EQ(mkdir(sync.c_str(), 0700), 0);
    WriteAll(synced, kAceBytes.substr(0, 20));
    ASSERT_EQ(chmod(sync.c_str(), 0500), 0);
    ASSERT_EQ(symlink(synced.c_str(), MinigameFile().c_str()), 0);
    const int status = SaveUnderLimit(MinigameFile(), AceRecord(), 0, false);
    ASSERT_EQ(chmod(sync.c_str(), 0700), 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save did not fail: " << status;
}

// A file of another user in the player's own directory: "wb" may not open
// it, so it stays, although the directory would let it be replaced.
TEST_F(SettingsFiles, AnotherUsersFileInThePlayersDirectoryIsLeftAsItIs)
{
    if (!CanBecomePlayer())
        GTEST_SKIP() << "another user's file takes root";
    ASSERT_EQ(chown(dir_.c_str(), kPlayerId, kPlayerId), 0);
    const std::string old = kAceBytes.substr(0, 20);
    for (const uid_t owner : {0u, kPlayerId}) {
        SCOPED_TRACE(owner);
        WriteAll(MinigameFile(), old);
        ASSERT_EQ(chown(MinigameFile().c_str(), owner, owner), 0);
        const std::string saved =
            AsPlayer(false, [] { return WriteSettingsFile(MinigameSettingsPath().c_str(), AceRecord()) ? "1" : "0"; });
        EXPECT_EQ(saved, owner == kPlayerId ? "1" : "0");
        EXPECT_EQ(ReadAll(MinigameFile()), owner == kPlayerId ? kAceBytes : old);
    }
}

// A file the saver does not own is written into itself, and so keeps its
// owner and group: root's save leaves a player's file his, and a player's
// save of a file he may write but not own (root's, of a group he is in)
// leaves it root's, of that group.
TEST_F(SettingsFiles, ASavedFileKeepsItsOwnerAndGroup)
{
    if (!CanBecomePlayer())
        GTEST_SKIP() << "other owners take root";
    const gid_t team = kPlayerId + 101;
    const struct {
        const char *what;
        uid_t saver, directory_owner, owner;
        gid_t group;
        uid_t owner_after;
    } cases[] = {
        {"root's save of a player's file", 0, 0, kPlayerId, kPlayerId, kPlayerId},
        {"a player's save of root's file of his team", kPlayerId, kPlayerId, 0, team, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(chown(dir_.c_str(), c.directory_owner, c.directory_owner), 0);
        WriteAll(MinigameFile(), kAceBytes.substr(0, 20));
        ASSERT_EQ(chown(MinigameFile().c_str(), c.owner, c.group), 0);
        ASSERT_EQ(chmod(MinigameFile().c_str(), 0664), 0);
        struct stat before;
        ASSERT_EQ(stat(MinigameFile().c_str(), &before), 0);
        const std::string saved = InChild([&] {
            if (c.saver != 0 && (setgroups(1, &team) != 0 || setresgid(kPlayerId, kPlayerId, kPlayerId) != 0 ||
                                 setresuid(kPlayerId, kPlayerId, kPlayerId) != 0))
                return std::string("!cannot become the player");
            return std::string(WriteSettingsFile(MinigameSettingsPath().c_str(), AceRecord()) ? "saved" : "not saved");
        });
        EXPECT_EQ(saved, "saved");
        EXPECT_EQ(ReadAll(MinigameFile()), kAceBytes);
        struct stat st;
        ASSERT_EQ(stat(MinigameFile().c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, c.owner_after);
        EXPECT_EQ(st.st_gid, c.group);
        EXPECT_EQ(st.st_mode & 07777, 0664u);
        EXPECT_EQ(st.st_ino, before.st_ino) << "another user's file was replaced, not written";
    }
}

// Installs a system-call filter in this process: `checks` look at the
// call's number (loaded) and return, or fall through to allowing it.
// False where no filter can be set.
bool FilterCalls(const std::vector<sock_filter> &checks)
{
#if defined(__x86_64__)
    const uint32_t arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    const uint32_t arch = AUDIT_ARCH_AARCH64;
#else
    return false;
#endif
    std::vector<sock_filter> filter = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    };
    filter.insert(filter.end(), checks.begin(), checks.end());
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Has every change of a file's mode fail in this process with EPERM, as on
// a file system that keeps no modes.
bool RefuseModeChanges()
{
    std::vector<sock_filter> checks;
    const long calls[] = {
        SYS_fchmod, SYS_fchmodat,
#ifdef SYS_chmod
        SYS_chmod,
#endif
#ifdef SYS_fchmodat2
        SYS_fchmodat2,
#endif
    };
    for (const long call : calls) {
        checks.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(call), 0, 1));
        checks.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM));
    }
    return FilterCalls(checks);
}

// Where the new file's mode cannot be set, a private settings file stays
// private all the same: the file that replaces it is made for the player
// alone, whatever his umask lets new files be.
TEST_F(SettingsFiles, APrivateFileStaysPrivateWhereModesCannotBeSet)
{
    WriteAll(MinigameFile(), kAceBytes.substr(0, 20));
    ASSERT_EQ(chmod(MinigameFile().c_str(), 0600), 0);
    const std::string scratch = dir_ + "/scratch";
    WriteAll(scratch, "");
    const std::string saved = InChild([&] {
        umask(0);
        if (!RefuseModeChanges())
            return std::string("!no filter here");
        if (chmod(scratch.c_str(), 0600) == 0 || errno != EPERM)
            return std::string("!the filter does not hold");
        return std::string(WriteSettingsFile(MinigameSettingsPath().c_str(), AceRecord()) ? "saved" : "not saved");
    });
    if (saved == "!no filter here")
        GTEST_SKIP() << "this system lets no system-call filter be set";
    EXPECT_EQ(saved, "saved");
    EXPECT_EQ(ReadAll(MinigameFile()), kAceBytes);
    struct stat st;
    ASSERT_EQ(stat(MinigameFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u) << std::oct << (st.st_mode & 07777);
}

// The access list of a file as text, with numbers for names; empty where
// it has none to read.
std::string AccessList(const std::string &path)
{
    acl_t acl = acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
    if (!acl)
        return "";
    char *text = acl_to_any_text(acl, nullptr, '\n', TEXT_NUMERIC_IDS);
    const std::string list = text ? text : "";
    acl_free(text);
    acl_free(acl);
    return list;
}

// The inode flags of a file (FS_IOC_GETFLAGS), or -1 where it shows none.
int FlagsOf(const std::string &path)
{
    int flags = -1;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0)
        flags = -1;
    if (fd >= 0)
        close(fd);
    return flags;
}

// Gives a file these inode flags too; false where its file system keeps
// none of them.
bool AddFlags(const std::string &path, int flags)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC), had = FlagsOf(path);
    flags |= had;
    const bool added = fd >= 0 && had >= 0 && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0)
        close(fd);
    return added && FlagsOf(path) == flags;
}

ino_t InodeOf(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The new record where a save may replace the file, and the file as it
// was: its names, owner, group, mode, access list, attributes and inode
// flags, and beside it every file that is not the save's own; what a new
// file cannot carry keeps the file itself (its inode), and a file a new
// one carries whole is replaced by it. The player saves, in a
// directory of his own and in one that everyone may write.
TEST_F(SettingsFiles, ASaveKeepsWhatTheFileIs)
{
    if (!CanBecomePlayer())
        GTEST_SKIP() << "other owners take root";
    const uid_t other = kPlayerId + 59;
    const gid_t team = kPlayerId + 101;
    const std::string own = dir_ + "/own", shared = dir_ + "/shared", second = dir_ + "/second";
    const std::string file = own + "/vx_mg_settings.dat", theirs = shared + "/vx_mg_settings.dat";
    const std::string old = kAceBytes.substr(0, 20), record = EncodeSettings(AceRecord());
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    const auto make_file = [&](const std::string &path, uid_t owner, mode_t mode) {
        WriteAll(path, old);
        ASSERT_EQ(chown(path.c_str(), owner, owner), 0);
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
    };
    // Leftovers beside the file, of a save's name: another user's, one a
    // live save holds (this process, for the player's save), one a killed
    // save left; and one of another name.
    const std::string foreign = file + ".77.0.tmp", held = file + ".78.0.tmp", killed = file + ".79.0.tmp",
                      other_name = file + ".0000ABCD.tmp";
    int holder = -1;
    std::string before; // what the case found, to compare with after
    struct stat found {};
    struct Case {
        const char *what;
        std::string path;
        std::function<std::string()> make; // a reason to skip, or ""
        bool saved;
        std::function<void()> check;
        std::vector<std::string> own_names; // what stays in `own`, besides the file
    };
    const std::vector<Case> cases = {
        {"an access list", file,
         [&] {
             make_file(file, kPlayerId, 0640);
             acl_t acl = acl_from_text("u::rw-,u:4301:rw-,g::r--,m::rw-,o::---");
             const bool given = acl && acl_set_file(file.c_str(), ACL_TYPE_ACCESS, acl) == 0;
             const int error = errno;
             acl_free(acl);
             if (!given && (error == ENOTSUP || error == EOPNOTSUPP))
                 return std::string("the test directory's file system keeps no access lists");
             EXPECT_TRUE(given) << strerror(error);
             before = AccessList(file);
             found.st_ino = InodeOf(file);
             return std::string();
         },
         true,
         [&] {
             EXPECT_EQ(AccessList(file), before);
             EXPECT_NE(before.find("user:4301:rw-"), std::string::npos) << before;
             EXPECT_NE(before.find("mask::rw-"), std::string::npos) << before;
             struct stat st;
             ASSERT_EQ(stat(file.c_str(), &st), 0);
             EXPECT_EQ(st.st_mode & 07777, 0660u);
             EXPECT_NE(st.st_ino, found.st_ino) << "written in place, although all carries over";
         },
         {}},
        {"two names", file,
         [&] {
             make_file(file, kPlayerId, 0644);
             EXPECT_EQ(link(file.c_str(), (second + "/vx_mg_settings.dat").c_str()), 0);
             return std::string();
         },
         true,
         [&] {
             struct stat a, b;
             ASSERT_EQ(stat(file.c_str(), &a), 0);
             ASSERT_EQ(stat((second + "/vx_mg_settings.dat").c_str(), &b), 0);
             EXPECT_EQ(ReadAll(second + "/vx_mg_settings.dat"), record);
             EXPECT_EQ(a.st_ino, b.st_ino);
             EXPECT_EQ(a.st_nlink, 2u);
         },
         {}},
        {"another user's 0666 file in a shared directory", theirs,
         [&] {
             make_file(theirs, other, 0666);
             return std::string();
         },
         true,
         [&] {
             struct stat st;
             ASSERT_EQ(stat(theirs.c_str(), &st), 0);
             EXPECT_EQ(st.st_uid, other);
             EXPECT_EQ(st.st_gid, other);
             EXPECT_EQ(st.st_mode & 07777, 0666u);
         },
         {}},
        {"another user's file he may not write", theirs,
         [&] {
             make_file(theirs, other, 0644);
             return std::string();
         },
         false, [] {}, {}},
        {"a user attribute", file,
         [&] {
             make_file(file, kPlayerId, 0644);
             found.st_ino = InodeOf(file);
             if (setxattr(file.c_str(), "user.origin", "sync", 4, 0) != 0 && (errno == ENOTSUP || errno == EOPNOTSUPP))
                 return std::string("the test directory's file system keeps no user attributes");
             return std::string();
         },
         true,
         [&] {
             char value[16] = {};
             EXPECT_EQ(getxattr(file.c_str(), "user.origin", value, sizeof value), 4);
             EXPECT_STREQ(value, "sync");
             EXPECT_NE(InodeOf(file), found.st_ino) << "written in place, although all carries over";
         },
         {}},
        // Set in another order than the copies set them.
        {"an attribute and an access list", file,
         [&] {
             make_file(file, kPlayerId, 0640);
             found.st_ino = InodeOf(file);
             if (setxattr(file.c_str(), "user.origin", "sync", 4, 0) != 0 && (errno == ENOTSUP || errno == EOPNOTSUPP))
                 return std::string("the test directory's file system keeps no user attributes");
             acl_t acl = acl_from_text("u::rw-,u:4301:r--,g::r--,m::r--,o::---");
             EXPECT_TRUE(acl && acl_set_file(file.c_str(), ACL_TYPE_ACCESS, acl) == 0) << strerror(errno);
             acl_free(acl);
             before = AccessList(file);
             return std::string();
         },
         true,
         [&] {
             EXPECT_EQ(AccessList(file), before);
             EXPECT_EQ(getxattr(file.c_str(), "user.origin", nullptr, 0), 4);
             EXPECT_NE(InodeOf(file), found.st_ino) << "written in place, although all carries over";
         },
         {}},
        // /etc/xattr.conf has the system's copy skip "user.Beagle.*".
        {"an attribute the system's copy skips", file,
         [&] {
             make_file(file, kPlayerId, 0644);
             found.st_ino = InodeOf(file);
             if (setxattr(file.c_str(), "user.Beagle.idx", "42", 2, 0) != 0 && (errno == ENOTSUP || errno == EOPNOTSUPP))
                 return std::string("the test directory's file system keeps no user attributes");
             return std::string();
         },
         true,
         [&] {
             char value[16] = {};
             EXPECT_EQ(getxattr(file.c_str(), "user.Beagle.idx", value, sizeof value), 2);
             EXPECT_STREQ(value, "42");
             EXPECT_EQ(InodeOf(file), found.st_ino) << "replaced by a file without it";
         },
         {}},
        // chattr +d +A, which a file's owner may set.
        {"inode flags", file,
         [&] {
             make_file(file, kPlayerId, 0644);
             found.st_ino = InodeOf(file);
             if (!AddFlags(file, FS_NODUMP_FL | FS_NOATIME_FL))
                 return std::string("the test directory's file system keeps no such inode flags");
             return std::string();
         },
         true,
         [&] {
             EXPECT_EQ(FlagsOf(file) & (FS_NODUMP_FL | FS_NOATIME_FL), FS_NODUMP_FL | FS_NOATIME_FL);
             EXPECT_EQ(InodeOf(file), found.st_ino) << "replaced by a file without them";
         },
         {}},
        // One the extended flags (FS_IOC_FSGETXATTR) do not show: chattr +u.
        {"an inode flag of the file system's own", file,
         [&] {
             make_file(file, kPlayerId, 0644);
             found.st_ino = InodeOf(file);
             if (!AddFlags(file, FS_UNRM_FL))
                 return std::string("the test directory's file system keeps no flag +u");
             return std::string();
         },
         true,
         [&] {
             EXPECT_EQ(FlagsOf(file) & FS_UNRM_FL, FS_UNRM_FL);
             EXPECT_EQ(InodeOf(file), found.st_ino) << "replaced by a file without it";
         },
         {}},
        // A group he may not give a file of his own (root gave it).
        {"his file of a group he is not in", file,
         [&] {
             make_file(file, kPlayerId, 0664);
             EXPECT_EQ(chown(file.c_str(), kPlayerId, team), 0);
             found.st_ino = InodeOf(file);
             return std::string();
         },
         true,
         [&] {
             struct stat st;
             ASSERT_EQ(stat(file.c_str(), &st), 0);
             EXPECT_EQ(st.st_gid, team);
             EXPECT_EQ(st.st_mode & 07777, 0664u);
             EXPECT_EQ(st.st_ino, found.st_ino) << "replaced by a file of his own group";
         },
         {}},
        {"temporary files beside it", file,
         [&] {
             make_file(file, kPlayerId, 0600);
             make_file(foreign, other, 0666);
             make_file(held, kPlayerId, 0600);
             make_file(killed, kPlayerId, 0600);
             make_file(other_name, kPlayerId, 0600);
             holder = open(held.c_str(), O_RDONLY | O_CLOEXEC);
             EXPECT_EQ(flock(holder, LOCK_EX), 0);
             return std::string();
         },
         true,
         [&] {
             close(holder);
             for (const std::string &kept : {foreign, held, other_name})
                 EXPECT_EQ(ReadAll(kept), old) << kept;
         },
         {"vx_mg_settings.dat.0000ABCD.tmp", "vx_mg_settings.dat.77.0.tmp", "vx_mg_settings.dat.78.0.tmp"}},
        {"a read-only file", file,
         [&] {
             make_file(file, kPlayerId, 0444);
             return std::string();
         },
         false,
         [&] {
             struct stat st;
             ASSERT_EQ(stat(file.c_str(), &st), 0);
             EXPECT_EQ(st.st_mode & 07777, 0444u);
         },
         {}},
        {"a link to a file elsewhere", file,
         [&] {
             make_file(second + "/copy.dat", kPlayerId, 0640);
             EXPECT_EQ(symlink("../second/copy.dat", file.c_str()), 0);
             EXPECT_EQ(lstat(file.c_str(), &found), 0);
             return std::string();
         },
         true,
         [&] {
             struct stat st;
             ASSERT_EQ(lstat(file.c_str(), &st), 0);
             EXPECT_TRUE(S_ISLNK(st.st_mode) && st.st_ino == found.st_ino) << "the link was replaced";
             EXPECT_EQ(ReadAll(second + "/copy.dat"), record);
             ASSERT_EQ(stat(file.c_str(), &st), 0);
             EXPECT_EQ(st.st_mode & 07777, 0640u);
         },
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::system(("rm -rf '" + own + "' '" + shared + "' '" + second + "'").c_str());
        for (const std::string &d : {own, second}) {
            ASSERT_EQ(mkdir(d.c_str(), 0755), 0);
            ASSERT_EQ(chown(d.c_str(), kPlayerId, kPlayerId), 0);
        }
        ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
        ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
        const std::string skip = c.make();
        if (!skip.empty()) {
            std::printf("[  SKIP    ] %s: %s\n", c.what, skip.c_str());
            continue;
        }
        const std::string path = c.path;
        const std::string saved =
            AsPlayer(false, [&] { return WriteSettingsFile(path.c_str(), AceRecord()) ? "saved" : "not saved"; });
        EXPECT_EQ(saved, c.saved ? "saved" : "not saved");
        EXPECT_EQ(ReadAll(c.path), c.saved ? record : old);
        c.check();
        std::vector<std::string> own_names = c.own_names;
        struct stat st;
        if (lstat(file.c_str(), &st) == 0)
            own_names.push_back("vx_mg_settings.dat");
        std::sort(own_names.begin(), own_names.end());
        EXPECT_EQ(Names(own), own_names);
        EXPECT_EQ(Names(shared).size(), lstat(theirs.c_str(), &st) == 0 ? 1u : 0u);
    }
}

// A save killed just before its rename, in a child: the child's wait status.
int SaveKilledAtItsRename(const std::string &path)
{
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_DUMPABLE, 0);
        std::vector<sock_filter> checks;
        const long calls[] = {
#ifdef SYS_rename
            SYS_rename,
#endif
            SYS_renameat, SYS_renameat2};
        for (const long call : calls) {
            checks.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(call), 0, 1));
            checks.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
        }
        if (!FilterCalls(checks))
            _exit(3);
        _exit(WriteSettingsFile(path.c_str(), AceRecord()) ? 1 : 2);
    }
    int status = -1;
    waitpid(pid, &status, 0);
    return status;
}

// A save killed before its rename leaves its new file, which by then has
// the settings file's mode; the next save removes it whatever that mode
// lets its owner do. Run as an ordinary user, whom a mode binds.
TEST_F(SettingsFiles, TheNextSaveRemovesAKilledSavesFileOfAnyMode)
{
    VX_RUN_AS_NOBODY_WHEN_ROOT();
    const std::string file = MinigameFile();
    for (const mode_t mode : {0200, 0220, 0222, 0600, 0644}) {
        char octal[8];
        std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(mode));
        SCOPED_TRACE(std::string("a file of mode ") + octal);
        std::system(("rm -rf '" + dir_ + "'/*").c_str());
        WriteAll(file, kAceBytes.substr(0, 20));
        ASSERT_EQ(chmod(file.c_str(), mode), 0);
        const int status = SaveKilledAtItsRename(file);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS) << "not killed at its rename: " << status;
        const std::vector<std::string> left = Names(dir_);
        ASSERT_EQ(left.size(), 2u) << "no new file left";
        struct stat st;
        ASSERT_EQ(stat((dir_ + "/" + left[1]).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode) << "the new file had not the file's mode yet";

        EXPECT_TRUE(WriteSettingsFile(file.c_str(), AceRecord()));
        EXPECT_EQ(Names(dir_), std::vector<std::string>{"vx_mg_settings.dat"});
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
        ASSERT_EQ(chmod(file.c_str(), 0600), 0);
        EXPECT_EQ(ReadAll(file), EncodeSettings(AceRecord()));
    }
}

// Has a link made from a file's descriptor (linkat with AT_EMPTY_PATH)
// fail in this process, as kernels before 6.10 answer a user.
bool RefuseLinksFromDescriptors()
{
    return FilterCalls({
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(SYS_linkat), 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[4])),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, AT_EMPTY_PATH, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOENT),
    });
}

// A player in a sandbox of his own (user and mount namespaces), as
// bubblewrap makes one: his settings file mounted there from elsewhere,
// which no rename may replace, is written in place; and where no /proc is
// mounted, on a kernel that lets a user link no file from its descriptor,
// the first save makes the file all the same.
TEST_F(SettingsFiles, ASaveInASandboxWritesWhereWbWould)
{
    if (!CanBecomePlayer())
        GTEST_SKIP() << "the player takes root";
    const std::string own = dir_ + "/own", file = own + "/vx_mg_settings.dat", synced = own + "/synced.dat";
    const std::string old = kAceBytes.substr(0, 20), record = EncodeSettings(AceRecord());
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    struct Case {
        const char *what;
        std::vector<std::string> files;     // the player's, before the save
        std::function<std::string()> enter; // in the sandbox; "" or why not
        std::string lands;                  // the file that holds the record
        std::vector<std::string> names;     // in `own` after
    };
    const std::vector<Case> cases = {
        {"the file mounted from elsewhere", {file, synced},
         [&] {
             return mount(synced.c_str(), file.c_str(), nullptr, MS_BIND, nullptr) == 0 ? ""
                                                                                        : "!no bind mount";
         },
         synced, {"synced.dat", "vx_mg_settings.dat"}},
        {"no /proc, no file yet", {},
         [&] {
             if (mount("none", "/proc", "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
                 return "!no file system over /proc";
             struct stat st;
             if (stat("/proc/self/fd", &st) == 0)
                 return "!/proc is still there";
             return RefuseLinksFromDescriptors() ? "" : "!no filter here";
         },
         file, {"vx_mg_settings.dat"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::system(("rm -rf '" + own + "'").c_str());
        ASSERT_EQ(mkdir(own.c_str(), 0755), 0);
        ASSERT_EQ(chown(own.c_str(), kPlayerId, kPlayerId), 0);
        for (const std::string &path : c.files) {
            WriteAll(path, old);
            ASSERT_EQ(chown(path.c_str(), kPlayerId, kPlayerId), 0);
        }
        const std::string saved = AsPlayer(true, [&] {
            if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                return std::string("!no mount namespace");
            const std::string entered = c.enter();
            if (!entered.empty())
                return entered;
            return std::string(WriteSettingsFile(file.c_str(), AceRecord()) ? "saved" : "not saved");
        });
        if (saved == "!no user namespace" || saved == "!no mount namespace")
            GTEST_SKIP() << "this system makes no sandbox: " << saved;
        EXPECT_EQ(saved, "saved");
        EXPECT_EQ(ReadAll(c.lands), record);
        if (c.lands != file) {
            EXPECT_EQ(ReadAll(file), old) << "the file under the mount was written";
        }
        EXPECT_EQ(Names(own), c.names);
    }
}

// Two savers at once, again and again: neither fails, and the file is
// always one whole record of the two.
TEST_F(SettingsFiles, TwoSaversAtOnceBothEndWhole)
{
    Watchdog watchdog(100);
    MinigameSettings alpha = AceRecord(), bravo = AceRecord();
    alpha.player_name = "Alpha";
    bravo.player_name = "Bravo of the second wing";
    const std::string records[] = {EncodeSettings(alpha), EncodeSettings(bravo)};
    WriteAll(MinigameFile(), records[0]);
    const std::string path = MinigameFile();
    pid_t savers[2];
    for (int i = 0; i < 2; ++i) {
        savers[i] = fork();
        if (savers[i] == 0) {
            int failed = 0;
            for (int n = 0; n < 300; ++n)
                failed += WriteSettingsFile(path.c_str(), i ? bravo : alpha) ? 0 : 1;
            _exit(failed == 0 ? 0 : 1);
        }
        ASSERT_GT(savers[i], 0);
    }
    int running = 2;
    bool whole = true;
    while (running > 0) {
        const std::string seen = ReadAll(path);
        if (whole && seen != records[0] && seen != records[1]) {
            whole = false;
            ADD_FAILURE() << "the file held " << seen.size() << " bytes of no record";
        }
        for (pid_t &saver : savers) {
            int status = 0;
            if (saver > 0 && waitpid(saver, &status, WNOHANG) == saver) {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a save failed: " << status;
                saver = 0;
                --running;
            }
        }
    }
    const std::string last = ReadAll(path);
    EXPECT_TRUE(last == records[0] || last == records[1]);
    EXPECT_EQ(Names(dir_), std::vector<std::string>{"vx_mg_settings.dat"});
}

// Saves killed at random moments: the file always holds one whole record,
// the old or the new; a killed save leaves nothing but, where it was
// killed between making its new file and the rename, that file, which the
// next save removes.
TEST_F(SettingsFiles, ASaveKilledAtAnyMomentLeavesOneWholeRecord)
{
    Watchdog watchdog(100);
    MinigameSettings alpha = AceRecord(), bravo = AceRecord();
    alpha.player_name = "Alpha";
    bravo.player_name = "Bravo of the second wing";
    const std::string records[] = {EncodeSettings(alpha), EncodeSettings(bravo)};
    const std::string path = MinigameFile();
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    WriteAll(path, records[0]);
    int named_left = 0;
    for (int kill_number = 0; kill_number < 100; ++kill_number) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t saver = fork();
        if (saver == 0) {
            // Ends with this test program, should that end first.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            alarm(100);
            close(ready[0]);
            for (unsigned n = 0;; ++n) {
                WriteSettingsFile(path.c_str(), n % 2 ? bravo : alpha);
                if (n == 0 && write(ready[1], "r", 1) != 1)
                    _exit(4);
            }
        }
        close(ready[1]);
        char byte;
        ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the saver did not start";
        close(ready[0]);
        usleep(std::uniform_int_distribution<useconds_t>(0, 3000)(random));
        kill(saver, SIGKILL);
        int status = 0;
        waitpid(saver, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        const std::string seen = ReadAll(path);
        ASSERT_TRUE(seen == records[0] || seen == records[1]) << "kill " << kill_number << ": " << seen.size()
                                                              << " bytes of no record";
        const std::vector<std::string> names = Names(dir_);
        ASSERT_LE(names.size(), 2u);
        if (names.size() == 2) {
            ++named_left;
            ASSERT_TRUE(WriteSettingsFile(path.c_str(), alpha));
        }
        ASSERT_EQ(Names(dir_), std::vector<std::string>{"vx_mg_settings.dat"}) << "kill " << kill_number;
    }
    std::printf("[  NOTE    ] 100 kills, %d left their new file for the next save\n", named_left);
}

// The new file is made only where no name is: links planted at the names
// a save gives its new file are passed by, and what they lead to is left
// as it was, in place of a file and where none was.
TEST_F(SettingsFiles, ASaveMakesItsNewFileOnlyWhereNoNameIs)
{
    const std::string elsewhere = dir_ + "/elsewhere", victim = elsewhere + "/victim", made = elsewhere + "/made";
    const std::string path = MinigameFile(), record = EncodeSettings(AceRecord());
    for (const bool old_file : {true, false}) {
        SCOPED_TRACE(old_file ? "a file before" : "no file before");
        std::system(("rm -rf '" + dir_ + "'/*").c_str());
        ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
        WriteAll(victim, "victim");
        if (old_file)
            WriteAll(path, kAceBytes.substr(0, 20));
        int go[2];
        ASSERT_EQ(pipe(go), 0);
        const pid_t saver = fork();
        if (saver == 0) {
            close(go[1]);
            char byte;
            if (read(go[0], &byte, 1) != 1)
                _exit(3);
            _exit(WriteSettingsFile(path.c_str(), AceRecord()) ? 0 : 1);
        }
        close(go[0]);
        std::vector<std::string> planted;
        for (int attempt = 0; attempt < 6; ++attempt) {
            planted.push_back(path + "." + std::to_string(saver) + "." + std::to_string(attempt) + ".tmp");
            ASSERT_EQ(symlink((attempt % 2 ? victim : made).c_str(), planted.back().c_str()), 0);
        }
        ASSERT_EQ(write(go[1], "g", 1), 1);
        close(go[1]);
        int status = 0;
        waitpid(saver, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(ReadAll(path), record);
        EXPECT_EQ(ReadAll(victim), "victim");
        struct stat st;
        EXPECT_NE(lstat(made.c_str(), &st), 0) << "a file was made through a link";
        for (const std::string &link : planted)
            EXPECT_TRUE(lstat(link.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) << link;
        EXPECT_EQ(Names(dir_).size(), 2 + planted.size());
    }
}

// A Windows directory that everyone can write is none: no path, and no
// file made anywhere else (here, the working directory).
TEST_F(SettingsFiles, WithoutAWindowsDirectoryNothingIsWritten)
{
    const std::string shared = dir_ + "/shared", work = dir_ + "/work";
    ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
    ASSERT_EQ(mkdir(work.c_str(), 0700), 0);
    setenv("VEXMOOR_WINDIR", shared.c_str(), 1);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(work.c_str()), 0);
    EXPECT_EQ(MinigameSettingsPath(), "");
    EXPECT_FALSE(WriteSettingsFile(MinigameSettingsPath().c_str(), AceRecord()));
    EXPECT_FALSE(WriteSettingsFile(SaverSettingsPath().c_str(), SaverSettings()));
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_TRUE(Names(shared).empty());
    EXPECT_TRUE(Names(work).empty());
}

TEST_F(SettingsFiles, PathsNameTheFilesInTheWindowsDirectory)
{
    EXPECT_EQ(MinigameSettingsPath(), dir_ + "\\vx_mg_settings.dat");
    EXPECT_EQ(SaverSettingsPath(), dir_ + "\\vx_settings.dat");
    ASSERT_TRUE(WriteSettingsFile(SaverSettingsPath().c_str(), SaverSettings()));
    EXPECT_EQ(ReadAll(SaverFile()).size(), 40u);
}

} // namespace
