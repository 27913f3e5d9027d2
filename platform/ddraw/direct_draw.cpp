// The DirectDraw object: co-operative level, display mode, surface
// creation, capabilities, mode enumeration, loss and restore.
#include <algorithm>
#include <cstring>

#include "ddraw/d3d_bridge.h"
#include "ddraw/objects.h"
#include "platform/user.h"
#include "user/window_system.h"

// Identifiers of the interfaces (the layer's own values).
const GUID IID_IDirectDraw7 = {0x15e65ec0, 0x3b9c, 0x11d2, {0xb9, 0x2f, 0x00, 0x60, 0x97, 0x97, 0xea, 0x5b}};
const GUID IID_IDirectDrawSurface7 = {0x06675a80, 0x3b9b, 0x11d2, {0xb9, 0x2f, 0x00, 0x60, 0x97, 0x97, 0xea, 0x5b}};
const GUID IID_IDirectDrawClipper = {0x6c14db85, 0xa733, 0x11ce, {0xa5, 0x21, 0x00, 0x20, 0xaf, 0x0b, 0xe5, 0x60}};
const GUID IID_IDirect3D7 = {0xf5049e77, 0x4861, 0x11d2, {0xa4, 0x07, 0x00, 0xa0, 0xc9, 0x06, 0x29, 0xa8}};

namespace vx::ddraw {

namespace {

// Set and cleared only through SetForcedLoss; InLossCondition reads it so that an exclusive object
// reports loss even while its window is active.
bool forced_loss = false;

// Adapts the window system's activation callback to the DirectDraw object registered with it;
// context is the `this` passed to AddActivationObserver.
void ActivationThunk(HWND window, bool active, void *context)
{
    static_cast<DirectDraw *>(context)->OnActivation(window, active);
}

// True when `mask` fits in `bits` bits and its set bits form one unbroken run. An empty mask
// passes. For 0x07E0 at 16 bits: nothing is above bit 15, shifting gives 0x3F, and 0x3F & 0x40 is
// 0, so it passes. For 0x0505: 0x505 & 0x506 is 0x504, so it fails.
bool ValidMask(uint32_t mask, int bits)
{
    // A shift by 32 or more would be undefined, so a 32-bit format skips the width test.
    if (bits < 32 && (mask >> bits) != 0)
        return false;
    if (mask == 0)
        return true;
    while ((mask & 1u) == 0)
        mask >>= 1;
    return (mask & (mask + 1)) == 0;
}

// Checks a pixel format asked for by a caller; the RGB layouts and z-buffers.
HRESULT CheckFormat(const DDPIXELFORMAT &f, bool zbuffer)
{
    if (f.dwSize != sizeof(DDPIXELFORMAT))
        return DDERR_INVALIDPARAMS;
    // A z-buffer is judged only by its depth flag and bit depth; its RGB fields are not looked at.
    if (zbuffer) {
        if (!(f.dwFlags & DDPF_ZBUFFER))
            return DDERR_INVALIDPIXELFORMAT;
        DWORD bits = f.dwZBufferBitDepth;
        if (bits != 16 && bits != 24 && bits != 32)
            return DDERR_INVALIDPIXELFORMAT;
        return DD_OK;
    }
    // Only plain RGB layouts are accepted, with an optional alpha mask; palettes, FourCC,
    // luminance, bump and alpha-only formats are all refused.
    if (f.dwFlags & (DDPF_FOURCC | DDPF_PALETTEINDEXED8 | DDPF_LUMINANCE | DDPF_BUMPLUMINANCE | DDPF_BUMPDUDV |
                     DDPF_ZBUFFER | DDPF_ALPHA))
        return DDERR_INVALIDPIXELFORMAT;
    if (!(f.dwFlags & DDPF_RGB))
        return DDERR_INVALIDPIXELFORMAT;
    int bits = int(f.dwRGBBitCount);
    if (bits != 16 && bits != 24 && bits != 32)
        return DDERR_INVALIDPIXELFORMAT;
    // The alpha mask counts only when DDPF_ALPHAPIXELS is set, so a stale alpha value without the
    // flag is ignored.
    uint32_t alpha = (f.dwFlags & DDPF_ALPHAPIXELS) ? f.dwRGBAlphaBitMask : 0;
    uint32_t masks[4] = {f.dwRBitMask, f.dwGBitMask, f.dwBBitMask, alpha};
    uint32_t seen = 0;
    // Each mask must be contiguous and must not share a bit with any earlier mask, so
    // 0xF800/0x07E0/0x001F passes, while a green mask that overlaps red fails.
    for (uint32_t m : masks) {
        if (!ValidMask(m, bits) || (seen & m))
            return DDERR_INVALIDPIXELFORMAT;
        seen |= m;
    }
    // Empty masks pass ValidMask, so all three colour masks must be checked for being nonzero
    // here.
    if (!f.dwRBitMask || !f.dwGBitMask || !f.dwBBitMask)
        return DDERR_INVALIDPIXELFORMAT;
    // 24-bit formats are accepted only without alpha.
    if (bits == 24 && alpha)
        return DDERR_INVALIDPIXELFORMAT;
    return DD_OK;
}

// The largest width or height CreatePlain accepts; larger sizes are answered with
// DDERR_OUTOFMEMORY rather than an invalid-parameter error.
const DWORD kMaxSide = 16384;

} // namespace

std::vector<DirectDraw *> &AllDirectDraws()
{
    // Never destroyed: destructors of globals still come here at exit.
    static auto &all = *new std::vector<DirectDraw *>;
    return all;
}

bool ForcedLoss() { return forced_loss; }

// Turning the loss on marks the surfaces of every exclusive object lost at once. Turning it off
// restores nothing; surfaces stay lost until Restore or RestoreAllSurfaces.
void SetForcedLoss(bool on)
{
    forced_loss = on;
    if (on)
        for (DirectDraw *dd : AllDirectDraws())
            if (dd->exclusive())
                dd->MarkAllLost();
}

// Clipper -------------------------------------------------------------------

HRESULT Clipper::QueryInterface(REFIID iid, void **out)
{
    if (!out)
        return E_POINTER;
    // Only the clipper interface is answered; any other iid clears *out and returns E_NOINTERFACE.
    if (iid == IID_IDirectDrawClipper) {
        AddRef();
        *out = static_cast<IDirectDrawClipper *>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

// The flags are ignored; the window is only stored for GetHWnd and window().
HRESULT Clipper::SetHWnd(DWORD, HWND window)
{
    window_ = window;
    return DD_OK;
}

HRESULT Clipper::GetHWnd(HWND *window)
{
    if (!window)
        return DDERR_INVALIDPARAMS;
    *window = window_;
    return DD_OK;
}

// DirectDraw ----------------------------------------------------------------

DirectDraw::DirectDraw(const DriverInfo &driver)
    : display_(driver.display), fake_(driver.fake), primary_driver_(driver.primary)
{
    // Registers the object so that SetForcedLoss and the exclusive-window check in
    // SetCooperativeLevel can find it; the destructor removes it again.
    AllDirectDraws().push_back(this);
}

DirectDraw::~DirectDraw()
{
    // Runs first so the activation observer is removed before `this` goes away and ActivationThunk
    // can no longer reach a destroyed object.
    LeaveExclusive();
    // Surfaces the program still holds keep their memory but no owner.
    for (Surface *s : surfaces_)
        s->owner = nullptr;
    auto &all = AllDirectDraws();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

void DirectDraw::RemoveSurface(Surface *s)
{
    // Also clears `primary` when the primary itself goes, so CreatePrimary will accept a new
    // primary.
    surfaces_.erase(std::remove(surfaces_.begin(), surfaces_.end(), s), surfaces_.end());
    if (primary == s)
        primary = nullptr;
}

HRESULT DirectDraw::QueryInterface(REFIID iid, void **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (iid == IID_IDirectDraw7) {
        AddRef();
        *out = static_cast<IDirectDraw7 *>(this);
        return S_OK;
    }
    // Direct3D is handed to the bridge with this object as its owner; the bridge's result is
    // returned as is, and no AddRef is done here.
    if (iid == IID_IDirect3D7)
        return vx_CreateDirect3D7(this, out);
    return E_NOINTERFACE;
}

bool DirectDraw::InLossCondition() const { return exclusive_ && (!active_ || forced_loss); }

void DirectDraw::MarkAllLost()
{
    for (Surface *s : surfaces_)
        s->MarkLost();
}

// Ignored unless this object is exclusive and the event is for its own window. Deactivation marks
// every surface lost; reactivation only sets active_ again, and surfaces stay lost until they are
// restored.
void DirectDraw::OnActivation(HWND window, bool active)
{
    if (!exclusive_ || window != window_)
        return;
    active_ = active;
    if (!active)
        MarkAllLost();
}

void DirectDraw::DisplaySize(DWORD *width, DWORD *height) const
{
    // A mode is used only while exclusive and after a SetDisplayMode; otherwise the desktop size
    // of this driver's display is reported.
    if (exclusive_ && mode_width_ && mode_height_) {
        *width = mode_width_;
        *height = mode_height_;
        return;
    }
    DesktopSizeOf(display_, width, height);
}

DDPIXELFORMAT DirectDraw::DisplayFormat() const
{
    // Only an exclusive 16-bit mode gives 5-6-5; every other case, including a 24-bit mode from a
    // fake driver, reports the 32-bit format.
    return FormatForDepth(exclusive_ && mode_bits_ == 16 ? 16 : 32);
}

void DirectDraw::LeaveExclusive()
{
    // observing_ keeps removal paired with the single AddActivationObserver in
    // SetCooperativeLevel.
    if (observing_) {
        vx::user::RemoveActivationObserver(ActivationThunk, this);
        observing_ = false;
    }
    if (exclusive_ && window_)
        vx::user::LeaveFullScreen(window_);
    exclusive_ = false;
    // Set back to true so InLossCondition, which needs exclusive_, stays false after leaving.
    active_ = true;
    if (mode_width_) {
        // The platform puts the desktop's mode back when exclusive mode ends.
        mode_width_ = mode_height_ = mode_bits_ = 0;
        // Bumping the serial lets surfaces that recorded the old mode_serial tell that the mode
        // changed.
        ++mode_serial;
    }
}

HRESULT DirectDraw::SetCooperativeLevel(HWND window, DWORD flags)
{
    // Exclusive mode needs DDSCL_FULLSCREEN and a live window; the normal level needs DDSCL_NORMAL
    // without DDSCL_FULLSCREEN and takes a null or live window.
    bool want_exclusive = (flags & DDSCL_EXCLUSIVE) != 0;
    if (want_exclusive) {
        if (!(flags & DDSCL_FULLSCREEN) || !window || !IsWindow(window))
            return DDERR_INVALIDPARAMS;
        // Switching to another window first gives up the old one, including its full-screen state
        // and observer.
        if (exclusive_ && window_ != window)
            LeaveExclusive();
        // Another object holding the same window exclusively has it.
        for (DirectDraw *other : AllDirectDraws())
            if (other != this && other->exclusive_ && other->window_ == window)
                return DDERR_EXCLUSIVEMODEALREADYSET;
        window_ = window;
        level_ = flags;
        // A repeated call with the same window only updates level_; full-screen entry and the
        // observer happen once per exclusive period.
        if (!exclusive_) {
            exclusive_ = true;
            active_ = true;
            vx::user::EnterFullScreen(window);
            vx::user::AddActivationObserver(ActivationThunk, this);
            observing_ = true;
        }
        return DD_OK;
    }
    if (!(flags & DDSCL_NORMAL) || (flags & DDSCL_FULLSCREEN))
        return DDERR_INVALIDPARAMS;
    if (window && !IsWindow(window))
        return DDERR_INVALIDPARAMS;
    LeaveExclusive();
    window_ = window;
    level_ = flags;
    return DD_OK;
}

HRESULT DirectDraw::SetDisplayMode(DWORD width, DWORD height, DWORD bits, DWORD, DWORD)
{
    // level_ stays 0 until SetCooperativeLevel succeeds, since every accepted call sets a nonzero
    // flag.
    if (level_ == 0)
        return DDERR_NOCOOPERATIVELEVELSET;
    DriverInfo driver;
    driver.display = display_;
    driver.fake = fake_;
    driver.primary = primary_driver_;
    // The mode must be in this driver's list with the exact size and depth; the refresh rate and
    // flags are ignored.
    std::vector<Mode> modes = ModesOf(driver);
    bool offered = std::any_of(modes.begin(), modes.end(), [&](const Mode &m) {
        return m.width == width && m.height == height && m.bits == bits;
    });
    if (!offered)
        return DDERR_INVALIDMODE;
    if (!exclusive_) {
        // The desktop is never changed; a mode only sizes exclusive presentation.
        return DD_OK;
    }
    // The serial moves only on a real change, so setting the same mode twice keeps existing
    // primaries on the current serial.
    if (width != mode_width_ || height != mode_height_ || bits != mode_bits_) {
        mode_width_ = width;
        mode_height_ = height;
        mode_bits_ = bits;
        // No real mode changes, so no memory is lost: surfaces stay usable.
        ++mode_serial;
    }
    return DD_OK;
}

HRESULT DirectDraw::RestoreDisplayMode()
{
    // The cooperative level is kept; only the stored mode is dropped, so DisplaySize falls back to
    // the desktop while exclusive mode goes on.
    if (mode_width_) {
        mode_width_ = mode_height_ = mode_bits_ = 0;
        ++mode_serial;
    }
    return DD_OK;
}

HRESULT DirectDraw::TestCooperativeLevel()
{
    if (level_ == 0)
        return DDERR_NOCOOPERATIVELEVELSET;
    // Loss comes either from the exclusive window being inactive or from a forced loss.
    if (InLossCondition())
        return DDERR_NOEXCLUSIVEMODE;
    return DD_OK;
}

HRESULT DirectDraw::WaitForVerticalBlank(DWORD, HANDLE) { return DD_OK; }

HRESULT DirectDraw::GetDisplayMode(LPDDSURFACEDESC2 desc)
{
    if (!desc || desc->dwSize != sizeof(DDSURFACEDESC2))
        return DDERR_INVALIDPARAMS;
    DWORD w, h;
    DisplaySize(&w, &h);
    // The whole caller structure is zeroed, so the refresh rate is reported as 0 even though its
    // flag is set.
    std::memset(desc, 0, sizeof *desc);
    desc->dwSize = sizeof(DDSURFACEDESC2);
    desc->dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_REFRESHRATE;
    desc->dwWidth = w;
    desc->dwHeight = h;
    desc->ddpfPixelFormat = DisplayFormat();
    // Pitch is width times bytes per pixel with no padding; for example 800 wide at 16 bits gives
    // 1600.
    desc->lPitch = LONG(w * (desc->ddpfPixelFormat.dwRGBBitCount / 8));
    return DD_OK;
}

// The flags argument is ignored. A filter narrows by width, height and RGB bit count, each only
// when its DDSD flag is set.
HRESULT DirectDraw::EnumDisplayModes(DWORD, LPDDSURFACEDESC2 filter, LPVOID context,
                                     LPDDENUMMODESCALLBACK2 callback)
{
    if (!callback)
        return DDERR_INVALIDPARAMS;
    if (filter && filter->dwSize != sizeof(DDSURFACEDESC2))
        return DDERR_INVALIDPARAMS;
    DriverInfo driver;
    driver.display = display_;
    driver.fake = fake_;
    driver.primary = primary_driver_;
    for (const Mode &m : ModesOf(driver)) {
        if (filter) {
            if ((filter->dwFlags & DDSD_WIDTH) && filter->dwWidth != m.width)
                continue;
            if ((filter->dwFlags & DDSD_HEIGHT) && filter->dwHeight != m.height)
                continue;
            if ((filter->dwFlags & DDSD_PIXELFORMAT) && filter->ddpfPixelFormat.dwRGBBitCount != m.bits)
                continue;
        }
        DDSURFACEDESC2 desc{};
        desc.dwSize = sizeof desc;
        desc.dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_REFRESHRATE;
        desc.dwWidth = m.width;
        desc.dwHeight = m.height;
        desc.lPitch = LONG(m.width * (m.bits / 8));
        desc.dwRefreshRate = 0;
        desc.ddpfPixelFormat = m.bits == 16 ? FormatForDepth(16)
                                            : (m.bits == 32 ? FormatForDepth(32)
                                                            : RgbFormat(int(m.bits), 0, 0, 0, 0));
        // 24-bit modes, which only fake drivers list, replace the maskless RgbFormat chosen above
        // with an 8-8-8 layout.
        if (m.bits == 24)
            desc.ddpfPixelFormat = RgbFormat(24, 0xFF0000, 0xFF00, 0xFF, 0);
        // Returning DDENUMRET_CANCEL stops the walk; the method still returns DD_OK.
        if (callback(&desc, context) == DDENUMRET_CANCEL)
            break;
    }
    return DD_OK;
}

HRESULT DirectDraw::GetCaps(LPDDCAPS driver_caps, LPDDCAPS emulation_caps)
{
    if (!driver_caps && !emulation_caps)
        return DDERR_INVALIDPARAMS;
    // Both structures are size-checked before either is written, so a bad second one leaves the
    // first untouched.
    LPDDCAPS both[2] = {driver_caps, emulation_caps};
    for (LPDDCAPS c : both)
        if (c && c->dwSize != sizeof(DDCAPS))
            return DDERR_INVALIDPARAMS;
    for (LPDDCAPS c : both) {
        if (!c)
            continue;
        std::memset(c, 0, sizeof *c);
        c->dwSize = sizeof(DDCAPS);
        c->dwCaps = DDCAPS_3D | DDCAPS_BLT | DDCAPS_BLTQUEUE | DDCAPS_BLTSTRETCH | DDCAPS_COLORKEY |
                    DDCAPS_BLTCOLORFILL;
        c->dwCaps2 = DDCAPS2_CANRENDERWINDOWED | DDCAPS2_WIDESURFACES;
        c->dwCKeyCaps = DDCKEYCAPS_SRCBLT;
        c->dwZBufferBitDepths = DDBD_16 | DDBD_24 | DDBD_32;
        // 256u << 20 is 268435456 bytes, reported as both total and free video memory.
        c->dwVidMemTotal = 256u << 20;
        c->dwVidMemFree = 256u << 20;
        c->ddsCaps.dwCaps = DDSCAPS_BACKBUFFER | DDSCAPS_COMPLEX | DDSCAPS_FLIP | DDSCAPS_FRONTBUFFER |
                            DDSCAPS_OFFSCREENPLAIN | DDSCAPS_PRIMARYSURFACE | DDSCAPS_SYSTEMMEMORY |
                            DDSCAPS_TEXTURE | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY | DDSCAPS_ZBUFFER |
                            DDSCAPS_MIPMAP | DDSCAPS_LOCALVIDMEM;
    }
    return DD_OK;
}

HRESULT DirectDraw::CreateClipper(DWORD, LPDIRECTDRAWCLIPPER *clipper, IUnknown *outer)
{
    // Aggregation through `outer` is refused.
    if (!clipper || outer)
        return DDERR_INVALIDPARAMS;
    *clipper = new Clipper;
    return DD_OK;
}

HRESULT DirectDraw::RestoreAllSurfaces()
{
    if (InLossCondition())
        return DDERR_NOEXCLUSIVEMODE;
    HRESULT first = DD_OK;
    // Works on a copy so that any change to surfaces_ made by Restore cannot invalidate the loop.
    std::vector<Surface *> copy = surfaces_;
    for (Surface *s : copy) {
        if (s->implicit)
            continue; // restored with the surface that made it
        HRESULT hr = s->Restore();
        // Every surface is still tried; only the first failure is returned.
        if (FAILED(hr) && SUCCEEDED(first))
            first = hr;
    }
    return first;
}

HRESULT DirectDraw::CreatePrimary(const DDSURFACEDESC2 &desc, Surface **out)
{
    // A primary takes its size and format from the display, so a caller that gives them is
    // refused.
    if (desc.dwFlags & (DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT))
        return DDERR_INVALIDPARAMS;
    if (primary)
        return DDERR_PRIMARYSURFACEALREADYEXISTS;
    DWORD caps = desc.ddsCaps.dwCaps;
    bool flipping = (caps & DDSCAPS_FLIP) != 0;
    // A flipping primary needs COMPLEX and a back-buffer count, and exclusive mode; only a single
    // back buffer is supported, so a count of 2 gets DDERR_UNSUPPORTED.
    if (flipping) {
        if (!(caps & DDSCAPS_COMPLEX) || !(desc.dwFlags & DDSD_BACKBUFFERCOUNT) || desc.dwBackBufferCount == 0)
            return DDERR_INVALIDPARAMS;
        if (!exclusive_)
            return DDERR_NOEXCLUSIVEMODE;
        if (desc.dwBackBufferCount != 1)
            return DDERR_UNSUPPORTED;
    }
    DWORD w, h;
    DisplaySize(&w, &h);
    DDPIXELFORMAT format = DisplayFormat();
    // Surfaces are in video and local video memory unless the caller asks for system memory; any
    // other memory caps are not honoured.
    DWORD memory_caps = (caps & DDSCAPS_SYSTEMMEMORY) ? DDSCAPS_SYSTEMMEMORY : (DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM);
    DWORD front_caps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_VISIBLE | memory_caps | (caps & DDSCAPS_3DDEVICE);
    if (flipping)
        front_caps |= DDSCAPS_FRONTBUFFER | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    auto *front = new Surface(this, front_caps, 0, format, w, h);
    if (!front->Allocate()) {
        front->Release();
        return DDERR_OUTOFMEMORY;
    }
    // Records which display mode the chain was made under; SetDisplayMode and LeaveExclusive move
    // the object's serial on.
    front->mode_serial = mode_serial;
    if (flipping) {
        DWORD back_caps = DDSCAPS_BACKBUFFER | DDSCAPS_FLIP | DDSCAPS_COMPLEX | memory_caps | (caps & DDSCAPS_3DDEVICE);
        auto *back = new Surface(this, back_caps, 0, format, w, h);
        if (!back->Allocate()) {
            back->Release();
            front->Release();
            return DDERR_OUTOFMEMORY;
        }
        // Marked implicit so RestoreAllSurfaces skips it and leaves it to the front buffer.
        back->implicit = true;
        back->mode_serial = mode_serial;
        front->flip_back = back;
    }
    primary = front;
    *out = front;
    return DD_OK;
}

HRESULT DirectDraw::CreatePlain(const DDSURFACEDESC2 &desc, Surface **out)
{
    // Without DDSD_CAPS the surface is an offscreen plain one with no caps2.
    DWORD caps = (desc.dwFlags & DDSD_CAPS) ? desc.ddsCaps.dwCaps : DDSCAPS_OFFSCREENPLAIN;
    DWORD caps2 = (desc.dwFlags & DDSD_CAPS) ? desc.ddsCaps.dwCaps2 : 0;
    // Flip chains only come from CreatePrimary.
    if (caps & (DDSCAPS_BACKBUFFER | DDSCAPS_FRONTBUFFER | DDSCAPS_FLIP))
        return DDERR_INVALIDCAPS;
    if ((desc.dwFlags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT))
        return DDERR_INVALIDPARAMS;
    DWORD w = desc.dwWidth, h = desc.dwHeight;
    if (w == 0 || h == 0)
        return DDERR_INVALIDPARAMS;
    if (w > kMaxSide || h > kMaxSide)
        return DDERR_OUTOFMEMORY;
    bool zbuffer = (caps & DDSCAPS_ZBUFFER) != 0;
    // A z-buffer cannot also be a texture, plain, render-target or mip surface.
    if (zbuffer && (caps & (DDSCAPS_TEXTURE | DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_MIPMAP)))
        return DDERR_INVALIDCAPS;
    DDPIXELFORMAT format;
    if (desc.dwFlags & DDSD_PIXELFORMAT) {
        HRESULT hr = CheckFormat(desc.ddpfPixelFormat, zbuffer);
        if (FAILED(hr))
            return hr;
        format = desc.ddpfPixelFormat;
        if (!(format.dwFlags & DDPF_ALPHAPIXELS))
            format.dwRGBAlphaBitMask = zbuffer ? format.dwRGBAlphaBitMask : 0;
    } else if (zbuffer) {
        DWORD bits = 16;
        format = DDPIXELFORMAT{};
        format.dwSize = sizeof format;
        format.dwFlags = DDPF_ZBUFFER;
        format.dwZBufferBitDepth = bits;
        format.dwZBitMask = bits == 16 ? 0xFFFFu : (bits == 24 ? 0xFFFFFFu : 0xFFFFFFFFu);
    } else {
        format = DisplayFormat();
    }

    DWORD levels = 1;
    bool mip = (caps & DDSCAPS_MIPMAP) && (caps & DDSCAPS_COMPLEX);
    // A mipmap must be a texture; it only becomes a chain when DDSCAPS_COMPLEX is set too,
    // otherwise one level is made.
    if ((caps & DDSCAPS_MIPMAP) && !(caps & DDSCAPS_TEXTURE))
        return DDERR_INVALIDCAPS;
    if (mip) {
        DWORD full = 1;
        // full counts levels down to 1: for 256x128, the sizes 256, 128, 64, 32, 16, 8, 4, 2 and 1
        // give 9. An explicit count must lie between 1 and that number.
        for (DWORD s = std::max(w, h); s > 1; s >>= 1)
            ++full;
        levels = (desc.dwFlags & DDSD_MIPMAPCOUNT) ? desc.dwMipMapCount : full;
        if (levels == 0 || levels > full)
            return DDERR_INVALIDPARAMS;
    }
    DWORD memory_caps = (caps & DDSCAPS_SYSTEMMEMORY) ? DDSCAPS_SYSTEMMEMORY : (DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM);
    // The caller's memory caps are replaced by the one choice made above; a surface with no kind
    // of its own becomes offscreen plain.
    DWORD own_caps = (caps & ~(DDSCAPS_SYSTEMMEMORY | DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM)) | memory_caps;
    if (!(own_caps & (DDSCAPS_TEXTURE | DDSCAPS_ZBUFFER | DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE)))
        own_caps |= DDSCAPS_OFFSCREENPLAIN;

    Surface *first = nullptr, *previous = nullptr;
    DWORD lw = w, lh = h;
    for (DWORD level = 0; level < levels; ++level) {
        auto *s = new Surface(this, own_caps, caps2 | (level ? DDSCAPS2_MIPMAPSUBLEVEL : 0), format, lw, lh);
        // The new level and the top level are released; later levels were linked from the top
        // through mip_next.
        if (!s->Allocate()) {
            s->Release();
            if (first)
                first->Release();
            return DDERR_OUTOFMEMORY;
        }
        // Levels counted from this one down: with 9 levels the top has 9 and the 1x1 level has 1.
        s->mip_count = levels - level;
        if (level == 0) {
            first = s;
            // The source colour key is set on the top level only.
            if (desc.dwFlags & DDSD_CKSRCBLT) {
                s->has_src_key = true;
                s->src_key = desc.ddckCKSrcBlt;
            }
        } else {
            // Sub-levels are implicit, so RestoreAllSurfaces leaves them to the top level.
            s->implicit = true;
            previous->mip_next = s;
        }
        previous = s;
        // Each side halves but never drops below 1, so 256x128 goes to 2x1 and then 1x1.
        lw = std::max<DWORD>(1, lw / 2);
        lh = std::max<DWORD>(1, lh / 2);
    }
    *out = first;
    return DD_OK;
}

HRESULT DirectDraw::CreateSurface(LPDDSURFACEDESC2 desc, LPDIRECTDRAWSURFACE7 *surface, IUnknown *outer)
{
    if (!surface)
        return DDERR_INVALIDPARAMS;
    *surface = nullptr;
    if (!desc || desc->dwSize != sizeof(DDSURFACEDESC2) || outer)
        return DDERR_INVALIDPARAMS;
    if (level_ == 0)
        return DDERR_NOCOOPERATIVELEVELSET;
    Surface *s = nullptr;
    HRESULT hr;
    // Only DDSCAPS_PRIMARYSURFACE under DDSD_CAPS selects the primary path; everything else goes
    // through CreatePlain.
    if ((desc->dwFlags & DDSD_CAPS) && (desc->ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE))
        hr = CreatePrimary(*desc, &s);
    else
        hr = CreatePlain(*desc, &s);
    if (FAILED(hr))
        return hr;
    *surface = s;
    return DD_OK;
}

} // namespace vx::ddraw
