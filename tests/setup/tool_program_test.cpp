// Both setup tools as programs, on a private Xvfb without a window
// manager: the window's close request (as a window manager sends it)
// saves and ends the tool cleanly. In the sanitizer build, with
// ASAN_OPTIONS=detect_leaks=1, that end is also free of leaks.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/xvfb_server.h"

extern char **environ;

namespace {

// The top-level window titled `title`, or 0.
Window FindWindow(Display *display, const std::string &title)
{
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        char *name = nullptr;
        if (XFetchName(display, children[i], &name) && name) {
            if (title == name)
                found = children[i];
            XFree(name);
        }
    }
    if (children)
        XFree(children);
    return found;
}

class ToolProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char *tmp = getenv("TMPDIR");
        dir_ = std::string(tmp && *tmp ? tmp : "/tmp") + "/vx_tool_XXXXXX";
        ASSERT_NE(mkdtemp(dir_.data()), nullptr);
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    // Runs `program` on `display`, asks its window titled `title` to close
    // once it shows, and returns the wait status (-1: it did not end).
    int RunAndClose(const std::string &program, const std::string &title, const std::string &display)
    {
        std::vector<std::string> env = {"VEXMOOR_WINDIR=" + dir_, "HOME=" + dir_, "TMPDIR=" + dir_,
                                        "DISPLAY=" + display, "QT_QPA_PLATFORM=xcb"};
        for (const char *name : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
            if (const char *value = getenv(name))
                env.push_back(std::string(name) + "=" + value);
        std::vector<char *> envp;
        for (std::string &e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string path = program;
        char *argv[] = {path.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, (dir_ + "/stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        pid_t pid;
        const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            return -1;

        Display *x = XOpenDisplay(display.c_str());
        // The window may go between finding it and asking it to close.
        XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
        int status = -1;
        for (int waited = 0; waited < 1200; ++waited) {
            if (waitpid(pid, &status, WNOHANG) == pid)
                break;
            status = -1;
            // Asked again each second while the window stays: a request
            // that came before the tool was ready for it is lost.
            Window window = (x && waited % 10 == 0) ? FindWindow(x, title) : 0;
            if (window) {
                XEvent event = {};
                event.xclient.type = ClientMessage;
                event.xclient.window = window;
                event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
                event.xclient.format = 32;
                event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
                event.xclient.data.l[1] = CurrentTime;
                XSendEvent(x, window, False, NoEventMask, &event);
                XFlush(x);
            }
            usleep(100000);
        }
        if (status == -1) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (x)
            XCloseDisplay(x);
        return status;
    }

    std::string Errors() const
    {
        std::ifstream in(dir_ + "/stderr.txt");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string dir_;
};

TEST_F(ToolProgram, ClosingTheWindowSavesAndEndsCleanly)
{
    XvfbServer server(1024, 768);
    if (server.Display().empty())
        GTEST_SKIP() << server.Why();
    struct {
        const char *program, *title, *file;
    } tools[] = {
        {VX_MG_CONFIG_PROGRAM, "Vexmoor Minigame setup", "/vx_mg_settings.dat"},
        {VX_CONFIG_PROGRAM, "Vexmoor setup", "/vx_settings.dat"},
    };
    for (const auto &tool : tools) {
        SCOPED_TRACE(tool.program);
        const int status = RunAndClose(tool.program, tool.title, server.Display());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << Errors();
        EXPECT_EQ(Errors().find("Sanitizer"), std::string::npos) << Errors();
        EXPECT_EQ(access((dir_ + tool.file).c_str(), F_OK), 0) << "the close did not save";
    }
}

} // namespace
