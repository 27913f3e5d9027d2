// The judge's words: which OpenGL renderers draw on the CPU, and the line
// in which it answers the game.
#include <gtest/gtest.h>

#include <string>

#include "ddraw/present_path.h"

namespace {

using vx::ddraw::Verdict;

// The upper-case "LLVMPIPE" name is expected on the CPU, so the check must ignore case. The Radeon
// name mentions LLVM and the virgl name wraps a hardware name, and both must stay GPUs, so
// matching on "LLVM" alone or on any text inside the name would fail. An empty name counts as a
// GPU.
TEST(PresentPath, CpuRasterisersAreToldFromGpusByTheirNames)
{
    const struct {
        const char *name;
        bool on_cpu;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Mesa DRI swrast", true},
        {"Software Rasterizer", true},
        {"LLVMPIPE (LLVM 19.1.7, 128 BITS)", true},
        {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", false},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
        {"virgl (Intel(R) UHD Graphics 630)", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(vx::ddraw::IsSoftwareRenderer(c.name), c.on_cpu) << c.name;
}

// A line is the verdict's word ("gpu", "cpu" or "none"), one space, then the text unchanged.
// Reading it back must give the same verdict and the same text, including parentheses and commas.
TEST(PresentPath, EachVerdictIsReadBackAsItWasSaid)
{
    const struct {
        Verdict verdict;
        const char *what, *line;
    } cases[] = {
        {Verdict::kGpu, "opengl on Radeon RX 6600", "gpu opengl on Radeon RX 6600"},
        {Verdict::kCpu, "opengl on llvmpipe (LLVM 15.0.6, 256 bits)", "cpu opengl on llvmpipe (LLVM 15.0.6, 256 bits)"},
        {Verdict::kNoRenderer, "Couldn't find matching render driver", "none Couldn't find matching render driver"},
    };
    for (const auto &c : cases) {
        const std::string line = vx::ddraw::VerdictLine(c.verdict, c.what);
        EXPECT_EQ(line, c.line);
        std::string what;
        // The verdict is the return value, and the text after the word and its space goes into
        // *what.
        EXPECT_EQ(vx::ddraw::ReadVerdictLine(line, &what), c.verdict) << line;
        EXPECT_EQ(what, c.what);
    }
}

// A judge that says its word alone (a stand-in, or a driver with no words
// for why) is read by the word, naming nothing.
TEST(PresentPath, AWordAloneIsReadByItself)
{
    const struct {
        const char *line;
        Verdict verdict;
    } cases[] = {{"gpu", Verdict::kGpu}, {"cpu", Verdict::kCpu}, {"none", Verdict::kNoRenderer}};
    // A bare word must still set *what, here to the empty string over "untouched", unlike the
    // lines that are no answer.
    for (const auto &c : cases) {
        std::string what = "untouched";
        EXPECT_EQ(vx::ddraw::ReadVerdictLine(c.line, &what), c.verdict) << c.line;
        EXPECT_EQ(what, "") << c.line;
    }
}

TEST(PresentPath, AnAnswerIsOneLineWhateverTheDriverSays)
{
    // Each '\n' and '\r' in the driver's text becomes one space, trailing '\r' included, so the
    // answer cannot be split across lines when it is read.
    EXPECT_EQ(vx::ddraw::VerdictLine(Verdict::kNoRenderer, "no display\nat all\r"), "none no display at all ");
}

TEST(PresentPath, AnyOtherLineIsNoAnswer)
{
    // The word is matched exactly and case-sensitively at the line's start and must be followed by
    // a space or the end. Upper case, a longer word, a leading space and no separator all fail.
    for (const char *line : {"", "GPU opengl", "cpux opengl", "maybe", " cpu opengl", "gpuopengl"}) {
        std::string what = "untouched";
        EXPECT_EQ(vx::ddraw::ReadVerdictLine(line, &what), Verdict::kNoAnswer) << "'" << line << "'";
        // On no answer *what is left as it was.
        EXPECT_EQ(what, "untouched");
    }
}

} // namespace
