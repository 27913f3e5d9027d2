// The reference frame of the benchmark: both devices and two runs give the
// same pixels, and the frame is written as a PNG for a look.
#include <gtest/gtest.h>

#include "bench/d3d_png.h"
#include "bench/d3d_reference_scene.h"
#include "d3d/span.h"

TEST(D3DReferenceScene, BothDevicesAndTwoRunsDrawTheSamePixels)
{
    vxbench::ReferenceScene rgb(320, 240, IID_IDirect3DRGBDevice), hal(320, 240, IID_IDirect3DHALDevice);
    ASSERT_TRUE(rgb.ok());
    ASSERT_TRUE(hal.ok());
    rgb.Frame();
    hal.Frame();
    std::vector<uint32_t> a = rgb.Pixels(), b = hal.Pixels();
    ASSERT_EQ(a.size(), 320u * 240u);
    EXPECT_TRUE(a == b);
    hal.Frame();
    EXPECT_TRUE(hal.Pixels() == b);
    // Not a blank frame: most pixels are drawn.
    size_t lit = 0;
    for (uint32_t p : a)
        lit += p != 0;
    EXPECT_GT(lit, a.size() * 9 / 10);
}

// Every vector span kernel the processor runs draws the same frame (the
// scalar path has pixels of its own and is not among them).
TEST(D3DReferenceScene, EverySpanKernelDrawsTheSamePixels)
{
    std::vector<uint32_t> first;
    int compared = 0;
    for (int k = (int)vxd3d::SpanKernel::None + 1; k < (int)vxd3d::SpanKernel::Count; ++k) {
        const auto kernel = (vxd3d::SpanKernel)k;
        if (!vxd3d::SpanKernelRuns(kernel))
            continue;
        vxd3d::UseSpanKernel(kernel);
        ASSERT_EQ(vxd3d::CurrentSpanKernel(), kernel);
        vxbench::ReferenceScene scene(320, 240, IID_IDirect3DHALDevice);
        ASSERT_TRUE(scene.ok());
        scene.Frame();
        const std::vector<uint32_t> px = scene.Pixels();
        if (first.empty())
            first = px;
        else
            EXPECT_TRUE(px == first) << vxd3d::SpanKernelName(kernel);
        ++compared;
    }
    vxd3d::UseSpanKernel(vxd3d::SpanKernel::Count);
    EXPECT_EQ(vxd3d::CurrentSpanKernel(), vxd3d::ChosenSpanKernel());
    if (compared < 2)
        GTEST_SKIP() << "this processor runs at most one vector kernel";
}

// On a 16-bit target (dithered, through the general pixel path) too.
TEST(D3DReferenceScene, BothDevicesAgreeOnA16BitTarget)
{
    vxbench::ReferenceScene rgb(256, 192, IID_IDirect3DRGBDevice, 16), hal(256, 192, IID_IDirect3DHALDevice, 16);
    ASSERT_TRUE(rgb.ok());
    ASSERT_TRUE(hal.ok());
    rgb.Frame();
    hal.Frame();
    std::vector<uint32_t> a = rgb.Pixels();
    EXPECT_TRUE(a == hal.Pixels());
    size_t lit = 0;
    for (uint32_t p : a)
        lit += p != 0;
    EXPECT_GT(lit, a.size() * 9 / 10);
}

TEST(D3DReferenceScene, FrameAsPng)
{
    const int w = 800, h = 600;
    vxbench::ReferenceScene scene(w, h, IID_IDirect3DHALDevice);
    ASSERT_TRUE(scene.ok());
    scene.Frame();
    std::vector<uint32_t> px = scene.Pixels();
    ASSERT_TRUE(vxbench::WritePng("d3d_reference_scene.png", px, w, h));
    auto at = [&](int x, int y) { return px[(size_t)y * w + x]; };
    // The planet fills the lower middle: land or sea, not the dark sky.
    uint32_t p = at(400, 500);
    EXPECT_GT(((p >> 16) & 255) + ((p >> 8) & 255) + (p & 255), 120u);
    // The HUD boards are green (green material, additive).
    size_t green = 0;
    for (uint32_t c : px)
        green += ((c >> 8) & 255) > 200 && ((c >> 16) & 255) < 60 && (c & 255) < 60;
    EXPECT_GT(green, 2000u);
    // The sky away from everything stays dark.
    uint32_t sky = at(790, 5);
    EXPECT_LT(((sky >> 16) & 255) + ((sky >> 8) & 255) + (sky & 255), 300u);
}
