// An X server that resets when its last client leaves, at its worst: a
// stand-in in front of a real X server (a private Xvfb) that passes every
// connection through, but hangs up on the first connection made after the
// last client has left, as a server does on one that comes while it resets.
// A program that opens a connection and closes it before its toolkit's own
// is turned away here every time, not now and then.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "support/unix_listener.h"

class ResettingXServer {
public:
    // In front of the local X server `display` (":N").
    explicit ResettingXServer(const std::string &display) : upstream_(std::string(1, '\0') + "/tmp/.X11-unix/X" + display.substr(1))
    {
        listening_ = ListenAsXDisplay(number_);
        if (listening_ >= 0)
            thread_ = std::thread([this] { Serve(); });
    }
    ~ResettingXServer()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        for (const auto &[client, server] : pairs_) {
            close(client);
            close(server);
        }
        if (listening_ >= 0)
            close(listening_);
    }
    ResettingXServer(const ResettingXServer &) = delete;
    ResettingXServer &operator=(const ResettingXServer &) = delete;

    // ":N", or empty where no display number was free.
    std::string Display() const { return listening_ >= 0 ? ":" + std::to_string(number_) : ""; }
    // How many connections were hung up on.
    int HungUp() const { return hung_up_; }

private:
    void Serve()
    {
        bool resetting = false;
        while (!stop_) {
            std::vector<pollfd> wait_for{{listening_, POLLIN, 0}};
            for (const auto &[client, server] : pairs_) {
                wait_for.push_back({client, POLLIN, 0});
                wait_for.push_back({server, POLLIN, 0});
            }
            if (poll(wait_for.data(), wait_for.size(), 50) <= 0)
                continue;
            // Each pair's bytes passed on; a pair either end closes goes.
            for (size_t i = pairs_.size(); i-- > 0;) {
                const auto [client, server] = pairs_[i];
                bool open = true;
                for (const auto &[from, to, ready] : {std::make_tuple(client, server, wait_for[1 + 2 * i].revents),
                                                      std::make_tuple(server, client, wait_for[2 + 2 * i].revents)}) {
                    if (!open || !ready)
                        continue;
                    char buffer[65536];
                    const ssize_t got = recv(from, buffer, sizeof buffer, 0);
                    open = got > 0 && SendAll(to, buffer, static_cast<size_t>(got));
                }
                if (!open) {
                    close(client);
                    close(server);
                    pairs_.erase(pairs_.begin() + static_cast<long>(i));
                    resetting = pairs_.empty();
                }
            }
            if (!(wait_for[0].revents & POLLIN))
                continue;
            const int client = accept(listening_, nullptr, nullptr);
            if (client < 0)
                continue;
            const int server = resetting ? -1 : ConnectToUnixSocket(upstream_);
            resetting = false;
            if (server < 0) {
                ++hung_up_;
                close(client);
                continue;
            }
            pairs_.emplace_back(client, server);
        }
    }



    std::string upstream_;
    int listening_ = -1;
    int number_ = 0;
    std::vector<std::pair<int, int>> pairs_;
    std::atomic<int> hung_up_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
