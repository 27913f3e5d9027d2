// The presented frame as tests see it: kept only while a test asks, and
// then exactly the pixels that were flipped.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/platform/ddraw/ddraw_fixture.h"

using namespace ddraw_test;

namespace {

class PresentedFrame : public Display {
protected:
    // The 16- or 32-bit depth from the instantiation below is passed to Display's Open for every
    // test.
    void SetUp() override { Open(GetParam()); }

    // Every pixel of the back buffer a different value; returns them as
    // the seam must give them, 0x00RRGGBB.
    std::vector<uint32_t> FillWithPattern()
    {
        // dwSize must be filled in before Lock.
        DDSURFACEDESC2 lock{};
        lock.dwSize = sizeof lock;
        EXPECT_EQ(back->Lock(nullptr, &lock, DDLOCK_WAIT, nullptr), DD_OK);
        std::vector<uint32_t> want(size_t(lock.dwWidth) * lock.dwHeight);
        for (DWORD y = 0; y < lock.dwHeight; ++y) {
            auto *row = static_cast<uint8_t *>(lock.lpSurface) + size_t(lock.lPitch) * y;
            for (DWORD x = 0; x < lock.dwWidth; ++x) {
                // x and y are mixed by multiplication and XOR so that neighbouring pixels differ,
                // and x << 16 varies the high bits along each row.
                const uint32_t v = (x * 2654435761u) ^ (y * 40503u) ^ (x << 16);
                uint32_t &w = want[size_t(y) * lock.dwWidth + x];
                if (GetParam() == 32) {
                    // The unused byte set too: the frame must not show it.
                    std::memcpy(row + 4 * x, &v, 4);
                    // All four bytes are written, but only the low 24 bits are expected back.
                    w = v & 0xFFFFFFu;
                } else {
                    const uint16_t p = uint16_t(v);
                    std::memcpy(row + 2 * x, &p, 2);
                    const uint32_t r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
                    // A 5-6-5 pixel is widened by copying each channel's top bits into its low
                    // bits. For example, r = 16 gives 128 | 4 = 0x84, and r = 31 gives 0xFF.
                    w = ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
                }
            }
        }
        // The surface is unlocked before any Flip reads it.
        back->Unlock(nullptr);
        return want;
    }
};

TEST_P(PresentedFrame, ThroughTheSeamEveryPixelIsTheFlippedOne)
{
    // For as long as the seam lives, each Flip keeps a copy of the presented frame.
    vx::testing::PresentedFrameSeam seam;
    const std::vector<uint32_t> want = FillWithPattern();
    ASSERT_EQ(primary->Flip(nullptr, 0), DD_OK);
    std::vector<uint32_t> frame;
    int w = 0, h = 0;
    ASSERT_TRUE(vx::testing::GetPresentedFrame(&frame, &w, &h));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    ASSERT_EQ(frame.size(), want.size());
    // The differing pixels are counted so that a failure gives one message, not one per pixel.
    size_t differing = 0;
    for (size_t i = 0; i < want.size(); ++i)
        differing += frame[i] != want[i];
    EXPECT_EQ(differing, 0u);
}

TEST_P(PresentedFrame, WithoutASeamNoFrameIsKept)
{
    ASSERT_FALSE(vx::testing::KeepingPresentedFrames());
    FillWithPattern();
    // The count is compared with its value before the flip, so earlier presents in the fixture do
    // not matter.
    const int before = vx::testing::PresentedFrameCount();
    ASSERT_EQ(primary->Flip(nullptr, 0), DD_OK);
    EXPECT_EQ(vx::testing::PresentedFrameCount(), before + 1) << "presents are still counted";
    // Null out-pointers only ask whether a frame is kept.
    EXPECT_FALSE(vx::testing::GetPresentedFrame(nullptr, nullptr, nullptr));
    uint32_t mean;
    EXPECT_FALSE(vx::testing::GetPresentedFrameMean(&mean));

    {
        vx::testing::PresentedFrameSeam seam;
        ASSERT_EQ(primary->Flip(nullptr, 0), DD_OK);
        EXPECT_TRUE(vx::testing::GetPresentedFrame(nullptr, nullptr, nullptr));
        {
            vx::testing::PresentedFrameSeam nested;
        }
        // Ending the inner seam must not drop the frame the outer seam is still keeping.
        EXPECT_TRUE(vx::testing::KeepingPresentedFrames()) << "seams nest";
        EXPECT_TRUE(vx::testing::GetPresentedFrame(nullptr, nullptr, nullptr));
    }
    EXPECT_FALSE(vx::testing::KeepingPresentedFrames());
    // The kept frame goes when the outermost seam ends.
    EXPECT_FALSE(vx::testing::GetPresentedFrame(nullptr, nullptr, nullptr)) << "the kept frame went with the seam";
}

TEST_P(PresentedFrame, MeanColourOfTheKeptFrame)
{
    vx::testing::PresentedFrameSeam seam;
    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    fx.dwFillColor = GetParam() == 32 ? 0x00204080u : 0x2210u; // 5-6-5: 0x21, 0x41, 0x84
    ASSERT_EQ(back->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
    RECT half{0, 0, 320, 480};
    fx.dwFillColor = 0;
    // The left half, 320 of 640 columns, is filled with black.
    ASSERT_EQ(back->Blt(&half, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
    ASSERT_EQ(primary->Flip(nullptr, 0), DD_OK);
    uint32_t mean = 0;
    ASSERT_TRUE(vx::testing::GetPresentedFrameMean(&mean));
    // With half the frame black, each channel is halved with the fraction dropped. For 32-bit,
    // 0x20, 0x40, 0x80 give 0x10, 0x20, 0x40. For 16-bit, 0x21, 0x41, 0x84 give 0x10, 0x20, 0x42.
    EXPECT_EQ(mean, GetParam() == 32 ? 0x102040u : 0x102042u);
}

// The instances are named "16bit" and "32bit" after their depth.
INSTANTIATE_TEST_SUITE_P(Depths, PresentedFrame, ::testing::Values(16, 32),
                         [](const ::testing::TestParamInfo<int> &i) { return std::to_string(i.param) + "bit"; });

} // namespace
