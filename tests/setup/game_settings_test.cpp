/*
 * Checks the game's reader of the minigame settings file against missing, blocking, short and
 * malformed files. Scramble moves the globals off their defaults. Each test then writes bytes, by
 * hand with U32 or through the setup tool's writer. It calls LoadGameSettings and compares a
 * Snapshot of all twelve integer globals and the name against what the reader should have set. The
 * record is eight 32-bit options, a 32-bit name length and the name's bytes, then video_chosen,
 * the device index and the mode index.
 */
#include "combat/game_settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "combat/settings.h"
#include "settings_test_util.h"
#include "setup/settings_files.h"
#include "support/watchdog.h"

#include <sys/stat.h>

namespace {

// Puts every global off its default, so that a test sees what the reader
// set.
void Scramble()
{
    show_fps = sound_enabled = game_type = ship_count = player_side = 42;
    show_names = show_score = keep_informed = 42;
    video_chosen = device_index = mode_index = 42;
    // player_present is set to 0 rather than 42 because every expected snapshot has it at 1, so 0
    // shows that the reader did not set it.
    player_present = 0;
}

struct Snapshot {
    std::vector<int32_t> ints;
    std::string name;
    bool operator==(const Snapshot &o) const { return ints == o.ints && name == o.name; }
};

Snapshot Take()
{
    // The ints follow the file's field order, with player_present last. A null name is turned into
    // "(null)" so the comparison never works from a null pointer.
    return {{show_fps, sound_enabled, game_type, ship_count, player_side, show_names, show_score, keep_informed,
             video_chosen, device_index, mode_index, player_present},
            player_name ? player_name : "(null)"};
}

// The defaults after a read with the three display fields at 42.
Snapshot Defaults()
{
    // Only the three video fields keep the scrambled 42. A read that finds no record still sets
    // the options and the name to these values and player_present to 1.
    return {{0, 1, 0, 12, 0, 1, 1, 1, 42, 42, 42, 1}, "Player"};
}

class GameSettings : public WindowsDirTest {
protected:
    void SetUp() override
    {
        WindowsDirTest::SetUp();
        Scramble();
    }
};

TEST_F(GameSettings, AMissingFileLeavesTheDefaults)
{
    LoadGameSettings();
    EXPECT_EQ(Take(), Defaults());
}

// A FIFO in the file's place would wait for a writer before the first
// frame: it counts as no file.
TEST_F(GameSettings, AFifoInTheFilesPlaceLeavesTheDefaultsWithoutBlocking)
{
    ASSERT_EQ(mkfifo(MinigameFile().c_str(), 0644), 0);
    Watchdog watchdog(60);
    LoadGameSettings();
    EXPECT_EQ(Take(), Defaults());
}

TEST_F(GameSettings, ReadsTheFileTheSetupToolWrites)
{
    MinigameSettings s;
    s.show_fps = 1;
    s.sound_enabled = 0;
    s.game_type = 1;
    s.ship_count = 4;
    s.player_side = 1;
    s.show_names = 0;
    s.show_score = 0;
    s.keep_informed = 0;
    s.player_name = "Ace";
    s.video_chosen = 1;
    s.device_index = 3;
    s.mode_index = 9;
    // Written by the setup tool's own writer. The snapshot shows every field coming back in file
    // order.
    ASSERT_TRUE(WriteSettingsFile(MinigameSettingsPath().c_str(), s));
    LoadGameSettings();
    EXPECT_EQ(Take(), (Snapshot{{1, 0, 1, 4, 1, 0, 0, 0, 1, 3, 9, 1}, "Ace"}));
}

TEST_F(GameSettings, ReadsTheBytesLaidOutByHand)
{
    // 0xFFFFFFFF in the two index fields reads back as -1. The length 5 is followed by exactly the
    // five bytes of the name.
    WriteAll(MinigameFile(), U32(0) + U32(1) + U32(0) + U32(20) + U32(0) + U32(1) + U32(0) + U32(1) + U32(5) +
                                 "Zorro" + U32(0) + U32(0xFFFFFFFFu) + U32(0xFFFFFFFFu));
    LoadGameSettings();
    EXPECT_EQ(Take(), (Snapshot{{0, 1, 0, 20, 0, 1, 0, 1, 0, -1, -1, 1}, "Zorro"}));
}

TEST_F(GameSettings, AnEightByteFileSetsOnlyFpsAndSound)
{
    // With only two fields, the reader takes fps and sound and keeps the defaults for every field
    // from the game type on.
    WriteAll(MinigameFile(), U32(1) + U32(0));
    LoadGameSettings();
    Snapshot expected = Defaults();
    expected.ints[0] = 1;
    expected.ints[1] = 0;
    EXPECT_EQ(Take(), expected);
}

TEST_F(GameSettings, NameLengths)
{
    // head holds the eight options with ship count 8, and tail holds the three video fields 1, 2
    // and 3.
    const std::string head = U32(1) + U32(1) + U32(1) + U32(8) + U32(1) + U32(1) + U32(1) + U32(1);
    const std::string tail = U32(1) + U32(2) + U32(3);
    const std::vector<int32_t> read_all = {1, 1, 1, 8, 1, 1, 1, 1, 1, 2, 3, 1};
    // When the name can't be read, the reading stops there. The options are set, the video fields
    // keep the scrambled 42 and the name stays "Player".
    const std::vector<int32_t> name_stops = {1, 1, 1, 8, 1, 1, 1, 1, 42, 42, 42, 1};
    struct Case {
        const char *what;
        std::string bytes;
        Snapshot expected;
    };
    // 99 bytes is the longest name taken, and 100 stops the read. A length of 0xFFFFFFFF leaves
    // "Player" yet still reads the video fields right after it. A length past the data or a
    // two-byte length field stops the read. If only the mode field is missing, video_chosen and
    // the device are still set.
    const std::vector<Case> cases = {
        {"length 0 gives an empty name", head + U32(0) + tail, {read_all, ""}},
        {"negative length", head + U32(0xFFFFFFFFu) + tail, {read_all, "Player"}},
        {"longest name", head + U32(99) + std::string(99, 'q') + tail, {read_all, std::string(99, 'q')}},
        {"beyond the bound", head + U32(100) + std::string(100, 'q') + tail, {name_stops, "Player"}},
        {"huge length", head + U32(0x7FFFFFFF) + "abc", {name_stops, "Player"}},
        {"beyond the file", head + U32(20) + "abc" + tail, {name_stops, "Player"}},
        {"length cut short", head + U32(3).substr(0, 2), {name_stops, "Player"}},
        {"indices cut short", head + U32(2) + "Al" + U32(1) + U32(2), {{1, 1, 1, 8, 1, 1, 1, 1, 1, 2, 42, 1}, "Al"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Scrambled again for each case, so no case sees values left by the one before.
        Scramble();
        WriteAll(MinigameFile(), c.bytes);
        LoadGameSettings();
        EXPECT_EQ(Take(), c.expected);
    }
}

// A count above the setup programs' range keeps the default, and the
// fields after it are still read.
TEST_F(GameSettings, ShipCountsBeyondTheSetupRangeKeepTheDefault)
{
    // Counts up to 20 are taken as stored, 0 included, while 21 and larger give the default 12. In
    // every case the side, the name and the video fields after the count are still read as
    // written.
    const struct {
        uint32_t stored;
        int32_t read;
    } cases[] = {{20, 20}, {3, 3}, {0, 0}, {21, 12}, {2000000, 12}, {0x7FFFFFFF, 12}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        Scramble();
        WriteAll(MinigameFile(), U32(0) + U32(1) + U32(0) + U32(c.stored) + U32(1) + U32(0) + U32(0) + U32(0) +
                                     U32(3) + "Ace" + U32(1) + U32(2) + U32(3));
        LoadGameSettings();
        EXPECT_EQ(Take(), (Snapshot{{0, 1, 0, c.read, 1, 0, 0, 0, 1, 2, 3, 1}, "Ace"}));
    }
}

TEST_F(GameSettings, ReadingTwiceGivesTheSameResult)
{
    WriteAll(MinigameFile(), U32(1) + U32(0) + U32(1) + U32(5) + U32(1) + U32(0) + U32(0) + U32(0) + U32(4) + "Nova" +
                                 U32(1) + U32(0) + U32(2));
    LoadGameSettings();
    const Snapshot first = Take();
    // A second read over globals already set by the first must give the same snapshot.
    LoadGameSettings();
    EXPECT_EQ(Take(), first);
    EXPECT_EQ(std::string(player_name), "Nova");
}

} // namespace
