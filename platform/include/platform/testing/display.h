// Test seams of the display: a fake set of DirectDraw drivers and display
// modes, a forced surface loss, the last presented frame, the desktop size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace vx::testing {

struct FakeDisplayMode {
    DWORD width, height, bits;
};

struct FakeDriver {
    bool primary = false;   // reported with a null GUID
    GUID guid{};            // secondary drivers
    std::string description;
    std::string name;
    std::vector<FakeDisplayMode> modes;
};

// While installed, DirectDrawEnumerateExA reports exactly these drivers,
// DirectDrawCreateEx accepts their GUIDs (null for the primary one) and
// EnumDisplayModes lists their modes.
void InstallFakeDrivers(const std::vector<FakeDriver> &drivers);
void RemoveFakeDrivers();

// While a loss is forced, every surface of every DirectDraw object in
// exclusive mode is lost and cannot be restored; ending it lets
// RestoreAllSurfaces succeed again.
void BeginSurfaceLoss();
void EndSurfaceLoss();

// While kept (calls nest: each true needs its false), every present also
// keeps its frame for the calls below; a player's run keeps none. The last
// false lets the kept frame go.
void KeepPresentedFrames(bool keep);
bool KeepingPresentedFrames();

// The last frame that Flip (or a blit onto a windowed primary) presented
// while frames were kept, as 0x00RRGGBB pixels, rows top to bottom. False
// when none was kept.
bool GetPresentedFrame(std::vector<uint32_t> *pixels, int *width, int *height);
// Its mean colour, 0x00RRGGBB, without copying it.
bool GetPresentedFrameMean(uint32_t *mean);
// Number of frames presented so far, kept or not.
int PresentedFrameCount();
// Writes the last kept frame as a PNG file.
bool WritePresentedFramePng(const char *path);

// Keeps presented frames for the life of the object.
class PresentedFrameSeam {
public:
    PresentedFrameSeam() { KeepPresentedFrames(true); }
    ~PresentedFrameSeam() { KeepPresentedFrames(false); }
    PresentedFrameSeam(const PresentedFrameSeam &) = delete;
    PresentedFrameSeam &operator=(const PresentedFrameSeam &) = delete;
};

// How frames reach a real display's window: "surface" (the window's
// framebuffer) or "renderer" (SDL's renderer), as chosen or fallen back
// to; empty before the first present there or when nothing can be shown.
const char *PresentPath();
// While refused, the window's framebuffer cannot be had, as on a video
// driver that offers none.
void RefuseWindowSurface(bool refuse);
// How many presents so far waited for the display's next refresh.
int PacedPresentWaits();
// The refresh rate the display is taken to have, in hertz, as SDL would
// give it (0: SDL's own); read, as SDL's, when SDL says that a window's
// display or mode may have changed.
void SetDisplayRefresh(double hz);

// The desktop size: the display's, or the one a test set (0 x 0 clears it).
SIZE DesktopSize();
void SetDesktopSize(int width, int height);

} // namespace vx::testing
