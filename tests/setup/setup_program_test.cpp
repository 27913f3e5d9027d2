// Runs the two setup tools as a player starts them: where no display can
// be reached, and on a private X server without a window manager. In the
// sanitizer build, with ASAN_OPTIONS=detect_leaks=1, their ends are also
// checked free of leaks.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/child_program.h"
#include "support/top_window.h"
#include "support/xvfb_server.h"

namespace {

struct Tool {
    const char *program;
    const char *caption;
    const char *settings;  // the file it saves in the Windows directory
};

const Tool kTools[] = {
    {VX_MG_CONFIG_PROGRAM, "Vexmoor Minigame setup", "vx_mg_settings.dat"},
    {VX_CONFIG_PROGRAM, "Vexmoor setup", "vx_settings.dat"},
};

class SetupProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vx_setup_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    // Starts the tool with a session of its own and `display` (":N"; empty
    // for none); its process, or -1.
    pid_t Start(const char *program, const std::string &display, const std::vector<std::string> &more_env = {})
    {
        std::vector<std::string> env = {"VEXMOOR_WINDIR=" + dir_, "HOME=" + dir_, "TMPDIR=" + dir_,
                                        "SDL_AUDIODRIVER=dummy", "ALSOFT_DRIVERS=null"};
        if (!display.empty())
            env.push_back("DISPLAY=" + display);
        for (const char *name : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
            if (const char *value = std::getenv(name))
                env.push_back(std::string(name) + "=" + value);
        env.insert(env.end(), more_env.begin(), more_env.end());
        return StartProgram(program, env, dir_ + "/stderr.txt");
    }

    // Its exit code, 128 + the signal that ended it, or -1 when it did not
    // end within a minute.
    static int Wait(pid_t pid) { return WaitForProgram(pid); }

    std::vector<std::string> ErrorLines() const
    {
        std::vector<std::string> lines;
        std::ifstream in(dir_ + "/stderr.txt");
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    std::string dir_;
};

std::string Joined(const std::vector<std::string> &lines)
{
    std::string all;
    for (const std::string &line : lines)
        all += line + "\n";
    return all;
}

// Where no display answers, neither tool can show its form: each says so in
// one line and ends with its failure code, never through Qt's abort.
TEST_F(SetupProgram, NoDisplayToReachIsSaidInOneLine)
{
    const std::string nowhere = UnusedXDisplay();
    for (const Tool &tool : kTools) {
        const std::string name = std::string(tool.program).substr(std::string(tool.program).rfind('/') + 1);
        const struct {
            std::string display;
            std::string said;
        } cases[] = {
            {nowhere, name + ": cannot reach the display " + nowhere + "; no window can be opened"},
            {"", name + ": cannot reach a display (DISPLAY is not set); no window can be opened"},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(name + " with DISPLAY " + (c.display.empty() ? "unset" : c.display));
            const pid_t pid = Start(tool.program, c.display);
            ASSERT_GT(pid, 0);
            EXPECT_EQ(Wait(pid), 1);
            EXPECT_EQ(Joined(ErrorLines()), c.said + "\n");
        }
    }
}

// Both tools' forms have the class that names the desktop entry, as the
// game's windows do, so that a taskbar keeps them together.
TEST_F(SetupProgram, ItsFormHasTheDesktopEntrysClass)
{
    XvfbServer server(1024, 768);
    if (server.Display().empty())
        GTEST_SKIP() << "no X server for this test: " << server.Why();
    Display *x = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(x, nullptr);
    for (const Tool &tool : kTools) {
        SCOPED_TRACE(tool.program);
        const pid_t pid = Start(tool.program, server.Display(), {"QT_QPA_PLATFORM=xcb"});
        ASSERT_GT(pid, 0);
        // The title and the class come in requests of their own.
        XClassHint hint{};
        bool named = false;
        for (int i = 0; i < 600 && !named; ++i) {
            const Window form = FindTopWindow(x, tool.caption);
            named = form != None && XGetClassHint(x, form, &hint);
            if (!named)
                usleep(50000);
        }
        EXPECT_TRUE(named) << "the form shows: " << Joined(ErrorLines());
        if (named) {
            EXPECT_STREQ(hint.res_name, "vexmoor_mg");
            EXPECT_STREQ(hint.res_class, "vexmoor_mg");
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
        kill(pid, SIGTERM);
        Wait(pid);
    }
    XCloseDisplay(x);
}

// The window's close request, as a window manager sends it, saves the
// settings and ends the tool cleanly.
TEST_F(SetupProgram, ClosingTheWindowSavesAndEndsCleanly)
{
    XvfbServer server(1024, 768);
    if (server.Display().empty())
        GTEST_SKIP() << "no X server for this test: " << server.Why();
    Display *x = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(x, nullptr);
    // The window may go between finding it and asking it to close.
    XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    for (const Tool &tool : kTools) {
        SCOPED_TRACE(tool.program);
        const pid_t pid = Start(tool.program, server.Display(), {"QT_QPA_PLATFORM=xcb"});
        ASSERT_GT(pid, 0);
        int code = -1;
        for (int waited = 0; waited < 1200 && code == -1; ++waited) {
            int status;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            // Asked again each second while the window stays: a request
            // that came before the tool was ready for it is lost.
            const Window window = waited % 10 == 0 ? FindTopWindow(x, tool.caption) : None;
            if (window != None) {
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
        if (code == -1)
            code = Wait(pid);
        const std::string said = Joined(ErrorLines());
        EXPECT_EQ(code, 0) << said;
        EXPECT_EQ(said.find("Sanitizer"), std::string::npos) << said;
        EXPECT_EQ(access((dir_ + "/" + tool.settings).c_str(), F_OK), 0) << "the close did not save";
    }
    XCloseDisplay(x);
}

// A Wayland session whose compositor cannot be reached (the X server alone
// is there, as under ssh -X or a private X server): both tools show their
// form on X and say nothing, with Qt's Wayland platform installed or not.
TEST_F(SetupProgram, AWaylandSessionWithoutItsCompositorStartsOnXSilently)
{
    XvfbServer server(1024, 768);
    if (server.Display().empty())
        GTEST_SKIP() << "no X server for this test: " << server.Why();
    Display *x = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(x, nullptr);
    const std::string runtime = dir_ + "/runtime";
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    for (const std::string &runtime_dir : {std::string(), "XDG_RUNTIME_DIR=" + runtime})
        for (const Tool &tool : kTools) {
            SCOPED_TRACE(std::string(tool.program) + (runtime_dir.empty() ? " without" : " with") +
                         " a runtime directory");
            std::vector<std::string> env = {"XDG_SESSION_TYPE=wayland"};
            if (!runtime_dir.empty())
                env.push_back(runtime_dir);
            const pid_t pid = Start(tool.program, server.Display(), env);
            ASSERT_GT(pid, 0);
            bool shown = false;
            for (int i = 0; i < 600 && !shown; ++i) {
                shown = FindTopWindow(x, tool.caption) != None;
                if (!shown)
                    usleep(50000);
            }
            const std::string said = Joined(ErrorLines());
            EXPECT_TRUE(shown) << "the form shows on X: " << said;
            EXPECT_EQ(said, "");
            kill(pid, SIGTERM);
            Wait(pid);
        }
    XCloseDisplay(x);
}

} // namespace
