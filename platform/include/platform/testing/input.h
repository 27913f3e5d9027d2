// Test seam: keyboard input and window activity as the user would make it.
#pragma once

#include "platform/win32.h"

namespace vx::testing {

// Puts a key press or release into the event stream of `window`; the next
// PeekMessageA or GetMessageA turns it into WM_KEYDOWN / WM_KEYUP.
void InjectKeyDown(HWND window, WORD virtual_key, bool repeat = false);
void InjectKeyUp(HWND window, WORD virtual_key);

// Makes the window lose or regain the foreground, or be minimised or
// restored, at once, as when the user switches programs.
void SetWindowActive(HWND window, bool active);
void SetWindowMinimized(HWND window, bool minimized);

} // namespace vx::testing
