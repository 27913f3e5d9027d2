#include "setup/settings_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings_test_util.h"
#include "support/as_nobody.h"
#include "support/as_player.h"
#include "support/watchdog.h"

#include <algorithm>
#include <functional>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <dirent.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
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
// word. A new file that a killed save left goes at the next save. Run as
// an ordinary user, for whom a read-only file is one.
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
        {"the new files of killed saves",
         [&] {
             old_file(file, 0600);
             for (int kill = 0; kill < 3; ++kill)
                 ASSERT_TRUE(WIFSIGNALED(SaveUnderLimit(file, AceRecord(), 20, true)));
             WriteAll(file + ".0000ABCD.tmp", "left");
             ASSERT_GT(Names(dir_).size(), 1u);
         },
         true, file, 0600, ""},
    };
    // Not ours to remove: other names, or names not of a save's own form.
    const std::string kept[] = {"vx_mg_settings.dat.kept.tmp", "vx_mg_settings.dat.0000abcd.tmp",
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

// The new file gets the old one's owner and group where the saver may give
// them: root's save leaves a player's file his, and a player's save of a
// file he may write but not own (root's, of a group he is in) keeps its
// group, the owner then being his.
TEST_F(SettingsFiles, AReplacedFileKeepsItsOwnerAndGroupWhereTheSaverMayGiveThem)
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
        {"a player's save of root's file of his team", kPlayerId, kPlayerId, 0, team, kPlayerId},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(chown(dir_.c_str(), c.directory_owner, c.directory_owner), 0);
        WriteAll(MinigameFile(), kAceBytes.substr(0, 20));
        ASSERT_EQ(chown(MinigameFile().c_str(), c.owner, c.group), 0);
        ASSERT_EQ(chmod(MinigameFile().c_str(), 0664), 0);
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
    }
}

// Has every change of a file's mode fail in this process with EPERM, as on
// a file system that keeps no modes. False where no filter can be set.
bool RefuseModeChanges()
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
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(call), 0, 1));
        filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM));
    }
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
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
