// The game and both setup tools meet display servers that take the
// connection and never answer as they should (a suspended server, a stale
// forwarded display, a compositor that talks past the question): each gives
// it up within seconds, whatever SDL_VIDEODRIVER says, says so in one line
// and ends as it does where no display exists, instead of waiting for ever.
// On an X server that resets when its last client leaves, each runs.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/child_program.h"
#include "support/resetting_x_server.h"
#include "support/stand_in_server.h"
#include "support/unix_listener.h"
#include "support/xvfb_server.h"

namespace {

struct Program {
    const char *path;
    int exit_code; // where no window can be opened
};
const Program kPrograms[] = {{VX_GAME_PROGRAM, 0}, {VX_MG_CONFIG_PROGRAM, 1}, {VX_CONFIG_PROGRAM, 1}};

std::string NameOf(const Program &program)
{
    const std::string path = program.path;
    return path.substr(path.rfind('/') + 1);
}

std::string Words(std::initializer_list<uint32_t> words)
{
    const std::vector<uint32_t> all(words);
    return std::string(reinterpret_cast<const char *>(all.data()), all.size() * sizeof(uint32_t));
}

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
        servers_.clear();
        for (const int fd : sockets_)
            close(fd);
        std::system(("rm -rf '" + dir_ + "'").c_str());
    }

    // A directory of its own for one run: its Windows directory, home and
    // the runtime directory a session gives it (where a compositor's
    // socket is looked for).
    std::string RunDir()
    {
        const std::string dir = dir_ + "/run" + std::to_string(runs_++);
        EXPECT_EQ(mkdir(dir.c_str(), 0700), 0);
        EXPECT_EQ(mkdir((dir + "/runtime").c_str(), 0700), 0);
        return dir;
    }

    // Starts `program` in `dir` with the display variables given, and
    // neither SDL's nor Qt's choice set unless they say so.
    pid_t Start(const Program &program, const std::string &dir, const std::vector<std::string> &display_env,
                const std::string &clicks = "1007", const std::string &script = "")
    {
        std::vector<std::string> env = {"VEXMOOR_WINDIR=" + dir,     "HOME=" + dir,
                                        "TMPDIR=" + dir,             "XDG_RUNTIME_DIR=" + dir + "/runtime",
                                        "SDL_AUDIODRIVER=dummy",     "ALSOFT_DRIVERS=null",
                                        "VX_TEST_DIALOG_CLICKS=" + clicks};
        if (!script.empty())
            env.push_back("VX_TEST_SCRIPT=" + script);
        for (const char *name : {"PATH", "LD_LIBRARY_PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
            if (const char *value = getenv(name))
                env.push_back(std::string(name) + "=" + value);
        for (const std::string &e : display_env) {
            const std::string key = e.substr(0, e.find('=') + 1);
            env.erase(std::remove_if(env.begin(), env.end(), [&](const std::string &v) { return v.rfind(key, 0) == 0; }),
                      env.end());
            env.push_back(e);
        }
        return StartProgram(program.path, env, dir + "/stderr.txt", dir);
    }

    static std::string Said(const std::string &dir)
    {
        std::ifstream in(dir + "/stderr.txt");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // A stand-in server kept for the test.
    TestServer &Keep(int listening, TestServer::Whole whole, const std::string &answer, int repeats = 1)
    {
        EXPECT_GE(listening, 0);
        servers_.push_back(std::make_unique<TestServer>(listening, std::move(whole), answer, repeats, true));
        return *servers_.back();
    }

    std::string dir_;
    int runs_ = 0;
    std::vector<int> sockets_;
    std::vector<std::unique_ptr<TestServer>> servers_;
};

// Every case runs for each program at once, each with servers of its own:
// each run ends by itself, within its deadline, with the line and the
// status for no display. (The test's own limit, a minute, only ends a run
// that hangs.)
TEST_F(SilentDisplay, IsGivenUpWithOneLine)
{
    enum Server { kSilentX, kRefusedThenSilent, kRefusedThenSilentTcp, kHugeSetUp, kSilentCompositor,
                  kTalksNeverAnswers, kHeaderOnly, kHalfHeader, kSessionDefault };
    const struct {
        const char *what;
        Server server;
        const char *driver; // SDL_VIDEODRIVER; null: unset
    } cases[] = {
        {"a silent X server", kSilentX, nullptr},
        {"a silent X server, SDL asked for x11", kSilentX, "x11"},
        {"a silent X server, SDL asked for wayland", kSilentX, "wayland"},
        {"a silent X server, SDL's choice set empty", kSilentX, ""},
        {"an X server that refuses the set-up, then keeps silent", kRefusedThenSilent, nullptr},
        {"the same over TCP", kRefusedThenSilentTcp, nullptr},
        {"an X server whose set-up reply is 0xFFFF words long and stalls", kHugeSetUp, nullptr},
        {"a silent compositor", kSilentCompositor, nullptr},
        {"a silent compositor, SDL asked for x11", kSilentCompositor, "x11"},
        {"a silent compositor, SDL asked for wayland", kSilentCompositor, "wayland"},
        {"a silent compositor, SDL's choice set empty", kSilentCompositor, ""},
        {"a compositor that talks and never answers", kTalksNeverAnswers, "wayland"},
        {"a compositor that sends a 65535-byte header and stalls", kHeaderOnly, "wayland"},
        {"a compositor that sends half a header and stalls", kHalfHeader, "wayland"},
        // Where WAYLAND_DISPLAY is not set, the compositor is wayland-0.
        {"a silent compositor of a Wayland session by its default name", kSessionDefault, nullptr},
    };
    const std::string refused = std::string(1, 0) + std::string(1, 0) + std::string("\x0b\0\0\0\0\0", 6);
    const std::string huge = std::string("\x01\0\x0b\0\0\0\xff\xff", 8);
    const auto wayland_request = [](const std::string &) { return size_t(12); };
    struct Run {
        std::string trace, dir, line;
        int exit_code;
        pid_t pid;
    };
    std::vector<Run> runs;
    for (const auto &c : cases) {
        for (const Program &program : kPrograms) {
            const std::string dir = RunDir(), runtime = dir + "/runtime";
            std::vector<std::string> env;
            std::string named;
            int number = 0;
            switch (c.server) {
            case kSilentX:
                sockets_.push_back(ListenAsXDisplay(number));
                ASSERT_GE(sockets_.back(), 0);
                named = "the display :" + std::to_string(number);
                env.push_back("DISPLAY=:" + std::to_string(number));
                break;
            case kRefusedThenSilent:
            case kHugeSetUp:
                Keep(ListenAsXDisplay(number), XSetUpLength, c.server == kHugeSetUp ? huge : refused);
                named = "the display :" + std::to_string(number);
                env.push_back("DISPLAY=:" + std::to_string(number));
                break;
            case kRefusedThenSilentTcp:
                Keep(ListenOnXPort(false, number), XSetUpLength, refused);
                named = "the display 127.0.0.1:" + std::to_string(number);
                env.push_back("DISPLAY=127.0.0.1:" + std::to_string(number));
                break;
            case kSilentCompositor:
                sockets_.push_back(ListenOnUnixSocket(runtime + "/compositor"));
                ASSERT_GE(sockets_.back(), 0);
                break;
            case kTalksNeverAnswers:
                // Events of another object, 10 ms apart, for longer than any deadline.
                Keep(ListenOnUnixSocket(runtime + "/compositor"), wayland_request, Words({5, 8u << 16}), 6000);
                break;
            case kHeaderOnly:
                Keep(ListenOnUnixSocket(runtime + "/compositor"), wayland_request, Words({1, 0xFFFFu << 16}));
                break;
            case kHalfHeader:
                Keep(ListenOnUnixSocket(runtime + "/compositor"), wayland_request, Words({1}));
                break;
            case kSessionDefault:
                sockets_.push_back(ListenOnUnixSocket(runtime + "/wayland-0"));
                ASSERT_GE(sockets_.back(), 0);
                named = "the Wayland display wayland-0";
                env.push_back("XDG_SESSION_TYPE=wayland");
                break;
            }
            if (named.empty()) {
                named = "the Wayland display compositor";
                env.push_back("WAYLAND_DISPLAY=compositor");
            }
            if (c.driver)
                env.push_back(std::string("SDL_VIDEODRIVER=") + c.driver);
            const std::string name = NameOf(program);
            runs.push_back({name + " and " + c.what, dir, name + ": cannot reach " + named + "; no window can be opened\n",
                            program.exit_code, Start(program, dir, env)});
            ASSERT_GT(runs.back().pid, 0);
        }
    }
    for (const Run &run : runs) {
        SCOPED_TRACE(run.trace);
        const int code = WaitForProgram(run.pid);
        const std::string said = Said(run.dir);
        EXPECT_EQ(code, run.exit_code) << said;
        EXPECT_EQ(said, run.line);
    }
}

// The stand-in for a server that resets hangs up on a connection made just
// after another was closed, as a check of our own before the toolkit's
// connection would meet it.
TEST_F(SilentDisplay, TheResettingStandInHangsUpAfterTheLastClientLeft)
{
    XvfbServer server(320, 240);
    ASSERT_FALSE(server.Display().empty()) << server.Why();
    ResettingXServer resetting(server.Display());
    ASSERT_FALSE(resetting.Display().empty());
    Display *probe = XOpenDisplay(resetting.Display().c_str());
    ASSERT_NE(probe, nullptr);
    XCloseDisplay(probe);
    Display *toolkit = XOpenDisplay(resetting.Display().c_str());
    EXPECT_EQ(toolkit, nullptr);
    if (toolkit)
        XCloseDisplay(toolkit);
    EXPECT_EQ(resetting.HungUp(), 1);
    toolkit = XOpenDisplay(resetting.Display().c_str());
    EXPECT_NE(toolkit, nullptr) << "served again once reset";
    if (toolkit)
        XCloseDisplay(toolkit);
}

// The other side: on an X server that resets when its last client leaves,
// each program, the only client, is not turned away. The game plays its
// short session to its end; a setup tool, which waits for the player,
// still runs after the deadline and is ended.
TEST_F(SilentDisplay, AnXServerThatResetsIsReached)
{
    XvfbServer server(640, 480);
    ASSERT_FALSE(server.Display().empty()) << server.Why();
    std::vector<std::unique_ptr<ResettingXServer>> resetting;
    std::vector<std::pair<pid_t, std::string>> started;
    for (const Program &program : kPrograms) {
        resetting.push_back(std::make_unique<ResettingXServer>(server.Display()));
        ASSERT_FALSE(resetting.back()->Display().empty());
        const std::string dir = RunDir();
        const bool game = program.exit_code == 0;
        started.emplace_back(Start(program, dir, {"DISPLAY=" + resetting.back()->Display()}, "1008",
                                   game ? "clock=40;key@150=27" : ""),
                             dir);
        ASSERT_GT(started.back().first, 0);
    }
    // Longer than the deadline: a tool that had not reached the server
    // would have ended by then.
    sleep(8);
    for (size_t i = 0; i < started.size(); ++i) {
        const auto &[pid, dir] = started[i];
        SCOPED_TRACE(NameOf(kPrograms[i]));
        if (kPrograms[i].exit_code == 0) {
            EXPECT_EQ(WaitForProgram(pid), 0) << Said(dir);
        } else {
            int status;
            EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << Said(dir);
            kill(pid, SIGTERM);
            WaitForProgram(pid);
        }
        EXPECT_EQ(Said(dir).find("cannot reach"), std::string::npos) << Said(dir);
        EXPECT_EQ(resetting[i]->HungUp(), 0);
    }
}

} // namespace
