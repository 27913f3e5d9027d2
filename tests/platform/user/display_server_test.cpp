// Which display servers SDL and Qt may use, and which one answers: an X
// server on a private Xvfb, weston, and servers of the test's own on Unix
// sockets that answer, refuse, or take the connection and keep silent.
#include <gtest/gtest.h>

#include <SDL.h>
#include <X11/Xauth.h>
#include <X11/Xlib.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/open_descriptors.h"
#include "support/stand_in_server.h"
#include "support/unix_listener.h"
#include "support/watchdog.h"
#include "support/weston_server.h"
#include "support/xvfb_server.h"
#include "platform/user.h"
#include "user/display_server.h"

using namespace vx::user;

namespace {

const char *const kVariables[] = {"DISPLAY",          "WAYLAND_DISPLAY",  "WAYLAND_SOCKET",  "XDG_RUNTIME_DIR",
                                  "XDG_SESSION_TYPE", "SDL_VIDEODRIVER",  "SDL_VIDEO_DRIVER", "QT_QPA_PLATFORM",
                                  "XAUTHORITY"};
const int kBoth = kXDisplay | kWaylandDisplay;

// A socket listening on the loopback address (127.0.0.1, or ::1) at X's
// TCP port of display `number`, from 5000 on where one is free; -1 where
// none is.
int ListenOnXPort(bool ipv6, int &number)
{
    for (number = 5000; number < 6000; ++number) {
        // No local socket of that number either, so that ":N" means TCP.
        struct stat st;
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
        const int local = stat(path.c_str(), &st) == 0 ? -1 : ListenOnUnixSocket(std::string(1, '\0') + path);
        if (local < 0)
            continue;
        close(local);
        const int fd = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return -1;
        sockaddr_in v4{};
        sockaddr_in6 v6{};
        v4.sin_family = AF_INET;
        v4.sin_port = htons(static_cast<uint16_t>(6000 + number));
        v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        v6.sin6_family = AF_INET6;
        v6.sin6_port = v4.sin_port;
        v6.sin6_addr = in6addr_loopback;
        const bool bound = ipv6 ? bind(fd, reinterpret_cast<sockaddr *>(&v6), sizeof v6) == 0
                                : bind(fd, reinterpret_cast<sockaddr *>(&v4), sizeof v4) == 0;
        if (bound && listen(fd, 4) == 0)
            return fd;
        close(fd);
    }
    return -1;
}

// A connection to the socket that `listening` listens on, left waiting in
// its queue.
int WaitInQueue(int listening)
{
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (getsockname(listening, reinterpret_cast<sockaddr *>(&address), &size) != 0)
        return -1;
    const int fd = socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    connect(fd, reinterpret_cast<sockaddr *>(&address), size);
    return fd;
}

// wl_display.sync's callback done (object 2, event 0) and the id's release.
std::string WaylandSyncAnswer()
{
    const uint32_t words[] = {2, 12u << 16, 7, 1, 12u << 16 | 1, 2};
    return std::string(reinterpret_cast<const char *>(words), sizeof words);
}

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
        // No cookie of the user's in the way.
        setenv("XAUTHORITY", (dir_ + "/no-authority").c_str(), 1);
    }
    void TearDown() override
    {
        servers_.clear();
        CloseWaiting();
        for (const std::string &file : files_)
            unlink(file.c_str());
        std::system(("rm -rf '" + dir_ + "'").c_str());
        for (size_t i = 0; i < saved_.size(); ++i) {
            if (saved_[i].first)
                setenv(kVariables[i], saved_[i].second.c_str(), 1);
            else
                unsetenv(kVariables[i]);
        }
    }

    // An X server of the test's own at an unused display number, which
    // DISPLAY then names: answering `answer` to the set-up, or silent; on
    // its abstract socket, or on TCP (`tcp`: "4" or "6") where DISPLAY
    // names it `tcp_host`:N.
    TestServer &XServer(const std::string &answer, bool silent = false, const char *tcp = nullptr,
                        const std::string &tcp_host = "127.0.0.1")
    {
        const int fd = tcp ? ListenOnXPort(tcp[0] == '6', x_number_) : ListenAsXDisplay(x_number_);
        EXPECT_GE(fd, 0) << "no display number free";
        setenv("DISPLAY", ((tcp ? tcp_host : "") + ":" + std::to_string(x_number_)).c_str(), 1);
        servers_.push_back(std::make_unique<TestServer>(fd, silent ? nullptr : XSetUpLength, answer));
        return *servers_.back();
    }

    // A compositor of the test's own, `name` in the private runtime
    // directory, which XDG_RUNTIME_DIR and WAYLAND_DISPLAY then name; it
    // sends `answer` to the first request, `repeats` times.
    TestServer &Compositor(bool silent = false, const std::string &name = "compositor",
                           const std::string &answer = WaylandSyncAnswer(), int repeats = 1)
    {
        setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
        setenv("WAYLAND_DISPLAY", name.c_str(), 1);
        unlink((dir_ + "/" + name).c_str()); // an earlier one's
        servers_.push_back(std::make_unique<TestServer>(
            ListenOnUnixSocket(dir_ + "/" + name), silent ? nullptr : TestServer::Whole([](const std::string &) { return 12; }),
            answer, repeats));
        EXPECT_TRUE(servers_.back()->Listens());
        return *servers_.back();
    }

    // The authority file holding `cookie` for this machine's display N, as
    // a local server or an ssh forwarding stores it; XAUTHORITY names it.
    void AuthorityFor(int number, const std::string &cookie)
    {
        const std::string display = std::to_string(number), path = dir_ + "/authority";
        char host[256] = "";
        gethostname(host, sizeof host - 1);
        Xauth entry{};
        entry.family = FamilyLocal;
        entry.address = host;
        entry.address_length = static_cast<unsigned short>(std::strlen(host));
        entry.number = const_cast<char *>(display.c_str());
        entry.number_length = static_cast<unsigned short>(display.size());
        entry.name = const_cast<char *>("MIT-MAGIC-COOKIE-1");
        entry.name_length = 18;
        entry.data = const_cast<char *>(cookie.data());
        entry.data_length = static_cast<unsigned short>(cookie.size());
        FILE *file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(XauWriteAuth(file, &entry), 1);
        std::fclose(file);
        setenv("XAUTHORITY", path.c_str(), 1);
    }

    // Fills the queue of connections of the last server made: the listening
    // socket takes one waiting connection, and has one.
    void FillQueue()
    {
        const int listening = servers_.back()->Fd();
        ASSERT_EQ(listen(listening, 0), 0);
        waiting_.push_back(WaitInQueue(listening));
        ASSERT_GE(waiting_.back(), 0);
    }
    void CloseWaiting()
    {
        for (const int fd : waiting_)
            close(fd);
        waiting_.clear();
    }

    std::vector<std::pair<bool, std::string>> saved_;
    std::string dir_;
    int x_number_ = 0;
    std::vector<std::unique_ptr<TestServer>> servers_;
    std::vector<int> waiting_;
    std::vector<std::string> files_; // sockets made outside dir_, removed at the end
};

TEST_F(DisplayServer, KindsFollowTheToolkitsChoice)
{
    SDL_version linked;
    SDL_GetVersion(&linked);
    // SDL 3 under its SDL 2 interface reports 2.x.50 and later.
    const int sdl_order = linked.major > 2 || linked.patch >= 50 ? kWaylandFirst : 0;
    const struct {
        bool sdl;
        std::vector<std::pair<const char *, const char *>> env;
        int kinds;
    } cases[] = {
        {true, {}, kBoth | sdl_order},
        {true, {{"WAYLAND_DISPLAY", "wayland-1"}}, kBoth | sdl_order},
        {true, {{"SDL_VIDEODRIVER", "x11"}}, kXDisplay},
        {true, {{"SDL_VIDEODRIVER", "wayland"}}, kWaylandDisplay},
        {true, {{"SDL_VIDEODRIVER", "wayland,x11"}}, kBoth | kWaylandFirst},
        {true, {{"SDL_VIDEODRIVER", "x11,wayland"}}, kBoth},
        {true, {{"SDL_VIDEODRIVER", "dummy"}}, 0},
        {true, {{"SDL_VIDEODRIVER", "x11,offscreen"}}, 0}, // falls back to a driver without a server
        {true, {{"SDL_VIDEO_DRIVER", "x11"}}, sdl_order ? kXDisplay : kBoth}, // SDL 3's name only
        {false, {}, kXDisplay},
        {false, {{"WAYLAND_DISPLAY", "wayland-1"}}, kBoth | kWaylandFirst},
        {false, {{"XDG_SESSION_TYPE", "wayland"}}, kBoth | kWaylandFirst},
        {false, {{"XDG_SESSION_TYPE", "x11"}}, kXDisplay},
        {false, {{"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", "wayland-1"}}, kXDisplay},
        {false, {{"QT_QPA_PLATFORM", "xcb:nograb"}}, kXDisplay},
        {false, {{"QT_QPA_PLATFORM", "wayland-egl"}}, kWaylandDisplay},
        {false, {{"QT_QPA_PLATFORM", "wayland;xcb"}}, kBoth | kWaylandFirst},
        {false, {{"QT_QPA_PLATFORM", "xcb;wayland"}}, kBoth},
        {false, {{"QT_QPA_PLATFORM", "offscreen"}}, 0},
    };
    for (const auto &c : cases) {
        std::string trace = c.sdl ? "SDL" : "Qt";
        for (const auto &[name, value] : c.env) {
            setenv(name, value, 1);
            trace += std::string(" ") + name + "=" + value;
        }
        SCOPED_TRACE(trace);
        EXPECT_EQ(c.sdl ? SdlDisplayKinds() : QtDisplayKinds(), c.kinds);
        for (const auto &e : c.env)
            unsetenv(e.first);
    }
}

TEST_F(DisplayServer, AnXServerAnswersWhereDisplayNamesOne)
{
    XvfbServer server(320, 240);
    if (server.Display().empty())
        GTEST_SKIP() << "no X server for this test: " << server.Why();
    setenv("DISPLAY", server.Display().c_str(), 1);
    EXPECT_EQ(AnsweringDisplay(kXDisplay), kXDisplay);
    EXPECT_EQ(AnsweringDisplay(kBoth | kWaylandFirst), kXDisplay) << "no compositor: X after it";
    EXPECT_FALSE(DisplayAnswers(kWaylandDisplay));
    setenv("DISPLAY", UnusedXDisplay().c_str(), 1);
    EXPECT_FALSE(DisplayAnswers(kBoth));
    unsetenv("DISPLAY");
    EXPECT_FALSE(DisplayAnswers(kXDisplay));
    EXPECT_TRUE(DisplayAnswers(0)) << "a toolkit that needs no server";
}

// The set-up carries the cookie that the authority file holds for this
// machine's display; a server that refuses it, and the connection Xlib
// then tries, leave no display to use.
TEST_F(DisplayServer, TheXSetUpCarriesTheAuthorityCookie)
{
    for (const bool accepts : {true, false}) {
        SCOPED_TRACE(accepts ? "accepted" : "refused");
        TestServer &server = XServer(std::string(1, accepts ? 1 : 0) + std::string(7, '\0'));
        ASSERT_TRUE(server.Listens());
        const std::string cookie = "0123456789abcdef";
        AuthorityFor(x_number_, cookie);

        EXPECT_EQ(AnsweringDisplay(kXDisplay), accepts ? kXDisplay : 0);
        const std::vector<std::string> requests = server.Requests();
        ASSERT_FALSE(requests.empty());
        const std::string &r = requests[0];
        ASSERT_EQ(r.size(), 12u + 20 + 16);
        EXPECT_EQ(r.substr(0, 4), std::string("l\0\x0b\0", 4)) << "protocol 11, least significant byte first";
        EXPECT_EQ(r.substr(6, 4), std::string("\x12\0\x10\0", 4)) << "the name's length, then the data's";
        EXPECT_EQ(r.substr(12, 18), "MIT-MAGIC-COOKIE-1");
        EXPECT_EQ(r.substr(32, 16), cookie);
        EXPECT_EQ(requests.size(), accepts ? 1u : 2u) << "Xlib asked only after a refusal";
        servers_.clear();
    }
}

// The forms DISPLAY takes each reach the server they name, with the
// cookie of this machine's display: the local socket, TCP on this machine
// (as an ssh session forwards a display, "localhost:10.0"), and TCP where
// a display number has no local socket. A name with more after the number
// names no display.
TEST_F(DisplayServer, EachFormOfTheDisplayNameReachesItsServer)
{
    const std::string cookie = "fedcba9876543210";
    const struct {
        const char *tcp; // the server on TCP: "4" or "6"; null: the local socket
        std::string host, after; // DISPLAY is host:N then after
        bool answers;
    } cases[] = {
        {nullptr, "", "", true},          {nullptr, "", ".0", true},       {nullptr, "unix", "", true},
        {"4", "localhost", ".0", true},    {"4", "127.0.0.1", "", true},    {"4", "tcp/localhost", ".1", true},
        {"4", "", "", true},               {"6", "[::1]", ".0", true},      {nullptr, "", "x", false},
    };
    // Where nothing names localhost (no /etc/hosts, as in a bare chroot)
    // the forms that reach TCP by that name, a bare number without a local
    // socket among them, name no display; the others are still tried.
    addrinfo *found = nullptr;
    const bool localhost_known = getaddrinfo("localhost", nullptr, nullptr, &found) == 0;
    if (found)
        freeaddrinfo(found);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.host + ":N" + c.after + (c.tcp ? std::string(" on TCP ") + c.tcp : " on the local socket"));
        const bool by_localhost = c.host.find("localhost") != std::string::npos || (c.tcp && c.host.empty());
        if (!localhost_known && by_localhost)
            continue;
        Watchdog limit(60);
        TestServer &server = XServer(std::string(1, 1) + std::string(7, '\0'), false, c.tcp ? c.tcp : nullptr, c.host);
        ASSERT_TRUE(server.Listens());
        setenv("DISPLAY", (c.host + ":" + std::to_string(x_number_) + c.after).c_str(), 1);
        AuthorityFor(x_number_, cookie);
        EXPECT_EQ(AnsweringDisplay(kXDisplay), c.answers ? kXDisplay : 0);
        const std::vector<std::string> requests = server.Requests();
        ASSERT_EQ(requests.size(), c.answers ? 1u : 0u);
        if (c.answers) {
            EXPECT_EQ(requests[0].substr(12, 18), "MIT-MAGIC-COOKIE-1");
            EXPECT_EQ(requests[0].substr(32), cookie);
        }
        servers_.clear();
    }
    if (!localhost_known)
        GTEST_SKIP() << "the other forms reached their servers; localhost names no address here";
}

// A server on this machine is reached where X clients look for it also
// where it has only its socket file in /tmp/.X11-unix (a server started
// without the abstract name, or one seen from a container that shares that
// directory but not the abstract names), and up to the last display number
// a TCP port has (6000 + 59535 = 65535).
TEST_F(DisplayServer, ALocalServerIsReachedByItsSocketFileAndUpToTheLastNumber)
{
    const std::string cookie = "00112233445566778899aabbccddeeff";
    const struct {
        const char *what;
        bool file_only;
        int number; // 0: an unused one
    } cases[] = {
        {"only the socket file", true, 0},
        {"the last display number", false, 59535},
    };
    std::string not_tried;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Watchdog limit(60);
        int number = c.number;
        struct stat st;
        auto path = [](int n) { return "/tmp/.X11-unix/X" + std::to_string(n); };
        if (!number) {
            for (number = 5000; number < 6000; ++number) {
                const int abstract = ListenOnUnixSocket(std::string(1, '\0') + path(number));
                if (abstract < 0)
                    continue;
                close(abstract);
                if (stat(path(number).c_str(), &st) != 0 &&
                    stat(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), &st) != 0)
                    break;
            }
        }
        const int fd = ListenOnUnixSocket(c.file_only ? path(number) : std::string(1, '\0') + path(number));
        if (fd < 0) {
            not_tried += std::string(" ") + c.what + " (" + path(number) + ": " + std::strerror(errno) + ")";
            continue;
        }
        if (c.file_only)
            files_.push_back(path(number));
        servers_.push_back(std::make_unique<TestServer>(fd, XSetUpLength, std::string(1, 1) + std::string(7, '\0')));
        setenv("DISPLAY", (":" + std::to_string(number)).c_str(), 1);
        AuthorityFor(number, cookie);
        EXPECT_EQ(AnsweringDisplay(kXDisplay), kXDisplay);
        const std::vector<std::string> requests = servers_.back()->Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].substr(32), cookie);
        servers_.clear();
    }
    if (!not_tried.empty())
        GTEST_SKIP() << "not tried, no socket could be made:" << not_tried;
}

// A lost X server ends the program with one line and exit code 1, also
// where what runs at the exit meets a lost connection again (a toolkit's
// other connection, closed by its globals' destructors).
TEST_F(DisplayServer, ALostXServerEndsTheProgramWithOneLineWhenMetAgainAtTheExit)
{
    XvfbServer server(320, 240);
    if (server.Display().empty())
        GTEST_SKIP() << "no X server for this test: " << server.Why();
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
// box, where no display answers says once that it cannot reach one.
TEST_F(DisplayServer, NoDisplayIsSaidOnceHoweverOftenAWindowIsTried)
{
    setenv("DISPLAY", UnusedXDisplay().c_str(), 1);
    EXPECT_EXIT(
        {
            WNDCLASSA wc{};
            wc.lpfnWndProc = DefWindowProcA;
            wc.lpszClassName = "Tried";
            if (!RegisterClassA(&wc))
                std::_Exit(2);
            int opened = 0;
            for (int i = 0; i < 2; ++i)
                opened += CreateWindowExA(0, "Tried", "", WS_POPUP, 0, 0, 64, 64, nullptr, nullptr, nullptr, nullptr) !=
                          nullptr;
            opened += MessageBoxA(nullptr, "text", "caption", MB_OK) != 0;
            std::_Exit(opened ? 3 : 0);
        },
        ::testing::ExitedWithCode(0), "^[^\n]*: cannot reach the display :[0-9]+; no window can be opened\n$");
}

// A compositor found by its name in the runtime directory or by its whole
// path answers the round trip, without X; a name where none listens does
// not.
TEST_F(DisplayServer, AWaylandCompositorAnswersWithoutX)
{
    TestServer &compositor = Compositor();
    EXPECT_EQ(AnsweringDisplay(kBoth), kWaylandDisplay) << "no X server: Wayland after it";
    EXPECT_EQ(AnsweringDisplay(kWaylandDisplay), kWaylandDisplay);
    EXPECT_FALSE(DisplayAnswers(kXDisplay));
    setenv("WAYLAND_DISPLAY", (dir_ + "/compositor").c_str(), 1);
    EXPECT_EQ(AnsweringDisplay(kWaylandDisplay), kWaylandDisplay) << "a name that is a whole path";
    const std::vector<std::string> requests = compositor.Requests();
    ASSERT_EQ(requests.size(), 3u);
    const uint32_t sync[] = {1, 12u << 16, 2};
    for (const std::string &r : requests)
        EXPECT_EQ(r, std::string(reinterpret_cast<const char *>(sync), sizeof sync)) << "wl_display.sync";
    setenv("WAYLAND_DISPLAY", "elsewhere", 1);
    EXPECT_FALSE(DisplayAnswers(kWaylandDisplay));
    unsetenv("WAYLAND_DISPLAY");
    EXPECT_FALSE(DisplayAnswers(kWaylandDisplay)) << "wayland-0 is not there";
    Compositor(false, "wayland-0");
    unsetenv("WAYLAND_DISPLAY");
    EXPECT_EQ(AnsweringDisplay(kWaylandDisplay), kWaylandDisplay) << "wayland-0 when none is named";
    unsetenv("XDG_RUNTIME_DIR");
    setenv("WAYLAND_SOCKET", "3", 1);
    EXPECT_EQ(AnsweringDisplay(kWaylandDisplay), kWaylandDisplay) << "a connection handed down";
}

// A compositor may send events of other objects before the callback's
// done, each as long as a Wayland message may be (4096 bytes): they are
// read past to the answer.
TEST_F(DisplayServer, EventsBeforeTheAnswerAreReadPastUpToTheLongestMessage)
{
    for (const uint32_t size : {8u, 4096u}) {
        SCOPED_TRACE("an event of " + std::to_string(size) + " bytes");
        Watchdog limit(60);
        const uint32_t header[] = {5, size << 16};
        Compositor(false, "compositor",
                   std::string(reinterpret_cast<const char *>(header), sizeof header) + std::string(size - 8, 'x') +
                       WaylandSyncAnswer());
        EXPECT_EQ(AnsweringDisplay(kWaylandDisplay), kWaylandDisplay);
        servers_.clear();
    }
}

// What answers at the other end may be no display server: an X server
// that closes the connection without a word, a compositor whose answer is
// no Wayland message (shorter than its header, or longer than any), or an
// event the callback does not have. Each is passed over for the next kind,
// as the toolkit passes it over.
TEST_F(DisplayServer, WhatIsNoDisplayServerIsPassedOver)
{
    auto junk = [](uint32_t size, uint32_t object = 5, uint32_t event = 0) {
        const uint32_t header[] = {object, size << 16 | event};
        return std::string(reinterpret_cast<const char *>(header), sizeof header) + std::string(65536, 'x');
    };
    const struct {
        const char *what;
        bool x_closes;
        std::string wayland_answer;
    } cases[] = {
        {"X closes", true, WaylandSyncAnswer()},
        {"a message shorter than its header", false, junk(4)},
        {"a message longer than any", false, junk(8000)},
        {"the callback's event 1, where it has only 0", false, junk(8, 2, 1)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Watchdog limit(60);
        XServer(c.x_closes ? "" : std::string(1, 1) + std::string(7, '\0'));
        Compositor(false, "compositor", c.wayland_answer);
        EXPECT_EQ(AnsweringDisplay(kBoth), c.x_closes ? kWaylandDisplay : kXDisplay);
        EXPECT_EQ(AnsweringDisplay(kBoth | kWaylandFirst), c.x_closes ? kWaylandDisplay : kXDisplay);
        servers_.clear();
    }
}

TEST_F(DisplayServer, WestonAnswersTheRoundTrip)
{
    WestonServer weston;
    if (weston.Socket().empty())
        GTEST_SKIP() << "no compositor for this test: " << weston.Why();
    setenv("XDG_RUNTIME_DIR", weston.RuntimeDir().c_str(), 1);
    setenv("WAYLAND_DISPLAY", weston.Socket().c_str(), 1);
    EXPECT_EQ(AnsweringDisplay(kBoth | kWaylandFirst), kWaylandDisplay);
}

// The servers are asked in the toolkit's order: the first that answers is
// the one it uses, a missing one is passed over, and one that takes the
// connection and keeps silent ends the search, since the toolkit would
// wait there for ever. A server after the one that answers is not asked.
TEST_F(DisplayServer, ServersAreAskedInTheToolkitsOrderAndASilentOneIsGivenUp)
{
    // Refusing: named, but nothing listens there. Full: its queue of
    // connections is full (for X, on TCP, where a new one is never taken).
    // Chatty: a compositor that sends events of other objects for longer
    // than it is waited for, and never the answer.
    enum Server { kMissing, kAnswering, kSilent, kRefusing, kFull, kChatty };
    const struct {
        Server x, wayland;
        int kinds, answering;
    } cases[] = {
        {kRefusing, kAnswering, kBoth, kWaylandDisplay},
        {kAnswering, kRefusing, kBoth | kWaylandFirst, kXDisplay},
        {kFull, kAnswering, kBoth, 0},
        {kAnswering, kFull, kBoth | kWaylandFirst, 0},
        {kAnswering, kChatty, kBoth | kWaylandFirst, 0},
        {kAnswering, kAnswering, kBoth, kXDisplay},
        {kAnswering, kAnswering, kBoth | kWaylandFirst, kWaylandDisplay},
        {kMissing, kAnswering, kBoth, kWaylandDisplay},
        {kAnswering, kMissing, kBoth | kWaylandFirst, kXDisplay},
        {kSilent, kAnswering, kBoth, 0},
        {kAnswering, kSilent, kBoth | kWaylandFirst, 0},
        {kSilent, kAnswering, kBoth | kWaylandFirst, kWaylandDisplay},
        {kAnswering, kSilent, kBoth, kXDisplay},
        {kSilent, kMissing, kXDisplay, 0},
        {kMissing, kSilent, kWaylandDisplay, 0},
    };
    const char *const names[] = {"missing", "answering", "silent", "refusing", "full", "chatty"};
    const uint32_t other_event[] = {5, 8u << 16};
    const std::string chatter(reinterpret_cast<const char *>(other_event), sizeof other_event);
    const int descriptors = OpenDescriptors();
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("X ") + names[c.x] + ", Wayland " + names[c.wayland] +
                     ((c.kinds & kWaylandFirst) ? ", Wayland first" : ""));
        // Each silent server is given up within seconds.
        Watchdog limit(60);
        TestServer *x = c.x == kMissing || c.x == kRefusing
                            ? nullptr
                            : &XServer(std::string(1, 1) + std::string(7, '\0'), c.x != kAnswering,
                                       c.x == kFull ? "4" : nullptr);
        if (c.x == kFull)
            FillQueue();
        if (c.x == kRefusing)
            setenv("DISPLAY", UnusedXDisplay().c_str(), 1);
        TestServer *wayland = c.wayland == kMissing || c.wayland == kRefusing ? nullptr
                              : c.wayland == kChatty ? &Compositor(false, "compositor", chatter, 1000)
                                                     : &Compositor(c.wayland != kAnswering);
        if (c.wayland == kFull)
            FillQueue();
        if (c.wayland == kRefusing) {
            setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
            setenv("WAYLAND_DISPLAY", "nobody-listens", 1);
        }
        EXPECT_EQ(AnsweringDisplay(c.kinds), c.answering);
        // Asked where it comes first, or where the one before has nothing
        // to talk to.
        const bool x_first = !(c.kinds & kWaylandFirst);
        const bool no_x = c.x == kMissing || c.x == kRefusing, no_wayland = c.wayland == kMissing || c.wayland == kRefusing;
        if (c.x == kAnswering) {
            EXPECT_EQ(x->Requests().size(), x_first || no_wayland ? 1u : 0u);
        }
        if (c.wayland == kAnswering) {
            EXPECT_EQ(wayland->Requests().size(), !x_first || no_x ? 1u : 0u);
        }
        servers_.clear();
        CloseWaiting();
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
    }
    EXPECT_EQ(OpenDescriptors(), descriptors) << "every connection closed";
}

} // namespace
