/*
 * Checks the runtime's rand against its seed, range and exact recurrence, and checks GetTickCount
 * under the testing hooks. A fixed seed overrides whatever crt_srand gets until it is freed, and
 * the tick count can be set and advanced by hand, wraps at 32 bits, and can go back to real time.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/kernel.h"
#include "platform/testing/clock.h"
#include "platform/testing/rand.h"

namespace {

TEST(CrtRand, StaysInTheFifteenBitRangeAndCoversIt)
{
    crt_srand(12345);
    int lowest = CRT_RAND_MAX, highest = 0;
    for (int i = 0; i < 200000; ++i) {
        int r = crt_rand();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, CRT_RAND_MAX);
        lowest = std::min(lowest, r);
        highest = std::max(highest, r);
    }
    EXPECT_LT(lowest, 10);
    EXPECT_GT(highest, CRT_RAND_MAX - 10);
}

TEST(CrtRand, SameSeedSameSequenceOtherSeedOther)
{
    auto draw = [](unsigned seed) {
        crt_srand(seed);
        std::vector<int> v;
        for (int i = 0; i < 8; ++i)
            v.push_back(crt_rand());
        return v;
    };
    EXPECT_EQ(draw(7), draw(7));
    EXPECT_NE(draw(7), draw(8));
}

TEST(CrtRand, FollowsTheLinearCongruentialRecurrence)
{
    // state' = state * 214013 + 2531011; the value is bits 16..30 of state'.
    crt_srand(1);
    // For seed 1 the state becomes 2745024, and 2745024 >> 16 is 41, so the first draw must be 41.
    uint32_t state = 1u * 214013u + 2531011u;
    EXPECT_EQ(crt_rand(), static_cast<int>((state >> 16) & 0x7FFF));
    EXPECT_EQ(crt_rand(), 18467); // the second draw from seed 1, worked by hand
}

TEST(CrtRand, AFixedSeedOverridesTheOneGivenUntilFreed)
{
    auto first_after = [](unsigned seed) {
        crt_srand(seed);
        return crt_rand();
    };
    const int of_7 = first_after(7), of_8 = first_after(8);
    ASSERT_NE(of_7, of_8);
    vx::testing::FixRandSeed(7);
    EXPECT_EQ(first_after(8), of_7);
    vx::testing::FreeRandSeed();
    EXPECT_EQ(first_after(8), of_8);
}

TEST(TickCount, CanBeDrivenAndReleased)
{
    vx::testing::SetTickCount(1000);
    EXPECT_EQ(GetTickCount(), 1000u);
    vx::testing::AdvanceTickCount(25);
    EXPECT_EQ(GetTickCount(), 1025u);
    // 0xFFFFFFF0 plus 0x20 is 0x100000010, and kept to 32 bits that leaves 0x10.
    vx::testing::SetTickCount(0xFFFFFFF0u);
    vx::testing::AdvanceTickCount(0x20);
    EXPECT_EQ(GetTickCount(), 0x10u) << "32 bits, wrapping";
    vx::testing::UseRealTickCount();
    DWORD a = GetTickCount();
    Sleep(20);
    DWORD b = GetTickCount();
    // Unsigned subtraction gives the right difference even if the real count wraps between the two
    // reads.
    EXPECT_GE(b - a, 19u);
}

} // namespace
