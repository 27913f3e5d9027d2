// A scripted session for end-to-end runs of a real program: the layer's
// main() reads VX_TEST_SCRIPT and then drives the clock, forces surface
// losses and types keys at given presented frames, and writes what
// happened to a report file. Without the variable nothing here acts.
//
// VX_TEST_SCRIPT is a list of steps separated by ';':
//   report=PATH     append one line per event to PATH
//   clock=MS        GetTickCount starts at 1000 and moves MS on per present
//   lose@N:K        after the N-th presented frame every surface is lost for
//                   the next K presents that report the loss
//   key@N=VK        after the N-th presented frame, VK is pressed and released
//   png@N=PATH      the N-th presented frame is written as a PNG file
//   stop@N          after the N-th presented frame the program stops itself
//                   (SIGSTOP) until it is continued
//   desktop=WxH     the desktop (and so the largest display mode) is W x H
//   seed=N          crt_srand seeds the generator with N whatever it is
//                   given, so that a run seeded by the clock repeats
//   timing=PATH     at exit, PATH gets the layer's own timing: "start US"
//                   (main entered), "play US" (the last dialog before the
//                   first present ended), then per present "present N US
//                   DRAW PRESENT": when it ended and the microseconds spent
//                   drawing and presenting so far (steady clock)
// The report's lines: "ddraw-create", "present N RRGGBB" (the frame's mean
// colour), "present-lost", "loss-begin", "loss-end", "key VK".
#pragma once

#include "platform/win32.h"

namespace vx::testing::session {

// Reads VX_TEST_SCRIPT; called once by main().
void Start();
// Writes what is asked for at exit; called by main() after WinMain.
void Finish();

// Hooks of the display layer.
void OnDirectDrawCreated();
// A present of the primary surface: `presented` false when it answered
// DDERR_SURFACELOST.
void OnPresent(bool presented);
// A dialog box ended.
void OnDialogEnded();

} // namespace vx::testing::session
