// The display server that windows and dialogs need: tried before SDL or Qt
// is asked to use it (Qt aborts the process when it cannot reach one), and
// the end of the program when the X server goes away under it.
#pragma once

namespace vx::user {

// The kinds of server a toolkit may use.
enum DisplayKinds { kXDisplay = 1, kWaylandDisplay = 2 };

// The kinds that SDL's video may use: its chosen driver's, or both when
// none is chosen; 0 for a driver that needs no server (dummy, offscreen).
int SdlDisplayKinds();
// The same for Qt's platform (QT_QPA_PLATFORM, a list of choices).
int QtDisplayKinds();

// True when a server of one of `kinds` answers: the X server that DISPLAY
// names, or the Wayland compositor that WAYLAND_DISPLAY names (by default
// wayland-0 in XDG_RUNTIME_DIR).
bool DisplayAnswers(int kinds);

// Says once for the whole program, on stderr, that no window can be opened
// and which display of `kinds` could not be reached.
void SayNoDisplay(int kinds);

// From now on a lost X server connection ends the program with one line
// on stderr and exit code 1 instead of Xlib's own report.
void EndOnDisplayLoss();

} // namespace vx::user
