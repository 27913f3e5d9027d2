// Empties the device list and its counts for the next enumeration. The
// program keeps its records to the end; a test frees them so that leak
// checks stay quiet and the next test starts from nothing.
#pragma once

#include "engine/d3d_enum.h"

inline void FreeDeviceList()
{
    for (int32_t d = 0; d < D3DEnum_Devices.GetCount(); ++d) {
        D3DEnum_DeviceInfo *device = D3DEnum_Device(d);
        for (int32_t m = 0; m < device->modes->GetCount(); ++m)
            delete D3DEnum_Mode(device, m);
        delete device;
    }
    D3DEnum_Devices.Clear();
    devices_seen = 0;
    devices_accepted = 0;
}
