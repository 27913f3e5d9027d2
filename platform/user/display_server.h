// The display server that windows and dialogs need: a watch on the
// toolkits' own starts against it, the one line that says why no window
// can be opened, and the end of the program when the X server goes away
// under it.
//
// SDL and Qt wait for ever on a server that takes the connection and never
// answers (a suspended server, a stale forwarded display, a compositor that
// talks past the question), and a start is many round trips, so a slow
// display cannot be told from a silent one by the time it takes. What
// tells them apart is whether the toolkit gets on: a thread that waits on
// a server that says nothing does not run at all. The rule:
//  1. Each toolkit's start runs under a DisplayDeadline, made just before
//     it first connects and dropped as soon as it has answered; the
//     watcher is woken and gone at once (~DisplayDeadline).
//  2. The watcher counts ticks of a second of the steady clock as it wakes,
//     so time the program was stopped (Ctrl-Z, a debugger) is one tick at
//     most (DisplayDeadline::Watch).
//  3. A tick in which the thread that started the toolkit ran, by the
//     kernel's count of its time on a processor, is progress; where that
//     count cannot be read (no /proc), every tick is, and only the bound
//     of 50 ticks of clause 5 applies (RunCount, DisplayDeadline::Watch).
//  4. At the 5th tick the program says once that it is still waiting for
//     the display, and that Ctrl+C ends the wait (DisplayDeadline::Watch).
//  5. After 20 ticks in a row without progress, or 50 ticks in all, it
//     says it cannot reach the display and ends at once with the status
//     for no display (DisplayDeadline::Watch).
//  6. No connection is opened beside the toolkit's own, and no protocol is
//     spoken: a server that resets when its last client leaves would hang
//     up on the toolkit (DisplayDeadline watches the toolkit's thread only).
//  7. Only a display the toolkit could not connect to is said to be out of
//     reach; a video driver or platform plugin that cannot start is said
//     in the toolkit's own words (SayNoWindow, from sdl_video.cpp and
//     dialog_qt.cpp).
//  8. Where no Wayland compositor can be named (XDG_RUNTIME_DIR unset),
//     the Wayland library's own line about it is not printed: the
//     program's one line says what is missing (DisplayDeadline).
//  9. A lost X server ends the program with one line, whichever toolkit
//     meets it first (EndOnDisplayLoss; EndForLostDisplay where Qt's X
//     plugin, whose handler replaces ours, reports it).
// The watcher is a thread waiting on a condition, not an alarm: it takes
// no signal that the program or its tests may use, and interrupts none of
// the toolkit's calls. Nothing of the player's is open while a toolkit
// starts, so the program ends at once (_exit).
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
    void Watch(int toolkit_thread, std::string waiting, std::string unreachable);

    std::mutex mutex_;
    std::condition_variable answered_;
    bool done_ = false;
    std::thread thread_;
};

// SDL's video started again on `driver` ("x11", "wayland"), under a
// DisplayDeadline; false where it did not start (sdl_video.cpp).
bool StartVideoAgainOn(const char *driver);

// The exit status of the program where no window can be opened: 0 unless
// the program sets its own before the toolkits start.
void SetNoDisplayStatus(int status);

// Says once for the whole program, on stderr, that no window can be opened
// and which display (DISPLAY, WAYLAND_DISPLAY) could not be reached.
void SayNoDisplay();

// SayNoDisplay, then the end of the program with the no-display status.
[[noreturn]] void EndForNoDisplay();

// Says once for the whole program "<program>: <why>; no window can be
// opened", where a toolkit cannot start for another reason than the
// display (`why` in the toolkit's own words).
void SayNoWindow(const std::string &why);

// SayNoWindow, then the end of the program with the no-display status.
[[noreturn]] void EndForNoWindow(const std::string &why);

// From now on a lost X server connection ends the program with one line
// on stderr and exit code 1 instead of Xlib's own report.
void EndOnDisplayLoss();

// That end, where a toolkit has found the connection to the X server
// (DISPLAY) broken itself.
[[noreturn]] void EndForLostDisplay();

} // namespace vx::user
