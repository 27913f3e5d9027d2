// The display's deadline on the toolkits' own starts, the lines that say
// it waits and that no display can be reached, and the end on a lost X
// server: with SDL and Qt in this process, against a private Xvfb and
// servers of the test's own that keep silent. Each case runs in a child
// process, which the deadline or the line ends.
#include <gtest/gtest.h>

#include <SDL.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "support/unix_listener.h"
#include "support/watchdog.h"
#include "support/xvfb_server.h"
#include "platform/user.h"
#include "user/dialog_qt.h"
#include "user/display_server.h"
#include "user/window_system.h"

using namespace vx::user;

namespace {

const char *const kVariables[] = {"DISPLAY",         "WAYLAND_DISPLAY", "WAYLAND_SOCKET",  "XDG_RUNTIME_DIR",
                                  "XDG_SESSION_TYPE", "SDL_VIDEODRIVER", "SDL_VIDEO_DRIVER", "QT_QPA_PLATFORM"};

// The status the cases give for no display, so that an end by the
// deadline or the line is told from any other.
constexpr int kNoDisplay = 7;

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
        // A session's runtime directory, where no compositor listens.
        setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    }
    void TearDown() override
    {
        for (const int fd : sockets_)
            close(fd);
        std::system(("rm -rf '" + dir_ + "'").c_str());
        for (size_t i = 0; i < saved_.size(); ++i) {
            if (saved_[i].first)
                setenv(kVariables[i], saved_[i].second.c_str(), 1);
            else
                unsetenv(kVariables[i]);
        }
    }

    // An X server that takes connections and never answers, which DISPLAY
    // then names; its name.
    std::string SilentXServer()
    {
        int number = 0;
        sockets_.push_back(ListenAsXDisplay(number));
        EXPECT_GE(sockets_.back(), 0) << "no display number free";
        const std::string name = ":" + std::to_string(number);
        setenv("DISPLAY", name.c_str(), 1);
        return name;
    }

    std::vector<std::pair<bool, std::string>> saved_;
    std::string dir_;
    std::vector<int> sockets_;
};

std::string NoDisplayLine(const std::string &what)
{
    return "^[^\n]*: cannot reach " + what + "; no window can be opened\n$";
}

// In a death test's child: starts SDL's video or Qt's application, which
// must end the program itself; coming back is status 2.
[[noreturn]] void StartExpectingTheEnd(bool (*start)())
{
    Watchdog limit(60);
    SetNoDisplayStatus(kNoDisplay);
    start();
    std::_Exit(2);
}

// Cases that each run in a child process of their own, all at once, so
// that their waits overlap; judged by their status and all they said.
class Children {
public:
    explicit Children(std::string dir) : dir_(std::move(dir)) {}
    void Start(const std::string &what, const std::function<void()> &body, int status, const std::string &said)
    {
        const std::string file = dir_ + "/child" + std::to_string(cases_.size()) + ".txt";
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, STDERR_FILENO);
            body();
            std::_Exit(2);
        }
        ASSERT_GT(pid, 0);
        cases_.push_back({what, pid, file, status, said});
    }
    void Judge()
    {
        for (const Case &c : cases_) {
            SCOPED_TRACE(c.what);
            int status = 0;
            ASSERT_EQ(waitpid(c.pid, &status, 0), c.pid);
            std::ifstream in(c.file);
            const std::string said((std::istreambuf_iterator<char>(in)), {});
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.status)
                << (WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                                      : "signal " + std::to_string(WTERMSIG(status)))
                << ": " << said;
            EXPECT_EQ(said, c.said);
        }
        cases_.clear();
    }

private:
    struct Case {
        std::string what;
        pid_t pid;
        std::string file;
        int status;
        std::string said;
    };
    std::string dir_;
    std::vector<Case> cases_;
};

// What the deadline says of a silent display `what`: that it still waits,
// then that it cannot reach it.
std::string WaitedAndGivenUp(const std::string &what)
{
    const std::string program = program_invocation_short_name;
    return program + ": still waiting for " + what + "; Ctrl+C ends the wait\n" + program + ": cannot reach " + what +
           "; no window can be opened\n";
}

// SDL's video start, its start again on X (as on leaving Wayland), and
// Qt's application start, each on a server that takes the connection and
// keeps silent, say that they wait and end by the deadline with the line
// and the status for no display, whatever SDL_VIDEODRIVER says.
TEST_F(DisplayServer, ADeadlineEndsAToolkitThatWaitsOnASilentServer)
{
    const std::string name = SilentXServer();
    Children children(dir_);
    for (const char *driver : {"", "x11"}) {
        children.Start(std::string("SDL_VIDEODRIVER=") + driver,
                       [driver] {
                           setenv("SDL_VIDEODRIVER", driver, 1);
                           StartExpectingTheEnd(EnsureVideo);
                       },
                       kNoDisplay, WaitedAndGivenUp("the display " + name));
    }
    children.Start("SDL's video started again on X",
                   [] {
                       setenv("SDL_VIDEODRIVER", "dummy", 1);
                       if (!EnsureVideo())
                           std::_Exit(3);
                       StartExpectingTheEnd([] { return StartVideoAgainOn("x11"); });
                   },
                   kNoDisplay, WaitedAndGivenUp("the display " + name));
    children.Start("Qt on X",
                   [] {
                       setenv("QT_QPA_PLATFORM", "xcb", 1);
                       StartExpectingTheEnd(EnsureDialogApplication);
                   },
                   kNoDisplay, WaitedAndGivenUp("the display " + name));
    children.Judge();
}

// A deadline dropped ends its watcher at once, not at its next tick: ten
// in a row, each held while its toolkit takes a moment, end well within a
// watchdog shorter than ten ticks.
TEST_F(DisplayServer, ADroppedDeadlineEndsAtOnce)
{
    EXPECT_EXIT(
        {
            Watchdog limit(5);
            for (int i = 0; i < 10; ++i) {
                DisplayDeadline answered;
                usleep(50000);
            }
            std::_Exit(4);
        },
        ::testing::ExitedWithCode(4), "^$");
}

// The other side: a deadline that goes before its time ends nothing (a
// watcher left behind would say at its fifth tick that the program waits),
// and a live X server that resets when its last client leaves is reached
// by both toolkits, the program still running past that tick.
TEST_F(DisplayServer, AnsweredInTimeTheProgramGoesOn)
{
    XvfbServer server(320, 240);
    ASSERT_FALSE(server.Display().empty()) << server.Why();
    Children children(dir_);
    children.Start("a deadline dropped",
                   [] {
                       { DisplayDeadline answered; }
                       sleep(7);
                       std::_Exit(4);
                   },
                   4, "");
    children.Start("both toolkits on a live X server",
                   [&server] {
                       setenv("DISPLAY", server.Display().c_str(), 1);
                       setenv("QT_QPA_PLATFORM", "xcb", 1);
                       Watchdog limit(60);
                       SetNoDisplayStatus(kNoDisplay);
                       WNDCLASSA wc{};
                       wc.lpfnWndProc = DefWindowProcA;
                       wc.lpszClassName = "Reached";
                       if (!RegisterClassA(&wc) || !HasRealDisplay() ||
                           !CreateWindowExA(0, "Reached", "", WS_POPUP, 0, 0, 64, 64, nullptr, nullptr, nullptr,
                                            nullptr) ||
                           !EnsureDialogApplication())
                           std::_Exit(2);
                       sleep(7);
                       std::_Exit(4);
                   },
                   4, "");
    children.Judge();
}

// Where Qt can start on no display it ends the process (a fatal message):
// the program ends with the line and its status instead, and Qt's own
// messages of that start are not shown.
TEST_F(DisplayServer, QtFindingNoDisplayEndsWithTheLine)
{
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    EXPECT_EXIT(
        StartExpectingTheEnd(EnsureDialogApplication),
        ::testing::ExitedWithCode(kNoDisplay), NoDisplayLine("a display \\(DISPLAY is not set\\)"));
    setenv("DISPLAY", UnusedXDisplay().c_str(), 1);
    EXPECT_EXIT(
        StartExpectingTheEnd(EnsureDialogApplication),
        ::testing::ExitedWithCode(kNoDisplay), NoDisplayLine("the display :[0-9]+"));
}

// The line names the displays that DISPLAY and WAYLAND_DISPLAY name, and
// where neither is set, the compositor the Wayland library then looks for
// where its socket is there.
TEST_F(DisplayServer, TheLineNamesTheDisplaysOfTheSession)
{
    const struct {
        std::vector<std::pair<const char *, const char *>> env;
        bool wayland_0;
        std::string what;
    } cases[] = {
        {{{"DISPLAY", ":3"}}, false, "the display :3"},
        {{{"DISPLAY", "host:10.0"}, {"WAYLAND_DISPLAY", "wayland-1"}}, true, "the display host:10.0 nor the Wayland display wayland-1"},
        {{{"WAYLAND_DISPLAY", "wayland-1"}}, false, "the Wayland display wayland-1"},
        {{}, true, "the Wayland display wayland-0"},
        {{}, false, "a display \\(DISPLAY is not set\\)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto &[name, value] : c.env)
            setenv(name, value, 1);
        const int socket = c.wayland_0 ? ListenOnUnixSocket(dir_ + "/wayland-0") : -1;
        EXPECT_EXIT(
            {
                SetNoDisplayStatus(kNoDisplay);
                EndForNoDisplay();
            },
            ::testing::ExitedWithCode(kNoDisplay), NoDisplayLine(c.what));
        if (socket >= 0)
            close(socket);
        unlink((dir_ + "/wayland-0").c_str());
        for (const auto &e : c.env)
            unsetenv(e.first);
    }
}

// A lost X server ends the program with one line and exit code 1, also
// where what runs at the exit meets a lost connection again (a toolkit's
// other connection, closed by its globals' destructors).
TEST_F(DisplayServer, ALostXServerEndsTheProgramWithOneLineWhenMetAgainAtTheExit)
{
    XvfbServer server(320, 240);
    ASSERT_FALSE(server.Display().empty()) << server.Why();
    setenv("DISPLAY", server.Display().c_str(), 1);
    EXPECT_EXIT(
        {
            static Display *first;
            static Display *second;
            first = XOpenDisplay(nullptr);
            second = XOpenDisplay(nullptr);
            if (!first || !second)
                std::_Exit(2);
            EndOnDisplayLoss();
            std::atexit([] { XSync(second, False); });
            std::signal(SIGPIPE, SIG_IGN);
            shutdown(ConnectionNumber(first), SHUT_RDWR);
            shutdown(ConnectionNumber(second), SHUT_RDWR);
            XSync(first, False);
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(1), "^[^\n]*: lost the connection to the display :[0-9]+; the program ends\n$");
}

// A program that tries more than once to open a window, and then a message
// box, where no display answers says once that it cannot reach one; where
// SDL's offscreen driver was asked for, its windows open.
TEST_F(DisplayServer, NoDisplayIsSaidOnceHoweverOftenAWindowIsTried)
{
    setenv("DISPLAY", UnusedXDisplay().c_str(), 1);
    for (const char *driver : {"", "offscreen"}) {
        SCOPED_TRACE(std::string("SDL_VIDEODRIVER=") + driver);
        setenv("SDL_VIDEODRIVER", driver, 1);
        const bool asked = *driver != 0;
        EXPECT_EXIT(
            {
                WNDCLASSA wc{};
                wc.lpfnWndProc = DefWindowProcA;
                wc.lpszClassName = "Tried";
                if (!RegisterClassA(&wc))
                    std::_Exit(2);
                int opened = 0;
                for (int i = 0; i < 2; ++i)
                    opened += CreateWindowExA(0, "Tried", "", WS_POPUP, 0, 0, 64, 64, nullptr, nullptr, nullptr,
                                              nullptr) != nullptr;
                if (asked)
                    std::_Exit(opened == 2 ? 0 : 3);
                opened += MessageBoxA(nullptr, "text", "caption", MB_OK) != 0;
                std::_Exit(opened ? 3 : 0);
            },
            ::testing::ExitedWithCode(0),
            asked ? "^$" : "^[^\n]*: cannot reach the display :[0-9]+; no window can be opened\n$");
    }
}

} // namespace
