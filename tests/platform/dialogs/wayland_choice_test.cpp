// Where the dialogs' Qt starts: a Wayland compositor counts as there only
// where the Wayland library would find its socket, so that a Wayland
// session without one (its X server alone reached) starts Qt on X at once,
// and one with a compositor is left to Qt's own choice.
#include "user/dialog_qt.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/temp_dir.h"
#include "support/unix_listener.h"

namespace {

struct Setting {
    const char *name;
    std::string value; // "" unsets it
};

TEST(DialogPlatform, AWaylandCompositorCountsOnlyWhereItsSocketIs)
{
    PrivateTempDir dir;
    const std::string runtime = dir.Path("runtime"), other = dir.Path("other");
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(other.c_str(), 0700), 0);
    std::vector<int> sockets;
    for (const std::string &path : {runtime + "/wayland-0", runtime + "/wayland-1", other + "/compositor"}) {
        sockets.push_back(ListenOnUnixSocket(path));
        ASSERT_GE(sockets.back(), 0) << path;
    }
    std::ofstream(runtime + "/not-a-socket") << "x";

    const struct Case {
        const char *what;
        std::vector<Setting> env;
        bool listens;
    } cases[] = {
        {"nothing set", {}, false},
        {"an empty runtime directory", {{"XDG_RUNTIME_DIR", other}}, false},
        {"wayland-0 in the runtime directory", {{"XDG_RUNTIME_DIR", runtime}}, true},
        {"the display named there", {{"XDG_RUNTIME_DIR", runtime}, {"WAYLAND_DISPLAY", "wayland-1"}}, true},
        {"a display named that is not there", {{"XDG_RUNTIME_DIR", runtime}, {"WAYLAND_DISPLAY", "wayland-2"}}, false},
        {"a file that is no socket", {{"XDG_RUNTIME_DIR", runtime}, {"WAYLAND_DISPLAY", "not-a-socket"}}, false},
        {"a name without a runtime directory", {{"WAYLAND_DISPLAY", "wayland-0"}}, false},
        {"an absolute name", {{"WAYLAND_DISPLAY", other + "/compositor"}}, true},
        {"a socket handed over", {{"WAYLAND_SOCKET", "5"}}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const char *name : {"XDG_RUNTIME_DIR", "WAYLAND_DISPLAY", "WAYLAND_SOCKET"})
            unsetenv(name);
        for (const Setting &s : c.env)
            setenv(s.name, s.value.c_str(), 1);
        EXPECT_EQ(vx::user::WaylandCompositorListens(), c.listens);
    }
    for (int fd : sockets)
        close(fd);
}

} // namespace
