/*
 * Keeps one running microsecond sum per counter, added to by Scope destructors and read by Total.
 * Relaxed atomics are used because only sums are needed.
 */
#include "testing/frame_timing.h"

namespace vx::testing::timing {

std::atomic<bool> enabled{false};

namespace {
std::atomic<int64_t> totals[kCounters];
}

void Add(Counter counter, int64_t micros) { totals[counter].fetch_add(micros, std::memory_order_relaxed); }

int64_t Total(Counter counter) { return totals[counter].load(std::memory_order_relaxed); }

} // namespace vx::testing::timing
