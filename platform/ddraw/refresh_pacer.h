// When a whole frame may be handed to the display: on the refresh after
// the last one shown. The deadlines follow the display's own cadence, one
// period apart, whenever the presents themselves return; only a frame that
// comes late starts a new cadence, from the moment it came, so that late
// frames are never followed by a burst of catch-up frames. A new period
// (the display's mode changed, or the window moved to another display)
// holds from the last deadline on.
#pragma once

#include <cstdint>

namespace vx::ddraw {

class RefreshPacer {
public:
    void SetPeriod(int64_t period_ns)
    {
        if (next_ns_)
            next_ns_ += period_ns - period_ns_;
        period_ns_ = period_ns;
    }
    int64_t Period() const { return period_ns_; }

    // For a frame ready at `now`: the time to hand it over, `early` before
    // its refresh (where the present itself waits for that refresh), or
    // `now` when it is late. A late frame counts as handed over `early`
    // before its refresh, so the next one still comes a whole period on.
    int64_t WakeFor(int64_t now, int64_t early)
    {
        if (next_ns_ <= now) {
            next_ns_ = now + early + period_ns_;
            return now;
        }
        const int64_t due = next_ns_;
        next_ns_ += period_ns_;
        return due - early > now ? due - early : now;
    }

private:
    int64_t period_ns_ = 0, next_ns_ = 0;
};

} // namespace vx::ddraw
