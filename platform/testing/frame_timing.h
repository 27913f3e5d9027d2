// The layer's own account of where a frame's time goes, for the whole-game
// benchmark: the time the rasterizer spends drawing and the time a present
// takes, summed per present. Counted only while the session script asks
// (timing=PATH); otherwise each hook is one flag test.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace vx::testing::timing {

enum Counter { kDraw, kPresent, kCounters };

extern std::atomic<bool> enabled;

inline int64_t NowMicros()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void Add(Counter counter, int64_t micros);
// What was counted so far.
int64_t Total(Counter counter);

// Adds the time of its own life to a counter.
class Scope {
public:
    explicit Scope(Counter counter)
        : counter_(counter), start_(enabled.load(std::memory_order_relaxed) ? NowMicros() : -1)
    {
    }
    ~Scope()
    {
        if (start_ >= 0)
            Add(counter_, NowMicros() - start_);
    }
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;

private:
    Counter counter_;
    int64_t start_;
};

} // namespace vx::testing::timing
