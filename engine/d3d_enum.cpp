/*
 * Builds the list of Direct3D devices and their display modes. D3DEnum_ListDevices stores the two
 * filters and asks DirectDraw for every driver. For each driver, D3DEnum_OnDriver collects the
 * filtered display modes into a scratch record, sorts them, and enumerates the driver's devices.
 * For each device, D3DEnum_OnDevice copies in the modes whose bit depth the device renders and
 * appends the device to D3DEnum_Devices. D3DEnum_BuildDeviceList then moves hardware devices to
 * the front, after which D3DEnum_PickDesktopMode and D3DEnum_FindMode look up indices into that
 * list.
 */
#include "engine/d3d_enum.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/user.h"

// Both indices stay 0 until D3DEnum_PickDesktopMode finds a match or a caller sets them.
int32_t device_index = 0;
int32_t mode_index = 0;

int32_t devices_seen = 0;
int32_t devices_accepted = 0;

namespace {

// The filters are kept here because the enumeration callbacks receive only the scratch record as
// their context.
D3DEnum_DeviceFilter device_filter = nullptr;
D3DEnum_ModeFilter mode_filter = nullptr;

// What one driver's enumeration gathers before its devices are listed.
struct ScratchDriver {
    // CopyName fills at most 38 bytes of this, so the text always ends with a zero.
    char name[40];
    // Stays null for the driver enumerated without a GUID (the primary display driver); otherwise
    // it points at driver_guid_storage.
    GUID *driver_guid;
    GUID driver_guid_storage;
    DDCAPS driver_caps;
    std::vector<DDSURFACEDESC2> modes;
};

void CopyName(char (&out)[40], const char *text)
{
    memset(out, 0, sizeof out);
    if (text)
        memcpy(out, text, strnlen(text, 38));
}

// Only 16, 24 and 32 bits are recognised; any other mode depth is treated as not renderable.
bool RendersToDepth(const D3DDEVICEDESC7 &desc, DWORD bits)
{
    switch (bits) {
    case 32: return desc.dwDeviceRenderBitDepth & DDBD_32;
    case 24: return desc.dwDeviceRenderBitDepth & DDBD_24;
    case 16: return desc.dwDeviceRenderBitDepth & DDBD_16;
    default: return false;
    }
}

DWORD Bits(const DDSURFACEDESC2 &mode) { return mode.ddpfPixelFormat.dwRGBBitCount; }

} // namespace

// Each record allocates and owns its mode list; the destructor deletes the list but not the modes
// in it.
D3DEnum_DeviceInfo::D3DEnum_DeviceInfo()
    : name{}, device_guid(nullptr), device_desc{}, hardware(0), driver_guid(nullptr), driver_caps{},
      modes(new TListMy), device_guid_storage{}, driver_guid_storage{}, mode_count(0)
{
}

// The mode copies are freed with the whole list (D3DEnum_FreeDeviceList).
D3DEnum_DeviceInfo::~D3DEnum_DeviceInfo() { delete modes; }

// Modes are deleted before their device, because the device's destructor frees only the list that
// holds them.
void D3DEnum_FreeDeviceList()
{
    for (int32_t d = 0; d < D3DEnum_Devices.GetCount(); ++d) {
        D3DEnum_DeviceInfo *device = D3DEnum_Device(d);
        if (!device)
            continue;
        for (int32_t m = 0; m < device->modes->GetCount(); ++m)
            delete D3DEnum_Mode(device, m);
        delete device;
    }
    D3DEnum_Devices.Clear();
}

D3DEnum_DeviceInfo *D3DEnum_Device(int32_t index)
{
    return static_cast<D3DEnum_DeviceInfo *>(D3DEnum_Devices.GetItem(index));
}

DDSURFACEDESC2 *D3DEnum_Mode(D3DEnum_DeviceInfo *device, int32_t index)
{
    return device ? static_cast<DDSURFACEDESC2 *>(device->modes->GetItem(index)) : nullptr;
}

HRESULT D3DEnum_ListDevices(D3DEnum_DeviceFilter devices, D3DEnum_ModeFilter modes)
{
    device_filter = devices;
    mode_filter = modes;
    // The flags also ask for secondary and non-display drivers, not just the primary one.
    DirectDrawEnumerateExA(D3DEnum_OnDriver, nullptr,
                           DDENUM_ATTACHEDSECONDARYDEVICES | DDENUM_DETACHEDSECONDARYDEVICES |
                               DDENUM_NONDISPLAYDEVICES);
    if (devices_seen == 0)
        return D3DENUMERR_NODEVICE;
    if (devices_accepted == 0)
        return D3DENUMERR_NOCOMPATIBLEDEVICES;
    return S_OK;
}

BOOL WINAPI D3DEnum_OnDriver(GUID *guid, LPSTR description, LPSTR, LPVOID, HMONITOR)
{
    IDirectDraw7 *direct_draw = nullptr;
    // A driver that cannot be created, or that has no Direct3D 7 interface, is skipped and
    // enumeration continues.
    if (FAILED(DirectDrawCreateEx(guid, reinterpret_cast<void **>(&direct_draw), IID_IDirectDraw7, nullptr)))
        return DDENUMRET_OK;
    IDirect3D7 *direct3d = nullptr;
    if (FAILED(direct_draw->QueryInterface(IID_IDirect3D7, reinterpret_cast<void **>(&direct3d)))) {
        direct_draw->Release();
        return DDENUMRET_OK;
    }

    ScratchDriver driver{};
    CopyName(driver.name, description);
    driver.driver_caps.dwSize = sizeof(DDCAPS);
    DDCAPS emulation_caps{};
    emulation_caps.dwSize = sizeof(DDCAPS);
    direct_draw->GetCaps(&driver.driver_caps, &emulation_caps);
    // The GUID is copied into the scratch record so that driver_guid points at storage the record
    // owns.
    if (guid) {
        driver.driver_guid_storage = *guid;
        driver.driver_guid = &driver.driver_guid_storage;
    }

    // Modes are gathered before devices, because each device picks its own modes from this list.
    direct_draw->EnumDisplayModes(0, nullptr, &driver, D3DEnum_OnMode);
    if (!driver.modes.empty())
        qsort(driver.modes.data(), driver.modes.size(), sizeof(DDSURFACEDESC2), D3DEnum_CompareModes);
    direct3d->EnumDevices(D3DEnum_OnDevice, &driver);

    direct3d->Release();
    direct_draw->Release();
    return DDENUMRET_OK;
}

HRESULT WINAPI D3DEnum_OnMode(LPDDSURFACEDESC2 mode, LPVOID context)
{
    auto *driver = static_cast<ScratchDriver *>(context);
    // A filter result below zero (a failure code) drops the mode.
    if (mode_filter && mode_filter(mode) < 0)
        return DDENUMRET_OK;
    driver->modes.push_back(*mode);
    return DDENUMRET_OK;
}

HRESULT CALLBACK D3DEnum_OnDevice(LPSTR, LPSTR name, LPD3DDEVICEDESC7 desc, LPVOID context)
{
    auto *driver = static_cast<ScratchDriver *>(context);
    // Every device offered is counted, including those rejected below.
    ++devices_seen;

    auto *info = new D3DEnum_DeviceInfo;
    info->hardware = desc->dwDevCaps & D3DDEVCAPS_HWRASTERIZATION;
    info->device_desc = *desc;
    info->device_guid_storage = desc->deviceGUID;
    info->device_guid = &info->device_guid_storage;
    info->driver_caps = driver->driver_caps;
    // A secondary driver's device takes the driver's description as its name; the primary driver's
    // device takes the device name.
    if (driver->driver_guid) {
        info->driver_guid_storage = *driver->driver_guid;
        info->driver_guid = &info->driver_guid_storage;
        CopyName(info->name, driver->name);
    } else {
        CopyName(info->name, name);
    }

    // A secondary driver is only of use with a hardware device.
    if ((info->driver_guid && !info->hardware) ||
        (device_filter && device_filter(&info->driver_caps, &info->device_desc) < 0)) {
        delete info;
        return D3DENUMRET_OK;
    }

    // Each device gets its own copies of the modes it can render, and D3DEnum_FreeDeviceList frees
    // them.
    for (const DDSURFACEDESC2 &mode : driver->modes) {
        if (!RendersToDepth(*desc, Bits(mode)))
            continue;
        info->modes->Add(new DDSURFACEDESC2(mode));
        ++info->mode_count;
    }
    // A device left with no usable mode is dropped; it counts as seen but not as accepted.
    if (info->mode_count == 0) {
        delete info;
        return D3DENUMRET_OK;
    }
    D3DEnum_Devices.Add(info);
    ++devices_accepted;
    return D3DENUMRET_OK;
}

// Example: 800x600x16 sorts before 800x600x32, which sorts before 1024x768x16.
int D3DEnum_CompareModes(const void *first, const void *second)
{
    const auto *a = static_cast<const DDSURFACEDESC2 *>(first);
    const auto *b = static_cast<const DDSURFACEDESC2 *>(second);
    const DWORD ka[3] = {a->dwWidth, a->dwHeight, Bits(*a)};
    const DWORD kb[3] = {b->dwWidth, b->dwHeight, Bits(*b)};
    for (int i = 0; i < 3; ++i) {
        if (ka[i] < kb[i])
            return -1;
        if (ka[i] > kb[i])
            return 1;
    }
    return 0;
}

HRESULT D3DEnum_AcceptDevice(DDCAPS *, D3DDEVICEDESC7 *) { return S_OK; }

// Accepts widths of 640, 800 or at least 1024, heights of at least 480, and 16, 24 or 32 bits. For
// example, 720x480 is rejected and 1152x864x16 is accepted.
HRESULT D3DEnum_AcceptMode(DDSURFACEDESC2 *mode)
{
    const DWORD width = mode->dwWidth, height = mode->dwHeight, bits = Bits(*mode);
    if (width != 640 && width != 800 && width < 1024)
        return E_FAIL;
    if (height < 480)
        return E_FAIL;
    if (bits != 16 && bits != 24 && bits != 32)
        return E_FAIL;
    return S_OK;
}

HRESULT D3DEnum_BuildDeviceList()
{
    if (FAILED(D3DEnum_ListDevices(D3DEnum_AcceptDevice, D3DEnum_AcceptMode)))
        return E_FAIL;
    // Each pass swaps a software device with a following hardware device, and count - 1 passes are
    // enough to move every hardware device to the front.
    const int32_t count = D3DEnum_Devices.GetCount();
    if (count < 2)
        return S_OK;
    // Hardware first; each group keeps its enumeration order.
    for (int32_t pass = 0; pass < count - 1; ++pass)
        for (int32_t i = 0; i + 1 < count; ++i)
            if (!D3DEnum_Device(i)->hardware && D3DEnum_Device(i + 1)->hardware)
                D3DEnum_Devices.Swap(i, i + 1);
    return S_OK;
}

// Tries the searches in order and takes the first hardware device and mode that match. If nothing
// matches, device_index and mode_index keep their values.
void D3DEnum_PickDesktopMode()
{
    const DWORD desktop_width = static_cast<DWORD>(GetSystemMetrics(SM_CXSCREEN));
    const DWORD desktop_height = static_cast<DWORD>(GetSystemMetrics(SM_CYSCREEN));

    struct Search {
        DWORD width, height, bits; // 0 bits: any mode of at least width x height
    };
    const Search searches[5] = {
        {desktop_width, desktop_height, 32},
        {desktop_width, desktop_height, 24},
        {desktop_width, desktop_height, 16},
        {800, 600, 32},
        {640, 480, 0},
    };
    for (const Search &search : searches)
        for (int32_t d = 0; d < D3DEnum_Devices.GetCount(); ++d) {
            D3DEnum_DeviceInfo *device = D3DEnum_Device(d);
            // Software devices are never picked here.
            if (!device->hardware)
                continue;
            for (int32_t m = 0; m < device->modes->GetCount(); ++m) {
                const DDSURFACEDESC2 *mode = D3DEnum_Mode(device, m);
                // In the last search, the ascending mode order makes the hit the first mode at
                // least 640 wide and 480 high.
                const bool match = search.bits
                                       ? mode->dwWidth == search.width && mode->dwHeight == search.height &&
                                             Bits(*mode) == search.bits
                                       : mode->dwWidth >= search.width && mode->dwHeight >= search.height;
                if (match) {
                    device_index = d;
                    mode_index = m;
                    return;
                }
            }
        }
}

// Returns the index of the exact width, height and bits match on the given device, or -1 when the
// device does not exist or has no such mode.
int32_t D3DEnum_FindMode(DWORD width, DWORD height, DWORD bits, int32_t device)
{
    D3DEnum_DeviceInfo *info = D3DEnum_Device(device);
    if (!info)
        return -1;
    for (int32_t m = 0; m < info->modes->GetCount(); ++m) {
        const DDSURFACEDESC2 *mode = D3DEnum_Mode(info, m);
        if (mode->dwWidth == width && mode->dwHeight == height && Bits(*mode) == bits)
            return m;
    }
    return -1;
}
