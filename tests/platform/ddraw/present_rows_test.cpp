// The rows a frame is shown through: converted once into the shown buffer,
// placed with its aspect kept between black bars, exact pixels where the
// window is a whole multiple of the frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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

vx::ddraw::RowTarget TargetOf(Window *w)
{
    vx::ddraw::RowTarget t;
    t.pixels = reinterpret_cast<uint8_t *>(w->pixels.data());
    t.pitch = ptrdiff_t(w->width) * 4;
    t.width = w->width;
    t.height = w->height;
    return t;
}

ScaleMethod Show(const Frame &f, Window *w, bool bars = true)
{
    vx::ddraw::PresentScratch scratch;
    const RECT all{0, 0, f.width, f.height};
    return PresentRows(f.canvas, all, TargetOf(w), bars, &scratch);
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

// Bilinear filtering worked out in real numbers: each output pixel centre
// mapped back onto the frame, the four pixels around it weighed by
// distance.
std::array<double, 3> Bilinear(const Frame &f, int place_w, int place_h, int x, int y)
{
    auto source = [](int i, int src, int dst) {
        const double s = (i + 0.5) * src / dst - 0.5;
        return s < 0 ? 0.0 : s > src - 1 ? double(src - 1) : s;
    };
    const double sx = source(x, f.width, place_w), sy = source(y, f.height, place_h);
    const int x0 = int(sx), y0 = int(sy);
    const int x1 = x0 + 1 < f.width ? x0 + 1 : x0, y1 = y0 + 1 < f.height ? y0 + 1 : y0;
    const double fx = sx - x0, fy = sy - y0;
    std::array<double, 3> out{};
    for (int i = 0; i < 3; ++i) {
        const int shift = 16 - 8 * i;
        auto c = [&](int px, int py) { return double(f.At(px, py) >> shift & 0xFF); };
        out[size_t(i)] =
            (1 - fy) * ((1 - fx) * c(x0, y0) + fx * c(x1, y0)) + fy * ((1 - fx) * c(x0, y1) + fx * c(x1, y1));
    }
    return out;
}

TEST(PresentRows, FilteredInteriorPixelsWeighTheirFourNeighbours)
{
    struct Case {
        int frame_w, frame_h, window_w, window_h;
    };
    const Case cases[] = {
        // 1280 x 960 from row 32, a step of 0.625 source pixels, so that
        // every row and column mixes two in a new proportion.
        {800, 600, 1280, 1024},
        // Made smaller (120 x 90 from row 3): steps of 1.67 pixels.
        {200, 150, 120, 96},
        // Barely larger: eight output pixels reach nine source pixels.
        {1000, 750, 1024, 768},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.frame_w << "x" << c.frame_h << " in " << c.window_w << "x"
                                        << c.window_h);
        Frame f(c.frame_w, c.frame_h);
        Window w(c.window_w, c.window_h);
        ASSERT_EQ(Show(f, &w), ScaleMethod::kFiltered);
        const vx::ddraw::Placement p = vx::ddraw::Place(c.frame_w, c.frame_h, c.window_w, c.window_h);
        size_t checked = 0, wrong = 0;
        for (int y = 1; y < p.height - 1; y += 7)
            for (int x = 1; x < p.width - 1; x += 3) {
                const uint32_t got = w.At(p.x + x, p.y + y);
                const std::array<double, 3> want = Bilinear(f, p.width, p.height, x, y);
                double worst = 0;
                for (int i = 0; i < 3; ++i)
                    worst = std::max(worst, std::fabs(double(got >> (16 - 8 * i) & 0xFF) - want[size_t(i)]));
                // Positions to 1/256 of a pixel and two roundings down stay within 3.
                wrong += worst > 3.0;
                ++checked;
            }
        EXPECT_EQ(wrong, 0u) << "of " << checked << " interior pixels";
    }
}

// What a 16-bit (5-6-5) buffer holds of a 0x00RRGGBB pixel: each
// channel's top bits.
uint16_t To565(uint32_t p) { return uint16_t((p >> 19 & 31) << 11 | (p >> 10 & 63) << 5 | (p >> 3 & 31)); }

TEST(PresentRows, RowsOfAnotherLayoutArePackedStraightIntoTheBuffer)
{
    struct Case {
        int frame_w, frame_h, window_w, window_h;
        ScaleMethod method;
    };
    const Case cases[] = {
        {40, 30, 40, 30, ScaleMethod::kCopy},
        {40, 30, 100, 60, ScaleMethod::kInteger},
        {40, 30, 77, 51, ScaleMethod::kFiltered},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.frame_w << "x" << c.frame_h << " in " << c.window_w << "x"
                                        << c.window_h);
        Frame f(c.frame_w, c.frame_h);
        Window wide(c.window_w, c.window_h);
        ASSERT_EQ(Show(f, &wide), c.method);
        // The same frame into a 16-bit buffer whose rows are padded.
        const int pitch = c.window_w * 2 + 6;
        std::vector<uint8_t> narrow(size_t(pitch) * c.window_h, 0xAB);
        vx::ddraw::RowTarget t;
        t.pixels = narrow.data();
        t.pitch = pitch;
        t.width = c.window_w;
        t.height = c.window_h;
        t.bytes_per_pixel = 2;
        const vx::ddraw::PixelLayout layout{2, {3, 2, 3}, {11, 5, 0}}; // 5-6-5
        t.pack = vx::ddraw::PackRow;
        t.context = &layout;
        vx::ddraw::PresentScratch scratch;
        const RECT all{0, 0, c.frame_w, c.frame_h};
        ASSERT_EQ(PresentRows(f.canvas, all, t, true, &scratch), c.method);
        for (int y = 0; y < c.window_h; ++y) {
            for (int x = 0; x < c.window_w; ++x) {
                uint16_t got;
                std::memcpy(&got, &narrow[size_t(y) * pitch + 2 * x], 2);
                ASSERT_EQ(got, To565(wide.At(x, y))) << "at " << x << ", " << y;
            }
            for (int k = c.window_w * 2; k < pitch; ++k)
                ASSERT_EQ(narrow[size_t(y) * pitch + k], 0xAB) << "the row's padding is left alone";
        }
    }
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
