// Empties the device list and its counts, so that the next test's
// enumeration starts from nothing.
#pragma once

#include "engine/d3d_enum.h"

inline void FreeDeviceList()
{
    D3DEnum_FreeDeviceList();
    devices_seen = 0;
    devices_accepted = 0;
}
