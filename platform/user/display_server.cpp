#include "user/display_server.h"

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
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "user/leak_check.h"

namespace vx::user {

namespace {

using Clock = std::chrono::steady_clock;

// Long enough for a compositor that starts its Xwayland on the first
// connection (about a second), short enough for a player waiting to be told.
constexpr std::chrono::seconds kAnswerTime{4};

// What a server did within that time: nothing to talk to (no name, no
// socket, refused), answered, or took the connection and kept silent.
enum class Reply { kNone, kAnswers, kSilent };

// The kind whose server kept silent, for the line that says so.
std::atomic<int> silent_kind{0};

std::string Variable(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

// The kinds of a list of choices, and whether Wayland comes before X in
// it; `otherwise` for a list that names none. 0 as soon as one needs no
// server, since the toolkit falls back to it.
int KindsOf(const std::string &list, char separator, const char *x_name, const char *wayland_prefix, int otherwise)
{
    int kinds = 0;
    bool wayland_first = false;
    size_t at = 0;
    while (at <= list.size()) {
        size_t end = list.find(separator, at);
        if (end == std::string::npos)
            end = list.size();
        std::string choice = list.substr(at, end - at);
        choice = choice.substr(0, choice.find(':')); // Qt's options after the name
        if (choice == x_name) {
            kinds |= kXDisplay;
        } else if (choice.rfind(wayland_prefix, 0) == 0) {
            wayland_first = wayland_first || !(kinds & kXDisplay);
            kinds |= kWaylandDisplay;
        } else if (!choice.empty()) {
            return 0;
        }
        at = end + 1;
    }
    if (kinds == (kXDisplay | kWaylandDisplay) && wayland_first)
        kinds |= kWaylandFirst;
    return kinds ? kinds : otherwise;
}

// A descriptor, closed when it goes.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(Descriptor &&other) noexcept
    {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int get() const { return fd_; }

private:
    int fd_ = -1;
};

// Whether `fd` is ready for `events` before the deadline.
bool Ready(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd wait_for{fd, events, 0};
        const int ready = poll(&wait_for, 1, left > 0 ? static_cast<int>(left) : 0);
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

// A stream socket connected to `address` by the deadline (kAnswers, the
// socket in `out`); kSilent where the connection is not taken in time (a
// host that does not answer, a local server whose queue of connections is
// full).
Reply Connect(const sockaddr *address, socklen_t length, Clock::time_point deadline, Descriptor &out)
{
    Descriptor s(socket(address->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (s.get() < 0)
        return Reply::kNone;
    if (connect(s.get(), address, length) != 0) {
        if (errno == EAGAIN)
            return Reply::kSilent;
        if (errno != EINPROGRESS)
            return Reply::kNone;
        if (!Ready(s.get(), POLLOUT, deadline))
            return Reply::kSilent;
        int error = 0;
        socklen_t size = sizeof error;
        if (getsockopt(s.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
            return Reply::kNone;
    }
    out = std::move(s);
    return Reply::kAnswers;
}

// A Unix socket by path, or by abstract name (a leading NUL).
Reply ConnectUnix(const std::string &name, Clock::time_point deadline, Descriptor &out)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.empty() || name.size() >= sizeof address.sun_path)
        return Reply::kNone;
    std::memcpy(address.sun_path, name.data(), name.size());
    const socklen_t length = offsetof(sockaddr_un, sun_path) + name.size() + (name[0] == '\0' ? 0 : 1);
    return Connect(reinterpret_cast<const sockaddr *>(&address), length, deadline, out);
}

Reply ConnectTcp(std::string host, int port, Clock::time_point deadline, Descriptor &out)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
        hints.ai_family = AF_INET6;
        hints.ai_flags |= AI_NUMERICHOST;
    }
    addrinfo *found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return Reply::kNone;
    Reply reply = Reply::kNone;
    for (const addrinfo *a = found; a && reply == Reply::kNone; a = a->ai_next)
        reply = Connect(a->ai_addr, a->ai_addrlen, deadline, out);
    freeaddrinfo(found);
    return reply;
}

bool Send(int fd, const std::string &bytes, Clock::time_point deadline)
{
    for (size_t at = 0; at < bytes.size();) {
        const ssize_t sent = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (sent > 0)
            at += static_cast<size_t>(sent);
        else if (sent < 0 && (errno == EAGAIN || errno == EINTR) && Ready(fd, POLLOUT, deadline))
            continue;
        else
            return false;
    }
    return true;
}

// `size` bytes from `fd` by the deadline (kAnswers); kNone where the other
// end closes or fails first.
Reply Receive(int fd, void *data, size_t size, Clock::time_point deadline)
{
    auto *at = static_cast<unsigned char *>(data);
    while (size > 0) {
        if (!Ready(fd, POLLIN, deadline))
            return Reply::kSilent;
        const ssize_t got = recv(fd, at, size, 0);
        if (got > 0) {
            at += got;
            size -= static_cast<size_t>(got);
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
            return Reply::kNone;
        }
    }
    return Reply::kAnswers;
}

// DISPLAY read as [protocol/][host]:number[.screen]; false for the forms
// left to Xlib (a socket's path).
struct XDisplayName {
    std::string protocol, host;
    int number = 0;
};
bool ParseXDisplay(const std::string &name, XDisplayName &out)
{
    if (name.empty() || name[0] == '/' || name.rfind("unix:/", 0) == 0)
        return false;
    std::string rest = name;
    if (const size_t slash = rest.rfind('/'); slash != std::string::npos) {
        out.protocol = rest.substr(0, slash);
        rest = rest.substr(slash + 1);
    }
    const size_t colon = rest.rfind(':');
    if (colon == std::string::npos)
        return false;
    out.host = rest.substr(0, colon);
    const char *digits = rest.c_str() + colon + 1;
    if (!std::isdigit(static_cast<unsigned char>(*digits)))
        return false;
    char *end = nullptr;
    const long number = std::strtol(digits, &end, 10);
    if (number > 59535) // past the last TCP port
        return false;
    if (*end == '.') {
        const char *screen = end + 1;
        if (!std::isdigit(static_cast<unsigned char>(*screen)))
            return false;
        std::strtol(screen, &end, 10);
    }
    if (*end)
        return false;
    out.number = static_cast<int>(number);
    return true;
}

// The X server's socket as xcb finds it: for a display on this machine the
// abstract name, the socket file, then TCP here; for another host TCP.
Reply ConnectX(const XDisplayName &d, Clock::time_point deadline, Descriptor &out)
{
    const int port = 6000 + d.number;
    if (d.protocol == "unix" || (d.protocol.empty() && (d.host.empty() || d.host == "unix"))) {
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(d.number);
        Reply reply = ConnectUnix(std::string(1, '\0') + path, deadline, out);
        if (reply == Reply::kNone)
            reply = ConnectUnix(path, deadline, out);
        if (reply == Reply::kNone && d.protocol.empty() && d.host.empty())
            reply = ConnectTcp("localhost", port, deadline, out);
        return reply;
    }
    if (!d.protocol.empty() && d.protocol != "tcp" && d.protocol != "inet" && d.protocol != "inet6")
        return Reply::kNone;
    return ConnectTcp(d.host, port, deadline, out);
}

// The authorization the X authority file holds for the server at the other
// end of `fd`, found as xcb finds it: by this machine's name for a
// connection on it, else by the server's address.
struct Authorization {
    std::string name, data;
};
Authorization AuthorizationFor(int fd, int number)
{
    sockaddr_storage peer{};
    socklen_t size = sizeof peer;
    unsigned short family = FamilyLocal;
    std::string address;
    if (getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &size) == 0) {
        if (peer.ss_family == AF_INET) {
            const in_addr &a = reinterpret_cast<const sockaddr_in &>(peer).sin_addr;
            if ((ntohl(a.s_addr) >> 24) != 127) {
                family = FamilyInternet;
                address.assign(reinterpret_cast<const char *>(&a), 4);
            }
        } else if (peer.ss_family == AF_INET6) {
            const in6_addr &a = reinterpret_cast<const sockaddr_in6 &>(peer).sin6_addr;
            const char *bytes = reinterpret_cast<const char *>(&a);
            if (IN6_IS_ADDR_V4MAPPED(&a) && static_cast<unsigned char>(bytes[12]) != 127) {
                family = FamilyInternet;
                address.assign(bytes + 12, 4);
            } else if (!IN6_IS_ADDR_V4MAPPED(&a) && !IN6_IS_ADDR_LOOPBACK(&a)) {
                family = FamilyInternet6;
                address.assign(bytes, 16);
            }
        }
    }
    if (family == FamilyLocal) {
        char host[256] = "";
        gethostname(host, sizeof host - 1);
        address = host;
    }
    const std::string display = std::to_string(number);
    char cookie[] = "MIT-MAGIC-COOKIE-1";
    char *types[] = {cookie};
    const int lengths[] = {static_cast<int>(sizeof cookie - 1)};
    Authorization found;
    if (Xauth *auth = XauGetBestAuthByAddr(family, address.size(), address.data(), display.size(), display.data(), 1,
                                          types, lengths)) {
        found.name.assign(auth->name, auth->name_length);
        found.data.assign(auth->data, auth->data_length);
        XauDisposeAuth(auth);
    }
    return found;
}

bool XlibOpens(const std::string &name)
{
    Display *display = XOpenDisplay(name.c_str());
    if (!display)
        return false;
    XCloseDisplay(display);
    return true;
}

// The X server that DISPLAY names, asked to set up a connection.
Reply XReply()
{
    const std::string name = Variable("DISPLAY");
    if (name.empty())
        return Reply::kNone;
    XDisplayName parsed;
    if (!ParseXDisplay(name, parsed))
        return XlibOpens(name) ? Reply::kAnswers : Reply::kNone;
    const Clock::time_point deadline = Clock::now() + kAnswerTime;
    Descriptor fd;
    Reply reply = ConnectX(parsed, deadline, fd);
    if (reply != Reply::kAnswers)
        return reply;
    // The set-up request, least significant byte first: protocol 11.0 and
    // the authorization's name and data, each padded to four bytes.
    const Authorization auth = AuthorizationFor(fd.get(), parsed.number);
    auto pad = [](const std::string &s) { return s + std::string((4 - s.size() % 4) % 4, '\0'); };
    auto card16 = [](size_t n) { return std::string{static_cast<char>(n & 0xFF), static_cast<char>(n >> 8 & 0xFF)}; };
    const std::string request = std::string{'l', 0, 11, 0, 0, 0} + card16(auth.name.size()) +
                                card16(auth.data.size()) + std::string(2, '\0') + pad(auth.name) + pad(auth.data);
    if (!Send(fd.get(), request, deadline))
        return Reply::kNone;
    unsigned char status = 0;
    reply = Receive(fd.get(), &status, 1, deadline);
    if (reply != Reply::kAnswers)
        return reply;
    // 1 accepts. A server that refuses us still answers: Xlib, which knows
    // more ways to authorize, then has the last word.
    return status == 1 || XlibOpens(name) ? Reply::kAnswers : Reply::kNone;
}

// The compositor that WAYLAND_DISPLAY names, asked for a round trip.
Reply WaylandReply()
{
    if (!Variable("WAYLAND_SOCKET").empty())
        return Reply::kAnswers; // a connection handed down by the parent, not ours to talk on
    std::string name = Variable("WAYLAND_DISPLAY");
    if (name.empty())
        name = "wayland-0"; // where the Wayland library looks then
    if (name[0] != '/') {
        const std::string runtime = Variable("XDG_RUNTIME_DIR");
        if (runtime.empty())
            return Reply::kNone;
        name = runtime + "/" + name;
    }
    const Clock::time_point deadline = Clock::now() + kAnswerTime;
    Descriptor fd;
    Reply reply = ConnectUnix(name, deadline, fd);
    if (reply != Reply::kAnswers)
        return reply;
    // wl_display.sync (object 1, request 0, 12 bytes) making callback
    // object 2, whose done event (0) is the answer; words in the machine's
    // byte order.
    const uint32_t sync[3] = {1, 12u << 16, 2};
    if (!Send(fd.get(), std::string(reinterpret_cast<const char *>(sync), sizeof sync), deadline))
        return Reply::kNone;
    for (;;) {
        uint32_t header[2];
        reply = Receive(fd.get(), header, sizeof header, deadline);
        if (reply != Reply::kAnswers)
            return reply;
        if (header[0] == 2 && (header[1] & 0xFFFF) == 0)
            return Reply::kAnswers;
        const uint32_t size = header[1] >> 16;
        if (size < sizeof header || size > 4096)
            return Reply::kNone; // no Wayland compositor
        char rest[4096];
        reply = Receive(fd.get(), rest, size - sizeof header, deadline);
        if (reply != Reply::kAnswers)
            return reply;
    }
}

// Xlib's own handler writes several lines and exits; ours says one. The
// exit still runs the destructors of globals, which the layer's own state
// outlives; should one of them meet the dead connection again, the
// program ends at once. Leaks are looked for before that, while the
// frames and globals that hold the game's objects still stand.
int EndProgram(Display *display)
{
    static std::atomic<bool> ending{false};
    if (ending.exchange(true))
        _exit(1);
    const char *name = display ? DisplayString(display) : nullptr;
    std::fprintf(stderr, "%s: lost the connection to the display %s; the program ends\n",
                 program_invocation_short_name, name && *name ? name : Variable("DISPLAY").c_str());
    CheckLeaksBeforeExit();
    std::exit(1);
}

} // namespace

int SdlDisplayKinds()
{
    // SDL 3 (under its SDL 2 interface, which reports 2.x.50 and later)
    // asks Wayland first, then X; SDL 2 asks X first.
    SDL_version linked;
    SDL_GetVersion(&linked);
    const bool sdl3 = linked.major > 2 || linked.patch >= 50;
    std::string chosen = Variable("SDL_VIDEODRIVER");
    if (chosen.empty() && sdl3)
        chosen = Variable("SDL_VIDEO_DRIVER"); // SDL 3's own name for it
    return KindsOf(chosen, ',', "x11", "wayland", kXDisplay | kWaylandDisplay | (sdl3 ? kWaylandFirst : 0));
}

int QtDisplayKinds()
{
    // Qt 6 asks Wayland first, and only, where the session names it.
    const bool wayland = std::getenv("WAYLAND_DISPLAY") || Variable("XDG_SESSION_TYPE") == "wayland";
    return KindsOf(Variable("QT_QPA_PLATFORM"), ';', "xcb", "wayland",
                   wayland ? kXDisplay | kWaylandDisplay | kWaylandFirst : kXDisplay);
}

int AnsweringDisplay(int kinds)
{
    const int first = (kinds & kWaylandFirst) ? kWaylandDisplay : kXDisplay;
    for (const int kind : {first, first ^ (kXDisplay | kWaylandDisplay)}) {
        if (!(kinds & kind))
            continue;
        const Reply reply = kind == kXDisplay ? XReply() : WaylandReply();
        if (reply == Reply::kAnswers)
            return kind;
        if (reply == Reply::kSilent) {
            silent_kind = kind;
            return 0;
        }
    }
    return 0;
}

bool DisplayAnswers(int kinds)
{
    return (kinds & (kXDisplay | kWaylandDisplay)) == 0 || AnsweringDisplay(kinds) != 0;
}

void SayNoDisplay(int kinds)
{
    static std::atomic<bool> said{false};
    if ((kinds & (kXDisplay | kWaylandDisplay)) == 0 || said.exchange(true))
        return;
    const int silent = silent_kind;
    if (kinds & silent)
        kinds = silent;
    const std::string x = Variable("DISPLAY");
    std::string wayland = Variable("WAYLAND_DISPLAY");
    if (wayland.empty() && silent == kWaylandDisplay)
        wayland = "wayland-0";
    std::string what;
    if ((kinds & kXDisplay) && !x.empty())
        what = "the display " + x;
    if ((kinds & kWaylandDisplay) && !wayland.empty())
        what += (what.empty() ? "the Wayland display " : " nor the Wayland display ") + wayland;
    if (what.empty())
        what = (kinds & kXDisplay) ? "a display (DISPLAY is not set)" : "a display (WAYLAND_DISPLAY is not set)";
    std::fprintf(stderr, "%s: cannot reach %s; no window can be opened\n", program_invocation_short_name,
                 what.c_str());
}

void EndOnDisplayLoss() { XSetIOErrorHandler(EndProgram); }

} // namespace vx::user
