// A private Wayland compositor for the tests that run a program on native
// Wayland: weston's headless backend on a socket in its own 0700 runtime
// directory, stopped and removed when the object goes; with its own X
// server (Xwayland) where asked for, and of the size asked for (0: weston's). Where weston cannot start, Socket() is
// empty and Why() says why, for the test to skip with.
#pragma once

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

class WestonServer {
public:
    explicit WestonServer(bool xwayland = false, int width = 0, int height = 0)
    {
        const char *tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vx_weston_XXXXXX";
        if (!mkdtemp(pattern.data())) {
            why_ = "no runtime directory for weston";
            return;
        }
        runtime_dir_ = pattern;
        const std::string socket = "vx-test";
        const std::string socket_arg = "--socket=" + socket;
        std::string env_dir = "XDG_RUNTIME_DIR=" + runtime_dir_;
        std::vector<char *> env;
        for (char **e = environ; *e; ++e)
            if (std::string(*e).rfind("XDG_RUNTIME_DIR=", 0) != 0 && std::string(*e).rfind("WAYLAND_", 0) != 0 &&
                std::string(*e).rfind("DISPLAY=", 0) != 0)
                env.push_back(*e);
        env.push_back(env_dir.data());
        env.push_back(nullptr);
        const std::string log = runtime_dir_ + "/weston.log", log_arg = "--log=" + log;
        std::vector<const char *> argv = {"weston", "--backend=headless-backend.so", socket_arg.c_str(),
                                          "--idle-time=0", log_arg.c_str()};
        if (xwayland)
            argv.insert(argv.end(), {"--xwayland", "--use-pixman"});
        const std::string width_arg = "--width=" + std::to_string(width),
                          height_arg = "--height=" + std::to_string(height);
        if (width > 0 && height > 0)
            argv.insert(argv.end(), {width_arg.c_str(), height_arg.c_str()});
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int spawned =
            posix_spawnp(&pid_, "weston", &actions, nullptr, const_cast<char **>(argv.data()), env.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            pid_ = -1;
            why_ = "weston is not installed";
            return;
        }
        // The socket appears once weston takes clients.
        const std::string path = runtime_dir_ + "/" + socket;
        struct stat st;
        for (int i = 0; i < 200 && stat(path.c_str(), &st) != 0; ++i) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                why_ = "weston ended at start";
                return;
            }
            usleep(50000);
        }
        if (stat(path.c_str(), &st) != 0) {
            why_ = "weston did not open its socket within 10 s";
            Stop();
            return;
        }
        // Its log names the X display once it listens there.
        for (int i = 0; xwayland && i < 200 && x_display_.empty(); ++i) {
            std::ifstream in(log);
            for (std::string line; std::getline(in, line) && x_display_.empty();)
                if (const size_t at = line.find("listening on display "); at != std::string::npos)
                    x_display_ = line.substr(at + 21);
            if (x_display_.empty())
                usleep(50000);
        }
        if (xwayland && x_display_.empty()) {
            why_ = "weston offers no X display (is xwayland installed?)";
            Stop();
            return;
        }
        socket_ = socket;
    }
    ~WestonServer()
    {
        Stop();
        std::error_code ignored;
        if (!runtime_dir_.empty())
            std::filesystem::remove_all(runtime_dir_, ignored);
    }
    WestonServer(const WestonServer &) = delete;
    WestonServer &operator=(const WestonServer &) = delete;

    // The WAYLAND_DISPLAY name, or empty when weston did not start.
    const std::string &Socket() const { return socket_; }
    const std::string &RuntimeDir() const { return runtime_dir_; }
    // Its X server's DISPLAY name, where asked for.
    const std::string &XDisplay() const { return x_display_; }
    const std::string &Why() const { return why_; }

private:
    void Stop()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

    pid_t pid_ = -1;
    std::string runtime_dir_;
    std::string socket_;
    std::string x_display_;
    std::string why_;
};
