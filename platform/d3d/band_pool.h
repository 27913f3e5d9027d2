// A small fixed team of threads that run one job in parallel, each member
// on its own share (band) of the rows; the caller is member 0. Used by the
// hardware device; the software device draws on the caller's thread alone.
#pragma once

#include <atomic>
#include <cstdint>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vxd3d {

class BandPool {
public:
    explicit BandPool(int members);
    ~BandPool();
    BandPool(const BandPool &) = delete;
    BandPool &operator=(const BandPool &) = delete;

    int members() const { return members_; }
    // Runs job(index, members) on the caller and on every worker that comes
    // free before the caller has finished its own call; returns when all
    // those are done. Jobs must share their work out dynamically (claim it
    // as they go): a worker the system holds back is not waited for.
    void Run(const std::function<void(int, int)> &job);

    // Cores this process may run on (its affinity), at least 1.
    static int UsableCores();

private:
    void Worker(int index);

    int members_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::atomic<unsigned> generation_{0};
    // This run's generation (high 32 bits), closed flag and joined workers.
    std::atomic<uint64_t> gate_{0};
    std::atomic<int> done_{0};
    std::atomic<bool> stop_{false};
    const std::function<void(int, int)> *job_ = nullptr;
};

}  // namespace vxd3d
