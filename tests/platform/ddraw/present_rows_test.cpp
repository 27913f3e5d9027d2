// The rows a frame is shown through: converted once into the shown buffer,
// placed with its aspect kept between black bars, exact pixels where the
// window is a whole multiple of the frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ddraw/present_rows.h"

namespace {

using vx::ddraw::PresentRows;
using vx::ddraw::ScaleMethod;

// A frame whose every pixel differs from its neighbours.
struct Frame {
    int width, height;
    std::vector<uint32_t> pixels;
    vx::gdi::Canvas canvas;

    Frame(int w, int h) : width(w), height(h), pixels(size_t(w) * h)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                pixels[size_t(y) * w + x] = 0xFF000000u | uint32_t(x * 37 % 256) << 16 |
                                            uint32_t(y * 53 % 256) << 8 | uint32_t((x + y) * 11 % 256);
        canvas.top = reinterpret_cast<uint8_t *>(pixels.data());
        canvas.pitch = ptrdiff_t(w) * 4;
        canvas.width = w;
        canvas.height = h;
        vx::gdi::SetFormat(&canvas, 32, 0xFF0000, 0xFF00, 0xFF);
    }
    // The pixel as it must be shown: the unused high byte cleared.
    uint32_t At(int x, int y) const { return pixels[size_t(y) * width + x] & 0xFFFFFFu; }
};

struct Window {
    int width, height;
    std::vector<uint32_t> pixels;
    Window(int w, int h) : width(w), height(h), pixels(size_t(w) * h, 0xDEADBEEFu) {}
    uint32_t At(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

ScaleMethod Show(const Frame &f, Window *w, bool bars = true)
{
    std::vector<uint32_t> scratch;
    const RECT all{0, 0, f.width, f.height};
    return PresentRows(f.canvas, all, w->pixels.data(), ptrdiff_t(w->width) * 4, w->width, w->height, bars,
                       &scratch);
}

TEST(PresentRows, SameSizeCopiesEveryPixelUnchanged)
{
    Frame f(64, 48);
    Window w(64, 48);
    EXPECT_EQ(Show(f, &w), ScaleMethod::kCopy);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(w.At(x, y), f.At(x, y)) << x << ", " << y;
}

TEST(PresentRows, WholeMultiplesRepeatEachPixelBetweenBars)
{
    struct Case {
        int frame_w, frame_h, window_w, window_h;
        int scale, left, top; // where the frame must land
    };
    const Case cases[] = {
        {40, 30, 80, 60, 2, 0, 0},    // the window twice the frame
        {40, 30, 100, 60, 2, 10, 0},  // wider: bars left and right
        {40, 30, 80, 70, 2, 0, 5},    // taller: bars above and below
        {20, 10, 60, 33, 3, 0, 1},    // three times, an odd row of bar
        {20, 10, 65, 30, 3, 2, 0},    // an odd width of bar: the extra column on the right
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.frame_w << "x" << c.frame_h << " in " << c.window_w << "x"
                                        << c.window_h);
        Frame f(c.frame_w, c.frame_h);
        Window w(c.window_w, c.window_h);
        EXPECT_EQ(Show(f, &w), ScaleMethod::kInteger);
        for (int y = 0; y < c.window_h; ++y)
            for (int x = 0; x < c.window_w; ++x) {
                const int fx = x - c.left, fy = y - c.top;
                const bool inside = fx >= 0 && fy >= 0 && fx < c.frame_w * c.scale && fy < c.frame_h * c.scale;
                const uint32_t want = inside ? f.At(fx / c.scale, fy / c.scale) : 0u;
                ASSERT_EQ(w.At(x, y), want) << "at " << x << ", " << y;
            }
    }
}

TEST(PresentRows, OtherRatiosFilterInsideThePlaceAndLeaveBlackBars)
{
    // 800 x 600 in 1920 x 1080: 1440 x 1080 between two bars of 240.
    Frame f(80, 60);
    Window w(192, 108);
    EXPECT_EQ(Show(f, &w), ScaleMethod::kFiltered);
    const vx::ddraw::Placement p = vx::ddraw::Place(80, 60, 192, 108);
    EXPECT_EQ(p.x, 24);
    EXPECT_EQ(p.y, 0);
    EXPECT_EQ(p.width, 144);
    EXPECT_EQ(p.height, 108);
    for (int y = 0; y < 108; ++y) {
        for (int x = 0; x < 24; ++x) {
            ASSERT_EQ(w.At(x, y), 0u);
            ASSERT_EQ(w.At(191 - x, y), 0u);
        }
        for (int x = 24; x < 168; ++x)
            ASSERT_NE(w.At(x, y), 0xDEADBEEFu) << "every pixel of the place is written";
    }
    // Corners sit on the frame's corners, where filtering has nothing to mix.
    EXPECT_EQ(w.At(24, 0), f.At(0, 0));
    EXPECT_EQ(w.At(167, 107), f.At(79, 59));
}

TEST(PresentRows, FilteringAPlainFrameKeepsItsColour)
{
    Frame f(30, 20);
    for (uint32_t &p : f.pixels)
        p = 0x00336699u;
    Window w(77, 51);
    EXPECT_EQ(Show(f, &w), ScaleMethod::kFiltered);
    const vx::ddraw::Placement p = vx::ddraw::Place(30, 20, 77, 51);
    for (int y = p.y; y < p.y + p.height; ++y)
        for (int x = p.x; x < p.x + p.width; ++x)
            ASSERT_EQ(w.At(x, y), 0x336699u) << x << ", " << y;
}

TEST(PresentRows, BarsAreLeftAloneWhenTheBufferKeepsThem)
{
    Frame f(40, 30);
    Window w(100, 60);
    Show(f, &w, false);
    EXPECT_EQ(w.At(0, 0), 0xDEADBEEFu);
    EXPECT_EQ(w.At(99, 59), 0xDEADBEEFu);
    EXPECT_EQ(w.At(10, 0), f.At(0, 0));
}

TEST(PresentRows, SixteenBitFramesWidenEachChannelByReplication)
{
    std::vector<uint16_t> pixels = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000, 0x8410};
    vx::gdi::Canvas c;
    c.top = reinterpret_cast<uint8_t *>(pixels.data());
    c.pitch = 12;
    c.width = 6;
    c.height = 1;
    vx::gdi::SetFormat(&c, 16, 0xF800, 0x07E0, 0x001F);
    uint32_t out[6];
    vx::ddraw::ConvertRow(c, 0, 0, 6, out);
    const uint32_t want[6] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x848284};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(out[i], want[i]) << i;
}

} // namespace
