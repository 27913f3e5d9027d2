// Test seam: drive GetTickCount by hand.
#pragma once

#include "platform/win32.h"

namespace vx::testing {

// From now on GetTickCount returns `ms` until changed again.
void SetTickCount(DWORD ms);
// Moves the driven tick count on (starting a driven clock at 0 if needed).
void AdvanceTickCount(DWORD ms);
// Back to the real clock.
void UseRealTickCount();
// Whether GetTickCount is driven by hand (a scripted run, a benchmark).
bool TickCountIsDriven();

} // namespace vx::testing
