// The rasterizer's room: which blocks get a mapping of their own.
#include <gtest/gtest.h>

#include <cstring>

#include "d3d/room_memory.h"

using namespace vxd3d;

// Blocks from kOwnMappingBytes up are mapped on their own and handed back
// whole; smaller ones come from the heap. Each size round the threshold
// comes and goes through the same kind of room, and is usable to its end.
TEST(RoomMemory, BlocksFromTheThresholdUpHaveAMappingOfTheirOwn)
{
    struct Case {
        size_t bytes;
        bool own_mapping;
    };
    const Case cases[] = {{1, false},
                          {kOwnMappingBytes - 1, false},
                          {kOwnMappingBytes, true},
                          {kOwnMappingBytes + 1, true},
                          {3 * kOwnMappingBytes, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes);
        const size_t before = MappedRoom();
        void *block = TakeRoom(c.bytes);
        ASSERT_NE(block, nullptr);
        std::memset(block, 0x5A, c.bytes);
        const size_t held = MappedRoom() - before;
        if (c.own_mapping)
            EXPECT_GE(held, c.bytes);
        else
            EXPECT_EQ(held, 0u);
        GiveRoom(block, c.bytes);
        EXPECT_EQ(MappedRoom(), before);
    }
}
