// The draw queue's kept buffers: room that steady frames need stays, room
// only a rare large frame needed goes back within two windows, straight to
// the system and without a trim of the whole heap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "allocation_count.h"
#include "d3d/band_pool.h"
#include "d3d/draw_queue.h"
#include "d3d/room_memory.h"

using namespace vxd3d;

// Stands in for the C library's: a heap-wide trim holds the frame that
// calls it up for milliseconds, so the queue must never need one.
static int trims = 0;
extern "C" int malloc_trim(size_t)
{
    ++trims;
    return 0;
}

namespace {

struct ScreenVertex {
    float x, y, z, rhw;
    DWORD color;
};

class DrawQueueRoom : public ::testing::Test {
protected:
    static constexpr int kSize = 64;

    DrawQueueRoom() : color(kSize * kSize, 0)
    {
        target.color = {(uint8_t *)color.data(), kSize * 4, kSize, kSize, PixelFmt::XRGB8888};
        clip.x1 = clip.y1 = kSize;
        state.z_enable = false;
        geom.cull = 1;  // none
        geom.lighting = false;
        geom.viewport = {0, 0, kSize, kSize, 0.0f, 1.0f};
    }

    // One drawing of `triangles` small triangles in a single call.
    void DrawFrame(size_t triangles) { DrawFrame(queue, {triangles}); }

    // `count` white triangles of `side` pixels, laid out in rows.
    static std::vector<ScreenVertex> Triangles(size_t count, float side)
    {
        std::vector<ScreenVertex> v;
        for (size_t i = 0; i < count; ++i) {
            const float x = (float)(i % 60), y = (float)(i / 60 % 60);
            v.push_back({x, y, 0.5f, 1.0f, 0xFFFFFFFF});
            v.push_back({x + side, y, 0.5f, 1.0f, 0xFFFFFFFF});
            v.push_back({x, y + side, 0.5f, 1.0f, 0xFFFFFFFF});
        }
        return v;
    }

    // One drawing of a call per entry, of that many small triangles.
    void DrawFrame(DrawQueue &q, const std::vector<size_t> &calls)
    {
        for (size_t triangles : calls) {
            const std::vector<ScreenVertex> v = Triangles(triangles, 3);
            q.AddDraw(target, state, clip, geom, D3DPT_TRIANGLELIST, D3DFVF_XYZRHW | D3DFVF_DIFFUSE, v.data(),
                      (DWORD)v.size(), nullptr, (DWORD)v.size());
        }
        q.Finish(nullptr);
    }

    std::vector<uint32_t> color;
    RasterTarget target;
    RasterClip clip;
    PixelState state;
    GeomState geom;
    DrawQueue queue;
};

TEST_F(DrawQueueRoom, ARareLargeFramesRoomGoesBack)
{
    DrawFrame(10);
    const size_t small = queue.RoomHeld();
    const std::vector<uint32_t> small_frame = color;
    DrawFrame(3000);
    const size_t large = queue.RoomHeld();
    ASSERT_GT(large, 50 * small);
    // The window that saw the large frame keeps its room; the next gives it up.
    for (int i = 0; i < 2 * DrawQueue::kRoomWindow; ++i)
        DrawFrame(10);
    EXPECT_LT(queue.RoomHeld(), large / 20) << "small " << small;
    // and draws the same pixels in what is left.
    std::fill(color.begin(), color.end(), 0);
    DrawFrame(10);
    EXPECT_EQ(color, small_frame);
}

TEST_F(DrawQueueRoom, SteadyFramesKeepTheirRoom)
{
    for (int i = 0; i < 10; ++i)
        DrawFrame(500);
    const size_t held = queue.RoomHeld();
    for (int i = 0; i < 3 * DrawQueue::kRoomWindow; ++i) {
        DrawFrame(500);
        ASSERT_EQ(queue.RoomHeld(), held) << "after " << i << " more frames";
    }
}

// The room of a large frame leaves the process when the queue gives it
// back (its buffers had mappings of their own), and no trim was needed.
TEST_F(DrawQueueRoom, GivenBackRoomLeavesWithoutATrim)
{
    trims = 0;
    DrawFrame(10);
    const size_t mapped_small = MappedRoom();
    DrawFrame(3000);
    const size_t mapped_large = MappedRoom();
    ASSERT_GT(mapped_large, mapped_small + queue.RoomHeld() / 2);
    for (int i = 0; i < 2 * DrawQueue::kRoomWindow; ++i)
        DrawFrame(10);
    EXPECT_LE(MappedRoom(), mapped_small);
    EXPECT_EQ(trims, 0);
}

// The kept buffers go to the draws largest first, so each holds about
// the room of its rank: frames that draw some of the same draws need no
// more room than the frames that draw them all.
TEST_F(DrawQueueRoom, FewerDrawsOfTheSameFrameNeedNoMoreRoom)
{
    const std::vector<size_t> all = {20, 20, 2000}, some = {2000};
    DrawQueue steady;
    for (int i = 0; i < 8; ++i)
        DrawFrame(steady, all);
    for (int i = 0; i < 8; ++i)
        DrawFrame(queue, i % 2 ? some : all);
    EXPECT_LE(queue.RoomHeld(), steady.RoomHeld());
}

// Draws that no drawing of a window reached give up their room.
TEST_F(DrawQueueRoom, RanksNoLongerDrawnGoBack)
{
    DrawQueue steady;
    for (int i = 0; i < 2 * DrawQueue::kRoomWindow; ++i)
        DrawFrame(steady, {100});
    DrawFrame(queue, std::vector<size_t>(40, 100));
    for (int i = 0; i < 2 * DrawQueue::kRoomWindow; ++i)
        DrawFrame(queue, {100});
    EXPECT_LT(queue.RoomHeld(), steady.RoomHeld() * 3 / 2) << "steady " << steady.RoomHeld();
}

// Once the buffers have the room a frame needs, the same frame again,
// lit and shared out to a team, allocates nothing: no copy of its lights,
// no cursors for the team's bins.
TEST_F(DrawQueueRoom, ASteadyFrameAllocatesNothing)
{
    BandPool team(2);
    D3DLIGHT7 light{};
    light.dltType = D3DLIGHT_DIRECTIONAL;
    light.dvDirection = {0.0f, 0.0f, 1.0f};
    geom.lights = &light;
    geom.light_count = 1;
    const std::vector<std::vector<ScreenVertex>> calls = {Triangles(40, 9), Triangles(3, 9), Triangles(200, 9)};
    auto frame = [&] {
        for (const std::vector<ScreenVertex> &v : calls)
            queue.AddDraw(target, state, clip, geom, D3DPT_TRIANGLELIST, D3DFVF_XYZRHW | D3DFVF_DIFFUSE, v.data(),
                          (DWORD)v.size(), nullptr, (DWORD)v.size());
        queue.Finish(&team);
    };
    // Each member's scratch grows the first time it claims the largest
    // draw, which may take a few frames; after that none allocates.
    int allocated = -1;
    for (int i = 0; i < 20 && allocated != 0; ++i) {
        StartCountingAllocations();
        frame();
        allocated = StopCountingAllocations();
    }
    EXPECT_EQ(allocated, 0);
}

}  // namespace

// The whole pages of a block are made resident; the partial ones at its
// ends are left to whoever uses them.
TEST(RoomMemory, MakeResidentFaultsInTheWholePagesOfABlock)
{
    const size_t page = (size_t)sysconf(_SC_PAGESIZE), pages = 16;
    void *map = mmap(nullptr, pages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    char *const block = static_cast<char *>(map);
    MakeResident(block + page / 2, 10 * page);  // pages 1 to 9 whole, 0 and 10 in part
    std::vector<unsigned char> resident(pages);
    ASSERT_EQ(mincore(block, pages * page, resident.data()), 0);
    for (size_t i = 0; i < pages; ++i)
        EXPECT_EQ(resident[i] & 1, i >= 1 && i <= 9 ? 1 : 0) << "page " << i;
    munmap(map, pages * page);
}

namespace {

// Points are drawn band by band, each band only its own: every point whose
// pixel centre lies in the clip is drawn, in call order (the last of several
// on one pixel is what stays), on the caller alone and on a team.
TEST(DrawQueuePoints, EachPointIsDrawnOnceInCallOrder)
{
    constexpr int kWidth = 70, kHeight = 150;  // several bands, the last short
    struct Point {
        float x, y, z, rhw;
        DWORD color;
    };
    std::vector<Point> points;
    uint32_t seed = 7;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int i = 0; i < 3000; ++i) {
        // Whole and half pixels, band edges, and some off the target.
        const float x = (float)(next() % (kWidth + 20)) - 10.0f + (next() % 2 ? 0.5f : 0.25f);
        const float y = (float)(next() % (kHeight + 20)) - 10.0f + (next() % 2 ? 0.49f : -0.5f);
        points.push_back({x, y, 0.5f, 1.0f, 0xFF000000u | (next() & 0x00FFFFFFu)});
    }
    points.push_back({std::nanf(""), 40.0f, 0.5f, 1.0f, 0xFFFFFFFFu});
    points.push_back({31.0f, 31.5f, 0.5f, 1.0f, 0xFF123456u});  // rounds into the second band
    points.push_back({31.0f, 31.49f, 0.5f, 1.0f, 0xFF654321u});
    // What drawing them one after another leaves.
    std::vector<uint32_t> expected((size_t)kWidth * kHeight, 0);
    for (const Point &p : points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            continue;
        const float px = std::floor(p.x + 0.5f), py = std::floor(p.y + 0.5f);
        if (px >= 0 && px < kWidth && py >= 0 && py < kHeight)
            expected[(size_t)py * kWidth + (size_t)px] = p.color & 0x00FFFFFFu;
    }
    for (int members : {1, 2, 3}) {
        BandPool pool(members);
        std::vector<uint32_t> color((size_t)kWidth * kHeight, 0);
        RasterTarget target;
        target.color = {(uint8_t *)color.data(), kWidth * 4, kWidth, kHeight, PixelFmt::XRGB8888};
        RasterClip clip;
        clip.x1 = kWidth;
        clip.y1 = kHeight;
        PixelState state;
        state.z_enable = false;
        GeomState geom;
        geom.cull = 1;
        geom.lighting = false;
        geom.viewport = {0, 0, kWidth, kHeight, 0.0f, 1.0f};
        DrawQueue queue;
        for (int frame = 0; frame < 2; ++frame) {
            std::fill(color.begin(), color.end(), 0);
            queue.AddDraw(target, state, clip, geom, D3DPT_POINTLIST, D3DFVF_XYZRHW | D3DFVF_DIFFUSE, points.data(),
                          (DWORD)points.size(), nullptr, (DWORD)points.size());
            queue.Finish(members > 1 ? &pool : nullptr);
            EXPECT_EQ(color, expected) << members << " member(s), frame " << frame;
        }
    }
}

}  // namespace
