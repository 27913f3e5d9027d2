// The deadlines whole frames are held to, on a simulated display: frames
// come one refresh apart, never sooner, whether the present itself waits
// for the refresh (vsync) or returns at once (vsync left off by a driver
// while the game still wakes early for it), and a late frame is followed
// by no burst.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ddraw/refresh_pacer.h"

namespace {

constexpr int64_t kPeriod = 16666667; // 60 Hz
constexpr int64_t kMs = 1000000;

struct Case {
    const char *name;
    bool vsync_waits;   // the present returns on the next refresh
    int64_t early;      // how early the game wakes before a deadline
    int late_frame;     // this frame takes 2.5 refreshes to draw (-1: none)
};

// When each frame reaches the screen: drawn in 1 ms (the late one longer),
// held back as the pacer says, then shown at once or on the next refresh
// (refreshes at 5 ms + k periods).
std::vector<int64_t> Shown(const Case &c, int frames)
{
    vx::ddraw::RefreshPacer pacer;
    pacer.SetPeriod(kPeriod);
    const int64_t phase = 5 * kMs;
    std::vector<int64_t> shown;
    int64_t t = 100 * kMs;
    for (int i = 0; i < frames; ++i) {
        t += i == c.late_frame ? kPeriod * 5 / 2 : kMs;
        const int64_t wake = pacer.WakeFor(t, c.early);
        if (wake > t)
            t = wake;
        if (c.vsync_waits)
            t = phase + (t - phase + kPeriod - 1) / kPeriod * kPeriod;
        shown.push_back(t);
    }
    return shown;
}

class RefreshPacer : public ::testing::TestWithParam<Case> {};

TEST_P(RefreshPacer, FramesComeOneRefreshApartNeverSooner)
{
    const Case &c = GetParam();
    const std::vector<int64_t> shown = Shown(c, 40);
    for (size_t i = 1; i < shown.size(); ++i) {
        const int64_t gap = shown[i] - shown[i - 1];
        EXPECT_GE(gap, kPeriod) << "frame " << i << " came early";
        // Cheap frames are not held back beyond their refresh; the late
        // one is shown as soon as it is drawn.
        if (int(i) != c.late_frame)
            EXPECT_LE(gap, kPeriod) << "frame " << i << " missed its refresh";
    }
}

INSTANTIATE_TEST_SUITE_P(Display, RefreshPacer,
                         ::testing::Values(Case{"NoVsync", false, 0, -1},
                                           Case{"VsyncLeftOffWakingEarly", false, kPeriod / 8, -1},
                                           Case{"VsyncWaits", true, kPeriod / 8, -1},
                                           Case{"NoVsyncLateFrame", false, 0, 20},
                                           Case{"VsyncLeftOffLateFrame", false, kPeriod / 8, 20},
                                           Case{"VsyncWaitsLateFrame", true, kPeriod / 8, 20}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
