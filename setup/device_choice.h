// The device and mode lists of both setup forms, over the enumeration the
// game uses (D3DEnum_Devices, device_index, mode_index), so that a line's
// position is the index the game takes.
#pragma once

class QComboBox;
class QString;
struct D3DEnum_DeviceInfo;

// "<name> (Hardware 3D acceleration)" or "... (Software 3D acceleration)".
QString DeviceLine(const D3DEnum_DeviceInfo *device);
// "1024x768 (32 bits)".
QString ModeLine(unsigned width, unsigned height, unsigned bits);

// Empties the device list and fills it with one line per device; with no
// device it stays empty and disabled. Then selects line device_index.
void FillDeviceList(QComboBox *devices);
// Selects line device_index, or line 0 when the index is outside the list.
void SelectDeviceLine(QComboBox *devices);
// Fills the mode list with the modes of the device chosen in `devices` and
// selects line mode_index (0 when past the modes; none when negative).
void FillModeList(QComboBox *devices, QComboBox *modes);
