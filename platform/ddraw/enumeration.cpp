// Drivers and display modes: the displays SDL knows (or a fake set that a
// test installed), DirectDrawEnumerateExA and DirectDrawCreateEx.
#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "ddraw/objects.h"
#include "platform/testing/display.h"
#include "user/window_system.h"
#include "testing/session_script.h"

namespace vx::ddraw {

namespace {

std::vector<vx::testing::FakeDriver> &Fakes()
{
    // Never destroyed: destructors of globals still come here at exit.
    static auto &fakes = *new std::vector<vx::testing::FakeDriver>;
    return fakes;
}
// Kept apart from the list, so an installed but empty fake set reports no drivers instead of
// falling back to the real displays.
bool fakes_installed = false;

// A GUID of our own for the secondary display `index`.
GUID SecondaryGuid(int index)
{
    // The index goes into two fields, so each secondary display gets its own GUID, and the same
    // one on every call, which FindDriver needs to match a GUID handed out by enumeration.
    GUID g{0x7A3E0C00u + DWORD(index), 0x51D2, 0x4B8E, {0x9C, 0x11, 0x2F, 0x6A, 0x00, 0x00, 0x00, BYTE(index)}};
    return g;
}

// Classic sizes offered up to the desktop's size.
const Mode kClassic[] = {{640, 480, 0},   {800, 600, 0},   {1024, 768, 0}, {1152, 864, 0},
                         {1280, 960, 0},  {1280, 1024, 0}, {1600, 1200, 0}};

} // namespace

DDPIXELFORMAT RgbFormat(int bits, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha)
{
    DDPIXELFORMAT f{};
    f.dwSize = sizeof(DDPIXELFORMAT);
    // DDPF_ALPHAPIXELS is set only when an alpha mask is given.
    f.dwFlags = DDPF_RGB | (alpha ? DDPF_ALPHAPIXELS : 0);
    f.dwRGBBitCount = DWORD(bits);
    f.dwRBitMask = red;
    f.dwGBitMask = green;
    f.dwBBitMask = blue;
    f.dwRGBAlphaBitMask = alpha;
    return f;
}

DDPIXELFORMAT FormatForDepth(int bits)
{
    if (bits == 16)
        return RgbFormat(16, 0xF800, 0x07E0, 0x001F, 0);
    return RgbFormat(32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0);
}

void DesktopSizeOf(int display, DWORD *width, DWORD *height)
{
    // 1024x768 is kept when video cannot start or SDL has no desktop mode for a secondary display.
    int w = 1024, h = 768;
    if (display == 0) {
        vx::user::DesktopSize(&w, &h);
    } else if (vx::user::EnsureVideo()) {
        SDL_DisplayMode mode;
        if (SDL_GetDesktopDisplayMode(display, &mode) == 0 && mode.w > 0 && mode.h > 0) {
            w = mode.w;
            h = mode.h;
        }
    }
    *width = DWORD(w);
    *height = DWORD(h);
}

std::vector<DriverInfo> CurrentDrivers(DWORD flags)
{
    std::vector<DriverInfo> drivers;
    // Fakes replace the real drivers entirely; each is listed whatever `flags` say, keeps its own
    // primary flag, and sits on display 0 with its index in `fake`.
    if (fakes_installed) {
        const auto &fakes = Fakes();
        for (size_t i = 0; i < fakes.size(); ++i) {
            DriverInfo d;
            d.primary = fakes[i].primary;
            d.guid = fakes[i].guid;
            d.description = fakes[i].description;
            d.name = fakes[i].name;
            d.fake = int(i);
            d.display = 0;
            drivers.push_back(d);
        }
        return drivers;
    }
    // The real primary comes first and keeps the zero GUID; secondaries are listed only with
    // DDENUM_ATTACHEDSECONDARYDEVICES.
    DriverInfo primary;
    primary.primary = true;
    primary.description = "Primary Display Driver";
    primary.name = "display";
    drivers.push_back(primary);
    if ((flags & DDENUM_ATTACHEDSECONDARYDEVICES) && vx::user::EnsureVideo()) {
        int count = SDL_GetNumVideoDisplays();
        for (int i = 1; i < count; ++i) {
            DriverInfo d;
            d.guid = SecondaryGuid(i);
            const char *name = SDL_GetDisplayName(i);
            d.description = name ? name : "Display";
            // The SDL index is zero-based and the device name one-based, so SDL display 1 becomes
            // \\.\DISPLAY2.
            d.name = "\\\\.\\DISPLAY" + std::to_string(i + 1);
            d.display = i;
            drivers.push_back(d);
        }
    }
    return drivers;
}

bool FindDriver(const GUID *guid, DriverInfo *out)
{
    // A null GUID selects the primary; any other GUID must match a secondary. Secondaries are
    // always searched, whatever the caller enumerated with.
    for (const DriverInfo &d : CurrentDrivers(DDENUM_ATTACHEDSECONDARYDEVICES)) {
        if ((guid == nullptr && d.primary) || (guid != nullptr && !d.primary && d.guid == *guid)) {
            *out = d;
            return true;
        }
    }
    return false;
}

std::vector<Mode> ModesOf(const DriverInfo &driver)
{
    std::vector<Mode> modes;
    // A fake driver's modes are used as listed; a stale index after RemoveFakes gives an empty
    // list.
    if (driver.fake >= 0) {
        if (fakes_installed && driver.fake < int(Fakes().size()))
            for (const auto &m : Fakes()[size_t(driver.fake)].modes)
                modes.push_back(Mode{m.width, m.height, m.bits});
        return modes;
    }
    DWORD desk_w, desk_h;
    DesktopSizeOf(driver.display, &desk_w, &desk_h);
    std::vector<std::pair<DWORD, DWORD>> sizes;
    sizes.emplace_back(desk_w, desk_h);
    if (vx::user::EnsureVideo()) {
        int n = SDL_GetNumDisplayModes(driver.display);
        for (int i = 0; i < n; ++i) {
            SDL_DisplayMode m;
            // SDL modes smaller than 320x200 or larger than the desktop are skipped.
            if (SDL_GetDisplayMode(driver.display, i, &m) == 0 && m.w >= 320 && m.h >= 200 &&
                DWORD(m.w) <= desk_w && DWORD(m.h) <= desk_h)
                sizes.emplace_back(DWORD(m.w), DWORD(m.h));
        }
    }
    for (const Mode &c : kClassic)
        if (c.width <= desk_w && c.height <= desk_h)
            sizes.emplace_back(c.width, c.height);
    // Sorting and removing duplicates merges the desktop, SDL and classic sizes. A 1280x1024
    // desktop keeps the classic sizes from 640x480 to 1280x1024 once each and drops 1600x1200.
    std::sort(sizes.begin(), sizes.end());
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    // Each size is offered at 16 and 32 bits; real drivers never list 24.
    for (const auto &s : sizes) {
        modes.push_back(Mode{s.first, s.second, 16});
        modes.push_back(Mode{s.first, s.second, 32});
    }
    return modes;
}

void InstallFakes(const std::vector<vx::testing::FakeDriver> &drivers)
{
    Fakes() = drivers;
    fakes_installed = true;
}

void RemoveFakes()
{
    Fakes().clear();
    fakes_installed = false;
}

} // namespace vx::ddraw

using namespace vx::ddraw;

HRESULT WINAPI DirectDrawEnumerateExA(LPDDENUMCALLBACKEXA callback, LPVOID context, DWORD flags)
{
    if (!callback)
        return DDERR_INVALIDPARAMS;
    std::vector<DriverInfo> drivers = CurrentDrivers(flags);
    for (size_t i = 0; i < drivers.size(); ++i) {
        DriverInfo &d = drivers[i];
        // The callback takes non-const strings, so each name is copied into its own NUL-terminated
        // buffer.
        std::vector<char> description(d.description.begin(), d.description.end());
        description.push_back('\0');
        std::vector<char> name(d.name.begin(), d.name.end());
        name.push_back('\0');
        GUID guid = d.guid;
        // display + 1 keeps display 0 from giving a null handle; the primary is passed a null GUID
        // and a null monitor.
        HMONITOR monitor = reinterpret_cast<HMONITOR>(uintptr_t(d.display + 1));
        // A FALSE return from the callback ends the walk; DD_OK is still returned.
        if (!callback(d.primary ? nullptr : &guid, description.data(), name.data(), context,
                      d.primary ? nullptr : monitor))
            break;
    }
    return DD_OK;
}

// The platform's two special driver values: hardware only and emulation only.
#define VX_DDCREATE_HARDWAREONLY ((GUID *)(uintptr_t)1)
#define VX_DDCREATE_EMULATIONONLY ((GUID *)(uintptr_t)2)

HRESULT WINAPI DirectDrawCreateEx(GUID *guid, LPVOID *direct_draw, REFIID iid, IUnknown *outer)
{
    if (!direct_draw)
        return DDERR_INVALIDPARAMS;
    *direct_draw = nullptr;
    // Only IID_IDirectDraw7 is created, and aggregation is refused.
    if (outer || iid != IID_IDirectDraw7)
        return DDERR_INVALIDPARAMS;
    // Both special values open the primary driver, as a null GUID does.
    if (guid == VX_DDCREATE_HARDWAREONLY || guid == VX_DDCREATE_EMULATIONONLY)
        guid = nullptr;
    if (!vx::user::EnsureVideo())
        return DDERR_GENERIC;
    DriverInfo driver;
    if (!FindDriver(guid, &driver))
        return DDERR_INVALIDDIRECTDRAWGUID;
    auto *dd = new DirectDraw(driver);
    *direct_draw = static_cast<IDirectDraw7 *>(dd);
    // The session script is told after the object is created and handed out.
    vx::testing::session::OnDirectDrawCreated();
    return DD_OK;
}
