// The draw queue's kept buffers: room that steady frames need stays, room
// only a rare large frame needed goes back within two windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "d3d/draw_queue.h"

using namespace vxd3d;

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
    void DrawFrame(size_t triangles)
    {
        std::vector<ScreenVertex> v;
        for (size_t i = 0; i < triangles; ++i) {
            const float x = (float)(i % 60), y = (float)(i / 60 % 60);
            v.push_back({x, y, 0.5f, 1.0f, 0xFFFFFFFF});
            v.push_back({x + 3, y, 0.5f, 1.0f, 0xFFFFFFFF});
            v.push_back({x, y + 3, 0.5f, 1.0f, 0xFFFFFFFF});
        }
        queue.AddDraw(target, state, clip, geom, D3DPT_TRIANGLELIST, D3DFVF_XYZRHW | D3DFVF_DIFFUSE, v.data(),
                      (DWORD)v.size(), nullptr, (DWORD)v.size());
        queue.Finish(nullptr);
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

}  // namespace
