/*
 * Exercises ImageStream over three kinds of backing: a growable memory buffer made by Open, a
 * caller's fixed buffer, and an attached FILE. The memory tests pin capacity growth in 4096-byte
 * pages, item counts in the manner of fread, and seeking past the end. Other tests check that a
 * never-opened stream refuses every call and that Close returns -1 for attached storage and leaves
 * it usable. A moved-from stream has no handle. Size must not disturb a file's position or its
 * end-of-file flag.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "image/image_stream.h"

TEST(ImageStream, MemoryGrowsInPagesOf4096)
{
    ImageStream one(ImageStream::kMemory);
    ASSERT_NE(one.Open(nullptr, nullptr), nullptr);
    EXPECT_EQ(one.PutC(7), 7);
    // A single byte already takes a whole page, so the capacity is 4096 and not 1.
    EXPECT_EQ(one.GetCapacity(), 4096);

    ImageStream big(ImageStream::kMemory);
    big.Open(nullptr, nullptr);
    std::vector<uint8_t> data(4097, 1);
    EXPECT_EQ(big.Write(data.data(), 1, data.size()), 4097u);
    // 4097 bytes cross one page boundary, so the capacity rounds up to two pages while Size
    // reports only the bytes written.
    EXPECT_EQ(big.GetCapacity(), 8192);
    EXPECT_EQ(big.Size(), 4097);
}

TEST(ImageStream, ClosedStreamRefusesEverything)
{
    // Never opened: each call gives its failure value, but Close reports 0 rather than -1.
    ImageStream s(ImageStream::kMemory);
    uint8_t b = 1;
    EXPECT_EQ(s.Write(&b, 1, 1), 0u);
    EXPECT_EQ(s.Read(&b, 1, 1), 0u);
    EXPECT_EQ(s.Seek(5, SEEK_SET), 0);
    EXPECT_EQ(s.Tell(), -1);
    EXPECT_EQ(s.GetC(), -1);
    EXPECT_EQ(s.PutC(1), -1);
    EXPECT_EQ(s.Close(), 0);
}

TEST(ImageStream, ReadCountsWholeItems)
{
    uint8_t buffer[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    ImageStream s(buffer, 10);
    uint8_t out[12] = {0};
    // Three items of 4 bytes ask for 12 of the 10 bytes. Only two whole items count, yet the
    // position reaches 10 and out[9] holds 9, so the partial third item's bytes are still copied.
    EXPECT_EQ(s.Read(out, 4, 3), 2u);
    EXPECT_EQ(s.Tell(), 10);
    EXPECT_EQ(out[9], 9);
    EXPECT_EQ(s.Eof(), 1);
}

TEST(ImageStream, SeekBeyondEndThenWriteFillsGap)
{
    ImageStream s(ImageStream::kMemory);
    s.Open(nullptr, nullptr);
    s.Write("abc", 1, 3);
    // Seeking 100 past a 3-byte end succeeds. A read there yields nothing and sets Eof, and a
    // write at offset 103 makes the size 104.
    EXPECT_EQ(s.Seek(100, SEEK_END), 0);
    uint8_t b;
    EXPECT_EQ(s.Read(&b, 1, 1), 0u);
    EXPECT_EQ(s.Eof(), 1);
    EXPECT_EQ(s.Write("z", 1, 1), 1u);
    EXPECT_EQ(s.Size(), 104);
    EXPECT_EQ(s.GetData()[103], 'z');
}

TEST(ImageStream, NegativeSeekFailsAndKeepsPosition)
{
    uint8_t buffer[4] = {1, 2, 3, 4};
    ImageStream s(buffer, 4);
    s.Seek(2, SEEK_SET);
    // Negative targets and the unknown origin 7 each return -1 without moving, so GetC still reads
    // buffer[2], which is 3.
    EXPECT_EQ(s.Seek(-1, SEEK_SET), -1);
    EXPECT_EQ(s.Tell(), 2);
    EXPECT_EQ(s.Seek(-3, SEEK_CUR), -1);
    EXPECT_EQ(s.Seek(1, 7), -1);
    EXPECT_EQ(s.Tell(), 2);
    EXPECT_EQ(s.GetC(), 3);
}

TEST(ImageStream, AttachedStreamsAreNotClosed)
{
    FILE *f = tmpfile();
    ASSERT_NE(f, nullptr);
    {
        ImageStream s(f);
        // Closing an attached FILE returns -1, and the FILE outlives the stream, as the fputc
        // below shows.
        EXPECT_EQ(s.Close(), -1);
        EXPECT_EQ(s.Write("xy", 1, 2), 2u);
    }
    EXPECT_EQ(fputc('z', f), 'z'); // still open
    fclose(f);

    uint8_t buffer[4] = {1, 2, 3, 4};
    ImageStream m(buffer, 4);
    EXPECT_EQ(m.Close(), -1);
    EXPECT_EQ(m.GetC(), 1);
    // A caller's buffer is never reallocated: writes beyond it fail.
    m.Seek(0, SEEK_END);
    EXPECT_EQ(m.Write("abc", 1, 3), 0u);
    EXPECT_EQ(m.PutC(9), -1);
}

TEST(ImageStream, MoveLeavesTheSourceClosed)
{
    ImageStream a(ImageStream::kMemory);
    a.Open(nullptr, nullptr);
    a.Write("hello", 1, 5);
    ImageStream b(std::move(a));
    // The source gives up its handle, and the bytes written through it are reported by the new
    // owner.
    EXPECT_EQ(a.GetHandle(), nullptr);
    EXPECT_EQ(b.Size(), 5);
}

TEST(ImageStream, SizeLeavesTheEndOfFileAsItWas)
{
    // Readers test the end after a short read; asking the size in between
    // must not clear it, as a memory stream would not.
    FILE *f = tmpfile();
    ASSERT_NE(f, nullptr);
    fwrite("abcdef", 1, 6, f);
    fseek(f, 2, SEEK_SET);
    ImageStream file(f);
    char buffer[8];
    // Asking the size at position 2 leaves position and flag as they were. After a read gets 4 of
    // 8 bytes, the flag stays set across another Size call.
    EXPECT_EQ(file.Size(), 6);
    EXPECT_EQ(file.Eof(), 0);
    EXPECT_EQ(file.Tell(), 2);
    EXPECT_EQ(file.Read(buffer, 1, 8), 4u);
    EXPECT_NE(file.Eof(), 0);
    EXPECT_EQ(file.Size(), 6);
    EXPECT_NE(file.Eof(), 0);
    EXPECT_EQ(file.Tell(), 6);
    EXPECT_EQ(file.GetC(), -1);
    fclose(f);
}
