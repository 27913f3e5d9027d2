// The display server that windows and dialogs need: a deadline on the
// toolkits' own connections to it, the one line that says none can be
// reached, and the end of the program when the X server goes away under it.
//
// SDL and Qt wait for ever on a server that takes the connection and never
// answers (a suspended server, a stale forwarded display, a compositor that
// talks past the question), and Qt ends the process where it reaches none.
// So each toolkit's start runs under a DisplayDeadline, made just before the
// toolkit first connects and dropped once it has answered; where it still
// stands after a few seconds, the program says it cannot reach the display
// and ends with the status it has for no display. Nothing of the player's is
// open at that moment, so it ends at once (_exit). The deadline is a thread
// of its own waiting on a condition, not an alarm: it takes no signal that
// the program or its tests may use, and interrupts none of the toolkit's
// calls. No connection is opened beside the toolkit's own, since a server
// that resets when its last client leaves would hang up on the toolkit.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace vx::user {

class DisplayDeadline {
public:
    DisplayDeadline();
    ~DisplayDeadline();
    DisplayDeadline(const DisplayDeadline &) = delete;
    DisplayDeadline &operator=(const DisplayDeadline &) = delete;

private:
    std::mutex mutex_;
    std::condition_variable answered_;
    bool done_ = false;
    std::thread thread_;
};

// The exit status of the program where no display can be reached: 0 unless
// the program sets its own before the toolkits start.
void SetNoDisplayStatus(int status);

// Says once for the whole program, on stderr, that no window can be opened
// and which display (DISPLAY, WAYLAND_DISPLAY) could not be reached.
void SayNoDisplay();

// SayNoDisplay, then the end of the program with the no-display status.
[[noreturn]] void EndForNoDisplay();

// From now on a lost X server connection ends the program with one line
// on stderr and exit code 1 instead of Xlib's own report.
void EndOnDisplayLoss();

} // namespace vx::user
