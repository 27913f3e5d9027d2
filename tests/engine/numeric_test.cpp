/*
 * Tests the engine's numeric helpers against fixed expectations. It covers how one 15-bit draw of
 * the run-time's generator maps to an integer or float range, how many draws each random helper
 * takes, integer and float min/max, and packing an alpha value above a colour bit field. The
 * random tests reseed with crt_srand, so the recorded draws and the helpers' draws come from the
 * same sequence.
 */
#include "engine/numeric.h"

#include <gtest/gtest.h>

#include "platform/kernel.h"

namespace {

struct IntCase {
    int raw;
    int32_t n;
    int32_t want;
};

TEST(RandomInt, MapsOneDrawToARange)
{
    // Rows expect raw × n / 32767, truncated and capped at n − 1. Raw 32767 with n 10 gives 10,
    // which is capped to 9. With n 0 every raw gives −1, because the cap n − 1 is −1.
    const IntCase cases[] = {
        {0, 10, 0},
        {32767, 10, 9},    // 10 exactly: the top value takes it
        {16383, 2, 0},     // 0.99997 truncated
        {16384, 2, 1},     // 1.00003
        {3276, 10, 0},     // 0.99979
        {3277, 10, 1},     // 1.00009
        {32766, 10, 9},    // 9.9997
        {0, 1, 0},
        {32767, 1, 0},
        {0, 0, -1},
        {32767, 0, -1},
        {32767, 32768, 32767},
        {100, 32768, 100}, // 100.003
    };
    for (const IntCase &c : cases)
        EXPECT_EQ(RandomIntFrom(c.raw, c.n), c.want) << "raw " << c.raw << " n " << c.n;
}

TEST(RandomFloat, MapsOneDrawToZeroThroughTheBound)
{
    // Expected values follow raw / 32767 × bound, so raw 32767 returns the bound itself. A
    // negative bound gives a negative result: 8192 / 32767 × −4 is −1.000031.
    EXPECT_EQ(RandomFloatFrom(0, 2.0f), 0.0f);
    EXPECT_EQ(RandomFloatFrom(32767, 2.0f), 2.0f);
    EXPECT_EQ(RandomFloatFrom(32767, 0.3f), 0.3f);
    EXPECT_NEAR(RandomFloatFrom(16383, 2.0f), 0.999969f, 1e-6f);
    EXPECT_NEAR(RandomFloatFrom(1, 32767.0f), 1.0f, 1e-6f);
    EXPECT_NEAR(RandomFloatFrom(8192, -4.0f), -1.000031f, 1e-6f);
}

// The helpers take exactly one value of the run-time's generator per call,
// in order: the game's behaviour depends on the order of draws.
TEST(RandomHelpers, EachCallTakesOneDrawOfTheGenerator)
{
    const unsigned seed = 20261215;
    int raw[12];
    crt_srand(seed);
    for (int &r : raw)
        r = crt_rand();

    crt_srand(seed);
    EXPECT_EQ(RandomInt(10), RandomIntFrom(raw[0], 10));
    EXPECT_EQ(RandomFloat(5.0f), RandomFloatFrom(raw[1], 5.0f));
    // RandomInt(0) still takes a draw, raw[2], though its result is −1 whatever the draw;
    // OneInN(3) then reads raw[3].
    EXPECT_EQ(RandomInt(0), -1);
    EXPECT_EQ(OneInN(3), RandomIntFrom(raw[3], 3) == 0);
    EXPECT_EQ(RandomInt(1000), RandomIntFrom(raw[4], 1000));
    // OneInN(n) is true when the mapped draw is 0. With n 1 every draw maps to 0 and with n 0
    // every draw maps to −1, yet each call still uses one draw. So raw[5] and raw[6] are consumed
    // and the next plain draw is raw[7].
    EXPECT_TRUE(OneInN(1));
    EXPECT_FALSE(OneInN(0));
    EXPECT_EQ(crt_rand(), raw[7]);
}

TEST(RandomHelpers, DrawsHaveFifteenBits)
{
    crt_srand(1);
    int lo = 32767, hi = 0;
    bool seen[10] = {};
    // Each pass takes three draws. After 100000 passes, the raw draws must have come within 100 of
    // both ends of 0..32767, and RandomInt(10) must have produced every value 0 to 9.
    for (int i = 0; i < 100000; ++i) {
        int r = crt_rand();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 32767);
        lo = r < lo ? r : lo;
        hi = r > hi ? r : hi;
        int v = RandomInt(10);
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 9);
        seen[v] = true;
        float f = RandomFloat(1.0f);
        ASSERT_GE(f, 0.0f);
        ASSERT_LE(f, 1.0f);
    }
    EXPECT_LT(lo, 100);
    EXPECT_GT(hi, 32667);
    for (int v = 0; v < 10; ++v)
        EXPECT_TRUE(seen[v]) << v;
}

TEST(MinMax, TieAndOrder)
{
    EXPECT_EQ(MaxInt(3, 5), 5);
    EXPECT_EQ(MaxInt(5, 3), 5);
    EXPECT_EQ(MaxInt(-2, -2), -2);
    EXPECT_EQ(MinInt(3, 5), 3);
    EXPECT_EQ(MinInt(5, 3), 3);
    EXPECT_EQ(MinInt(-7, 2), -7);
    EXPECT_EQ(MaxFloat(1.5f, -2.0f), 1.5f);
    EXPECT_EQ(MaxFloat(-2.0f, 1.5f), 1.5f);
    EXPECT_EQ(MinFloat(1.5f, -2.0f), -2.0f);
    EXPECT_EQ(MinFloat(-2.0f, 1.5f), -2.0f);
}

TEST(BitFields, BitCountAndMaskMaximum)
{
    // BitCount counts set bits wherever they are, so 0x80000001 gives 2. MaskMaximum depends only
    // on that count as 2^bits − 1, so 0x0F00 and 0xF000 both give 15 and a full 32-bit mask gives
    // 0xFFFFFFFF.
    const struct {
        uint32_t mask;
        int32_t bits;
        uint32_t maximum;
    } cases[] = {
        {0x00000000u, 0, 0},
        {0x00000001u, 1, 1},
        {0x00000F00u, 4, 15},
        {0x0000F000u, 4, 15},
        {0x00008000u, 1, 1},
        {0x0000F800u, 5, 31},
        {0x000007E0u, 6, 63},
        {0xFF000000u, 8, 255},
        {0x80000001u, 2, 3},
        {0x7FFFFFFFu, 31, 0x7FFFFFFFu},
        {0xFFFFFFFFu, 32, 0xFFFFFFFFu},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(BitCount(c.mask), c.bits) << std::hex << c.mask;
        EXPECT_EQ(MaskMaximum(c.mask), c.maximum) << std::hex << c.mask;
    }
}

TEST(BitFields, PackAlpha16PlacesAlphaAboveTheColour)
{
    // 4-4-4-4: alpha 255 gives 14 of 15 (alpha / 256 x maximum).
    EXPECT_EQ(PackAlpha16(0x0ABC, 0x0FFF, 255, 15), 0xEABC);
    EXPECT_EQ(PackAlpha16(0x0ABC, 0x0FFF, 128, 15), 0x7ABC); // 7.5
    EXPECT_EQ(PackAlpha16(0x0ABC, 0x0FFF, 0, 15), 0x0ABC);
    // Bits outside the colour mask are replaced, not kept.
    EXPECT_EQ(PackAlpha16(0xFABC, 0x0FFF, 0, 15), 0x0ABC);
    EXPECT_EQ(PackAlpha16(0xFABC, 0x0FFF, 64, 15), 0x3ABC); // 3.75
    // 1-5-5-5: even alpha 255 stays below the one-bit maximum.
    EXPECT_EQ(PackAlpha16(0xFFFF, 0x7FFF, 255, 1), 0x7FFF);
    // Whatever does not fit in 16 bits is dropped.
    EXPECT_EQ(PackAlpha16(0x0ABC, 0x0FFF, 255, 255), 0xEABC); // 254 << 12
}

TEST(BitFields, PackAlpha32PlacesAlphaAboveTheColour)
{
    // 8-8-8-8: alpha 255 gives the full maximum (alpha / 255 x maximum).
    EXPECT_EQ(PackAlpha32(0x00123456u, 0x00FFFFFFu, 255, 255), 0xFF123456u);
    // Colour bits outside the mask are dropped, so the 0xAA above the 24-bit field does not
    // survive even with alpha 0.
    EXPECT_EQ(PackAlpha32(0xAA123456u, 0x00FFFFFFu, 0, 255), 0x00123456u);
    EXPECT_EQ(PackAlpha32(0x00123456u, 0x00FFFFFFu, 100, 15), 0x05123456u); // 5.88
    EXPECT_EQ(PackAlpha32(0x00123456u, 0x00FFFFFFu, 100, 255), 0x64123456u);
    // Narrower colour field: alpha starts right above it.
    EXPECT_EQ(PackAlpha32(0xFFFF0ABCu, 0x00000FFFu, 255, 15), 0x0000FABCu);
}

} // namespace
