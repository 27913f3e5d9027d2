// Device and video-mode enumeration: every DirectDraw driver, its display
// modes and its Direct3D 7 devices, kept in one list that the game and both
// setup tools build with this same code, so that a stored device and mode
// index means the same in all three.
#pragma once

#include "engine/tlistmy.h"
#include "platform/d3d.h"
#include "platform/ddraw.h"

// One accepted Direct3D device.
struct D3DEnum_DeviceInfo {
    D3DEnum_DeviceInfo();
    ~D3DEnum_DeviceInfo();
    D3DEnum_DeviceInfo(const D3DEnum_DeviceInfo &) = delete;
    D3DEnum_DeviceInfo &operator=(const D3DEnum_DeviceInfo &) = delete;

    // Device name (primary driver) or driver description (other drivers).
    char name[40];
    GUID *device_guid;             // -> device_guid_storage
    D3DDEVICEDESC7 device_desc;
    int32_t hardware;              // D3DDEVCAPS_HWRASTERIZATION of the description
    GUID *driver_guid;             // null for the primary display driver
    DDCAPS driver_caps;
    TListMy *modes;                // DDSURFACEDESC2 copies, ascending width, height, bits
    GUID device_guid_storage;
    GUID driver_guid_storage;
    int32_t mode_count;
};

// The accepted devices, hardware devices first.
extern TListMy D3DEnum_Devices;

// Devices the enumeration has been offered and has accepted since the
// program started; every listing adds to them.
extern int32_t devices_seen;
extern int32_t devices_accepted;

// The chosen device in D3DEnum_Devices and mode in its mode list.
extern int32_t device_index;
extern int32_t mode_index;

#define D3DENUMERR_NODEVICE ((HRESULT)0x81000002)
#define D3DENUMERR_NOCOMPATIBLEDEVICES ((HRESULT)0x81000003)

typedef HRESULT (*D3DEnum_DeviceFilter)(DDCAPS *driver_caps, D3DDEVICEDESC7 *device_desc);
typedef HRESULT (*D3DEnum_ModeFilter)(DDSURFACEDESC2 *mode);

// Frees every device record and its modes and empties the list (at
// shutdown; safe on an empty list).
void D3DEnum_FreeDeviceList();

HRESULT D3DEnum_ListDevices(D3DEnum_DeviceFilter device_filter, D3DEnum_ModeFilter mode_filter);
HRESULT D3DEnum_BuildDeviceList();
void D3DEnum_PickDesktopMode();
int32_t D3DEnum_FindMode(DWORD width, DWORD height, DWORD bits, int32_t device);

HRESULT D3DEnum_AcceptDevice(DDCAPS *driver_caps, D3DDEVICEDESC7 *device_desc);
HRESULT D3DEnum_AcceptMode(DDSURFACEDESC2 *mode);
int D3DEnum_CompareModes(const void *a, const void *b);

BOOL WINAPI D3DEnum_OnDriver(GUID *guid, LPSTR description, LPSTR name, LPVOID context, HMONITOR monitor);
HRESULT WINAPI D3DEnum_OnMode(LPDDSURFACEDESC2 mode, LPVOID context);
HRESULT CALLBACK D3DEnum_OnDevice(LPSTR description, LPSTR name, LPD3DDEVICEDESC7 desc, LPVOID context);

// The device at `index` of D3DEnum_Devices, or null.
D3DEnum_DeviceInfo *D3DEnum_Device(int32_t index);
// Mode `index` of a device, or null.
DDSURFACEDESC2 *D3DEnum_Mode(D3DEnum_DeviceInfo *device, int32_t index);
