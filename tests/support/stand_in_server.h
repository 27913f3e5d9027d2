// Display servers of the tests' own, which answer what a test gives them
// or keep silent, and what they are asked.
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/stat.h>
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

// A server of the test's own on a listening socket. Silent, it listens and
// never takes a connection. Otherwise a thread takes each connection, reads
// one request (`whole` says from its first bytes how long it is), keeps it
// and sends `answer`, `repeats` times 10 ms apart, then closes it; or, where
// it `then_stalls`, keeps that connection open without a further word and
// takes no other.
class TestServer {
public:
    using Whole = std::function<size_t(const std::string &)>;
    TestServer(int listening, Whole whole, std::string answer, int repeats = 1, bool then_stalls = false)
        : fd_(listening), whole_(std::move(whole)), answer_(std::move(answer)), repeats_(repeats),
          then_stalls_(then_stalls)
    {
        if (fd_ >= 0 && whole_)
            thread_ = std::thread([this] { Serve(); });
    }
    ~TestServer()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (stalled_ >= 0)
            close(stalled_);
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
            if (then_stalls_) {
                stalled_ = client;
                return;
            }
            close(client);
        }
    }

    int fd_;
    Whole whole_;
    std::string answer_;
    int repeats_;
    bool then_stalls_;
    int stalled_ = -1;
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

// A socket listening on the loopback address (127.0.0.1, or ::1) at X's
// TCP port of display `number`, from 5000 on where one is free; -1 where
// none is. No local socket has that number either, so that ":N" means TCP.
inline int ListenOnXPort(bool ipv6, int &number)
{
    for (number = 5000; number < 6000; ++number) {
        struct stat st;
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
        if (stat(path.c_str(), &st) == 0)
            continue;
        const int fd = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return -1;
        sockaddr_in v4{};
        sockaddr_in6 v6{};
        v4.sin_family = AF_INET;
        v4.sin_port = htons(static_cast<uint16_t>(6000 + number));
        v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        v6.sin6_family = AF_INET6;
        v6.sin6_port = v4.sin_port;
        v6.sin6_addr = in6addr_loopback;
        const bool bound = ipv6 ? bind(fd, reinterpret_cast<sockaddr *>(&v6), sizeof v6) == 0
                                : bind(fd, reinterpret_cast<sockaddr *>(&v4), sizeof v4) == 0;
        if (bound && listen(fd, 4) == 0)
            return fd;
        close(fd);
    }
    return -1;
}
