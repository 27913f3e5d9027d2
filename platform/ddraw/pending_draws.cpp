// Devices that hold recorded draws, finished before anyone else touches
// surface memory (see surface_memory.h).
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include "ddraw/surface_memory.h"

namespace vx::ddraw {
namespace {

struct Pending {
    void *device;
    void (*finish)(void *);
};

// Never destroyed: destructors of globals still release surfaces at exit.
std::mutex &pending_mutex = *new std::mutex;
std::vector<Pending> &pending = *new std::vector<Pending>;
std::atomic<bool> any_pending{false};

} // namespace

void SetPendingDraws(void *device, void (*finish)(void *device))
{
    std::lock_guard<std::mutex> lock(pending_mutex);
    for (const Pending &p : pending)
        if (p.device == device)
            return;
    pending.push_back({device, finish});
    any_pending.store(true, std::memory_order_release);
}

void ForgetPendingDraws(void *device)
{
    std::lock_guard<std::mutex> lock(pending_mutex);
    for (size_t i = 0; i < pending.size(); ++i)
        if (pending[i].device == device) {
            pending.erase(pending.begin() + std::ptrdiff_t(i));
            break;
        }
    any_pending.store(!pending.empty(), std::memory_order_release);
}

void FinishPendingDraws()
{
    if (!any_pending.load(std::memory_order_acquire))
        return;
    std::vector<Pending> now;
    {
        std::lock_guard<std::mutex> lock(pending_mutex);
        now.swap(pending);
        any_pending.store(false, std::memory_order_release);
    }
    // Outside the lock: finishing may record nothing new, but a device may
    // forget itself on the way.
    for (const Pending &p : now)
        p.finish(p.device);
}

} // namespace vx::ddraw
