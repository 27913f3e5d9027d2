// An X server far away, or slow to wake: a relay on a TCP port in front of
// a local X server (a private Xvfb) that holds every chunk back by half a
// round trip in each direction and, where asked, the server's first answer
// a while longer, as a server waking from suspend does. DISPLAY=127.0.0.1:N
// reaches it, as a display forwarded over a long link is reached.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "support/stand_in_server.h"
#include "support/unix_listener.h"

class DelayingRelay {
public:
    using Clock = std::chrono::steady_clock;

    // In front of the local X server `display` (":N"): `round_trip` in all,
    // and the first answer to the first connection held `first_answer_held`
    // from its connect.
    DelayingRelay(const std::string &display, std::chrono::milliseconds round_trip,
                  std::chrono::milliseconds first_answer_held = {})
        : upstream_(std::string(1, '\0') + "/tmp/.X11-unix/X" + display.substr(1)), half_(round_trip / 2), held_(first_answer_held)
    {
        listening_ = ListenOnXPort(false, number_);
        if (listening_ >= 0)
            thread_ = std::thread([this] { Serve(); });
    }
    ~DelayingRelay()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        for (const Link &link : links_) {
            close(link.client);
            close(link.server);
        }
        if (listening_ >= 0)
            close(listening_);
    }
    DelayingRelay(const DelayingRelay &) = delete;
    DelayingRelay &operator=(const DelayingRelay &) = delete;

    // "127.0.0.1:N", or empty where no port was free.
    std::string Display() const { return listening_ >= 0 ? "127.0.0.1:" + std::to_string(number_) : ""; }
    // How many connections it has taken.
    int Connections() const { return connections_; }

private:
    struct Chunk {
        Clock::time_point due;
        std::string bytes;
    };
    struct Link {
        int client, server;
        std::deque<Chunk> to_server, to_client;
        bool first; // the first connection, whose first answer may be held
        Clock::time_point connected;
        bool answered = false;
        bool ended = false; // one side has closed
    };

    void Serve()
    {
        while (!stop_) {
            std::vector<pollfd> wait_for{{listening_, POLLIN, 0}};
            for (const Link &link : links_) {
                wait_for.push_back({link.client, static_cast<short>(link.ended ? 0 : POLLIN), 0});
                wait_for.push_back({link.server, static_cast<short>(link.ended ? 0 : POLLIN), 0});
            }
            // Until the next chunk is due, and a while at most, to see stop_.
            auto wake = Clock::now() + std::chrono::milliseconds(50);
            for (const Link &link : links_)
                for (const std::deque<Chunk> *queue : {&link.to_server, &link.to_client})
                    if (!queue->empty())
                        wake = std::min(wake, queue->front().due);
            const auto wait =
                std::chrono::duration_cast<std::chrono::milliseconds>(wake - Clock::now()).count();
            poll(wait_for.data(), wait_for.size(), static_cast<int>(std::max<long long>(wait, 0)));
            const Clock::time_point now = Clock::now();
            for (size_t i = 0; i < links_.size(); ++i) {
                Link &link = links_[i];
                if (wait_for[1 + 2 * i].revents)
                    Take(link, link.client, link.to_server, now + half_);
                if (wait_for[2 + 2 * i].revents) {
                    Clock::time_point due = now + half_;
                    if (link.first && !link.answered)
                        due = std::max(due, link.connected + held_);
                    Take(link, link.server, link.to_client, due);
                    link.answered = true;
                }
                Pass(link.to_server, link.server, now);
                Pass(link.to_client, link.client, now);
            }
            // A link one side closed goes once what it carried has gone on.
            links_.erase(std::remove_if(links_.begin(), links_.end(),
                                        [](const Link &link) {
                                            const bool gone =
                                                link.ended && link.to_server.empty() && link.to_client.empty();
                                            if (gone) {
                                                close(link.client);
                                                close(link.server);
                                            }
                                            return gone;
                                        }),
                         links_.end());
            if (wait_for[0].revents & POLLIN)
                Accept(now);
        }
    }

    void Accept(Clock::time_point now)
    {
        const int client = accept(listening_, nullptr, nullptr);
        if (client < 0)
            return;
        const int server = ConnectToUnixSocket(upstream_);
        if (server < 0) {
            close(client);
            return;
        }
        Link link{client, server, {}, {}, connections_ == 0, now};
        links_.push_back(std::move(link));
        ++connections_;
    }

    // What `from` has sent, queued to go on at `due`, after what is queued.
    void Take(Link &link, int from, std::deque<Chunk> &queue, Clock::time_point due)
    {
        char buffer[65536];
        const ssize_t got = recv(from, buffer, sizeof buffer, 0);
        if (got <= 0) {
            link.ended = true;
            return;
        }
        if (!queue.empty())
            due = std::max(due, queue.back().due);
        queue.push_back({due, std::string(buffer, static_cast<size_t>(got))});
    }

    static void Pass(std::deque<Chunk> &queue, int to, Clock::time_point now)
    {
        while (!queue.empty() && queue.front().due <= now) {
            const std::string &bytes = queue.front().bytes;
            SendAll(to, bytes.data(), bytes.size());
            queue.pop_front();
        }
    }


    std::string upstream_;
    Clock::duration half_, held_;
    int listening_ = -1;
    int number_ = 0;
    std::vector<Link> links_;
    std::atomic<int> connections_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
