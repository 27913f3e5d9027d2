// A small fixed team of threads that run one job in parallel, each member
// on its own share (band) of the rows; the caller is member 0. Used by the
// hardware device; the software device draws on the caller's thread alone.
#pragma once

#include <atomic>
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
    // Runs job(index, members) for every member and returns when all are done.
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
    std::atomic<int> remaining_{0};
    std::atomic<bool> stop_{false};
    const std::function<void(int, int)> *job_ = nullptr;
};

}  // namespace vxd3d
