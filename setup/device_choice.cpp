/*
 * Fills the setup forms' device and mode lists from the game's device enumeration and selects the
 * lines that the globals device_index and mode_index name. FillDeviceList ends by selecting a
 * device line. FillModeList lists the modes of whichever device line is current, so it has to come
 * after that selection. It also puts mode_index back to 0 when that index lies past the new list.
 */
#include "setup/device_choice.h"

#include <QComboBox>
#include <QString>

#include "engine/d3d_enum.h"
#include "setup/form_controls.h"

QString DeviceLine(const D3DEnum_DeviceInfo *device)
{
    return FromAnsi(device->name) +
           (device->hardware ? QStringLiteral(" (Hardware 3D acceleration)")
                             : QStringLiteral(" (Software 3D acceleration)"));
}

QString ModeLine(unsigned width, unsigned height, unsigned bits)
{
    return QString::number(width) + "x" + QString::number(height) + " (" + QString::number(bits) + " bits)";
}

void SelectDeviceLine(QComboBox *devices)
{
    const int32_t count = D3DEnum_Devices.GetCount();
    if (count == 0)
        return;
    devices->setCurrentIndex(device_index < 0 || device_index >= count ? 0 : device_index);
}

void FillDeviceList(QComboBox *devices)
{
    devices->clear();
    const int32_t count = D3DEnum_Devices.GetCount();
    if (count == 0) {
        devices->setEnabled(false);
        return;
    }
    for (int32_t i = 0; i < count; ++i)
        devices->addItem(DeviceLine(D3DEnum_Device(i)));
    SelectDeviceLine(devices);
}

void FillModeList(QComboBox *devices, QComboBox *modes)
{
    modes->setEnabled(true);
    modes->clear();
    D3DEnum_DeviceInfo *device = D3DEnum_Device(devices->currentIndex());
    if (!device || device->modes->GetCount() == 0) {
        modes->setEnabled(false);
        return;
    }
    for (int32_t m = 0; m < device->modes->GetCount(); ++m) {
        const DDSURFACEDESC2 *mode = D3DEnum_Mode(device, m);
        modes->addItem(ModeLine(mode->dwWidth, mode->dwHeight, mode->ddpfPixelFormat.dwRGBBitCount));
    }
    // Only an index past the end is reset. A negative one stays as it is, and SetItemIndex then
    // selects no line.
    if (mode_index >= modes->count())
        mode_index = 0;
    SetItemIndex(modes, mode_index);
}
