// Shared by the setup form tests: the Qt application, a fake machine of
// drivers, devices and modes, a fresh Windows directory, and user actions.
#pragma once

#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <cstdlib>
#include <string>

#include "engine/d3d_enum.h"
#include "platform/testing/d3d.h"
#include "platform/testing/display.h"
#include "settings_test_util.h"
#include "tests/engine/device_list_support.h"
#include "user/dialog_qt.h"

inline vx::testing::FakeD3DDevice FakeDevice(const char *name, bool hardware, DWORD depths, DWORD id)
{
    vx::testing::FakeD3DDevice d;
    d.description = std::string(name) + " device";
    d.name = name;
    d.desc = {};
    d.desc.dwDevCaps = hardware ? D3DDEVCAPS_HWRASTERIZATION : 0;
    d.desc.dwDeviceRenderBitDepth = depths;
    d.desc.deviceGUID.Data1 = id;
    d.desc.deviceGUID.Data2 = 0x5e7;
    return d;
}

// The machine of most tests, desktop 1024 x 768. After the enumeration's
// ordering the list is: 0 "Direct3D HAL" (16 and 32 bits, six modes),
// 1 "HAL16" (16 bits only, three modes), 2 "RGB Emulation" (six modes).
// The driver also reports modes the enumeration refuses.
class SetupFormTest : public WindowsDirTest {
protected:
    void SetUp() override
    {
        WindowsDirTest::SetUp();
        ASSERT_TRUE(vx::user::EnsureDialogApplication());
        FreeDeviceList();
        device_index = 0;
        mode_index = 0;
        vx::testing::SetDesktopSize(1024, 768);
        InstallMachine({FakeDevice("RGB Emulation", false, DDBD_16 | DDBD_32, 1),
                        FakeDevice("Direct3D HAL", true, DDBD_16 | DDBD_32, 2),
                        FakeDevice("HAL16", true, DDBD_16, 3)});
    }
    void TearDown() override
    {
        vx::testing::RemoveFakeD3D();
        vx::testing::RemoveFakeDrivers();
        vx::testing::SetDesktopSize(0, 0);
        FreeDeviceList();
        WindowsDirTest::TearDown();
    }

    static void InstallMachine(const std::vector<vx::testing::FakeD3DDevice> &devices)
    {
        vx::testing::FakeDriver driver;
        driver.primary = true;
        driver.description = "Primary Display Driver";
        driver.name = "display";
        driver.modes = {{1280, 1024, 32}, {1024, 768, 32}, {640, 480, 16}, {800, 600, 32}, {800, 600, 16},
                        {1024, 768, 16},  {640, 400, 16},  {720, 480, 32}, {800, 600, 8}};
        vx::testing::InstallFakeDrivers({driver});
        vx::testing::FakeD3DSetup setup = vx::testing::RealD3DSetup();
        setup.devices = devices;
        vx::testing::InstallFakeD3D(setup);
    }

    // The sorted modes of a 16- and 32-bit device, as the lists show them.
    static QStringList AllModeLines()
    {
        return {"640x480 (16 bits)",  "800x600 (16 bits)",  "800x600 (32 bits)",
                "1024x768 (16 bits)", "1024x768 (32 bits)", "1280x1024 (32 bits)"};
    }

    static QStringList Lines(const QComboBox *combo)
    {
        QStringList lines;
        for (int i = 0; i < combo->count(); ++i)
            lines << combo->itemText(i);
        return lines;
    }

    // Chooses line `index` with the keyboard, as a user does.
    static void Choose(QComboBox *combo, int index)
    {
        for (int guard = 0; combo->currentIndex() != index && guard < 100; ++guard)
            QTest::keyClick(combo, combo->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
        ASSERT_EQ(combo->currentIndex(), index);
    }

    // With VX_SETUP_GRAB_DIR set, the form is written there as a PNG to be
    // looked at.
    static void Grab(QWidget *form, const char *name)
    {
        if (const char *dir = std::getenv("VX_SETUP_GRAB_DIR"))
            form->grab().save(QString::fromLocal8Bit(dir) + "/" + name);
    }
};
