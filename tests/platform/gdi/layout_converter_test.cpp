// Conversion between pixel layouts through kept tables: every pair of
// layouts gives what the colour round trip gives, whichever pairs came
// before it, and past the pairs kept too.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gdi/pixels.h"

using namespace vx::gdi;

namespace {

Canvas Layout(int bpp, uint32_t red, uint32_t green, uint32_t blue)
{
    Canvas c;
    SetFormat(&c, bpp, red, green, blue);
    return c;
}

// Raw values spread over the whole of a layout's pixel values.
std::vector<uint32_t> Samples(const Canvas &c)
{
    std::vector<uint32_t> raw;
    const uint32_t mask = RawMask(c);
    for (uint32_t i = 0; i < 4096; ++i)
        raw.push_back((i * 2654435761u) & mask);
    raw.push_back(mask);
    raw.push_back(0);
    return raw;
}

size_t Mismatches(const Canvas &src, const Canvas &dst)
{
    const LayoutConverter convert(src, dst);
    size_t wrong = 0;
    for (uint32_t raw : Samples(src))
        wrong += convert(raw) != ColorToRaw(dst, RawToColor(src, raw));
    return wrong;
}

TEST(LayoutConverter, EveryPairConvertsAsTheColourRoundTrip)
{
    const Canvas layouts[] = {
        Layout(16, 0x7C00, 0x03E0, 0x001F),       Layout(16, 0xF800, 0x07E0, 0x001F),
        Layout(32, 0xFF0000, 0x00FF00, 0x0000FF), Layout(32, 0x0000FF, 0x00FF00, 0xFF0000),
        Layout(24, 0xFF0000, 0x00FF00, 0x0000FF), Layout(16, 0x001F, 0x07E0, 0xF800),
    };
    // Twice round, so that the second meets every pair's kept tables
    // after the other pairs' were made.
    for (int round = 0; round < 2; ++round)
        for (const Canvas &src : layouts)
            for (const Canvas &dst : layouts) {
                SCOPED_TRACE(testing::Message() << "round " << round << ", " << src.bpp << " bits " << std::hex
                                                << src.red.mask << " to " << dst.bpp << " bits " << dst.red.mask);
                EXPECT_EQ(Mismatches(src, dst), 0u);
            }
}

TEST(LayoutConverter, PairsBeyondTheKeptOnesStillConvert)
{
    // Forty layouts a file's masks could give: red moving through the word.
    const Canvas src = Layout(16, 0xF800, 0x07E0, 0x001F);
    for (int shift = 0; shift < 40; ++shift) {
        SCOPED_TRACE(testing::Message() << "red at bit " << shift % 24);
        const Canvas dst = Layout(32, 0xFFu << (shift % 24), shift < 24 ? 0xFF00u : 0xFF000000u, 0x00FFu);
        EXPECT_EQ(Mismatches(src, dst), 0u);
    }
}

// A converter not yet given its layouts, as a blit holds one before it
// knows them: its values come back as they went in.
TEST(LayoutConverter, UnassignedGivesValuesBackUnchanged)
{
    const LayoutConverter convert;
    for (uint32_t raw : {0u, 0x1234u, 0x00FF8040u, 0xFFFFFFFFu})
        EXPECT_EQ(convert(raw), raw) << std::hex << raw;
}

} // namespace
