// What the dialogs and message boxes share: the Qt application they run
// in, and the test seam's queue of controls to press.
#pragma once

namespace vx::user {

// The QApplication, created at the first need (the game has no command
// line to give it), under the display's deadline. Where Qt reaches no
// display, gets nowhere with one, or cannot start at all, the program ends
// with the one line and its status for no display (display_server.h).
// False where a Qt core application without widgets exists.
bool EnsureDialogApplication();

// Whether a Wayland compositor's socket is there for the Wayland library
// to connect to, as it looks for one. Where none is and no platform is
// chosen (QT_QPA_PLATFORM), the dialogs' Qt starts on X.
bool WaylandCompositorListens();

// True when Qt draws offscreen, where no one can press anything.
bool DialogsOffscreen();

// The next control id queued to be pressed (the seam's queue, first
// filled from VX_TEST_DIALOG_CLICKS); false when none waits.
bool TakeQueuedClick(int *control_id);

} // namespace vx::user
