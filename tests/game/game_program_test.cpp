// Runs the real game program headless, as a player would: Play in the
// About dialog, frames on a driven clock, a lost display, Escape.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/mount.h>
#include <sys/stat.h>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "engine/resource_pack.h"
#include "image/dib_image.h"
#include "image/sample_files.h"
#include "support/as_nobody.h"
#include "support/child_program.h"
#include "support/present_lines.h"
#include "support/stand_in_server.h"
#include "support/started_with.h"
#include "support/top_window.h"
#include "support/unix_listener.h"
#include "support/weston_server.h"
#include "support/xvfb_server.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char **environ;

namespace {

class GameProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/vx_game_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    // A pack holding only the loading picture, in pure red.
    void MakePackWithLoadingPicture()
    {
        DibImage picture;
        ASSERT_NE(picture.Create(64, 48, 24, 2), nullptr);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                picture.SetPixelColor(x, y, RGBQUAD{0, 0, 255, 0});
        const std::string jpg = dir_ + "/loading.jpg";
        ASSERT_TRUE(picture.Save(jpg.c_str(), 2));
        ResourcePack pack((dir_ + "/kelvara.pak").c_str(), 0);
        ASSERT_GE(pack.AddFile(jpg.c_str()), 0);
        unlink(jpg.c_str());
    }

    // Runs the game with the dialog clicks and script given, headless or
    // on the X display given; its exit code, or -1 when it did not end
    // within a minute.
    int Run(const std::string &clicks, const std::string &script, const std::string &display = "",
            const std::vector<std::string> &more_env = {})
    {
        const pid_t pid = Start(clicks, script, display, more_env);
        return pid < 0 ? -2 : Wait(pid);
    }

    // Starts the game as Run does; its process, or -1.
    pid_t Start(const std::string &clicks, const std::string &script, const std::string &display = "",
                const std::vector<std::string> &more_env = {})
    {
        std::vector<std::string> env = {
            "VEXMOOR_WINDIR=" + dir_, "HOME=" + dir_, "TMPDIR=" + dir_,
            "SDL_AUDIODRIVER=dummy", "QT_QPA_PLATFORM=offscreen", "ALSOFT_DRIVERS=null",
            "VX_TEST_DIALOG_CLICKS=" + clicks, "VX_TEST_SCRIPT=report=" + dir_ + "/report.txt;" + script,
        };
        if (display.empty()) {
            env.push_back("SDL_VIDEODRIVER=dummy");
        } else {
            env.push_back("SDL_VIDEODRIVER=x11");
            env.push_back("DISPLAY=" + display);
        }
        if (const char *path = getenv("PATH"))
            env.push_back(std::string("PATH=") + path);
        // The SDL the tests run on (scripts/test-newer-sdl) is the game's too.
        if (const char *libs = getenv("LD_LIBRARY_PATH"))
            env.push_back(std::string("LD_LIBRARY_PATH=") + libs);
        // Later settings win over the ones above; a name alone unsets it.
        for (const std::string &e : more_env) {
            const size_t equals = e.find('=');
            const std::string key = equals == std::string::npos ? e + "=" : e.substr(0, equals + 1);
            env.erase(std::remove_if(env.begin(), env.end(),
                                     [&](const std::string &old) { return old.rfind(key, 0) == 0; }),
                      env.end());
            if (equals != std::string::npos)
                env.push_back(e);
        }
        return StartProgram(program_, env, dir_ + "/stderr.txt", dir_);
    }

    // The game's exit code, or -1 when it did not end within a minute.
    static int Wait(pid_t pid) { return WaitForProgram(pid); }

    std::string Errors() const
    {
        std::ifstream in(dir_ + "/stderr.txt");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::vector<std::string> Report() const
    {
        std::vector<std::string> lines;
        std::ifstream in(dir_ + "/report.txt");
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // How many frames the game has presented so far.
    int Presents() const
    {
        int count = 0;
        for (const std::string &line : Report())
            count += line.rfind("present ", 0) == 0 ? 1 : 0;
        return count;
    }

    // Whether a present's mean colour (RRGGBB) is the red loading picture.
    static bool IsLoadingPicture(const std::string &line)
    {
        const std::string colour = line.substr(line.rfind(' ') + 1);
        const long rgb = strtol(colour.c_str(), nullptr, 16);
        return ((rgb >> 16) & 0xFF) > 200 && ((rgb >> 8) & 0xFF) < 40 && (rgb & 0xFF) < 40;
    }

    // How many lines of stderr hold `text`.
    int ErrorLinesWith(const std::string &text) const
    {
        int lines = 0;
        std::istringstream in(Errors());
        for (std::string line; std::getline(in, line);)
            lines += line.find(text) != std::string::npos;
        return lines;
    }

    // The game as installed elsewhere, run from there from now on, with
    // beside it: `judge` nullptr, no judge; a stand-in program (a path);
    // or shell commands. Its directory is writable by every user where
    // asked. The directory, or empty where it could not be made.
    std::string BesideACopyOfTheGame(const char *judge, bool others_may_change = false)
    {
        const std::string beside = dir_ + "/game";
        std::filesystem::remove_all(beside);
        if (mkdir(beside.c_str(), 0755) != 0 || chmod(beside.c_str(), others_may_change ? 0777 : 0755) != 0)
            return "";
        program_ = beside + "/vexmoor_mg";
        std::filesystem::copy_file(VX_GAME_PROGRAM, program_);
        if (judge && judge[0] == '/')
            std::filesystem::copy_file(judge, beside + "/vx_present_probe");
        else if (judge)
            std::ofstream(beside + "/vx_present_probe") << "#!/bin/sh\n" << judge << "\n";
        if (judge && chmod((beside + "/vx_present_probe").c_str(), 0755) != 0)
            return "";
        return beside;
    }

    std::string dir_;
    std::string program_ = VX_GAME_PROGRAM;
};

// How often `words` stand in `line`.
int Occurrences(const std::string &line, const std::string &words)
{
    int n = 0;
    for (size_t at = line.find(words); at != std::string::npos; at = line.find(words, at + words.size()))
        ++n;
    return n;
}

std::string U32(uint32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// What a line about a pack that is not the game's own tells the player.
std::string WhatToDo(const std::string &pack)
{
    return "; removing " + pack + " (the file, or the link) brings the default pack back at the next start through "
           "the game's launcher";
}

using Files = std::vector<std::pair<std::string, std::string>>;

// A pack laid out by hand: count, data size, data, then the directory;
// record `bad` (when given) written as `bad_record` instead.
std::string PackOf(const Files &files, size_t bad = ~size_t(0), const std::string &bad_record = "")
{
    std::string data, dir;
    for (size_t i = 0; i < files.size(); ++i) {
        const auto &[name, bytes] = files[i];
        dir += i == bad ? bad_record
                        : U32(static_cast<uint32_t>(name.size() + 1)) + name + std::string(1, '\0') +
                              U32(static_cast<uint32_t>(8 + data.size())) + U32(static_cast<uint32_t>(bytes.size()));
        data += bytes;
    }
    return U32(static_cast<uint32_t>(files.size())) + U32(static_cast<uint32_t>(data.size())) + data + dir;
}

// The default pack's entries in its order, with their bytes.
Files DefaultEntries()
{
    Files files;
    ResourcePack pack(VX_DEFAULT_PACK, 0);
    for (int32_t i = 0; i < pack.GetCount(); ++i) {
        const char *path = pack.Extract(i, 1);
        std::ifstream in(path ? path : "", std::ios::binary);
        files.push_back({pack.GetEntry(i)->name, std::string(std::istreambuf_iterator<char>(in), {})});
        pack.DeleteAllExtracted();
    }
    return files;
}

// The entries with one's bytes replaced.
Files WithBytes(Files files, const std::string &name, const std::string &bytes)
{
    for (auto &file : files)
        if (file.first == name)
            file.second = bytes;
    return files;
}

TEST_F(GameProgram, PlaysRecoversALostDisplayAndEndsOnEscape)
{
    MakePackWithLoadingPicture();
    ASSERT_EQ(Run("1008", "clock=40;lose@4:2;key@12=27"), 0);

    const std::vector<std::string> report = Report();
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(report.front(), "ddraw-create");
    std::vector<std::string> presents;
    size_t loss_end = 0, lost = 0;
    for (size_t i = 0; i < report.size(); ++i) {
        if (report[i].rfind("present ", 0) == 0)
            presents.push_back(report[i]);
        if (report[i] == "present-lost")
            ++lost;
        if (report[i] == "loss-end")
            loss_end = presents.size();
    }
    ASSERT_GE(presents.size(), 12u) << "frames went on until Escape";
    EXPECT_EQ(lost, 2u);
    EXPECT_TRUE(IsLoadingPicture(presents[0])) << "the loading picture comes first: " << presents[0];
    ASSERT_GT(loss_end, 0u);
    int loading_after_loss = 0;
    for (size_t i = 1; i < presents.size(); ++i) {
        if (!IsLoadingPicture(presents[i]))
            continue;
        EXPECT_EQ(i, loss_end) << "the loading picture shows right after the display came back";
        ++loading_after_loss;
    }
    EXPECT_EQ(loading_after_loss, 1) << "and only once";
}

TEST_F(GameProgram, PlaysInARealWindowOnAnXServer)
{
    XvfbServer server(800, 600);
    if (server.Display().empty())
        GTEST_SKIP() << "no X server for this test: " << server.Why();
    MakePackWithLoadingPicture();
    const std::string picture = dir_ + "/frame.png";
    ASSERT_EQ(Run("1008", "clock=40;png@20=" + picture + ";key@30=27", server.Display()), 0);

    std::vector<std::string> presents;
    for (const std::string &line : Report())
        if (line.rfind("present ", 0) == 0)
            presents.push_back(line);
    ASSERT_GE(presents.size(), 30u) << "frames went on until Escape";
    EXPECT_TRUE(IsLoadingPicture(presents[0])) << presents[0];
    EXPECT_FALSE(IsLoadingPicture(presents[20])) << "the match follows: " << presents[20];
    DibImage frame;
    ASSERT_TRUE(frame.Load(picture.c_str(), FORMAT_PNG)) << "the 20th frame was written";
    EXPECT_EQ(frame.GetWidth(), 800);
    EXPECT_EQ(frame.GetHeight(), 600);
}

// The window may not be viewable yet when focus is asked for: such a
// refusal is retried, not fatal.
int IgnoreXError(Display *, XErrorEvent *) { return 0; }

void FocusOn(Display *x, Window window)
{
    XSetInputFocus(x, window, RevertToNone, CurrentTime);
    XSync(x, False);
}

// Focus moved to another window pauses the game; the focus coming back,
// with no key or mouse move, brings the frames back.
TEST_F(GameProgram, FramesComeBackWithTheFocusAlone)
{
    XvfbServer server(640, 480);
    if (server.Display().empty())
        GTEST_SKIP() << "no X server for this test: " << server.Why();
    MakePackWithLoadingPicture();
    const pid_t game = Start("1008", "clock=40", server.Display());
    ASSERT_GT(game, 0);
    Display *x = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(x, nullptr);
    XSetErrorHandler(IgnoreXError);
    auto wait_until = [](int seconds, auto done) {
        for (int i = 0; i < seconds * 20 && !done(); ++i)
            usleep(50000);
        return done();
    };

    Window window = None;
    EXPECT_TRUE(wait_until(30, [&] { return Presents() >= 10 && (window = FindTopWindow(x, "Vexmoor Minigame")); }))
        << "the game plays in its window";
    // Elsewhere another program's window takes the focus.
    const Window other = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 32, 32, 0, 0, 0);
    XMapRaised(x, other);
    XSync(x, False);
    if (window != None) {
        FocusOn(x, window);
        FocusOn(x, other);
    }
    // Paused: a whole second without a frame.
    int paused_at = Presents();
    bool paused = false;
    for (int i = 0; i < 30 && !paused; ++i) {
        const int before = paused_at;
        usleep(1000000);
        paused_at = Presents();
        paused = paused_at == before;
    }
    EXPECT_TRUE(paused) << "the frames stop while another window has the focus";

    if (window != None)
        FocusOn(x, window);
    EXPECT_TRUE(wait_until(10, [&] { return Presents() > paused_at; }))
        << "no frame since the focus came back after present " << paused_at;

    XDestroyWindow(x, other);
    XCloseDisplay(x);
    kill(game, SIGTERM);
    Wait(game);
}

// Where OpenGL names a GPU (here a preloaded library makes llvmpipe answer
// with a GPU's name), the choice ends on SDL's renderer, says so once, and
// the screen shows what the game presented: the 20th frame, held there by
// the surfaces being lost from then on.
TEST_F(GameProgram, TheRendererIsChosenWhereOpenGlNamesAGpu)
{
    constexpr int kWidth = 800, kHeight = 600;
    XvfbServer server(kWidth, kHeight);
    if (server.Display().empty())
        GTEST_SKIP() << "no X server for this test: " << server.Why();
    MakePackWithLoadingPicture();
    const std::string gpu = "Radeon RX 6600 (radeonsi, navi23)";
    const std::string picture = dir_ + "/frame.png";
    const pid_t game = Start("1008", "clock=40;png@20=" + picture + ";lose@20:1000000", server.Display(),
                             {std::string("LD_PRELOAD=") + VX_GL_NAMES_A_GPU, "VX_TEST_GPU_NAME=" + gpu,
                              "ASAN_OPTIONS=verify_asan_link_order=0"});
    ASSERT_GT(game, 0);
    auto lost = [&] {
        for (const std::string &line : Report())
            if (line == "loss-begin")
                return true;
        return false;
    };
    for (int i = 0; i < 600 && !lost(); ++i)
        usleep(50000);
    ASSERT_TRUE(lost()) << "20 frames were presented: " << Errors();

    DibImage frame;
    ASSERT_TRUE(frame.Load(picture.c_str(), FORMAT_PNG));
    ASSERT_EQ(frame.GetWidth(), kWidth);
    ASSERT_EQ(frame.GetHeight(), kHeight);
    Display *x = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(x, nullptr);
    // The first pixel off by more than the screen's rounding, or -1; the
    // last present may still be on its way to the server.
    long first_off = 0;
    std::string off_by;
    for (int attempt = 0; attempt < 40 && first_off >= 0; ++attempt) {
        usleep(50000);
        XImage *image = XGetImage(x, DefaultRootWindow(x), 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
        ASSERT_NE(image, nullptr);
        first_off = -1;
        for (int y = 0; y < kHeight && first_off < 0; ++y)
            for (int px = 0; px < kWidth && first_off < 0; ++px) {
                const unsigned long got = XGetPixel(image, px, y);
                const RGBQUAD want = frame.GetPixelColor(px, kHeight - 1 - y);
                const int d[3] = {int(got >> 16 & 0xFF) - want.rgbRed, int(got >> 8 & 0xFF) - want.rgbGreen,
                                  int(got & 0xFF) - want.rgbBlue};
                if (std::abs(d[0]) > 8 || std::abs(d[1]) > 8 || std::abs(d[2]) > 8) {
                    first_off = long(y) * kWidth + px;
                    char text[64];
                    snprintf(text, sizeof text, "(%d, %d) is %06lX, not %02X%02X%02X", px, y, got & 0xFFFFFF,
                             want.rgbRed, want.rgbGreen, want.rgbBlue);
                    off_by = text;
                }
            }
        XDestroyImage(image);
    }
    XCloseDisplay(x);
    kill(game, SIGTERM);
    Wait(game);
    EXPECT_LT(first_off, 0) << "the screen shows the 20th frame: " << off_by;

    const std::vector<std::string> said = PresentLines(Errors());
    ASSERT_EQ(said.size(), 1u) << "one line says how frames are shown:\n" << Errors();
    EXPECT_EQ(said[0].rfind("present: through SDL's renderer", 0), 0u) << said[0];
    EXPECT_NE(said[0].find(gpu), std::string::npos) << said[0];
}

// Native Wayland on weston's headless backend: the game presents its frames
// and ends on Escape. Where the compositor has its own X server (Xwayland)
// and SDL's renderer on Wayland draws on the CPU (llvmpipe here), the game
// runs through that X server's framebuffer instead, and says why, judged
// by the judge beside it or, without one, by itself; where OpenGL names a
// GPU (a preloaded library makes it), where a way is asked for (an empty
// VX_PRESENT asks for none), where the judge never answers, or where the X
// display took the connection but is gone when SDL comes to it, it stays;
// with no X display to move to, no judge is asked. SDL 2.26 crashes in SDL_Init there,
// so this runs where asked for with VX_TEST_WAYLAND=1
// (scripts/test-newer-sdl does so under SDL 3).
TEST_F(GameProgram, PlaysOnAWaylandCompositor)
{
    const char *asked = getenv("VX_TEST_WAYLAND");
    if (!asked || std::string(asked) != "1")
        GTEST_SKIP() << "native Wayland runs with VX_TEST_WAYLAND=1, on an SDL that has it";
    MakePackWithLoadingPicture();
    const char *kStaysOnTheCpu =
        "present: through SDL's renderer: the window surface being no cheaper here; the renderer draws on the CPU (";
    const char *kOnX = "present: through the window's framebuffer: on the X display ";
    const struct {
        const char *what;
        bool xwayland, gpu_named;
        const char *judge; // "": the build's own; nullptr: none; else shell commands, beside a copy of the game
        std::vector<std::string> env;
        const char *said;
        const char *moved_because; // moved to the X display, and said why after its name; nullptr: stays
        bool x_gone = false;       // DISPLAY names a server that takes the set-up and goes
    } cases[] = {
        {"Wayland alone", false, false, "", {}, kStaysOnTheCpu, nullptr},
        {"Wayland alone, a judge beside the game", false, false, "touch \"$0.ran\"; echo cpu alone", {},
         kStaysOnTheCpu, nullptr},
        {"Wayland, and an X display gone when SDL comes to it", false, false, "", {}, kStaysOnTheCpu, nullptr, true},
        {"Wayland with its X server", true, false, "", {}, kOnX, "the renderer draws on the CPU ("},
        {"Wayland with its X server, no judge beside the game", true, false, nullptr, {}, kOnX,
         "the renderer draws on the CPU ("},
        {"Wayland with its X server, a judge that finds no renderer", true, false, "echo none no renderer here", {}, kOnX,
         "there is no renderer (no renderer here)"},
        {"Wayland with its X server, judged on Wayland", true, false, "echo cpu on $SDL_VIDEODRIVER", {}, kOnX,
         "the renderer draws on the CPU (on wayland)"},
        {"Wayland with its X server, OpenGL naming a GPU", true, true, "", {},
         "present: through SDL's renderer: the window surface being no cheaper here, opengl", nullptr},
        {"Wayland with its X server, the renderer asked for", true, false, "touch \"$0.ran\"; echo cpu asked",
         {"VX_PRESENT=renderer"},
         "present: through SDL's renderer: VX_PRESENT=renderer", nullptr},
        {"Wayland with its X server, VX_PRESENT set empty", true, false, "", {"VX_PRESENT="}, kOnX,
         "the renderer draws on the CPU ("},
        {"Wayland with its X server, a judge that never answers", true, false, "exec sleep 300", {}, kStaysOnTheCpu,
         nullptr},
    };
    // Xwayland is a package of its own (xwayland).
    bool xwayland_installed = false;
    std::istringstream path(getenv("PATH") ? getenv("PATH") : "");
    for (std::string dir; std::getline(path, dir, ':') && !xwayland_installed;)
        xwayland_installed = access((dir + "/Xwayland").c_str(), X_OK) == 0;
    // Takes the set-up, answers its first byte and is gone.
    int gone_number = 0;
    TestServer gone(ListenAsXDisplay(gone_number), XSetUpLength, std::string(1, 1));
    ASSERT_TRUE(gone.Listens());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.xwayland && !xwayland_installed)
            continue;
        program_ = VX_GAME_PROGRAM;
        if (!c.judge || *c.judge) {
            ASSERT_FALSE(BesideACopyOfTheGame(c.judge).empty());
        }
        WestonServer weston(c.xwayland);
        ASSERT_FALSE(weston.Socket().empty()) << "weston: " << weston.Why();
        std::vector<std::string> env = {"SDL_VIDEODRIVER=wayland", "WAYLAND_DISPLAY=" + weston.Socket(),
                                        "XDG_RUNTIME_DIR=" + weston.RuntimeDir()};
        if (c.xwayland)
            env.push_back("DISPLAY=" + weston.XDisplay());
        if (c.x_gone)
            env.push_back("DISPLAY=:" + std::to_string(gone_number));
        if (c.gpu_named)
            env.insert(env.end(), {std::string("LD_PRELOAD=") + VX_GL_NAMES_A_GPU, "VX_TEST_GPU_NAME=Radeon RX 6600",
                                   "ASAN_OPTIONS=verify_asan_link_order=0"});
        env.insert(env.end(), c.env.begin(), c.env.end());
        unlink((dir_ + "/report.txt").c_str());
        ASSERT_EQ(Run("1008", "clock=40;key@60=27", "", env), 0) << Errors();
        std::vector<std::string> presents;
        for (const std::string &line : Report())
            if (line.rfind("present ", 0) == 0)
                presents.push_back(line);
        ASSERT_GE(presents.size(), 60u) << "frames went on until Escape: " << Errors();
        EXPECT_TRUE(IsLoadingPicture(presents[0])) << presents[0];
        EXPECT_FALSE(IsLoadingPicture(presents[40])) << "the match follows: " << presents[40];
        const std::vector<std::string> said = PresentLines(Errors());
        ASSERT_EQ(said.size(), 1u) << Errors();
        EXPECT_EQ(said[0].rfind(c.said, 0), 0u) << said[0];
        if (c.gpu_named) {
            EXPECT_EQ(Occurrences(said[0], "Radeon RX 6600"), 1) << said[0];
        } else if (c.moved_because) {
            EXPECT_EQ(Occurrences(said[0], weston.XDisplay() + " rather than Wayland, where " + c.moved_because), 1)
                << said[0];
        }
        // A way asked for stays where SDL put it, judged by nobody; so does
        // Wayland with no X display to move to.
        if ((!c.env.empty() || (!c.xwayland && !c.x_gone)) && !c.moved_because) {
            EXPECT_NE(access((dir_ + "/game/vx_present_probe.ran").c_str(), F_OK), 0) << "the judge ran";
        }
    }
    if (!xwayland_installed)
        GTEST_SKIP() << "Wayland alone was played; with its X server needs Xwayland (package xwayland)";
}

// How the game's frames reach an X server's screen as a player meets it:
// the way follows the renderer's judge (or does without one), is said in
// one line, and frames come until Escape. The judge is the build's own,
// beside the game, or, beside a copy of the game, none or a stand-in.
struct WayCase {
    const char *name;
    const char *script;        // the session script's clock and keys
    bool gpu_named;            // a preloaded library makes OpenGL name a GPU
    const char *judge;         // "": the build's own; nullptr: none; a stand-in program (a path), or shell commands
    bool others_may_change;    // the copy's directory is writable by every user
    bool signals_kept;         // the game starts with a signal blocked and one ignored
    const char *said;          // how the line starts
    std::vector<const char *> holds;
};

void PrintTo(const WayCase &c, std::ostream *out) { *out << c.name; }

class WayToTheScreen : public GameProgram, public ::testing::WithParamInterface<WayCase> {};

TEST_P(WayToTheScreen, FollowsTheJudgeAndSaysSoOnce)
{
    const WayCase &c = GetParam();
    XvfbServer server(800, 600);
    if (server.Display().empty())
        GTEST_SKIP() << "no X server for this test: " << server.Why();
    MakePackWithLoadingPicture();
    std::string beside = dir_ + "/game";
    if (!c.judge || *c.judge) {
        beside = BesideACopyOfTheGame(c.judge, c.others_may_change);
        ASSERT_FALSE(beside.empty());
    }
    std::vector<std::string> env;
    // (A sanitizer build's runtime then comes after the preloaded library.)
    if (c.gpu_named)
        env = {std::string("LD_PRELOAD=") + VX_GL_NAMES_A_GPU, "VX_TEST_GPU_NAME=Radeon RX 6600 (radeonsi, navi23)",
               "ASAN_OPTIONS=verify_asan_link_order=0"};
    // As a launcher may leave them: the game inherits both.
    sigset_t blocked, before;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    struct sigaction ignore {}, kept {};
    ignore.sa_handler = SIG_IGN;
    if (c.signals_kept) {
        pthread_sigmask(SIG_BLOCK, &blocked, &before);
        sigaction(SIGUSR2, &ignore, &kept);
    }
    const pid_t game = Start("1008", c.script, server.Display(), env);
    if (c.signals_kept) {
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        sigaction(SIGUSR2, &kept, nullptr);
    }
    ASSERT_GT(game, 0);
    ASSERT_EQ(Wait(game), 0) << Errors();
    EXPECT_GE(Presents(), 30) << "frames went on until Escape";
    const std::vector<std::string> said = PresentLines(Errors());
    ASSERT_EQ(said.size(), 1u) << "one line says how frames are shown:\n" << Errors();
    EXPECT_EQ(said[0].rfind(c.said, 0), 0u) << said[0];
    // Each said once: the renderer is named once, however the way was found.
    for (const char *words : c.holds)
        EXPECT_EQ(Occurrences(said[0], words), 1) << said[0];
    // A stand-in that never answered was ended with the wait; one another
    // user could have changed never ran.
    std::ifstream ran(beside + "/vx_present_probe.pid");
    pid_t stand_in = 0;
    if (ran >> stand_in) {
        EXPECT_FALSE(c.others_may_change) << "the stand-in ran";
        EXPECT_NE(kill(stand_in, 0), 0) << "the stand-in " << stand_in << " still runs";
        kill(stand_in, SIGKILL);
    }
    if (c.others_may_change) {
        EXPECT_EQ(ErrorLinesWith("not starting " + beside + "/vx_present_probe: " + beside +
                                 " can be written by every user and is not sticky: chmod +t " + beside +
                                 ", or install the game where only you or root can change it"), 1)
            << Errors();
    }
    // What the judge was started with: its three standard descriptors (the
    // answer's pipe as its output), nothing of the game's, and neither the
    // signal blocked nor the one ignored.
    if (c.signals_kept) {
        std::ifstream seen(beside + "/vx_present_probe.seen");
        const StartedWith started = ReadStartedWith(seen);
        EXPECT_EQ(started.fds, (std::vector<int>{0, 1, 2}));
        EXPECT_EQ(started.blocked >> (SIGUSR1 - 1) & 1, 0u) << std::hex << started.blocked;
        EXPECT_EQ(started.ignored >> (SIGUSR2 - 1) & 1, 0u) << std::hex << started.ignored;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Judged, WayToTheScreen,
    ::testing::Values(
        WayCase{"OpenGlOnTheCpuLeavesTheFramebuffer", "clock=40;key@30=27", false, "", false, false,
                "present: through the window's framebuffer: the renderer draws on the CPU (", {"llvmpipe"}},
        // On the real clock, where the renderer is synchronised to the display.
        WayCase{"OpenGlOnAGpuTakesTheRendererWithVsync", "key@30=27", true, "", false, false,
                "present: through SDL's renderer: ", {"Radeon RX 6600", ", with vsync"}},
        WayCase{"AJudgeThatNeverAnswersIsEndedAndLeavesTheFramebuffer", "clock=40;key@30=27", false,
                "echo $$ >\"$0.pid\"; exec sleep 300", false, false,
                "present: through the window's framebuffer: the renderer could not be judged (it gave no answer in time)",
                {}},
        WayCase{"AJudgeThatFindsNoRendererLeavesTheFramebuffer", "clock=40;key@30=27", false,
                "echo none no renderer here", false, false,
                "present: through the window's framebuffer: no renderer (no renderer here)", {}},
        WayCase{"TheJudgeJudgesTheVideoTheGameRuns", "clock=40;key@30=27", false, "echo cpu on $SDL_VIDEODRIVER",
                false, false, "present: through the window's framebuffer: the renderer draws on the CPU (on x11)", {}},
        WayCase{"NoJudgeBesideTheGameIsJudgedInTheGame", "clock=40;key@30=27", false, nullptr, false, false,
                "present: through the window's framebuffer: the renderer draws on the CPU (", {"llvmpipe"}},
        WayCase{"AJudgeOthersMayChangeIsNotStarted", "clock=40;key@30=27", false,
                "echo $$ >\"$0.pid\"; echo gpu a stand-in", true, false,
                "present: through the window's framebuffer: the renderer draws on the CPU (", {"llvmpipe"}},
        WayCase{"TheJudgeGetsNoDescriptorNorSignalOfTheGames", "clock=40;key@30=27", false, VX_JUDGE_STAND_IN, false,
                true, "present: through the window's framebuffer: the renderer draws on the CPU (a stand-in)", {}}),
    [](const auto &info) { return std::string(info.param.name); });

// As installed, the pack is read-only to the player.
TEST_F(GameProgram, AReadOnlyPackStillGivesThePictures)
{
    VX_RUN_AS_NOBODY_WHEN_ROOT();
    MakePackWithLoadingPicture();
    const std::string pack = dir_ + "/kelvara.pak";
    ASSERT_EQ(chmod(pack.c_str(), 0444), 0);
    ASSERT_NE(access(pack.c_str(), W_OK), 0) << "this user may write a file of mode 0444";
    ASSERT_EQ(Run("1008", "clock=40;key@4=27"), 0);
    std::vector<std::string> presents;
    for (const std::string &line : Report())
        if (line.rfind("present ", 0) == 0)
            presents.push_back(line);
    ASSERT_FALSE(presents.empty());
    EXPECT_TRUE(IsLoadingPicture(presents[0])) << presents[0];
    // Nothing is said of the pack but what it lacks of the game's.
    EXPECT_EQ(ErrorLinesWith("resource pack"), 1) << Errors();
    EXPECT_EQ(ErrorLinesWith("the resource pack " + pack + " lacks "), 1) << Errors();
}

// What stands in the pack's place is said as it is, once, and the game
// plays on without a pack.
TEST_F(GameProgram, WhatStandsInThePacksPlaceIsSaidAsItIs)
{
    const std::string pack = dir_ + "/kelvara.pak";
    struct Case {
        const char *what;
        std::function<void()> make;
        std::string line;
    } cases[] = {
        {"nothing", [] {}, "the resource pack " + pack + " was missing; an empty one was made in its place"},
        {"the empty pack", [&] { std::ofstream(pack, std::ios::binary) << std::string(8, '\0'); },
         "the resource pack " + pack + " is empty: it lists no entry"},
        {"a directory", [&] { mkdir(pack.c_str(), 0755); },
         "cannot read the resource pack " + pack + ": it is a directory, not a file"},
        {"a FIFO", [&] { mkfifo(pack.c_str(), 0644); },
         "cannot read the resource pack " + pack + ": it is a device, FIFO or socket, not a file"},
        {"a link to /dev/zero", [&] { symlink("/dev/zero", pack.c_str()); },
         "cannot read the resource pack " + pack + ": it is a device, FIFO or socket, not a file"},
        {"a socket",
         [&] {
             const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::strncpy(address.sun_path, pack.c_str(), sizeof address.sun_path - 1);
             bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
             close(fd);
         },
         "cannot read the resource pack " + pack + ": it is a device, FIFO or socket, not a file"},
        {"a loop of links",
         [&] {
             symlink((dir_ + "/loop").c_str(), pack.c_str());
             symlink(pack.c_str(), (dir_ + "/loop").c_str());
         },
         "cannot read the resource pack " + pack + ": its path is a loop of symbolic links (error 1921)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::system(("rm -rf '" + pack + "' '" + dir_ + "/loop'").c_str());
        c.make();
        ASSERT_EQ(Run("1008", "clock=40;key@4=27"), 0) << Errors();
        EXPECT_EQ(ErrorLinesWith(c.line + "; the game runs without pictures, models and sounds"), 1) << Errors();
        EXPECT_EQ(ErrorLinesWith("resource pack"), 1) << "said once: " << Errors();
        EXPECT_GE(Presents(), 4);
    }
}

// A pack with entries that give the game nothing leaves it as bare as no
// pack at all: that is said once, naming the pack and why.
TEST_F(GameProgram, APackThatGivesNothingIsNamedOnceWithTheReason)
{
    const std::vector<std::string> names = {"loading.jpg", "earthmap.jpg", "sun00.jpg", "ship02.3d1",
                                            "asteroid01.3d1"};
    std::vector<std::pair<std::string, std::string>> one_byte, climbing;
    for (const std::string &name : names) {
        one_byte.push_back({name, "x"});
        climbing.push_back({"../" + name, "x"});
    }
    // The loading picture's entry with one bit of its name flipped.
    std::string flipped = PackOf({{"loading.jpg", "x"}});
    flipped[flipped.size() - 8 - 12] ^= 0x40;
    struct Case {
        const char *what;
        std::string pack;
        const char *why;
    } cases[] = {
        {"every entry one byte", PackOf(one_byte), "cannot be read"},
        {"every name climbing out", PackOf(climbing), "none of its 5 entries is one of the"},
        {"a flipped index byte", flipped, "none of its 1 entries is one of the"},
    };
    // None of these packs holds a picture drawn later, so none is spoken of.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(dir_ + "/kelvara.pak", std::ios::binary | std::ios::trunc) << c.pack;
        ASSERT_EQ(Run("1008", "clock=40;key@4=27"), 0);
        const std::string errors = Errors();
        EXPECT_NE(errors.find("the resource pack " + dir_ + "/kelvara.pak gave the game no picture and no model at start: "),
                  std::string::npos)
            << errors;
        EXPECT_NE(errors.find(c.why), std::string::npos) << errors;
        EXPECT_EQ(errors.find("drawn later"), std::string::npos) << errors;
        EXPECT_EQ(ErrorLinesWith("resource pack"), 1) << errors;
    }
}

// Small pictures found outside that once cost the game seconds and
// gigabytes, each in the default pack where the game meets it: the planet's
// map, or the texture a ship model names. The game refuses each, says which
// entry it could not read, and plays on.
TEST_F(GameProgram, HostilePicturesInThePackAreRefusedAndTheGamePlaysOn)
{
    const std::string found = std::string(VX_TEST_DATA_DIR) + "/../fuzz/regressions/";
    struct Case {
        const char *file;
        const char *as;  // earthmap.jpg, or the ship texture's new name
    } cases[] = {
        {"jpeg-coefficients-beyond-bound.jpg", "earthmap.jpg"},
        {"jpeg-bomb-progressive.jpg", "earthmap.jpg"},
        {"gif-frames-composed-beyond-bound.gif", "ship02.gif"},
        {"tiff-strip-of-huge-samples.tif", "ship02.tif"},
    };
    const Files files = DefaultEntries();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        std::ifstream in(found + c.file, std::ios::binary);
        const std::string bytes(std::istreambuf_iterator<char>(in), {});
        ASSERT_FALSE(bytes.empty());
        Files pack = files;
        if (std::string(c.as) == "earthmap.jpg") {
            pack = WithBytes(pack, "earthmap.jpg", bytes);
        } else {
            // The model names its texture: "ship02.jpg" becomes the new name.
            for (auto &file : pack)
                if (file.first == "ship02.3d1") {
                    const size_t at = file.second.find("ship02.jpg");
                    ASSERT_NE(at, std::string::npos);
                    file.second.replace(at, 10, c.as);
                }
            pack.push_back({c.as, bytes});
        }
        std::ofstream(dir_ + "/kelvara.pak", std::ios::binary | std::ios::trunc) << PackOf(pack);
        ASSERT_EQ(Run("1008", "clock=40;key@150=27"), 0) << Errors();
        EXPECT_GE(Presents(), 150);
        EXPECT_EQ(ErrorLinesWith(std::string("cannot be read: ") + c.as), 1) << Errors();
    }
}

// A picture as large as a camera's is the game's to show: a 12-megapixel
// progressive JPEG as the planet's map (in magenta, which the default pack
// does not show) is drawn on the planet the match of seed 7 shows at its
// fifth frame.
TEST_F(GameProgram, AProgressivePhotoAsThePlanetsMapIsDrawn)
{
    samples::Bytes pixels;
    pixels.reserve(4000u * 3000u * 3u);
    for (int y = 0; y < 3000; ++y)
        for (int x = 0; x < 4000; ++x)
            for (int value : {200 + (x / 97) % 40, 20 + (y / 89) % 30, 190 + (y / 73) % 50})
                pixels.push_back((uint8_t)value);
    const samples::Bytes jpeg = samples::JpegFile(4000, 3000, 3, 2 /* RGB */, pixels, false, true);
    std::ofstream(dir_ + "/kelvara.pak", std::ios::binary | std::ios::trunc)
        << PackOf(WithBytes(DefaultEntries(), "earthmap.jpg", std::string(jpeg.begin(), jpeg.end())));
    const std::string frame = dir_ + "/frame5.png";
    ASSERT_EQ(Run("1008", "clock=40;seed=7;png@5=" + frame + ";key@6=27"), 0) << Errors();
    EXPECT_EQ(ErrorLinesWith("earthmap.jpg"), 0) << Errors();
    DibImage shot;
    ASSERT_TRUE(shot.Load(frame.c_str(), FORMAT_PNG));
    int magenta = 0;
    for (int y = 0; y < shot.GetHeight(); ++y)
        for (int x = 0; x < shot.GetWidth(); ++x) {
            const RGBQUAD c = shot.GetPixelColor(x, y);
            magenta += c.rgbRed > 100 && c.rgbBlue > 100 && c.rgbGreen * 2 < c.rgbRed;
        }
    EXPECT_GT(magenta, 2000);
}

// A picture of a few bytes that claims more than the game can hold, as the
// texture of the rocket's model: refused by its size, said so, and the
// game plays on.
TEST_F(GameProgram, APictureTheGameCannotHoldIsNamedWithItsSize)
{
    samples::PngLayout one_bit;
    one_bit.width = one_bit.height = 16384;
    one_bit.bit_depth = 1;
    one_bit.color_type = 0;
    struct Case {
        samples::Bytes file;
        std::string as;
    } cases[] = {{samples::PngFile(one_bit), "rocket01.png"}, {samples::BmpRle8Rows(16384, 16384), "HX.DIB"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.as);
        Files pack = DefaultEntries();
        for (auto &file : pack)
            if (file.first == "rocket01.3d1") {
                // The material's texture name, stored with its length.
                const std::string named = std::string("\x0d\0rocket01.jpg", 14) + '\0';
                const size_t at = file.second.find(named);
                ASSERT_NE(at, std::string::npos);
                std::string name = c.as + '\0';
                file.second.replace(at, named.size(), std::string(1, (char)name.size()) + '\0' + name);
            }
        pack.push_back({c.as, std::string(c.file.begin(), c.file.end())});
        std::ofstream(dir_ + "/kelvara.pak", std::ios::binary | std::ios::trunc) << PackOf(pack);
        ASSERT_EQ(Run("1008", "clock=40;key@150=27"), 0) << Errors();
        EXPECT_GE(Presents(), 150);
        EXPECT_EQ(ErrorLinesWith(c.as + " (it is 16384 x 16384 pixels, more than the game can hold)"), 1) << Errors();
    }
}

// A damaged default pack: the game plays with what it could read and says
// once which pack and what was lost.
TEST_F(GameProgram, ADamagedPackSaysOnceWhatWasLost)
{
    const Files files = DefaultEntries();
    ASSERT_GT(files.size(), 40u);
    const size_t k = files.size() / 2;
    const std::string listed = std::to_string(files.size()), lost = std::to_string(files.size() - k);
    const std::string at = " is damaged: its directory stops at entry " + std::to_string(k + 1) + " of " + listed;
    struct Case {
        const char *what;
        std::string pack;
        std::string line;
    } cases[] = {
        {"a record past the data", PackOf(files, k, U32(6) + "x.jpg" + std::string(1, '\0') + U32(8) + U32(~0u >> 1)),
         at + " (an entry whose data lies outside the data area), so " + lost + " entries are lost; the game misses "},
        {"a name of length 0", PackOf(files, k, U32(0) + U32(8) + U32(1)),
         at + " (a name of length 0), so " + lost + " entries are lost; the game misses "},
        {"a picture that is no picture", PackOf(WithBytes(files, "earthmap.jpg", "not a picture")),
         ": 1 entry the game asked for cannot be read: earthmap.jpg (not a picture it can read)"},
        {"a model that is no model", PackOf(WithBytes(files, "ship02.3d1", "not a model")),
         ": 1 entry the game asked for cannot be read: ship02.3d1 (not a model it can read)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(dir_ + "/kelvara.pak", std::ios::binary | std::ios::trunc) << c.pack;
        ASSERT_EQ(Run("1008", "clock=40;key@40=27"), 0) << Errors();
        EXPECT_EQ(ErrorLinesWith("vexmoor_mg: the resource pack " + dir_ + "/kelvara.pak" + c.line), 1) << Errors();
        EXPECT_EQ(ErrorLinesWith("resource pack"), 1) << "said once: " << Errors();
        EXPECT_GE(Presents(), 40);
    }
}

// A whole pack that lacks pictures the game shows says so once, naming the
// first few, with what the player can do; it plays on with what it has.
TEST_F(GameProgram, APackThatLacksPicturesSaysSoOnce)
{
    const Files files = DefaultEntries();
    const auto is_picture = [](const std::string &name) {
        return name.size() > 4 && name.compare(name.size() - 4, 4, ".jpg") == 0;
    };
    Files two_fewer, no_pictures;
    size_t pictures = 0;
    for (const auto &file : files) {
        if (file.first != "earthmap.jpg" && file.first != "sun03.jpg")
            two_fewer.push_back(file);
        if (is_picture(file.first))
            ++pictures;
        else
            no_pictures.push_back(file);
    }
    ASSERT_EQ(two_fewer.size(), files.size() - 2);
    ASSERT_GT(pictures, 100u);
    const std::string pack = dir_ + "/kelvara.pak";
    const std::string head = "vexmoor_mg: the resource pack " + pack + " lacks ";
    const std::string tail = "; the game runs without them" + WhatToDo(pack);

    std::ofstream(pack, std::ios::binary | std::ios::trunc) << PackOf(two_fewer);
    ASSERT_EQ(Run("1008", "clock=40;key@40=27"), 0) << Errors();
    EXPECT_EQ(ErrorLinesWith(head + "2 of the pictures the game shows: earthmap.jpg, sun03.jpg" + tail), 1) << Errors();
    EXPECT_EQ(ErrorLinesWith("resource pack"), 1) << "said once: " << Errors();
    EXPECT_GE(Presents(), 40);

    std::ofstream(pack, std::ios::binary | std::ios::trunc) << PackOf(no_pictures);
    ASSERT_EQ(Run("1008", "clock=40;key@40=27"), 0) << Errors();
    std::string said;
    std::istringstream in(Errors());
    for (std::string line; std::getline(in, line);)
        if (line.rfind(head, 0) == 0)
            said = line;
    ASSERT_FALSE(said.empty()) << Errors();
    EXPECT_EQ(said.substr(said.size() - tail.size()), tail);
    // "N of the pictures the game shows: a, b, c and N-3 more"
    const size_t n = std::stoul(said.substr(head.size()));
    EXPECT_GT(n, 3u);
    EXPECT_LE(n, pictures);
    const std::string list = said.substr(head.size(), said.size() - head.size() - tail.size());
    const std::string intro = std::to_string(n) + " of the pictures the game shows: ";
    ASSERT_EQ(list.compare(0, intro.size(), intro), 0) << list;
    const std::string more = " and " + std::to_string(n - 3) + " more";
    ASSERT_GT(list.size(), intro.size() + more.size());
    EXPECT_EQ(list.substr(list.size() - more.size()), more) << list;
    std::istringstream names(list.substr(intro.size(), list.size() - intro.size() - more.size()));
    int named = 0;
    for (std::string name; std::getline(names, name, ',');) {
        if (name[0] == ' ')
            name.erase(0, 1);
        EXPECT_TRUE(is_picture(name)) << name;
        EXPECT_TRUE(std::any_of(files.begin(), files.end(), [&](const auto &f) { return f.first == name; })) << name;
        ++named;
    }
    EXPECT_EQ(named, 3);
    EXPECT_EQ(ErrorLinesWith("resource pack"), 1) << "said once: " << Errors();
    EXPECT_GE(Presents(), 40);
}

// What a whole pack lacks is said by kind, as pictures are: the models the
// game draws and the sounds it plays, each kind with the first few names,
// in one line with what the player can do; the game plays on.
TEST_F(GameProgram, APackThatLacksModelsOrSoundsSaysSoOnce)
{
    const Files files = DefaultEntries();
    const std::string pack = dir_ + "/kelvara.pak";
    const struct Case {
        const char *what;
        std::vector<std::string> left_out;
        std::string said;
    } cases[] = {
        {"two sounds", {"hit_sound01.wav", "exp_sound02.wav"}, "2 of the sounds it plays: hit_sound01.wav, exp_sound02.wav"},
        {"every sound", {"fire_sound01.wav", "fire_sound02.wav", "fire_sound03.wav", "hit_sound01.wav",
                         "hit_sound02.wav", "exp_sound01.wav", "exp_sound02.wav", "exp_sound03.wav"},
         "8 of the sounds it plays: fire_sound01.wav, fire_sound02.wav, fire_sound03.wav and 5 more"},
        {"a model", {"ship02.3d1"}, "1 of the models it draws: ship02.3d1"},
        {"a picture, a model and a sound", {"earthmap.jpg", "ship02.3d1", "fire_sound03.wav"},
         "1 of the pictures the game shows: earthmap.jpg; and 1 of the models it draws: ship02.3d1; and 1 of the "
         "sounds it plays: fire_sound03.wav"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Files kept;
        for (const auto &file : files)
            if (std::find(c.left_out.begin(), c.left_out.end(), file.first) == c.left_out.end())
                kept.push_back(file);
        ASSERT_EQ(kept.size(), files.size() - c.left_out.size());
        std::ofstream(pack, std::ios::binary | std::ios::trunc) << PackOf(kept);
        ASSERT_EQ(Run("1008", "clock=40;key@40=27"), 0) << Errors();
        EXPECT_EQ(ErrorLinesWith("vexmoor_mg: the resource pack " + pack + " lacks " + c.said +
                                 "; the game runs without them" + WhatToDo(pack)),
                  1)
            << Errors();
        EXPECT_EQ(ErrorLinesWith("resource pack"), 1) << "said once: " << Errors();
        EXPECT_GE(Presents(), 40);
    }
}

// The list keeps 9628 entries: a pack of more says so, and not that none
// of its entries is one the game asks for.
TEST_F(GameProgram, APackLargerThanTheListSaysTheListIsFull)
{
    const Files game = DefaultEntries();
    Files files;
    for (size_t i = 0; files.size() + game.size() < 20221; ++i)
        files.push_back({"filler" + std::to_string(i) + ".bin", "x"});
    files.insert(files.end(), game.begin(), game.end());
    std::ofstream(dir_ + "/kelvara.pak", std::ios::binary | std::ios::trunc) << PackOf(files);
    ASSERT_EQ(Run("1008", "clock=40;key@4=27"), 0) << Errors();
    EXPECT_EQ(ErrorLinesWith("kelvara.pak gave the game no picture and no model at start: it lists 20221 entries, "
                             "more than the 9628 the game can keep in its list, so the last 10593 are left out; "
                             "the game misses "),
              1)
        << Errors();
    EXPECT_EQ(ErrorLinesWith("none of its"), 0) << Errors();
    EXPECT_EQ(ErrorLinesWith("resource pack"), 1) << Errors();
}

// Pictures registered to load when first drawn are not blamed for what
// did not load at start.
TEST_F(GameProgram, PicturesDrawnLaterAreNotBlamedAtStart)
{
    const Files game = DefaultEntries();
    Files later;
    for (const char *name : {"life.jpg", "flare0.jpg", "black.jpg", "topscorers.jpg", "teamscore.jpg", "lifeel.jpg"})
        for (const auto &file : game)
            if (file.first == name)
                later.push_back(file);
    ASSERT_EQ(later.size(), 6u);
    std::ofstream(dir_ + "/kelvara.pak", std::ios::binary | std::ios::trunc) << PackOf(later);
    ASSERT_EQ(Run("1008", "clock=40;key@40=27"), 0) << Errors();
    EXPECT_EQ(ErrorLinesWith("kelvara.pak gave the game no picture and no model at start: none of its 6 entries is one "
                             "of the "),
              1)
        << Errors();
    EXPECT_EQ(ErrorLinesWith("(the 6 pictures it holds that are drawn later load then)"), 1) << Errors();
    EXPECT_EQ(ErrorLinesWith("cannot be read"), 0) << Errors();
    EXPECT_EQ(ErrorLinesWith("resource pack"), 1) << Errors();
}

// A 5 GiB sparse pack whose planet picture is a 3.75 GiB entry over a hole:
// that entry is lost, said once, nothing is copied, and the match plays.
TEST_F(GameProgram, AHugeEntryOverAHoleIsLostWithoutACopy)
{
    const uint32_t huge = 0xF0000000u;
    // The hole comes last in the data.
    Files files = DefaultEntries();
    std::stable_partition(files.begin(), files.end(), [](const auto &f) { return f.first != "earthmap.jpg"; });
    ASSERT_EQ(files.back().first, "earthmap.jpg");
    std::string data, dir;
    for (const auto &[name, bytes] : files) {
        const uint32_t size = name == "earthmap.jpg" ? huge : static_cast<uint32_t>(bytes.size());
        dir += U32(static_cast<uint32_t>(name.size() + 1)) + name + std::string(1, '\0') +
               U32(static_cast<uint32_t>(8 + data.size())) + U32(size);
        if (name != "earthmap.jpg")
            data += bytes;
    }
    const uint64_t d = data.size() + static_cast<uint64_t>(huge);
    ASSERT_LT(d, 0xFFFFFFFFull);
    const std::string pack = dir_ + "/kelvara.pak";
    {
        std::ofstream out(pack, std::ios::binary);
        out << U32(static_cast<uint32_t>(files.size())) << U32(static_cast<uint32_t>(d)) << data;
    }
    ASSERT_EQ(truncate(pack.c_str(), static_cast<off_t>(8 + d)), 0);
    {
        std::ofstream out(pack, std::ios::binary | std::ios::app);
        out << dir;
    }
    ASSERT_EQ(truncate(pack.c_str(), 5ll << 30), 0);
    ASSERT_EQ(Run("1008", "clock=40;key@150=27"), 0) << Errors();
    EXPECT_GE(Presents(), 150);
    EXPECT_EQ(ErrorLinesWith(": 1 entry the game asked for cannot be read: earthmap.jpg (larger than any reader takes "
                             "(4026531840 bytes))"),
              1)
        << Errors();
    EXPECT_EQ(ErrorLinesWith("resource pack"), 1) << Errors();
}

// A FIFO as the pack would block the first read forever: it is no pack,
// and the game plays on without one.
TEST_F(GameProgram, AFifoAsThePackIsNoPackAndTheGamePlays)
{
    ASSERT_EQ(mkfifo((dir_ + "/kelvara.pak").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo((dir_ + "/vx_mg_settings.dat").c_str(), 0644), 0);
    ASSERT_EQ(Run("1008", "clock=40;key@4=27"), 0) << "ended within a minute: " << Errors();
    EXPECT_EQ(ErrorLinesWith("cannot read the resource pack " + dir_ + "/kelvara.pak: it is a device, FIFO or socket"), 1)
        << Errors();
    EXPECT_GE(Presents(), 4);
}

// A full temporary directory takes the probe's new file but not its bytes.
// A small tmpfs filled up is a real full disk; it needs the right to mount.
TEST_F(GameProgram, AFullTemporaryDirectoryIsNamedOnce)
{
    MakePackWithLoadingPicture();
    const std::string full = dir_ + "/full";
    ASSERT_EQ(mkdir(full.c_str(), 0755), 0);
    if (mount("tmpfs", full.c_str(), "tmpfs", 0, "size=8k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here: " << strerror(errno);
    {
        std::ofstream fill(full + "/fill", std::ios::binary);
        const std::string block(4096, 'f');
        for (int i = 0; i < 64 && fill; ++i)
            fill.write(block.data(), static_cast<std::streamsize>(block.size())) << std::flush;
    }
    const std::string tmpdir = "TMPDIR=" + full;
    const int status = Run("1008", "clock=40;key@4=27", "", {tmpdir});
    umount2(full.c_str(), MNT_DETACH);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(ErrorLinesWith("cannot write files in the temporary directory " + full), 1) << Errors();
    EXPECT_EQ(ErrorLinesWith("resource pack"), 1) << Errors();
}

// A temporary directory with 4 KB free passes the probe and then cuts every
// larger entry short: those entries are lost, said once in all, also when
// pictures first drawn later meet the same.
TEST_F(GameProgram, ANearlyFullTemporaryDirectoryIsSaidOnce)
{
    std::filesystem::copy_file(VX_DEFAULT_PACK, dir_ + "/kelvara.pak");
    const std::string full = dir_ + "/full";
    ASSERT_EQ(mkdir(full.c_str(), 0755), 0);
    if (mount("tmpfs", full.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here: " << strerror(errno);
    {
        std::ofstream fill(full + "/fill", std::ios::binary);
        fill << std::string(60 * 1024, 'f') << std::flush;
    }
    const int status = Run("1008", "clock=40;key@60=27", "", {"TMPDIR=" + full});
    umount2(full.c_str(), MNT_DETACH);
    ASSERT_EQ(status, 0) << Errors();
    EXPECT_EQ(ErrorLinesWith("entries the game asked for cannot be read: "), 1) << Errors();
    EXPECT_EQ(ErrorLinesWith("(the temporary directory " + full + "/ took "), 1) << Errors();
    EXPECT_EQ(ErrorLinesWith("(full?)"), 1) << Errors();
    EXPECT_EQ(ErrorLinesWith("resource pack"), 1) << Errors();
    EXPECT_GE(Presents(), 60);
}

// A damaged asteroid whose one texture coordinate is -2.7e6 (found outside,
// it made the sanitized game stop on a signed overflow in the rasterizer
// at frame 76 of this very session): the game draws it and plays on.
TEST_F(GameProgram, AnAsteroidWithAHugeTextureCoordinateIsDrawn)
{
    std::filesystem::copy_file(VX_DEFAULT_PACK, dir_ + "/kelvara.pak");
    std::filesystem::copy_file(std::string(VX_TEST_DATA_DIR) + "/asteroid01-huge-uv.3d1", dir_ + "/asteroid01.3d1");
    {
        ResourcePack pack((dir_ + "/kelvara.pak").c_str(), 0);
        ASSERT_GE(pack.RemoveByName("asteroid01.3d1"), 0);
        ASSERT_GE(pack.AddFile((dir_ + "/asteroid01.3d1").c_str()), 0);
    }
    ASSERT_EQ(Run("1008", "clock=40;seed=7;key@150=27"), 0) << Errors();
    EXPECT_GE(Presents(), 150);
}

TEST_F(GameProgram, CloseEndsWithoutTouchingTheDisplay)
{
    MakePackWithLoadingPicture();
    ASSERT_EQ(Run("1007", ""), 0);
    for (const std::string &line : Report())
        EXPECT_NE(line, "ddraw-create");
}

TEST_F(GameProgram, EscapeInTheDialogEndsLikeClose)
{
    ASSERT_EQ(Run("2", ""), 0);
    for (const std::string &line : Report())
        EXPECT_NE(line, "ddraw-create");
}

// The X server going away under the game (it crashed or restarted, an ssh
// session's forwarding dropped) ends it with one line and no crash signal,
// while the globals still hold mapped samples, surfaces and fonts.
TEST_F(GameProgram, ALostXServerEndsTheGameWithOneLine)
{
    XvfbServer server(640, 480);
    if (server.Display().empty())
        GTEST_SKIP() << "no X server for this test: " << server.Why();
    std::filesystem::copy_file(VX_DEFAULT_PACK, dir_ + "/kelvara.pak");
    const pid_t game = Start("1008", "clock=40", server.Display());
    ASSERT_GT(game, 0);
    for (int i = 0; i < 600 && Presents() < 10; ++i)
        usleep(50000);
    EXPECT_GE(Presents(), 10) << Errors();
    server.Stop();
    EXPECT_EQ(Wait(game), 1) << "an exit, not a signal: " << Errors();
    EXPECT_EQ(ErrorLinesWith("lost the connection to the display " + server.Display() + "; the program ends"), 1)
        << Errors();
    EXPECT_EQ(ErrorLinesWith("XIO"), 0) << "Xlib's own report stays out: " << Errors();
}

// Without a display to reach, the window cannot be made: the game says so
// in one line and ends as it does then, with exit code 0, never through
// Qt's abort.
TEST_F(GameProgram, NoDisplayToReachIsSaidInOneLine)
{
    MakePackWithLoadingPicture();
    const std::string nowhere = UnusedXDisplay();
    // A session's runtime directory, where no compositor listens (without
    // one, the Wayland library that SDL tries says so on a line of its own).
    const std::string runtime = "XDG_RUNTIME_DIR=" + dir_ + "/runtime";
    ASSERT_EQ(mkdir((dir_ + "/runtime").c_str(), 0700), 0);
    struct Case {
        const char *what;
        std::vector<std::string> env;
        std::string said;
    } cases[] = {
        {"DISPLAY names no server", {"DISPLAY=" + nowhere, "SDL_VIDEODRIVER", "QT_QPA_PLATFORM", runtime},
         "vexmoor_mg: cannot reach the display " + nowhere + "; no window can be opened"},
        {"DISPLAY unset", {"DISPLAY", "SDL_VIDEODRIVER", "QT_QPA_PLATFORM", runtime},
         "vexmoor_mg: cannot reach a display (DISPLAY is not set); no window can be opened"},
        {"the About dialog's Qt told to use X", {"DISPLAY=" + nowhere, "QT_QPA_PLATFORM=xcb", runtime},
         "vexmoor_mg: cannot reach the display " + nowhere + "; no window can be opened"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Run("1008", "clock=40;key@4=27", "", c.env), 0) << Errors();
        EXPECT_EQ(Errors(), c.said + "\n");
        for (const std::string &line : Report())
            EXPECT_NE(line, "ddraw-create");
    }
}

// WM_CLASS of a top-level window, "name/class"; empty without one.
std::string WindowClass(Display *x, Window window)
{
    XClassHint hint{};
    if (window == None || !XGetClassHint(x, window, &hint))
        return "";
    const std::string both = std::string(hint.res_name ? hint.res_name : "") + "/" +
                             (hint.res_class ? hint.res_class : "");
    XFree(hint.res_name);
    XFree(hint.res_class);
    return both;
}

// The game's window and its About dialog have the class that names the
// desktop entry, as the setup tools' windows do, so that a taskbar keeps
// them together; the program's file name does not change it.
TEST_F(GameProgram, ItsWindowsHaveTheDesktopEntrysClass)
{
    XvfbServer server(800, 600);
    if (server.Display().empty())
        GTEST_SKIP() << "no X server for this test: " << server.Why();
    program_ = dir_ + "/renamed_game";
    std::filesystem::copy_file(VX_GAME_PROGRAM, program_);
    ASSERT_EQ(chmod(program_.c_str(), 0755), 0);
    const pid_t game = Start("", "", server.Display(), {"QT_QPA_PLATFORM=xcb"});
    ASSERT_GT(game, 0);
    Display *x = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(x, nullptr);
    // The title and the class come in requests of their own.
    std::string about;
    for (int i = 0; i < 600 && (about = WindowClass(x, FindTopWindow(x, "About Vexmoor Minigame"))).empty(); ++i)
        usleep(50000);
    // The class the desktop entry names.
    std::ifstream entry(std::string(VX_TEST_DATA_DIR) + "/../../assets/desktop/vexmoor_mg.desktop.in");
    std::string line, named;
    while (std::getline(entry, line))
        if (line.rfind("StartupWMClass=", 0) == 0)
            named = line.substr(15);
    ASSERT_FALSE(named.empty()) << "the desktop entry names no window class";
    EXPECT_EQ(about, named + "/" + named);
    EXPECT_EQ(WindowClass(x, FindTopWindow(x, "Vexmoor Minigame")), named + "/" + named);
    XCloseDisplay(x);
    kill(game, SIGTERM);
    Wait(game);
}

// A Wayland session whose compositor cannot be reached (the X server alone
// is there): the About dialog shows on X and nothing is said, with Qt's
// Wayland platform installed or not.
TEST_F(GameProgram, AWaylandSessionWithoutItsCompositorShowsTheAboutDialogOnXSilently)
{
    XvfbServer server(800, 600);
    if (server.Display().empty())
        GTEST_SKIP() << "no X server for this test: " << server.Why();
    MakePackWithLoadingPicture();
    ASSERT_EQ(mkdir((dir_ + "/runtime").c_str(), 0700), 0);
    Display *x = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(x, nullptr);
    for (const std::string &runtime : {std::string("XDG_RUNTIME_DIR"), "XDG_RUNTIME_DIR=" + dir_ + "/runtime"}) {
        SCOPED_TRACE(runtime);
        const pid_t game =
            Start("", "", server.Display(), {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE=wayland", runtime});
        ASSERT_GT(game, 0);
        bool shown = false;
        for (int i = 0; i < 600 && !shown; ++i) {
            shown = FindTopWindow(x, "About Vexmoor Minigame") != None;
            if (!shown)
                usleep(50000);
        }
        EXPECT_TRUE(shown) << "the About dialog shows on X: " << Errors();
        EXPECT_EQ(Errors(), "");
        kill(game, SIGTERM);
        Wait(game);
    }
    XCloseDisplay(x);
}

// A damaged font among those fontconfig scans (one found outside made the
// game abort in fontconfig's teardown at exit): the game plays with it and
// ends with its own exit code.
TEST_F(GameProgram, ADamagedFontEndsTheGameWithoutAbort)
{
    std::ifstream clean("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", std::ios::binary);
    std::string font((std::istreambuf_iterator<char>(clean)), {});
    if (font.size() != 410712)
        GTEST_SKIP() << "not the Liberation Sans the flips were taken from (fonts-liberation2)";
    std::ifstream flips(std::string(VX_TEST_DATA_DIR) + "/liberation-sans-flips.txt");
    int flipped = 0;
    for (std::string line; std::getline(flips, line);) {
        size_t at = 0;
        int bit = 0;
        if (line.empty() || line[0] == '#' || std::sscanf(line.c_str(), "%zu %d", &at, &bit) != 2)
            continue;
        ASSERT_LT(at, font.size());
        font[at] = static_cast<char>(font[at] ^ (1 << bit));
        ++flipped;
    }
    ASSERT_EQ(flipped, 200);
    ASSERT_EQ(mkdir((dir_ + "/fonts").c_str(), 0755), 0);
    std::ofstream(dir_ + "/fonts/LiberationSans-Regular.ttf", std::ios::binary) << font;
    std::ofstream(dir_ + "/fonts.conf") << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                                        << "<fontconfig><dir>" << dir_ << "/fonts</dir><cachedir>" << dir_
                                        << "/cache</cachedir></fontconfig>\n";
    MakePackWithLoadingPicture();
    EXPECT_EQ(Run("1008", "clock=40;key@4=27", "", {"FONTCONFIG_FILE=" + dir_ + "/fonts.conf"}), 0) << Errors();
    EXPECT_GE(Presents(), 4);
}

// The pack's names, links and changes while the match runs ----------------

std::string FileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A directory that stops short of the model files: the report names the
// models the game asked for by their real names.
TEST_F(GameProgram, ADamagedPackNamesTheModelsItLost)
{
    Files files = DefaultEntries();
    const auto not_model = [](const auto &f) {
        return f.first.size() < 4 || f.first.compare(f.first.size() - 4, 4, ".3d1") != 0;
    };
    const size_t first_model = std::stable_partition(files.begin(), files.end(), not_model) - files.begin();
    ASSERT_EQ(files.size() - first_model, 8u) << "the default pack's model files";
    const std::string pack = dir_ + "/kelvara.pak";
    std::ofstream(pack, std::ios::binary) << PackOf(files, first_model, U32(0) + U32(8) + U32(1));
    ASSERT_EQ(Run("1008", "clock=40;key@20=27"), 0) << Errors();
    EXPECT_EQ(ErrorLinesWith("vexmoor_mg: the resource pack " + pack + " is damaged: its directory stops at entry " +
                             std::to_string(first_model + 1) + " of " + std::to_string(files.size()) +
                             " (a name of length 0), so 8 entries are lost; the game misses 8 of the resources it "
                             "asks for: earth1.3d1, athmo21.3d1, ship02.3d1, ship03.3d1, ship04.3d1 and 3 more; the "
                             "game runs without them"),
              1)
        << Errors();
    EXPECT_EQ(ErrorLinesWith("resource pack"), 1) << Errors();
}

// A few resources lost to the damage are each named, with nothing said of
// more.
TEST_F(GameProgram, ADamagedPackNamesAFewLostResourcesAll)
{
    Files files = DefaultEntries();
    const auto not_model = [](const auto &f) {
        return f.first.size() < 4 || f.first.compare(f.first.size() - 4, 4, ".3d1") != 0;
    };
    std::stable_partition(files.begin(), files.end(), not_model);
    const std::string pack = dir_ + "/kelvara.pak";
    // The directory stops at the last three of the models, which the game
    // all asks for.
    const size_t bad = files.size() - 3;
    std::ofstream(pack, std::ios::binary) << PackOf(files, bad, U32(0) + U32(8) + U32(1));
    ASSERT_EQ(Run("1008", "clock=40;key@20=27"), 0) << Errors();
    std::istringstream in(Errors());
    std::string said;
    for (std::string line; std::getline(in, line);)
        if (line.find(" is damaged: ") != std::string::npos)
            said = line;
    const std::string head = "vexmoor_mg: the resource pack " + pack + " is damaged: its directory stops at entry " +
                             std::to_string(bad + 1) + " of " + std::to_string(files.size()) +
                             " (a name of length 0), so 3 entries are lost; the game misses 3 of the resources it "
                             "asks for: ";
    const std::string tail = "; the game runs without them" + WhatToDo(pack);
    ASSERT_EQ(said.compare(0, head.size(), head), 0) << Errors();
    ASSERT_GT(said.size(), head.size() + tail.size());
    const std::string names = said.substr(head.size(), said.size() - head.size() - tail.size());
    EXPECT_EQ(said.substr(said.size() - tail.size()), tail);
    EXPECT_EQ(std::count(names.begin(), names.end(), ','), 2) << names;
    EXPECT_EQ(names.find(" and "), std::string::npos) << names;
    for (size_t i = bad; i < files.size(); ++i)
        EXPECT_NE(names.find(files[i].first), std::string::npos) << files[i].first;
}

// A header no directory can follow is the damage said, and the game plays
// without the pack.
TEST_F(GameProgram, APackHeaderWithoutItsDataIsSaidAsTheDamage)
{
    const struct {
        const char *what;
        std::string bytes;
        std::string damage;
    } cases[] = {
        {"entries listed, no data", U32(3) + U32(0) + U32(1) + "x", "it lists 3 entries but holds no data"},
        {"data past the end", U32(1) + U32(4000) + "abc",
         "its data size (4000 bytes) runs past the end of the file"},
    };
    const std::string pack = dir_ + "/kelvara.pak";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(pack, std::ios::binary | std::ios::trunc) << c.bytes;
        ASSERT_EQ(Run("1008", "clock=40;key@4=27"), 0) << Errors();
        EXPECT_EQ(ErrorLinesWith("vexmoor_mg: the resource pack " + pack + " is damaged: " + c.damage +
                                 "; the game runs without pictures, models and sounds"),
                  1)
            << Errors();
        EXPECT_EQ(ErrorLinesWith("resource pack"), 1) << Errors();
    }
}

// A link to a pack plays as the pack itself and leaves it as it was; a link
// that leads nowhere is a missing pack, and nothing is made where it points.
TEST_F(GameProgram, APackThroughALinkAndALinkToNothing)
{
    const std::string pack = dir_ + "/kelvara.pak", elsewhere = dir_ + "/elsewhere";
    const std::string installed = elsewhere + "/installed.pak";
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
    MakePackWithLoadingPicture();
    ASSERT_EQ(rename(pack.c_str(), installed.c_str()), 0);
    const std::string bytes = FileBytes(installed);
    const std::string missing = "vexmoor_mg: the resource pack " + pack + " is missing: it is a link to a file that "
                                "is not there, and the game makes no file through a link; the game runs without "
                                "pictures, models and sounds";
    struct Case {
        const char *what;
        std::string target, line;
    } cases[] = {
        {"a link to a pack", installed, ""},
        {"a link to nothing", elsewhere + "/gone.pak", missing},
        {"a link into a directory that is not there", elsewhere + "/gone/kelvara.pak", missing},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        unlink(pack.c_str());
        ASSERT_EQ(symlink(c.target.c_str(), pack.c_str()), 0);
        ASSERT_EQ(Run("1008", "clock=40;key@4=27"), 0) << Errors();
        const std::vector<std::string> report = Report();
        const auto first = std::find_if(report.begin(), report.end(),
                                        [](const std::string &l) { return l.rfind("present ", 0) == 0; });
        ASSERT_NE(first, report.end());
        if (c.line.empty()) {
            EXPECT_TRUE(IsLoadingPicture(*first)) << *first;
            // Only what the pack holding the loading picture lacks is said.
            EXPECT_EQ(ErrorLinesWith("resource pack"), 1) << Errors();
            EXPECT_EQ(ErrorLinesWith("the resource pack " + pack + " lacks "), 1) << Errors();
        } else {
            EXPECT_EQ(ErrorLinesWith(c.line), 1) << Errors();
            EXPECT_EQ(ErrorLinesWith("resource pack"), 1) << Errors();
        }
        struct stat st;
        EXPECT_EQ(lstat(c.target.c_str(), &st) == 0, c.target == installed) << "nothing made where it points";
        ASSERT_EQ(lstat(pack.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays";
        EXPECT_EQ(FileBytes(installed), bytes);
        std::system(("rm -f '" + dir_ + "/report.txt'").c_str());
    }
}

// A short pack that is another user's file, reached through a hard or a
// symbolic link, is read and never written, writable or not; the player's
// own short pack gets its header made whole as ever.
TEST_F(GameProgram, AnotherUsersFileAsThePackIsNeverWritten)
{
    const std::string pack = dir_ + "/kelvara.pak", theirs = dir_ + "/theirs", mine = dir_ + "/mine";
    std::ofstream(theirs, std::ios::binary) << "abcd";
    std::ofstream(mine, std::ios::binary) << "abcd";
    ASSERT_EQ(chmod(theirs.c_str(), 0666), 0);
    if (geteuid() == 65534 || chown(theirs.c_str(), 65534, 65534) != 0)
        GTEST_SKIP() << "cannot give a file to another user here";
    struct Case {
        const char *what;
        std::function<int()> make;
        std::string file, bytes_after;
    } cases[] = {
        {"a hard link to their file", [&] { return link(theirs.c_str(), pack.c_str()); }, theirs, "abcd"},
        {"a symbolic link to their file", [&] { return symlink(theirs.c_str(), pack.c_str()); }, theirs, "abcd"},
        // The whole count stays; the data size cut short is written as 0.
        {"a hard link to the player's own file", [&] { return link(mine.c_str(), pack.c_str()); }, mine,
         "abcd" + std::string(4, '\0')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        unlink(pack.c_str());
        ASSERT_EQ(c.make(), 0) << strerror(errno);
        ASSERT_EQ(Run("1008", "clock=40;key@4=27"), 0) << Errors();
        EXPECT_EQ(FileBytes(c.file), c.bytes_after);
        EXPECT_EQ(ErrorLinesWith("vexmoor_mg: the resource pack " + pack + " is damaged: it is shorter than its "
                                 "8-byte header; the game runs without pictures, models and sounds"),
                  1)
            << Errors();
        EXPECT_EQ(ErrorLinesWith("resource pack"), 1) << Errors();
    }
}

// The pack removed or replaced while the match runs (the game held still
// meanwhile): it is not made again, the pictures a lost display then reads
// again are lost, and that is said once, with why.
TEST_F(GameProgram, APackGoneDuringTheMatchIsNotMadeAgainAndItsLossSaidOnce)
{
    const std::string pack = dir_ + "/kelvara.pak";
    const auto gone = [&] { return unlink(pack.c_str()) == 0; };
    struct Case {
        const char *what;
        std::function<bool()> change;
        std::function<bool(const struct stat &)> after;  // what stands there at the end
        std::string why;
    } cases[] = {
        {"removed", gone, nullptr, "(the pack was removed while the game ran)"},
        {"a directory", [&] { return gone() && mkdir(pack.c_str(), 0755) == 0; },
         [](const struct stat &st) { return S_ISDIR(st.st_mode); },
         "(the pack was replaced by a directory while the game ran)"},
        {"a FIFO", [&] { return gone() && mkfifo(pack.c_str(), 0644) == 0; },
         [](const struct stat &st) { return S_ISFIFO(st.st_mode); },
         "(the pack was replaced by a device, FIFO or socket while the game ran)"},
        {"a link to /dev/zero", [&] { return gone() && symlink("/dev/zero", pack.c_str()) == 0; },
         [](const struct stat &st) { return S_ISLNK(st.st_mode); },
         "(the pack was replaced by a device, FIFO or socket while the game ran)"},
        {"truncated", [&] { return truncate(pack.c_str(), 4096) == 0; },
         [](const struct stat &st) { return S_ISREG(st.st_mode) && st.st_size == 4096; },
         "(its data lies past the end of the pack (4096 bytes))"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::system(("rm -rf '" + pack + "' '" + dir_ + "/report.txt'").c_str());
        std::filesystem::copy_file(VX_DEFAULT_PACK, pack);
        // The game stops itself after its third frame, however busy the
        // machine is, and the pack is changed while it stands still.
        const pid_t game = Start("1008", "clock=40;stop@3;lose@200:1;key@210=27");
        ASSERT_GT(game, 0);
        int status = 0;
        ASSERT_EQ(waitpid(game, &status, WUNTRACED), game);
        ASSERT_TRUE(WIFSTOPPED(status)) << Errors();
        EXPECT_EQ(Presents(), 3) << Errors();
        EXPECT_TRUE(c.change()) << strerror(errno);
        kill(game, SIGCONT);
        ASSERT_EQ(Wait(game), 0) << Errors();
        EXPECT_GE(Presents(), 210) << "the match plays on";
        EXPECT_EQ(ErrorLinesWith(c.why + "; the game runs without it"), 1) << Errors();
        EXPECT_EQ(ErrorLinesWith("resource pack"), 1) << Errors();
        struct stat st;
        if (c.after)
            EXPECT_TRUE(lstat(pack.c_str(), &st) == 0 && c.after(st));
        else
            EXPECT_NE(lstat(pack.c_str(), &st), 0) << "not made again";
    }
}

// Without a Windows directory the pack's line says so and names the pack.
TEST_F(GameProgram, NoWindowsDirectoryIsSaidWithThePacksName)
{
    std::ofstream(dir_ + "/file") << "x";
    ASSERT_EQ(Run("1008", "clock=40;key@4=27", "", {"VEXMOOR_WINDIR=" + dir_ + "/file/windows"}), 0) << Errors();
    EXPECT_EQ(ErrorLinesWith("vexmoor_mg: cannot read the resource pack kelvara.pak: there is no Windows directory "
                             "to find it in; the game runs without pictures, models and sounds"),
              1)
        << Errors();
    EXPECT_EQ(ErrorLinesWith("resource pack"), 1) << Errors();
    EXPECT_GE(Presents(), 4);
}

} // namespace
