// The bin of ended sounds' memory: what is taken again, and the bound.
#include "dsound/sample_memory_bin.h"

#include <gtest/gtest.h>

using vx::dsound::SampleMemoryBin;

namespace {

SampleMemoryBin::Memory MemoryOf(size_t size, ALuint al_buffer)
{
    SampleMemoryBin::Memory m;
    m.bytes.resize(size);
    m.al_buffer = al_buffer;
    return m;
}

TEST(SampleMemoryBin, TakesTheNewestOfTheSameSizeOnly)
{
    SampleMemoryBin bin(1 << 20);
    EXPECT_TRUE(bin.Keep(MemoryOf(1000, 1)).empty());
    SampleMemoryBin::Memory second = MemoryOf(1000, 2);
    const uint8_t *second_bytes = second.bytes.data();
    EXPECT_TRUE(bin.Keep(std::move(second)).empty());
    EXPECT_TRUE(bin.Keep(MemoryOf(2000, 3)).empty());

    EXPECT_TRUE(bin.Take(1500).bytes.empty());
    SampleMemoryBin::Memory taken = bin.Take(1000);
    EXPECT_EQ(taken.al_buffer, 2u);
    EXPECT_EQ(taken.bytes.data(), second_bytes);
    EXPECT_EQ(bin.Take(1000).al_buffer, 1u);
    EXPECT_TRUE(bin.Take(1000).bytes.empty());
    EXPECT_EQ(bin.Take(2000).al_buffer, 3u);
    EXPECT_EQ(bin.bytes(), 0u);
}

TEST(SampleMemoryBin, GivesUpTheOldestBeyondItsBound)
{
    // Each store and its OpenAL copy weigh 2 x 1000 bytes: three fit.
    SampleMemoryBin bin(6500);
    std::vector<ALuint> given_up;
    for (ALuint name = 1; name <= 5; ++name)
        for (ALuint gone : bin.Keep(MemoryOf(1000, name)))
            given_up.push_back(gone);
    EXPECT_EQ(given_up, (std::vector<ALuint>{1, 2}));
    EXPECT_LE(bin.bytes(), 6500u);
    EXPECT_EQ(bin.Clear(), (std::vector<ALuint>{3, 4, 5}));
    EXPECT_EQ(bin.bytes(), 0u);
}

TEST(SampleMemoryBin, OneLargeBlockPushesOutAsManyOldOnesAsItNeeds)
{
    // Four stores of 1000 bytes, the first and third with an OpenAL copy:
    // 6000 bytes. One of 2500 bytes and its copy needs three of them gone.
    SampleMemoryBin bin(6000);
    for (ALuint name = 1; name <= 4; ++name)
        EXPECT_TRUE(bin.Keep(MemoryOf(1000, name % 2 ? name : 0)).empty());
    EXPECT_EQ(bin.Keep(MemoryOf(2500, 9)), (std::vector<ALuint>{1, 3}));
    EXPECT_EQ(bin.bytes(), 6000u);
    EXPECT_EQ(bin.Take(1000).al_buffer, 0u);   // the fourth, without a copy
    EXPECT_TRUE(bin.Take(1000).bytes.empty());
    EXPECT_EQ(bin.Take(2500).al_buffer, 9u);
}

TEST(SampleMemoryBin, KeepsNothingLargerThanItsBound)
{
    SampleMemoryBin bin(1500);
    EXPECT_EQ(bin.Keep(MemoryOf(1000, 7)), (std::vector<ALuint>{7}));
    EXPECT_TRUE(bin.Keep(MemoryOf(1000, 0)).empty()); // no copy: 1000 bytes fit
    EXPECT_EQ(bin.bytes(), 1000u);
    SampleMemoryBin exact(2000);  // a store and its copy of just the bound fit
    EXPECT_TRUE(exact.Keep(MemoryOf(1000, 8)).empty());
    EXPECT_EQ(exact.bytes(), 2000u);
}

} // namespace
