#include "user/display_server.h"

#include <X11/Xlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "user/leak_check.h"

namespace vx::user {

namespace {

// Long enough for a compositor that starts its Xwayland on the first
// connection (about a second) and for a toolkit starting on a busy
// machine, short enough for a player waiting to be told.
constexpr std::chrono::seconds kAnswerTime{5};

std::atomic<int> no_display_status{0};

std::string Variable(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

// "<program>: cannot reach the display :N; no window can be opened", naming
// what DISPLAY and WAYLAND_DISPLAY name; where neither is set, the
// compositor the Wayland library then looks for, if its socket is there.
std::string NoDisplayLine()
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
        what += (what.empty() ? "the Wayland display " : " nor the Wayland display ") + wayland;
    if (what.empty())
        what = "a display (DISPLAY is not set)";
    return std::string(program_invocation_short_name) + ": cannot reach " + what + "; no window can be opened\n";
}

std::atomic<bool> said{false};

// Writes `line` unless the program has said it already.
void SayOnce(const std::string &line)
{
    if (!said.exchange(true))
        (void)!write(STDERR_FILENO, line.data(), line.size());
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

DisplayDeadline::DisplayDeadline()
{
    // The line is made here: the thread only writes it.
    thread_ = std::thread([this, line = NoDisplayLine()] {
        std::unique_lock<std::mutex> lock(mutex_);
        if (answered_.wait_for(lock, kAnswerTime, [this] { return done_; }))
            return;
        SayOnce(line);
        _exit(no_display_status);
    });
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

void SetNoDisplayStatus(int status) { no_display_status = status; }

void SayNoDisplay() { SayOnce(NoDisplayLine()); }

void EndForNoDisplay()
{
    SayNoDisplay();
    _exit(no_display_status);
}

void EndOnDisplayLoss() { XSetIOErrorHandler(EndProgram); }

} // namespace vx::user
