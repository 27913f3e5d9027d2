// Display servers of the tests' own, which answer what a test gives them
// or keep silent, and what they are asked.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// A server of the test's own on a Unix socket. Silent, it listens and never
// takes a connection. Otherwise a thread takes each connection, reads one
// request (`whole` says from its first bytes how long it is), keeps it and
// sends `answer`, `repeats` times 10 ms apart.
class TestServer {
public:
    using Whole = std::function<size_t(const std::string &)>;
    TestServer(int listening, Whole whole, std::string answer, int repeats = 1)
        : fd_(listening), whole_(std::move(whole)), answer_(std::move(answer)), repeats_(repeats)
    {
        if (fd_ >= 0 && whole_)
            thread_ = std::thread([this] { Serve(); });
    }
    ~TestServer()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        close(fd_);
    }
    bool Listens() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    std::vector<std::string> Requests()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

private:
    void Serve()
    {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            const int client = accept(fd_, nullptr, nullptr);
            if (client < 0)
                continue;
            std::string got;
            char chunk[256];
            pollfd c{client, POLLIN, 0};
            while ((got.size() < 4 || got.size() < whole_(got)) && poll(&c, 1, 2000) > 0) {
                const ssize_t n = recv(client, chunk, sizeof chunk, 0);
                if (n <= 0)
                    break;
                got.append(chunk, static_cast<size_t>(n));
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                requests_.push_back(got);
            }
            for (int i = 0; i < repeats_ && !stop_; ++i) {
                if (i > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                send(client, answer_.data(), answer_.size(), MSG_NOSIGNAL);
            }
            close(client);
        }
    }

    int fd_;
    Whole whole_;
    std::string answer_;
    int repeats_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

// The length of an X connection set-up request, least significant byte
// first, from its header.
inline size_t XSetUpLength(const std::string &got)
{
    if (got.size() < 12)
        return 12;
    auto card16 = [&](int at) { return static_cast<size_t>(static_cast<unsigned char>(got[at]) |
                                                           static_cast<unsigned char>(got[at + 1]) << 8); };
    auto padded = [](size_t n) { return (n + 3) / 4 * 4; };
    return 12 + padded(card16(6)) + padded(card16(8));
}
