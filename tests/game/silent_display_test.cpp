// The game and both setup tools meet display servers that take the
// connection and never answer as they should (a suspended server, a stale
// forwarded display, a compositor that talks past the question): each says
// within seconds that it waits, gives it up within a minute, whatever
// SDL_VIDEODRIVER says, and ends as it does where no display exists,
// instead of waiting for ever. A display far away or slow to wake is
// reached, also by a program stopped while it waits; on an X server that
// resets when its last client leaves, each runs. What cannot start for
// another reason is said in the toolkit's own words, and a lost X server
// in the program's one line, with Qt on X too.
#include <gtest/gtest.h>

#include <SDL.h>
#include <X11/Xlib.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <glob.h>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_program.h"
#include "support/delaying_relay.h"
#include "support/resetting_x_server.h"
#include "support/stand_in_server.h"
#include "support/top_window.h"
#include "support/unix_listener.h"
#include "support/watchdog.h"
#include "support/xvfb_server.h"

namespace {

struct Program {
    const char *path;
    int exit_code;       // where no window can be opened
    const char *caption; // of a setup tool's form; null for the game
};
const Program kPrograms[] = {{VX_GAME_PROGRAM, 0, nullptr},
                             {VX_MG_CONFIG_PROGRAM, 1, "Vexmoor Minigame setup"},
                             {VX_CONFIG_PROGRAM, 1, "Vexmoor setup"}};
const Program &kGame = kPrograms[0];
const Program &kMgConfig = kPrograms[1];
const Program &kConfig = kPrograms[2];

std::string NameOf(const Program &program)
{
    const std::string path = program.path;
    return path.substr(path.rfind('/') + 1);
}

// Whether the SDL the programs load has a video driver of that name (SDL
// 2.32 as scripts/newer-sdl builds it has no Wayland).
bool SdlHasVideoDriver(const std::string &name)
{
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i)
        if (name == SDL_GetVideoDriver(i))
            return true;
    return false;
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
                const std::string &clicks = "1007", const std::string &script = "", bool own_group = false)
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
        // Later settings win over the ones above; a name alone unsets it.
        for (const std::string &e : display_env) {
            const size_t equals = e.find('=');
            const std::string key = equals == std::string::npos ? e + "=" : e.substr(0, equals + 1);
            env.erase(std::remove_if(env.begin(), env.end(), [&](const std::string &v) { return v.rfind(key, 0) == 0; }),
                      env.end());
            if (equals != std::string::npos)
                env.push_back(e);
        }
        return StartProgram(program.path, env, dir + "/stderr.txt", dir, own_group);
    }

    static std::string Said(const std::string &dir)
    {
        std::ifstream in(dir + "/stderr.txt");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Whether the form of that caption shows on `server` while `tool` runs,
    // within two minutes.
    static bool FormShows(const XvfbServer &server, const char *caption, pid_t tool)
    {
        Display *x = XOpenDisplay(server.Display().c_str());
        if (!x)
            return false;
        // Still running: not yet waitable, and left so.
        const auto runs = [tool] {
            siginfo_t info{};
            return waitid(P_PID, static_cast<id_t>(tool), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
        };
        bool shows = false;
        for (int i = 0; i < 1200 && !shows && runs(); ++i) {
            shows = FindTopWindow(x, caption) != None;
            if (!shows)
                usleep(100000);
        }
        XCloseDisplay(x);
        return shows;
    }

    // The game's presented frames, from its session report: the mean
    // colour of each.
    static std::vector<std::string> Presents(const std::string &dir)
    {
        std::vector<std::string> colours;
        std::ifstream in(dir + "/report.txt");
        for (std::string line; std::getline(in, line);)
            if (line.rfind("present ", 0) == 0)
                colours.push_back(line.substr(line.rfind(' ') + 1));
        return colours;
    }

    // A stand-in server kept for the test.
    TestServer &Keep(int listening, TestServer::Whole whole, const std::string &answer, int repeats = 1)
    {
        EXPECT_GE(listening, 0);
        servers_.push_back(std::make_unique<TestServer>(listening, std::move(whole), answer, repeats, true));
        return *servers_.back();
    }

    // A display far away, or slow to wake: behind a relay of 0, 150 and 300
    // ms round trip (SDL's start takes about 26 s at 300 ms), and behind a
    // server that holds its first answer 10 s, the game and vx_mg_config,
    // each with a server of its own; so too where they are stopped 6 s
    // (Ctrl-Z, a debugger) while the server holds its first answer 8 s. The
    // game's About dialog is offscreen and its way to the screen asked for,
    // so that what goes over the link is SDL's start and the match; Qt's
    // start goes over it in the tool.
    struct SlowRun {
        std::string trace, dir;
        const Program *program = nullptr;
        bool stopped = false;
        std::unique_ptr<XvfbServer> server;
        std::unique_ptr<DelayingRelay> relay;
        Display *x = nullptr; // the server itself, where the tool's form is looked for
        pid_t pid = -1;
        int code = -1;
        bool shown = false; // the tool's form
        int stop_at = -1;   // the tick it is stopped at
    };
    std::vector<SlowRun> StartSlowRuns()
    {
        using std::chrono::milliseconds;
        const struct {
            const char *what;
            int round_trip_ms, held_ms;
            bool stopped;
        } cases[] = {
            {"a display nearby", 0, 0, false},
            {"a display 150 ms away", 150, 0, false},
            {"a display 300 ms away", 300, 0, false},
            {"a server that holds its first answer 10 s", 0, 10000, false},
            {"a server that holds its first answer 8 s, the program stopped 6 s of it", 0, 8000, true},
        };
        std::vector<SlowRun> runs;
        for (const auto &c : cases) {
            for (const Program *program : {&kGame, &kMgConfig}) {
                SlowRun run;
                run.trace = NameOf(*program) + " and " + c.what;
                run.dir = RunDir();
                run.program = program;
                run.stopped = c.stopped;
                run.server = std::make_unique<XvfbServer>(640, 480);
                run.relay = std::make_unique<DelayingRelay>(run.server->Display(), milliseconds(c.round_trip_ms),
                                                            milliseconds(c.held_ms));
                if (run.server->Display().empty() || run.relay->Display().empty()) {
                    ADD_FAILURE() << run.trace << ": no server: " << run.server->Why();
                    continue;
                }
                run.x = XOpenDisplay(run.server->Display().c_str());
                std::vector<std::string> env = {"DISPLAY=" + run.relay->Display()};
                if (program == &kGame)
                    env.insert(env.end(), {"QT_QPA_PLATFORM=offscreen", "VX_PRESENT=surface"});
                run.pid = Start(*program, run.dir, env, "1008",
                                program == &kGame ? "report=" + run.dir + "/report.txt;clock=40;key@10=27" : "",
                                c.stopped);
                EXPECT_GT(run.pid, 0) << run.trace;
                if (run.pid > 0)
                    runs.push_back(std::move(run));
            }
        }
        return runs;
    }
    // One look, at `tick` (tenths of a second): a stopped run is stopped a
    // second after the server took its first connection and continued 6 s
    // later; a tool whose form shows is ended. False once all have ended.
    static bool FollowSlowRuns(std::vector<SlowRun> &runs, int tick)
    {
        bool running = false;
        for (SlowRun &run : runs) {
            if (run.code != -1)
                continue;
            if (run.stopped && run.stop_at < 0 && run.relay->Connections() > 0)
                run.stop_at = tick + 10;
            if (run.stopped && tick == run.stop_at)
                kill(run.pid, SIGSTOP);
            if (run.stopped && tick == run.stop_at + 60)
                kill(run.pid, SIGCONT);
            if (run.program->caption && !run.shown && run.x && FindTopWindow(run.x, run.program->caption) != None) {
                run.shown = true;
                kill(run.pid, SIGTERM);
            }
            int status;
            if (waitpid(run.pid, &status, WNOHANG) == run.pid)
                run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            else
                running = true;
        }
        return running;
    }
    // Each reached: the game showed its match and ended on Escape, the tool
    // showed its form; none said it cannot reach the display.
    static void JudgeSlowRuns(std::vector<SlowRun> &runs)
    {
        for (SlowRun &run : runs) {
            SCOPED_TRACE(run.trace);
            if (run.x)
                XCloseDisplay(run.x);
            if (run.code == -1) {
                kill(run.pid, SIGKILL);
                waitpid(run.pid, nullptr, 0);
            }
            const std::string said = Said(run.dir);
            EXPECT_EQ(said.find("cannot reach"), std::string::npos) << said;
            if (run.program->caption) {
                EXPECT_TRUE(run.shown) << "the form shows: " << said;
                continue;
            }
            EXPECT_EQ(run.code, 0) << said;
            const std::vector<std::string> presents = Presents(run.dir);
            EXPECT_GE(presents.size(), 10u) << "frames went on until Escape: " << said;
            if (!presents.empty()) {
                EXPECT_NE(presents.back(), presents.front()) << "the match follows the loading picture";
            }
        }
    }

    std::string dir_;
    int runs_ = 0;
    std::vector<int> sockets_;
    std::vector<std::unique_ptr<TestServer>> servers_;
};

// Every case runs for each program at once, each with servers of its own:
// each says that it still waits for the display and ends by itself with
// the line and the status for no display; a silent server after 20 s of
// silence, one that talks without answering after the 50 s that any start
// may take. (The test's own limit, a minute, only ends a run that hangs.)
// Ctrl+C, as the line says, ends the wait. At the same time, so that the
// waits overlap, displays that answer slowly are reached (StartSlowRuns).
TEST_F(SilentDisplay, ASilentOneIsGivenUpAndASlowOneReached)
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
        std::string trace, dir, waiting, line;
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
            std::string waiting = named;
            if (waiting.find(" nor ") != std::string::npos)
                waiting.replace(waiting.find(" nor "), 5, " or ");
            // The game asks SDL first, for a driver it may not have.
            std::string line = name + ": cannot reach " + named + "; no window can be opened\n";
            if (&program == &kGame && c.driver && *c.driver && !SdlHasVideoDriver(c.driver))
                line = name + ": SDL's video cannot start (" + c.driver + " not available); no window can be opened\n";
            runs.push_back({name + " and " + c.what, dir, name + ": still waiting for " + waiting + "; Ctrl+C ends the wait\n",
                            line, program.exit_code, Start(program, dir, env)});
            ASSERT_GT(runs.back().pid, 0);
        }
    }
    // The game on a silent X server, ended by Ctrl+C once it says it waits.
    int number = 0;
    sockets_.push_back(ListenAsXDisplay(number));
    ASSERT_GE(sockets_.back(), 0);
    const std::string interrupted = RunDir();
    const pid_t game = Start(kGame, interrupted, {"DISPLAY=:" + std::to_string(number)});
    ASSERT_GT(game, 0);
    const std::string waiting = "vexmoor_mg: still waiting for the display :" + std::to_string(number) +
                                "; Ctrl+C ends the wait\n";
    std::vector<SlowRun> slow = StartSlowRuns();
    // Two minutes at most: the slowest, vx_mg_config 300 ms away, takes
    // about 45 s (Qt's start, then SDL's for the form's device list).
    bool told = false;
    for (int tick = 0; tick < 1200 && (FollowSlowRuns(slow, tick) || !told); ++tick) {
        if (!told && Said(interrupted) == waiting) {
            kill(game, SIGINT);
            told = true;
        }
        usleep(100000);
    }
    EXPECT_TRUE(told) << Said(interrupted);
    if (!told)
        kill(game, SIGINT);
    EXPECT_EQ(WaitForProgram(game), 128 + SIGINT);
    EXPECT_EQ(Said(interrupted), waiting);
    JudgeSlowRuns(slow);
    for (const Run &run : runs) {
        SCOPED_TRACE(run.trace);
        const int code = WaitForProgram(run.pid);
        const std::string said = Said(run.dir);
        EXPECT_EQ(code, run.exit_code) << said;
        // A toolkit that gives the server up by itself (a set-up refused,
        // no compositor where it looks) ends before it is said to wait.
        EXPECT_TRUE(said == run.waiting + run.line || said == run.line) << said;
    }
}

// The stand-in for a server that resets hangs up on a connection made just
// after another was closed, as a check of our own before the toolkit's
// connection would meet it. A connection hung up on before Xlib has sent
// its set-up fails on that send; Xlib's write then raises SIGPIPE, which
// the toolkits' programs meet as a lost display and this test ignores. The
// real server behind keeps a client of the test's own, so that only the
// stand-in resets. A stand-in that hung instead ends the test.
TEST_F(SilentDisplay, TheResettingStandInHangsUpAfterTheLastClientLeft)
{
    Watchdog limit(30);
    std::signal(SIGPIPE, SIG_IGN);
    XvfbServer server(320, 240);
    ASSERT_FALSE(server.Display().empty()) << server.Why();
    Display *keeper = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(keeper, nullptr);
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
    XCloseDisplay(keeper);
}

// The other side: on an X server that resets when its last client leaves,
// each program, the only client, is not turned away. The game plays its
// short session to its end; a setup tool shows its form and is ended.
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
        started.emplace_back(Start(program, dir, {"DISPLAY=" + resetting.back()->Display()}, "1008",
                                   program.caption ? "" : "clock=40;key@150=27"),
                             dir);
        ASSERT_GT(started.back().first, 0);
    }
    for (size_t i = 0; i < started.size(); ++i) {
        const auto &[pid, dir] = started[i];
        SCOPED_TRACE(NameOf(kPrograms[i]));
        if (!kPrograms[i].caption) {
            EXPECT_EQ(WaitForProgram(pid), 0) << Said(dir);
        } else {
            EXPECT_TRUE(FormShows(server, kPrograms[i].caption, pid)) << Said(dir);
            kill(pid, SIGTERM);
            WaitForProgram(pid);
        }
        EXPECT_EQ(Said(dir).find("cannot reach"), std::string::npos) << Said(dir);
        EXPECT_EQ(resetting[i]->HungUp(), 0);
    }
}

// What keeps a window from opening other than an unreachable display is
// said in one line in the toolkit's own words: a Qt platform plugin that
// does not exist (what else Qt said of it still goes out first), Qt's
// Wayland plugin where it is not installed, an SDL video driver that does
// not exist; and with no display and no runtime directory (cron, a bare
// container), the one line alone, without the Wayland library's own.
TEST_F(SilentDisplay, WhatCannotStartIsSaidInItsOwnWords)
{
    XvfbServer server(320, 240);
    ASSERT_FALSE(server.Display().empty()) << server.Why();
    const std::string live = "DISPLAY=" + server.Display();
    glob_t found{};
    const bool wayland_plugin = glob("/usr/lib/*/qt6/plugins/platforms/libqwayland*", 0, nullptr, &found) == 0;
    globfree(&found);
    const std::string bogus =
        "vx_mg_config: Qt cannot start (Could not find the Qt platform plugin \"bogus\" in \"\"); "
        "no window can be opened\n";
    const struct {
        const Program &program;
        std::vector<std::string> env;
        std::string said;
        const char *before = nullptr; // Qt's held words that must go out before the line, else none
    } cases[] = {
        {kMgConfig, {live, "QT_QPA_PLATFORM=bogus"}, bogus},
        {kMgConfig, {live, "QT_QPA_PLATFORM=bogus", "QT_DEBUG_PLUGINS=1"}, bogus,
         "qt.core.plugin.factoryloader: checking directory path"},
        {kGame, {live, "QT_QPA_PLATFORM=bogus"},
         "vexmoor_mg: Qt cannot start (Could not find the Qt platform plugin \"bogus\" in \"\"); "
         "no window can be opened\n"},
        // Where the plugin is installed (qt6-wayland), no compositor answers.
        {kConfig, {live, "QT_QPA_PLATFORM=wayland"},
         wayland_plugin ? "vx_config: cannot reach the Wayland display wayland-0; no window can be opened\n"
                        : "vx_config: Qt cannot start (Could not find the Qt platform plugin \"wayland\" in \"\"); "
                          "no window can be opened\n"},
        {kGame, {live, "SDL_VIDEODRIVER=nosuch"},
         "vexmoor_mg: SDL's video cannot start (nosuch not available); no window can be opened\n"},
        {kGame, {"DISPLAY", "XDG_RUNTIME_DIR"},
         "vexmoor_mg: cannot reach a display (DISPLAY is not set); no window can be opened\n"},
        {kMgConfig, {"DISPLAY", "XDG_RUNTIME_DIR"},
         "vx_mg_config: cannot reach a display (DISPLAY is not set); no window can be opened\n"},
    };
    std::vector<std::pair<pid_t, std::string>> started;
    for (const auto &c : cases) {
        const std::string dir = RunDir();
        started.emplace_back(Start(c.program, dir, c.env), dir);
        ASSERT_GT(started.back().first, 0);
    }
    for (size_t i = 0; i < started.size(); ++i) {
        const auto &[pid, dir] = started[i];
        SCOPED_TRACE(cases[i].said);
        EXPECT_EQ(WaitForProgram(pid), cases[i].program.exit_code) << Said(dir);
        const std::string said = Said(dir);
        if (!cases[i].before) {
            EXPECT_EQ(said, cases[i].said);
        } else {
            EXPECT_EQ(said.find(cases[i].before), 0u) << said;
            ASSERT_GE(said.size(), cases[i].said.size());
            EXPECT_EQ(said.substr(said.size() - cases[i].said.size()), cases[i].said);
        }
    }
}

// With Qt on X (the game's About dialog, a tool's form), a lost X server
// still ends each program with its one line and exit code 1, and nothing
// from Qt or Xlib: the game mid-match, the tool with its form up.
TEST_F(SilentDisplay, ALostXServerEndsWithOneLineWithQtOnX)
{
    for (const Program *program : {&kGame, &kMgConfig}) {
        SCOPED_TRACE(NameOf(*program));
        XvfbServer server(640, 480);
        ASSERT_FALSE(server.Display().empty()) << server.Why();
        const std::string dir = RunDir();
        const pid_t pid = Start(*program, dir, {"DISPLAY=" + server.Display(), "QT_QPA_PLATFORM=xcb"}, "1008",
                                program == &kGame ? "report=" + dir + "/report.txt;clock=40" : "");
        ASSERT_GT(pid, 0);
        if (program == &kGame) {
            for (int i = 0; i < 600 && Presents(dir).size() < 10; ++i)
                usleep(100000);
            EXPECT_GE(Presents(dir).size(), 10u) << Said(dir);
        } else {
            EXPECT_TRUE(FormShows(server, program->caption, pid)) << Said(dir);
        }
        server.Stop();
        EXPECT_EQ(WaitForProgram(pid), 1) << Said(dir);
        const std::string line =
            NameOf(*program) + ": lost the connection to the display " + server.Display() + "; the program ends";
        // The game's other lines say how its frames are shown, and that it
        // made an empty pack where it found none.
        std::istringstream said(Said(dir));
        int lines = 0;
        for (std::string l; std::getline(said, l);) {
            if (program == &kGame && (l.rfind("present: ", 0) == 0 || l.rfind("vexmoor_mg: the resource pack ", 0) == 0))
                continue;
            EXPECT_EQ(l, line);
            ++lines;
        }
        EXPECT_EQ(lines, 1) << Said(dir);
    }
}

} // namespace
