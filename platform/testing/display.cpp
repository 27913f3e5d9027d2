// The display's test seams: fake drivers, forced loss, the desktop size.
// (The presented frame lives with the presenting code in ddraw/present.cpp.)
#include "platform/testing/display.h"
#include "user/window_system.h"

namespace vx::ddraw {
void InstallFakes(const std::vector<vx::testing::FakeDriver> &drivers);
void RemoveFakes();
void SetForcedLoss(bool on);
} // namespace vx::ddraw

namespace vx::testing {

void InstallFakeDrivers(const std::vector<FakeDriver> &drivers) { vx::ddraw::InstallFakes(drivers); }
void RemoveFakeDrivers() { vx::ddraw::RemoveFakes(); }
void BeginSurfaceLoss() { vx::ddraw::SetForcedLoss(true); }
void EndSurfaceLoss() { vx::ddraw::SetForcedLoss(false); }

SIZE DesktopSize()
{
    int w = 0, h = 0;
    vx::user::DesktopSize(&w, &h);
    return SIZE{w, h};
}

void SetDesktopSize(int width, int height) { vx::user::SetDesktopSizeOverride(width, height); }

} // namespace vx::testing
