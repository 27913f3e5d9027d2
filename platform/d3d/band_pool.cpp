// Workers spin briefly for the next job (draw calls come in quick
// succession within a scene), then sleep on the condition variable.
#include "d3d/band_pool.h"

#include <sched.h>

namespace vxd3d {

namespace {
// Spin-wait hint: on x86 it issues PAUSE; on other targets it does nothing, so the spin loops just
// re-read.
inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}
// How many polls a worker makes before it sleeps on wake_, and how many Run makes before it starts
// yielding.
constexpr int kSpins = 4000;
}  // namespace

int BandPool::UsableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // A pid of 0 asks about the calling thread. If that fails or counts no CPUs,
    // hardware_concurrency is used, and a 0 from it still becomes 1.
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        int n = CPU_COUNT(&set);
        if (n > 0)
            return n;
    }
    unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? (int)n : 1;
}

// The caller is member 0, so only members_ - 1 threads are started, with indices 1 .. members_ -
// 1.
BandPool::BandPool(int members) : members_(members < 1 ? 1 : members)
{
    for (int i = 1; i < members_; ++i)
        threads_.emplace_back([this, i] { Worker(i); });
}

BandPool::~BandPool()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Both are changed under the mutex so a worker inside wake_.wait cannot miss the change;
        // it then sees stop_ and returns.
        stop_ = true;
        generation_.fetch_add(1);
    }
    wake_.notify_all();
    for (auto &t : threads_)
        t.join();
}

namespace {
constexpr uint64_t kClosed = 1u << 31;
}

void BandPool::Run(const std::function<void(int, int)> &job)
{
    // A single member has no threads, so the job runs inline as (0, 1).
    if (members_ == 1) {
        job(0, 1);
        return;
    }
    // job_ and done_ are set before the generation is published with a release store, so a worker
    // that acquires the new generation sees both.
    job_ = &job;
    done_.store(0, std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const unsigned g = generation_.load() + 1;
        // The gate carries the new generation, is open and counts no joiners. It is stored before
        // generation_, so a worker that sees the generation finds the matching gate.
        gate_.store((uint64_t)g << 32, std::memory_order_release);
        generation_.store(g, std::memory_order_release);
    }
    wake_.notify_all();
    job(0, members_);
    // Close the run: workers that have not joined by now stay out.
    const int joined = (int)(gate_.fetch_or(kClosed, std::memory_order_acq_rel) & (kClosed - 1));
    int spins = 0;
    // `joined` counts only workers whose increment of the low bits landed before the close. With 4
    // members and 2 early workers, Run waits for done_ == 2, and a late third worker sees kClosed
    // and skips.
    while (done_.load(std::memory_order_acquire) != joined) {
        if (++spins < kSpins)
            CpuRelax();
        else
            std::this_thread::yield();
    }
    // Cleared only once every worker that joined has returned from *job_.
    job_ = nullptr;
}

void BandPool::Worker(int index)
{
    unsigned seen = 0;
    for (;;) {
        int spins = 0;
        while (generation_.load(std::memory_order_acquire) == seen && ++spins < kSpins)
            CpuRelax();
        if (generation_.load(std::memory_order_acquire) == seen) {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return generation_.load() != seen; });
        }
        // If several runs went by while it slept, the worker jumps to the latest generation.
        seen = generation_.load(std::memory_order_acquire);
        if (stop_)
            return;
        // Join this generation's run unless the caller has closed it.
        uint64_t g = gate_.load(std::memory_order_acquire);
        bool joined = false;
        // A failed exchange reloads g, so a close or a newer generation ends the loop without
        // joining.
        while ((unsigned)(g >> 32) == seen && !(g & kClosed)) {
            if (gate_.compare_exchange_weak(g, g + 1, std::memory_order_acq_rel)) {
                joined = true;
                break;
            }
        }
        if (!joined)
            continue;
        (*job_)(index, members_);
        // Pairs with Run's acquire load, so the job's writes are visible when Run returns.
        done_.fetch_add(1, std::memory_order_acq_rel);
    }
}

}  // namespace vxd3d
