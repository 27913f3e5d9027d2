// Test seam for dialogs and message boxes: control ids to "click" once the
// next dialog has run WM_INITDIALOG, in order, each delivered as the
// WM_COMMAND a click on that control gives. A message box takes the next id
// as the button pressed. The environment variable VX_TEST_DIALOG_CLICKS
// ("1006,1008") fills the same queue when the process first shows one.
#pragma once

#include <vector>

namespace vx::testing {

void QueueDialogClicks(const std::vector<int> &control_ids);
void ClearDialogClicks();

} // namespace vx::testing
