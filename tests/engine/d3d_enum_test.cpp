/*
 * Checks the Direct3D device and mode enumeration against fake drivers and devices. Each test
 * fills setup_.devices, installs a driver list with Install, and builds the list. It then reads
 * the list back through Names and Modes, or checks which device and mode the pickers choose.
 * Enumeration's SetUp starts from the real setup with its devices removed and an empty list.
 * TearDown frees the list and removes the fakes and the desktop size override, so no test sees
 * another's state.
 */
#include <gtest/gtest.h>

#include "engine/d3d_enum.h"
#include "tests/engine/device_list_support.h"
#include "platform/testing/d3d.h"
#include "platform/testing/display.h"
#include "platform/user/window_system.h"

namespace {

using vx::testing::FakeD3DDevice;
using vx::testing::FakeD3DSetup;
using vx::testing::FakeDisplayMode;
using vx::testing::FakeDriver;

// GUIDs that differ only in Data1, so a device or driver can be matched by the number it was made
// with.
GUID MakeGuid(DWORD n)
{
    GUID g{};
    g.Data1 = n;
    g.Data2 = 0x7777;
    return g;
}

// hardware sets D3DDEVCAPS_HWRASTERIZATION, which the tests below show puts a device first and
// keeps it on secondary drivers. depths is a DDBD_ mask; a mode whose depth is not in it is left
// out of that device's list.
FakeD3DDevice Device(const char *name, bool hardware, DWORD depths, DWORD id)
{
    FakeD3DDevice d;
    d.description = std::string(name) + " description";
    d.name = name;
    d.desc = {};
    d.desc.dwDevCaps = hardware ? D3DDEVCAPS_HWRASTERIZATION : 0;
    d.desc.dwDeviceRenderBitDepth = depths;
    d.desc.deviceGUID = MakeGuid(id);
    return d;
}

// A primary driver has no guid, and the devices listed under it get a null driver_guid.
FakeDriver PrimaryDriver(std::vector<FakeDisplayMode> modes)
{
    FakeDriver driver;
    driver.primary = true;
    driver.description = "Primary Display Driver";
    driver.name = "display";
    driver.modes = std::move(modes);
    return driver;
}

class Enumeration : public ::testing::Test {
protected:
    void SetUp() override
    {
        setup_ = vx::testing::RealD3DSetup();
        setup_.devices.clear();
        FreeDeviceList();
    }
    void TearDown() override
    {
        FreeDeviceList();
        vx::testing::RemoveFakeD3D();
        vx::testing::RemoveFakeDrivers();
        vx::user::SetDesktopSizeOverride(0, 0);
    }

    void Install(const std::vector<FakeDriver> &drivers)
    {
        vx::testing::InstallFakeDrivers(drivers);
        vx::testing::InstallFakeD3D(setup_);
    }

    static std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (int i = 0; i < D3DEnum_Devices.GetCount(); ++i)
            names.push_back(D3DEnum_Device(i)->name);
        return names;
    }

    static std::vector<std::vector<DWORD>> Modes(int device)
    {
        std::vector<std::vector<DWORD>> modes;
        D3DEnum_DeviceInfo *info = D3DEnum_Device(device);
        for (int m = 0; m < info->modes->GetCount(); ++m) {
            DDSURFACEDESC2 *mode = D3DEnum_Mode(info, m);
            modes.push_back({mode->dwWidth, mode->dwHeight, mode->ddpfPixelFormat.dwRGBBitCount});
        }
        return modes;
    }

    FakeD3DSetup setup_;
};

// Accepted: 640x480, 800x600, 1024x768 and 1152x864 at 16, 24 or 32 bits. The rejected cases
// either pair such a size with 8 bits or use another size: 1000x600, 640x400, 720x480, 1280x479,
// and 1920x1080 at 15 bits.
TEST(AcceptMode, WidthsHeightsAndDepthsOfTheRule)
{
    struct Case {
        DWORD width, height, bits;
        bool accepted;
    } cases[] = {
        {640, 480, 16, true},   {800, 600, 24, true},   {1024, 768, 32, true}, {1152, 864, 32, true},
        {1000, 600, 32, false}, {640, 400, 16, false},  {800, 600, 8, false},  {720, 480, 16, false},
        {1920, 1080, 15, false}, {1280, 479, 32, false},
    };
    for (const Case &c : cases) {
        DDSURFACEDESC2 mode{};
        mode.dwWidth = c.width;
        mode.dwHeight = c.height;
        mode.ddpfPixelFormat.dwRGBBitCount = c.bits;
        EXPECT_EQ(D3DEnum_AcceptMode(&mode) == S_OK, c.accepted) << c.width << "x" << c.height << "x" << c.bits;
    }
}

TEST_F(Enumeration, ModesAreFilteredSortedAndKeptByRenderDepth)
{
    setup_.devices = {Device("Only16", true, DDBD_16, 1), Device("Both", true, DDBD_16 | DDBD_32, 2)};
    // 640x400 and the 8-bit mode fail AcceptMode. The rest sort by width, then height, then depth,
    // and Only16 keeps only its two 16-bit modes against Both's four.
    Install({PrimaryDriver({{1024, 768, 32}, {640, 480, 16}, {800, 600, 32}, {640, 400, 16}, {1024, 768, 16},
                            {640, 480, 8}})});
    ASSERT_EQ(D3DEnum_BuildDeviceList(), S_OK);
    ASSERT_EQ(Names(), (std::vector<std::string>{"Only16", "Both"}));
    EXPECT_EQ(Modes(0), (std::vector<std::vector<DWORD>>{{640, 480, 16}, {1024, 768, 16}}));
    EXPECT_EQ(Modes(1),
              (std::vector<std::vector<DWORD>>{{640, 480, 16}, {800, 600, 32}, {1024, 768, 16}, {1024, 768, 32}}));
    EXPECT_EQ(D3DEnum_Device(1)->mode_count, 4);
    EXPECT_EQ(D3DEnum_Device(0)->driver_guid, nullptr) << "the primary driver has no GUID";
    EXPECT_EQ(*D3DEnum_Device(1)->device_guid, MakeGuid(2));
}

TEST_F(Enumeration, HardwareComesFirstAndEachGroupKeepsItsOrder)
{
    // Hard is listed last but comes first; the two software devices keep their relative order.
    setup_.devices = {Device("SoftA", false, DDBD_32, 1), Device("SoftB", false, DDBD_32, 2),
                      Device("Hard", true, DDBD_32, 3)};
    Install({PrimaryDriver({{800, 600, 32}})});
    ASSERT_EQ(D3DEnum_BuildDeviceList(), S_OK);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Hard", "SoftA", "SoftB"}));
}

TEST_F(Enumeration, SecondaryDriversGiveOnlyHardwareDevicesNamedByTheDriver)
{
    setup_.devices = {Device("Soft", false, DDBD_32, 1), Device("Hard", true, DDBD_32, 2)};
    FakeDriver second;
    second.guid = MakeGuid(99);
    second.description = "Second Display Adapter";
    second.name = "display2";
    second.modes = {{1024, 768, 32}};
    Install({PrimaryDriver({{800, 600, 32}}), second});
    ASSERT_EQ(D3DEnum_BuildDeviceList(), S_OK);
    // The secondary driver contributes only its hardware device, named by the driver's description
    // and carrying the driver's GUID. That entry sits between the primary driver's hardware and
    // software devices.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Hard", "Second Display Adapter", "Soft"}));
    ASSERT_NE(D3DEnum_Device(1)->driver_guid, nullptr);
    EXPECT_EQ(*D3DEnum_Device(1)->driver_guid, MakeGuid(99));
}

TEST_F(Enumeration, DevicesWithoutModesAreDroppedAndAnEmptyListFails)
{
    // The device renders only at 24 bits and no mode has that depth, so it has no modes and is
    // dropped, leaving the list empty.
    setup_.devices = {Device("Only24", true, DDBD_24, 1)};
    Install({PrimaryDriver({{800, 600, 32}, {800, 600, 16}})});
    EXPECT_EQ(D3DEnum_ListDevices(D3DEnum_AcceptDevice, D3DEnum_AcceptMode), D3DENUMERR_NOCOMPATIBLEDEVICES);
    EXPECT_EQ(D3DEnum_Devices.GetCount(), 0);
}

TEST_F(Enumeration, NoDeviceAtAll)
{
    Install({PrimaryDriver({{800, 600, 32}})});
    EXPECT_EQ(D3DEnum_ListDevices(nullptr, nullptr), D3DENUMERR_NODEVICE);
    EXPECT_EQ(D3DEnum_BuildDeviceList(), E_FAIL);
    // Set before the pick so that an unchanged value can be seen afterwards.
    device_index = 3;
    mode_index = 4;
    D3DEnum_PickDesktopMode();
    EXPECT_EQ(device_index, 3) << "an empty list changes nothing";
    EXPECT_EQ(mode_index, 4);
}

struct DesktopCase {
    const char *what;
    int desktop_w, desktop_h;
    std::vector<FakeD3DDevice> devices;
    std::vector<FakeDisplayMode> modes;
    int device, mode; // expected; -1 = unchanged
};

class DesktopPick : public Enumeration, public ::testing::WithParamInterface<DesktopCase> {};

TEST_P(DesktopPick, FiveSearchesOverHardwareDevices)
{
    const DesktopCase &c = GetParam();
    vx::user::SetDesktopSizeOverride(c.desktop_w, c.desktop_h);
    setup_.devices = c.devices;
    Install({PrimaryDriver(c.modes)});
    // The result is not checked: the software-only case still builds a list, and the pick is
    // expected to find nothing in it.
    D3DEnum_BuildDeviceList();
    device_index = -1;
    mode_index = -1;
    D3DEnum_PickDesktopMode();
    EXPECT_EQ(device_index, c.device) << c.what;
    EXPECT_EQ(mode_index, c.mode) << c.what;
}

// Each case gives the desktop size, the devices and the primary driver's modes, then the device
// and mode index expected in the sorted lists. The second case has no hardware device, so nothing
// is picked. The fourth has no 1920x1080 mode and falls back to 800x600x32, index 1 once sorted.
INSTANTIATE_TEST_SUITE_P(
    Cases, DesktopPick,
    ::testing::Values(
        // Modes sort to 1024x768x16 (0), 1024x768x32 (1).
        DesktopCase{"desktop size at 32 bits", 1024, 768, {Device("Hard", true, DDBD_16 | DDBD_32, 1)},
                    {{1024, 768, 16}, {1024, 768, 32}}, 0, 1},
        DesktopCase{"only a software device offers it", 1024, 768, {Device("Soft", false, DDBD_16 | DDBD_32, 1)},
                    {{1024, 768, 16}, {1024, 768, 32}}, -1, -1},
        DesktopCase{"desktop size at 16 bits when nothing deeper", 1280, 1024, {Device("Hard", true, DDBD_16, 1)},
                    {{800, 600, 16}, {1280, 1024, 16}}, 0, 1},
        // Sorted: 640x480x32 (0), 800x600x32 (1).
        DesktopCase{"800x600x32 without a desktop-sized mode", 1920, 1080, {Device("Hard", true, DDBD_32, 1)},
                    {{640, 480, 32}, {800, 600, 32}}, 0, 1},
        // The hardware device sorts first; with no 32-bit mode, the fifth
        // search takes its first mode.
        DesktopCase{"first mode of at least 640x480", 1920, 1080,
                    {Device("Soft", false, DDBD_32, 1), Device("Hard16", true, DDBD_16, 2)},
                    {{640, 480, 16}, {1024, 768, 16}, {800, 600, 32}}, 0, 0}));

TEST_F(Enumeration, FindModeByTheThreeValues)
{
    setup_.devices = {Device("Hard", true, DDBD_16 | DDBD_32, 1)};
    Install({PrimaryDriver({{800, 600, 32}, {640, 480, 16}, {800, 600, 16}})});
    ASSERT_EQ(D3DEnum_BuildDeviceList(), S_OK);
    // The modes sort to 640x480x16 (0), 800x600x16 (1) and 800x600x32 (2); FindMode returns that
    // position in device 0's list.
    EXPECT_EQ(D3DEnum_FindMode(640, 480, 16, 0), 0);
    EXPECT_EQ(D3DEnum_FindMode(800, 600, 16, 0), 1);
    EXPECT_EQ(D3DEnum_FindMode(800, 600, 32, 0), 2);
    // No mode has 24 bits, and devices 1 and -1 are outside a list of one device, so each of these
    // gives -1.
    EXPECT_EQ(D3DEnum_FindMode(800, 600, 24, 0), -1);
    EXPECT_EQ(D3DEnum_FindMode(800, 600, 32, 1), -1);
    EXPECT_EQ(D3DEnum_FindMode(800, 600, 32, -1), -1);
}

} // namespace
