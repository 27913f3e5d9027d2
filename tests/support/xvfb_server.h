// A private X server for the tests that need a real window system: Xvfb on
// a display number it picks itself, without a window manager, stopped when
// the object goes. It resets when its last client leaves, as Xvfb started
// by hand or by xvfb-run does: a program that opens a connection and closes
// it before its toolkit's own is hung up on here as a player's would be. Where Xvfb cannot start, Display() is empty and Why()
// says why, so that the test can skip with that message.
#pragma once

#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

class XvfbServer {
public:
    explicit XvfbServer(int width = 1024, int height = 768, int depth = 24)
    {
        int ready[2];
        if (pipe(ready) != 0) {
            why_ = "no pipe for Xvfb";
            return;
        }
        // Xvfb writes its display number to the descriptor once it accepts clients.
        std::string fd = std::to_string(ready[1]);
        std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
        const char *argv[] = {"Xvfb",      "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
                              "-nolisten", "tcp",        nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, ready[0]);
        // Nor the test's output: a test ended by its watchdog would leave
        // the server holding it open, and CTest waiting for its end.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int spawned =
            posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char **>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(ready[1]);
        if (spawned != 0) {
            pid_ = -1;
            why_ = "Xvfb is not installed";
            close(ready[0]);
            return;
        }
        std::string number;
        pollfd wait_for = {ready[0], POLLIN, 0};
        while (poll(&wait_for, 1, 10000) > 0) {
            char c;
            if (read(ready[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        close(ready[0]);
        if (number.empty()) {
            why_ = "Xvfb did not start within 10 s";
            Stop();
            return;
        }
        display_ = ":" + number;
    }
    ~XvfbServer() { Stop(); }
    XvfbServer(const XvfbServer &) = delete;
    XvfbServer &operator=(const XvfbServer &) = delete;

    // ":N", or empty when the server did not start.
    const std::string &Display() const { return display_; }
    const std::string &Why() const { return why_; }

    // Ends the server now, with its clients still connected.
    void Stop()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    std::string display_;
    std::string why_;
};

// A display name (":N") at which no local X server listens.
inline std::string UnusedXDisplay()
{
    for (int n = 4000; n < 5000; ++n) {
        struct stat st;
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
        const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
        if (stat(socket.c_str(), &st) != 0 && stat(lock.c_str(), &st) != 0)
            return ":" + std::to_string(n);
    }
    return ":4999";
}
