// Runs the real game program headless, as a player would: Play in the
// About dialog, frames on a driven clock, a lost display, Escape.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "engine/resource_pack.h"
#include "image/dib_image.h"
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
    int Run(const std::string &clicks, const std::string &script, const std::string &display = "")
    {
        const pid_t pid = Start(clicks, script, display);
        return pid < 0 ? -2 : Wait(pid);
    }

    // Starts the game as Run does; its process, or -1.
    pid_t Start(const std::string &clicks, const std::string &script, const std::string &display = "")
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
        std::vector<char *> envp;
        for (std::string &e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string program = VX_GAME_PROGRAM;
        char *argv[] = {program.data(), nullptr};

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
        posix_spawn_file_actions_addopen(&actions, 2, (dir_ + "/stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        pid_t pid;
        int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        return spawned == 0 ? pid : -1;
    }

    // The game's exit code, or -1 when it did not end within a minute.
    static int Wait(pid_t pid)
    {
        for (int waited = 0; waited < 600; ++waited) {
            int status;
            if (waitpid(pid, &status, WNOHANG) == pid)
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            usleep(100000);
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }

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

    std::string dir_;
};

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

// The top-level X window of that title, or None.
Window FindTopWindow(Display *x, const char *title)
{
    Window root_back, parent, *children = nullptr;
    unsigned count = 0;
    Window found = None;
    if (!XQueryTree(x, DefaultRootWindow(x), &root_back, &parent, &children, &count))
        return None;
    for (unsigned i = 0; i < count && found == None; ++i) {
        char *name = nullptr;
        if (XFetchName(x, children[i], &name) && name) {
            if (std::string(name) == title)
                found = children[i];
            XFree(name);
        }
    }
    if (children)
        XFree(children);
    return found;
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

// As installed, the pack is read-only to the player.
TEST_F(GameProgram, AReadOnlyPackStillGivesThePictures)
{
    MakePackWithLoadingPicture();
    const std::string pack = dir_ + "/kelvara.pak";
    ASSERT_EQ(chmod(pack.c_str(), 0444), 0);
    if (access(pack.c_str(), W_OK) == 0)
        GTEST_SKIP() << "this user may write a file of mode 0444 (root?), so the read-only open is not reached";
    ASSERT_EQ(Run("1008", "clock=40;key@4=27"), 0);
    std::vector<std::string> presents;
    for (const std::string &line : Report())
        if (line.rfind("present ", 0) == 0)
            presents.push_back(line);
    ASSERT_FALSE(presents.empty());
    EXPECT_TRUE(IsLoadingPicture(presents[0])) << presents[0];
    EXPECT_EQ(Errors().find("resource pack"), std::string::npos) << Errors();
}

TEST_F(GameProgram, APackThatCannotBeReadIsNamedWithItsError)
{
    ASSERT_EQ(mkdir((dir_ + "/kelvara.pak").c_str(), 0755), 0);
    ASSERT_EQ(Run("1008", "clock=40;key@4=27"), 0);
    const std::string errors = Errors();
    EXPECT_NE(errors.find("cannot read the resource pack " + dir_ + "/kelvara.pak: permission denied"),
              std::string::npos)
        << errors;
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

} // namespace
