// The display server that windows and dialogs need: tried before SDL or Qt
// is asked to use it (Qt aborts the process when it cannot reach one, and
// both wait for ever on a server that takes the connection and never
// answers), and the end of the program when the X server goes away under it.
#pragma once

namespace vx::user {

// The kinds of server a toolkit may use, and whether it asks Wayland
// before X.
enum DisplayKinds { kXDisplay = 1, kWaylandDisplay = 2, kWaylandFirst = 4 };

// The kinds that SDL's video may use: its chosen drivers', or its own order
// when none is chosen (SDL 2 tries X first, SDL 3 Wayland); 0 for a driver
// that needs no server (dummy, offscreen).
int SdlDisplayKinds();
// The same for Qt's platform (QT_QPA_PLATFORM, a list of choices; unset,
// Qt 6 tries Wayland first where WAYLAND_DISPLAY or the session names it,
// and X).
int QtDisplayKinds();

// The kind of server among `kinds` that the toolkit will use: the first, in
// the toolkit's order, whose server answers within a few seconds (the X
// server that DISPLAY names, the Wayland compositor that WAYLAND_DISPLAY
// names, by default wayland-0 in XDG_RUNTIME_DIR). A server that is missing
// or refuses is passed over, as the toolkit passes it over; one that keeps
// silent ends the search with 0, since the toolkit would wait there for
// ever. 0 when none answers.
int AnsweringDisplay(int kinds);

// True when `kinds` needs no server or AnsweringDisplay finds one.
bool DisplayAnswers(int kinds);

// Says once for the whole program, on stderr, that no window can be opened
// and which display of `kinds` could not be reached (the one that kept
// silent, where one did).
void SayNoDisplay(int kinds);

// From now on a lost X server connection ends the program with one line
// on stderr and exit code 1 instead of Xlib's own report.
void EndOnDisplayLoss();

} // namespace vx::user
