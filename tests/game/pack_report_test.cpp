// What the player is told of the pack's losses once the match runs: each
// new cause once, whatever its figures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <unistd.h>

#include "engine/resource_losses.h"
#include "engine/resource_pack.h"
#include "game/pack_report.h"

namespace {

int LinesWith(const std::string &text, const std::string &words)
{
    int lines = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines += line.find(words) != std::string::npos;
    return lines;
}

TEST(PackReport, ALaterLossIsSaidOnceWhateverItsFigures)
{
    // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must be a writable char array
    // and not a string literal.
    char pattern[] = "/tmp/vx_pack_report_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    // Called again after the pack's block, so the losses noted here sit between two calls of
    // ForgetLostResources.
    ForgetLostResources();
    {
        ResourcePack pack((dir + "/kelvara.pak").c_str(), 0);
        // Said at start already.
        NoteLostResource("earthmap.jpg", "it is 6000 x 4370 pixels, more than the game can hold");
        SayLossesAsTheyHappen(pack);
        // Capture starts only after the start-up report, so earthmap.jpg's line never lands in the
        // captured text.
        testing::internal::CaptureStderr();
        NoteLostResource("ship02.gif", "it is 16384 x 9000 pixels, more than the game can hold");
        // cross00.jpg and cross01.jpg share one cause but differ in figures (801 vs 977 MiB held);
        // only the first may be printed.
        NoteLostResource("cross00.jpg", "it is 6000 x 4000 pixels, more than the room left of the 1024 MiB the game "
                                        "keeps for its pictures (801 MiB of them are held)");
        NoteLostResource("cross01.jpg", "it is 4000 x 3000 pixels, more than the room left of the 1024 MiB the game "
                                        "keeps for its pictures (977 MiB of them are held)");
        NoteLostResource("sun00.jpg", "not a picture it can read");
        NoteLostResource("sun01.jpg", "not a picture it can read");
        NoteLostResource("star00.jpg", "the game ran out of memory for it");
        NoteLostResource("star01.jpg", "the game ran out of memory for it");
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(LinesWith(said, "ship02.gif"), 0) << said;
        EXPECT_EQ(LinesWith(said, "vexmoor_mg: the resource pack " + dir + "/kelvara.pak: cross00.jpg cannot be read "
                                  "(it is 6000 x 4000 pixels, more than the room left of the 1024 MiB the game keeps "
                                  "for its pictures (801 MiB of them are held)); the game runs without it"),
                  1)
            << said;
        EXPECT_EQ(LinesWith(said, "cross01.jpg"), 0) << said;
        EXPECT_EQ(LinesWith(said, "sun00.jpg cannot be read (not a picture it can read)"), 1) << said;
        EXPECT_EQ(LinesWith(said, "sun01.jpg"), 0) << said;
        // The out-of-memory message is worded differently: it names the file first and then the
        // pack.
        EXPECT_EQ(LinesWith(said, "vexmoor_mg: the game ran out of memory for star00.jpg of the resource pack " + dir +
                                      "/kelvara.pak; the game runs without it"),
                  1)
            << said;
        EXPECT_EQ(LinesWith(said, "star01.jpg"), 0) << said;
        // Three lines are expected, for cross00, sun00 and star00; the four repeats of a cause add
        // none.
        EXPECT_EQ(LinesWith(said, "vexmoor_mg: "), 3) << said;
    }
    ForgetLostResources();
    // Quoting the path keeps the shell from splitting it.
    std::system(("rm -rf '" + dir + "'").c_str());
}

} // namespace
