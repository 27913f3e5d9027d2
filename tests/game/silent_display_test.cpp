// The game and both setup tools meet a display server that takes the
// connection and never answers (a suspended server, a stale forwarded
// display): each gives it up within seconds, says so in one line and ends
// as it does where no display exists, instead of waiting for ever.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/child_program.h"
#include "support/unix_listener.h"
#include "support/xvfb_server.h"

namespace {

struct Program {
    const char *path;
    int exit_code; // where no window can be opened
};
const Program kPrograms[] = {{VX_GAME_PROGRAM, 0}, {VX_MG_CONFIG_PROGRAM, 1}, {VX_CONFIG_PROGRAM, 1}};

class SilentDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/vx_silent_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override
    {
        for (const int fd : sockets_)
            close(fd);
        std::system(("rm -rf '" + dir_ + "'").c_str());
    }

    // Runs `program` with the display variables given and neither SDL's
    // nor Qt's choice set; its exit code and standard error.
    int Run(const Program &program, const std::vector<std::string> &display_env, std::string &said)
    {
        std::vector<std::string> env = {"VEXMOOR_WINDIR=" + dir_, "HOME=" + dir_, "TMPDIR=" + dir_,
                                        "SDL_AUDIODRIVER=dummy",  "ALSOFT_DRIVERS=null", "VX_TEST_DIALOG_CLICKS=1007"};
        for (const char *name : {"PATH", "LD_LIBRARY_PATH"})
            if (const char *value = getenv(name))
                env.push_back(std::string(name) + "=" + value);
        env.insert(env.end(), display_env.begin(), display_env.end());
        const std::string errors = dir_ + "/stderr.txt";
        const pid_t pid = StartProgram(program.path, env, errors, dir_);
        const int code = pid > 0 ? WaitForProgram(pid) : -2;
        std::ifstream in(errors);
        said.assign(std::istreambuf_iterator<char>(in), {});
        return code;
    }

    std::string dir_;
    std::vector<int> sockets_;
};

TEST_F(SilentDisplay, IsGivenUpWithOneLine)
{
    int number = 0;
    const int x = ListenAsXDisplay(number);
    ASSERT_GE(x, 0);
    sockets_.push_back(x);
    const std::string silent_x = ":" + std::to_string(number);
    sockets_.push_back(ListenOnUnixSocket(dir_ + "/compositor"));
    ASSERT_GE(sockets_.back(), 0);
    ASSERT_EQ(mkdir((dir_ + "/session").c_str(), 0700), 0);
    sockets_.push_back(ListenOnUnixSocket(dir_ + "/session/wayland-0"));
    ASSERT_GE(sockets_.back(), 0);
    XvfbServer server(640, 480);

    const struct {
        const char *what;
        std::vector<std::string> env;
        std::string cannot_reach;
        bool needs_x;
    } cases[] = {
        {"a silent X server", {"DISPLAY=" + silent_x}, "the display " + silent_x, false},
        {"a silent compositor",
         {"XDG_RUNTIME_DIR=" + dir_, "WAYLAND_DISPLAY=compositor"},
         "the Wayland display compositor",
         false},
        // Where WAYLAND_DISPLAY is not set, the compositor is wayland-0.
        {"a silent compositor of a Wayland session by its default name",
         {"XDG_RUNTIME_DIR=" + dir_ + "/session", "XDG_SESSION_TYPE=wayland"},
         "the Wayland display wayland-0",
         false},
        // The About dialog's Qt asks the compositor first, as the setup
        // tools' does, where WAYLAND_DISPLAY names one.
        {"a silent compositor beside a working X server",
         {"DISPLAY=" + server.Display(), "XDG_RUNTIME_DIR=" + dir_, "WAYLAND_DISPLAY=compositor"},
         "the Wayland display compositor",
         true},
    };
    for (const auto &c : cases) {
        if (c.needs_x && server.Display().empty()) {
            std::printf("%s: not tried, no X server: %s\n", c.what, server.Why().c_str());
            continue;
        }
        for (const Program &program : kPrograms) {
            const std::string name = std::string(program.path).substr(std::string(program.path).rfind('/') + 1);
            SCOPED_TRACE(name + " and " + c.what);
            std::string said;
            EXPECT_EQ(Run(program, c.env, said), program.exit_code) << said;
            EXPECT_EQ(said, name + ": cannot reach " + c.cannot_reach + "; no window can be opened\n");
        }
    }
}

} // namespace
