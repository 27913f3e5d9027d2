// The deadlines whole frames are held to, on a simulated display: frames
// come one refresh apart, never sooner, whether the present itself waits
// for the refresh (vsync) or returns at once (vsync left off by a driver
// while the game still wakes early for it), a late frame is followed by no
// burst, and when the display's refresh changes (a new mode, another
// display) the frames follow the new one from the next frame on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "ddraw/refresh_pacer.h"

namespace {

constexpr int64_t k60Hz = 16666667, k144Hz = 6944444;
constexpr int64_t kMs = 1000000;
constexpr int kChangeAfter = 20; // the display's refresh changes after this frame is shown

struct Case {
    const char *name;
    bool vsync_waits;     // the present returns on the next refresh
    bool wakes_early;     // the game wakes an eighth of a refresh before a deadline
    int late_frame;       // this frame takes 2.5 refreshes to draw (-1: none)
    int64_t period;       // the display's refresh period
    int64_t period_after; // and after kChangeAfter (0: no change)
};

int64_t Early(const Case &c, int64_t period) { return c.wakes_early ? period / 8 : 0; }

// When each frame reaches the screen: drawn in 1 ms (the late one longer),
// held back as the pacer says, then shown at once or on the display's next
// refresh (at 5 ms + k periods; after a change, from the next refresh on,
// at the new period). The game reads the new period at its next frame.
std::vector<int64_t> Shown(const Case &c, int frames)
{
    vx::ddraw::RefreshPacer pacer;
    pacer.SetPeriod(c.period);
    int64_t origin = 5 * kMs, period = c.period;
    std::vector<int64_t> shown;
    int64_t t = 100 * kMs;
    for (int i = 0; i < frames; ++i) {
        t += i == c.late_frame ? period * 5 / 2 : kMs;
        const int64_t wake = pacer.WakeFor(t, Early(c, period));
        if (wake > t)
            t = wake;
        if (c.vsync_waits)
            t = origin + (t - origin + period - 1) / period * period;
        shown.push_back(t);
        if (i == kChangeAfter && c.period_after) {
            origin = origin + ((t - origin) / period + 1) * period;
            period = c.period_after;
            pacer.SetPeriod(period);
        }
    }
    return shown;
}

class RefreshPacer : public ::testing::TestWithParam<Case> {};

TEST_P(RefreshPacer, FramesComeOneRefreshApartNeverSooner)
{
    const Case &c = GetParam();
    const std::vector<int64_t> shown = Shown(c, 60);
    for (size_t i = 1; i < shown.size(); ++i) {
        const int64_t gap = shown[i] - shown[i - 1];
        const bool after = c.period_after && int(i) > kChangeAfter;
        const int64_t period = after ? c.period_after : c.period;
        if (c.period_after && int(i) == kChangeAfter + 1) {
            // The frame the new refresh first holds: a new period after the
            // last where the present returns at once (an eighth of the
            // difference off where the game wakes early); where it waits,
            // on one of the display's first refreshes at the new rate.
            if (!c.vsync_waits) {
                const int64_t off = std::abs(Early(c, c.period) - Early(c, c.period_after));
                EXPECT_NEAR(double(gap), double(c.period_after), double(off)) << "the frame after the change";
            } else {
                EXPECT_GE(gap, std::min(c.period, c.period_after)) << "the frame after the change came early";
                EXPECT_LE(gap, c.period + c.period_after) << "the frame after the change was held back";
            }
            continue;
        }
        EXPECT_GE(gap, period) << "frame " << i << " came early";
        // Cheap frames are not held back beyond their refresh; the late
        // one is shown as soon as it is drawn.
        if (int(i) != c.late_frame) {
            EXPECT_LE(gap, period) << "frame " << i << " missed its refresh";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Display, RefreshPacer,
    ::testing::Values(Case{"NoVsync", false, false, -1, k60Hz, 0},
                      Case{"VsyncLeftOffWakingEarly", false, true, -1, k60Hz, 0},
                      Case{"VsyncWaits", true, true, -1, k60Hz, 0},
                      Case{"NoVsyncLateFrame", false, false, 20, k60Hz, 0},
                      Case{"VsyncLeftOffLateFrame", false, true, 20, k60Hz, 0},
                      Case{"VsyncWaitsLateFrame", true, true, 20, k60Hz, 0},
                      Case{"NoVsyncFrom144HzTo60Hz", false, false, -1, k144Hz, k60Hz},
                      Case{"NoVsyncFrom60HzTo144Hz", false, false, -1, k60Hz, k144Hz},
                      Case{"VsyncLeftOffWakingEarlyFrom60HzTo144Hz", false, true, -1, k60Hz, k144Hz},
                      Case{"VsyncWaitsFrom144HzTo60Hz", true, true, -1, k144Hz, k60Hz},
                      Case{"VsyncWaitsFrom60HzTo144Hz", true, true, -1, k60Hz, k144Hz}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
