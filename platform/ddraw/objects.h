// The DirectDraw objects behind the interfaces: the DirectDraw object of
// one driver, its surfaces in system memory, and clippers.
#pragma once

#include <string>
#include <vector>

#include "gdi/pixels.h"
#include "platform/ddraw.h"

namespace vx::ddraw {

class DirectDraw;

class Clipper final : public IDirectDrawClipper {
public:
    HRESULT QueryInterface(REFIID iid, void **out) override;
    HRESULT SetHWnd(DWORD flags, HWND window) override;
    HRESULT GetHWnd(HWND *window) override;
    HWND window() const { return window_; }

private:
    HWND window_ = nullptr;
};

class Surface final : public IDirectDrawSurface7 {
public:
    Surface(DirectDraw *owner, DWORD caps, DWORD caps2, const DDPIXELFORMAT &format, DWORD width, DWORD height);
    ~Surface() override;
    bool Allocate();

    HRESULT QueryInterface(REFIID iid, void **out) override;
    HRESULT AddAttachedSurface(LPDIRECTDRAWSURFACE7 surface) override;
    HRESULT Blt(LPRECT dest_rect, LPDIRECTDRAWSURFACE7 source, LPRECT source_rect, DWORD flags,
                LPDDBLTFX fx) override;
    HRESULT BltFast(DWORD x, DWORD y, LPDIRECTDRAWSURFACE7 source, LPRECT source_rect, DWORD trans) override;
    HRESULT DeleteAttachedSurface(DWORD flags, LPDIRECTDRAWSURFACE7 surface) override;
    HRESULT EnumAttachedSurfaces(LPVOID context, LPDDENUMSURFACESCALLBACK7 callback) override;
    HRESULT Flip(LPDIRECTDRAWSURFACE7 override_surface, DWORD flags) override;
    HRESULT GetAttachedSurface(LPDDSCAPS2 caps, LPDIRECTDRAWSURFACE7 *surface) override;
    HRESULT GetCaps(LPDDSCAPS2 caps) override;
    HRESULT GetClipper(LPDIRECTDRAWCLIPPER *clipper) override;
    HRESULT GetColorKey(DWORD flags, LPDDCOLORKEY key) override;
    HRESULT GetDC(HDC *dc) override;
    HRESULT GetPixelFormat(LPDDPIXELFORMAT format) override;
    HRESULT GetSurfaceDesc(LPDDSURFACEDESC2 desc) override;
    HRESULT IsLost() override;
    HRESULT Lock(LPRECT rect, LPDDSURFACEDESC2 desc, DWORD flags, HANDLE event) override;
    HRESULT ReleaseDC(HDC dc) override;
    HRESULT Restore() override;
    HRESULT SetClipper(LPDIRECTDRAWCLIPPER clipper) override;
    HRESULT SetColorKey(DWORD flags, LPDDCOLORKEY key) override;
    HRESULT Unlock(LPRECT rect) override;
    HRESULT GetDDInterface(LPVOID *direct_draw) override;

    // The surface's pixels as a canvas (no palette; z-buffers have none).
    gdi::Canvas canvas() const;

    DirectDraw *owner = nullptr;
    DWORD caps = 0, caps2 = 0;
    DDPIXELFORMAT format{};
    DWORD width = 0, height = 0;
    LONG pitch = 0;
    uint8_t *memory = nullptr;
    size_t mapped_bytes = 0; // memory is a mapping of its own (else calloc's)
    bool lost = false;
    int lock_count = 0;
    HDC dc = nullptr;
    bool has_src_key = false;
    DDCOLORKEY src_key{};
    bool has_dest_key = false;
    DDCOLORKEY dest_key{};
    DWORD mip_count = 0;        // levels in the chain from this one down
    Surface *flip_back = nullptr; // the back buffer of a flipping primary (owned reference)
    Surface *mip_next = nullptr;  // the next smaller mip level (owned reference)
    std::vector<Surface *> attached; // attached with AddAttachedSurface (a reference each)
    Clipper *clipper = nullptr;
    bool implicit = false;      // made together with a complex surface
    unsigned mode_serial = 0;   // the display mode a primary chain belongs to

    bool IsZBuffer() const { return (caps & DDSCAPS_ZBUFFER) != 0; }
    bool IsPrimary() const { return (caps & DDSCAPS_PRIMARYSURFACE) != 0; }
    void MarkLost();

private:
    HRESULT CheckUsable() const;
};

Surface *AsSurface(IDirectDrawSurface7 *surface);

class DirectDraw final : public IDirectDraw7 {
public:
    explicit DirectDraw(const struct DriverInfo &driver);
    ~DirectDraw() override;

    HRESULT QueryInterface(REFIID iid, void **out) override;
    HRESULT CreateClipper(DWORD flags, LPDIRECTDRAWCLIPPER *clipper, IUnknown *outer) override;
    HRESULT CreateSurface(LPDDSURFACEDESC2 desc, LPDIRECTDRAWSURFACE7 *surface, IUnknown *outer) override;
    HRESULT EnumDisplayModes(DWORD flags, LPDDSURFACEDESC2 filter, LPVOID context,
                             LPDDENUMMODESCALLBACK2 callback) override;
    HRESULT GetCaps(LPDDCAPS driver_caps, LPDDCAPS emulation_caps) override;
    HRESULT GetDisplayMode(LPDDSURFACEDESC2 desc) override;
    HRESULT RestoreAllSurfaces() override;
    HRESULT RestoreDisplayMode() override;
    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override;
    HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bits, DWORD refresh_rate, DWORD flags) override;
    HRESULT TestCooperativeLevel() override;
    HRESULT WaitForVerticalBlank(DWORD flags, HANDLE event) override;

    // Whether the surfaces cannot be used or restored now: exclusive and
    // not active, or a loss forced by a test.
    bool InLossCondition() const;
    void MarkAllLost();
    void OnActivation(HWND window, bool active);
    // The display format: the mode's depth, or the desktop's 32 bits.
    DDPIXELFORMAT DisplayFormat() const;
    void DisplaySize(DWORD *width, DWORD *height) const;
    // Presents `surface` (a primary) through the window of this object.
    void Present(Surface *surface, const RECT *area);

    void AddSurface(Surface *s) { surfaces_.push_back(s); }
    void RemoveSurface(Surface *s);
    Surface *primary = nullptr;
    unsigned mode_serial = 0;
    bool exclusive() const { return exclusive_; }
    bool primary_driver() const { return primary_driver_; }
    HWND window() const { return window_; }

private:
    HRESULT CreatePrimary(const DDSURFACEDESC2 &desc, Surface **out);
    HRESULT CreatePlain(const DDSURFACEDESC2 &desc, Surface **out);
    void LeaveExclusive();

    int display_ = 0;
    int fake_ = -1;
    bool primary_driver_ = true;
    HWND window_ = nullptr;
    DWORD level_ = 0;
    bool exclusive_ = false;
    bool active_ = true;
    bool observing_ = false;
    DWORD mode_width_ = 0, mode_height_ = 0, mode_bits_ = 0;
    std::vector<Surface *> surfaces_;
};

// Every live DirectDraw object (for the forced loss of the test seam).
std::vector<DirectDraw *> &AllDirectDraws();
bool ForcedLoss();

// Pixel formats.
DDPIXELFORMAT RgbFormat(int bits, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha);
DDPIXELFORMAT FormatForDepth(int bits); // 16: 5-6-5, 32: X8R8G8B8

// Drivers and modes (real or fake).
struct DriverInfo {
    bool primary = false;
    GUID guid{};
    std::string description, name;
    int display = 0; // SDL display index
    int fake = -1;   // index in the fake set, -1 for a real driver
};
std::vector<DriverInfo> CurrentDrivers(DWORD flags);
bool FindDriver(const GUID *guid, DriverInfo *out);
struct Mode {
    DWORD width, height, bits;
};
std::vector<Mode> ModesOf(const DriverInfo &driver);
void DesktopSizeOf(int display, DWORD *width, DWORD *height);

// Presentation.
void PresentPixels(HWND window, const gdi::Canvas &canvas, const RECT &area);

} // namespace vx::ddraw
