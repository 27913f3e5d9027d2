#include "user/display_server.h"

#include <X11/Xlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace vx::user {

namespace {

std::string Variable(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

// The kinds of a list of choices: 0 as soon as one needs no server, since
// the toolkit falls back to it.
int KindsOf(const std::string &list, char separator, const char *x_name, const char *wayland_prefix)
{
    int kinds = 0;
    size_t at = 0;
    while (at <= list.size()) {
        size_t end = list.find(separator, at);
        if (end == std::string::npos)
            end = list.size();
        std::string choice = list.substr(at, end - at);
        choice = choice.substr(0, choice.find(':')); // Qt's options after the name
        if (choice == x_name)
            kinds |= kXDisplay;
        else if (choice.rfind(wayland_prefix, 0) == 0)
            kinds |= kWaylandDisplay;
        else if (!choice.empty())
            return 0;
        at = end + 1;
    }
    return kinds ? kinds : kXDisplay | kWaylandDisplay;
}

bool XAnswers()
{
    const std::string name = Variable("DISPLAY");
    if (name.empty())
        return false;
    Display *display = XOpenDisplay(name.c_str());
    if (!display)
        return false;
    XCloseDisplay(display);
    return true;
}

// A connection to the compositor's socket, closed at once.
bool WaylandAnswers()
{
    if (!Variable("WAYLAND_SOCKET").empty())
        return true; // a connection handed down by the parent
    std::string name = Variable("WAYLAND_DISPLAY");
    if (name.empty())
        name = "wayland-0"; // where the Wayland library looks then
    std::string path = name;
    if (name[0] != '/') {
        const std::string runtime = Variable("XDG_RUNTIME_DIR");
        if (runtime.empty())
            return false;
        path = runtime + "/" + name;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool answers = connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    close(fd);
    return answers;
}

// Xlib's own handler writes several lines and exits; ours says one. The
// exit still runs the destructors of globals, which the layer's own state
// outlives; should one of them meet the dead connection again, the
// program ends at once.
int EndProgram(Display *display)
{
    static std::atomic<bool> ending{false};
    if (ending.exchange(true))
        _exit(1);
    const char *name = display ? DisplayString(display) : nullptr;
    std::fprintf(stderr, "%s: lost the connection to the display %s; the program ends\n",
                 program_invocation_short_name, name && *name ? name : Variable("DISPLAY").c_str());
    std::exit(1);
}

} // namespace

int SdlDisplayKinds()
{
    return KindsOf(Variable("SDL_VIDEODRIVER"), ',', "x11", "wayland");
}

int QtDisplayKinds()
{
    return KindsOf(Variable("QT_QPA_PLATFORM"), ';', "xcb", "wayland");
}

bool DisplayAnswers(int kinds)
{
    if (kinds == 0)
        return true;
    return ((kinds & kXDisplay) && XAnswers()) || ((kinds & kWaylandDisplay) && WaylandAnswers());
}

void SayNoDisplay(int kinds)
{
    static std::atomic<bool> said{false};
    if (kinds == 0 || said.exchange(true))
        return;
    const std::string x = Variable("DISPLAY"), wayland = Variable("WAYLAND_DISPLAY");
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
