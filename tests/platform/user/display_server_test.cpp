// Which display servers SDL and Qt may use, and whether one answers: an X
// server on a private Xvfb, a Wayland compositor stood in for by a
// listening socket.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "support/xvfb_server.h"
#include "user/display_server.h"

using namespace vx::user;

namespace {

const char *const kVariables[] = {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "XDG_RUNTIME_DIR",
                                  "SDL_VIDEODRIVER", "QT_QPA_PLATFORM"};

class DisplayServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char *name : kVariables) {
            const char *value = std::getenv(name);
            saved_.push_back(value ? std::make_pair(true, std::string(value)) : std::make_pair(false, std::string()));
            unsetenv(name);
        }
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vx_display_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override
    {
        if (listening_ >= 0)
            close(listening_);
        unlink((dir_ + "/compositor").c_str());
        rmdir(dir_.c_str());
        for (size_t i = 0; i < saved_.size(); ++i) {
            if (saved_[i].first)
                setenv(kVariables[i], saved_[i].second.c_str(), 1);
            else
                unsetenv(kVariables[i]);
        }
    }

    // A socket that takes connections, as a compositor's does, named
    // "compositor" in the private runtime directory.
    void Listen()
    {
        listening_ = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(listening_, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = dir_ + "/compositor";
        ASSERT_LT(path.size(), sizeof address.sun_path);
        path.copy(address.sun_path, path.size());
        ASSERT_EQ(bind(listening_, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        ASSERT_EQ(listen(listening_, 4), 0);
    }

    std::vector<std::pair<bool, std::string>> saved_;
    std::string dir_;
    int listening_ = -1;
};

TEST_F(DisplayServer, KindsFollowTheToolkitsChoice)
{
    const int both = kXDisplay | kWaylandDisplay;
    const struct {
        const char *variable;
        const char *value; // null: unset
        int kinds;
    } cases[] = {
        {"SDL_VIDEODRIVER", nullptr, both},
        {"SDL_VIDEODRIVER", "x11", kXDisplay},
        {"SDL_VIDEODRIVER", "wayland", kWaylandDisplay},
        {"SDL_VIDEODRIVER", "dummy", 0},
        {"SDL_VIDEODRIVER", "x11,offscreen", 0}, // falls back to a driver without a server
        {"QT_QPA_PLATFORM", nullptr, both},
        {"QT_QPA_PLATFORM", "xcb", kXDisplay},
        {"QT_QPA_PLATFORM", "xcb:nograb", kXDisplay},
        {"QT_QPA_PLATFORM", "wayland-egl", kWaylandDisplay},
        {"QT_QPA_PLATFORM", "wayland;xcb", both},
        {"QT_QPA_PLATFORM", "offscreen", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.variable) + "=" + (c.value ? c.value : "(unset)"));
        if (c.value)
            setenv(c.variable, c.value, 1);
        else
            unsetenv(c.variable);
        const bool sdl = std::string(c.variable) == "SDL_VIDEODRIVER";
        EXPECT_EQ(sdl ? SdlDisplayKinds() : QtDisplayKinds(), c.kinds);
    }
}

TEST_F(DisplayServer, AnXServerAnswersWhereDisplayNamesOne)
{
    XvfbServer server(320, 240);
    if (server.Display().empty())
        GTEST_SKIP() << "no X server for this test: " << server.Why();
    setenv("DISPLAY", server.Display().c_str(), 1);
    EXPECT_TRUE(DisplayAnswers(kXDisplay));
    EXPECT_FALSE(DisplayAnswers(kWaylandDisplay));
    setenv("DISPLAY", UnusedXDisplay().c_str(), 1);
    EXPECT_FALSE(DisplayAnswers(kXDisplay | kWaylandDisplay));
    unsetenv("DISPLAY");
    EXPECT_FALSE(DisplayAnswers(kXDisplay));
    EXPECT_TRUE(DisplayAnswers(0)) << "a toolkit that needs no server";
}

// A Wayland session without X still reaches its display.
TEST_F(DisplayServer, AWaylandCompositorAnswersWithoutX)
{
    Listen();
    setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    setenv("WAYLAND_DISPLAY", "compositor", 1);
    EXPECT_TRUE(DisplayAnswers(kXDisplay | kWaylandDisplay));
    EXPECT_TRUE(DisplayAnswers(kWaylandDisplay));
    EXPECT_FALSE(DisplayAnswers(kXDisplay));
    setenv("WAYLAND_DISPLAY", (dir_ + "/compositor").c_str(), 1);
    EXPECT_TRUE(DisplayAnswers(kWaylandDisplay)) << "a name that is a whole path";
    setenv("WAYLAND_DISPLAY", "elsewhere", 1);
    EXPECT_FALSE(DisplayAnswers(kWaylandDisplay));
    unsetenv("WAYLAND_DISPLAY");
    EXPECT_FALSE(DisplayAnswers(kWaylandDisplay)) << "wayland-0 is not there";
}

} // namespace
