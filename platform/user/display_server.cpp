#include "user/display_server.h"

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "user/leak_check.h"

namespace vx::user {

namespace {

constexpr std::chrono::seconds kTick{1};
// Long enough for a compositor that starts its Xwayland on the first
// connection (about a second), short enough for a player waiting to be told.
constexpr int kWaitingTicks = 5;
// Above the seconds a server waking from suspend or on a busy machine holds
// its first answer (ten, say), short of a player giving up.
constexpr int kSilentTicks = 20;
// Above SDL's start over a link of 300 ms round trip (about 86 round trips
// on two connections: SDL 2 takes 26 s, SDL 3 36 s), within a minute in all.
constexpr int kMostTicks = 50;

std::atomic<int> no_display_status{0};

std::string Variable(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

// What DISPLAY and WAYLAND_DISPLAY name, "the display :0", "... `joined`
// the Wayland display wayland-1"; where neither is set, the compositor the
// Wayland library then looks for, if its socket is there; else empty.
std::string DisplaysNamed(const char *joined)
{
    const std::string x = Variable("DISPLAY");
    std::string wayland = Variable("WAYLAND_DISPLAY");
    struct stat st;
    if (x.empty() && wayland.empty() && !Variable("XDG_RUNTIME_DIR").empty() &&
        stat((Variable("XDG_RUNTIME_DIR") + "/wayland-0").c_str(), &st) == 0)
        wayland = "wayland-0";
    std::string what;
    if (!x.empty())
        what = "the display " + x;
    if (!wayland.empty())
        what += (what.empty() ? "" : std::string(" ") + joined + " ") + "the Wayland display " + wayland;
    return what;
}

std::string Program() { return program_invocation_short_name; }

// "<program>: cannot reach the display :N; no window can be opened".
std::string NoDisplayLine()
{
    const std::string named = DisplaysNamed("nor");
    return Program() + ": cannot reach " + (named.empty() ? "a display (DISPLAY is not set)" : named) +
           "; no window can be opened\n";
}

std::string WaitingLine()
{
    const std::string named = DisplaysNamed("or");
    return Program() + ": still waiting for " + (named.empty() ? "a display" : named) + "; Ctrl+C ends the wait\n";
}

std::atomic<bool> said{false}, said_waiting{false};

// Writes `line` unless the program has said it already.
void SayOnce(std::atomic<bool> &flag, const std::string &line)
{
    if (!flag.exchange(true))
        (void)!write(STDERR_FILENO, line.data(), line.size());
}

// The kernel's count of the thread's time on a processor and of its turns
// there: a thread that waits on a silent server is never woken, and its
// count stands still. Empty where it cannot be read.
std::string RunCount(int thread)
{
    std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/schedstat");
    std::string count;
    std::getline(in, count);
    return count;
}

// libwayland says on a line of its own, at each try, that it finds no
// XDG_RUNTIME_DIR; where that is so and nothing else names a compositor,
// no try can reach one, and the program's own line says what it could not
// reach. The library's other words go out as it writes them itself.
void QuietWaylandWithoutRuntimeDirectory()
{
    const std::string runtime = Variable("XDG_RUNTIME_DIR"), wayland = Variable("WAYLAND_DISPLAY");
    if (runtime[0] == '/' || wayland[0] == '/' || std::getenv("WAYLAND_SOCKET"))
        return;
    // Loaded for good, as the toolkit that tries Wayland loads it.
    void *library = dlopen("libwayland-client.so.0", RTLD_LAZY | RTLD_LOCAL);
    if (!library)
        return;
    using Handler = void (*)(const char *, va_list);
    if (auto set = reinterpret_cast<void (*)(Handler)>(dlsym(library, "wl_log_set_handler_client")))
        set([](const char *format, va_list arguments) {
            if (!std::strstr(format, "XDG_RUNTIME_DIR"))
                std::vfprintf(stderr, format, arguments);
        });
}

// Xlib's own handler writes several lines and exits; ours says one. The
// exit still runs the destructors of globals, which the layer's own state
// outlives; should one of them meet the dead connection again, the
// program ends at once. Leaks are looked for before that, while the
// frames and globals that hold the game's objects still stand.
[[noreturn]] void EndForLost(const char *name)
{
    static std::atomic<bool> ending{false};
    if (ending.exchange(true))
        _exit(1);
    std::fprintf(stderr, "%s: lost the connection to the display %s; the program ends\n",
                 program_invocation_short_name, name && *name ? name : Variable("DISPLAY").c_str());
    CheckLeaksBeforeExit();
    std::exit(1);
}

int EndProgram(Display *display) { EndForLost(display ? DisplayString(display) : nullptr); }

} // namespace

DisplayDeadline::DisplayDeadline()
{
    static const bool quiet = (QuietWaylandWithoutRuntimeDirectory(), true);
    (void)quiet;
    // The lines are made here, where the toolkit does not yet run: the
    // watcher only writes them.
    thread_ = std::thread(&DisplayDeadline::Watch, this, static_cast<int>(gettid()), WaitingLine(), NoDisplayLine());
}

DisplayDeadline::~DisplayDeadline()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
    }
    answered_.notify_one();
    thread_.join();
}

void DisplayDeadline::Watch(int toolkit_thread, std::string waiting, std::string unreachable)
{
    std::string seen = RunCount(toolkit_thread);
    int ticks = 0, still = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    while (!answered_.wait_for(lock, kTick, [this] { return done_; })) {
        ++ticks;
        // Where the count cannot be read, every tick is progress.
        const std::string count = RunCount(toolkit_thread);
        still = count.empty() || count != seen ? 0 : still + 1;
        seen = count;
        if (ticks == kWaitingTicks)
            SayOnce(said_waiting, waiting);
        if (still >= kSilentTicks || ticks >= kMostTicks) {
            SayOnce(said, unreachable);
            _exit(no_display_status);
        }
    }
}

void SetNoDisplayStatus(int status) { no_display_status = status; }

void SayNoDisplay() { SayOnce(said, NoDisplayLine()); }

void EndForNoDisplay()
{
    SayNoDisplay();
    _exit(no_display_status);
}

void SayNoWindow(const std::string &why) { SayOnce(said, Program() + ": " + why + "; no window can be opened\n"); }

void EndForNoWindow(const std::string &why)
{
    SayNoWindow(why);
    _exit(no_display_status);
}

void EndOnDisplayLoss() { XSetIOErrorHandler(EndProgram); }

void EndForLostDisplay() { EndForLost(nullptr); }

} // namespace vx::user
