/*
 * Gives GetTickCount and Sleep, and lets tests drive the tick count: after SetTickCount or
 * AdvanceTickCount, GetTickCount returns the driven value until UseRealTickCount; Sleep always
 * waits in real time.
 */
#include <atomic>
#include <ctime>
#include <cerrno>

#include "platform/kernel.h"
#include "platform/testing/clock.h"

namespace {
std::atomic<bool> driven{false};
std::atomic<DWORD> driven_ticks{0};
} // namespace

DWORD GetTickCount()
{
    if (driven.load())
        return driven_ticks.load();
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Milliseconds since boot, 32 bits, wrapping as on the platform.
    uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<DWORD>(ms);
}

void Sleep(DWORD milliseconds)
{
    timespec wait{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    // A signal resumes the wait for the time nanosleep left in `wait`.
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

namespace vx::testing {

void SetTickCount(DWORD ms)
{
    driven_ticks.store(ms);
    driven.store(true);
}

void AdvanceTickCount(DWORD ms)
{
    // Driving starts from zero: AdvanceTickCount(5) on a real clock gives 5.
    if (!driven.load())
        SetTickCount(0);
    driven_ticks.fetch_add(ms);
}

void UseRealTickCount() { driven.store(false); }

bool TickCountIsDriven() { return driven.load(); }

} // namespace vx::testing
