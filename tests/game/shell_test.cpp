// The shell's own rules: a display set-up with no device, the frame-rate
// figure, and the pause across activity changes.
#include <gtest/gtest.h>

#include "combat/world.h"
#include "engine/app.h"
#include "engine/d3d_enum.h"
#include "engine/display.h"
#include "engine/globals.h"
#include "engine/material.h"
#include "engine/scene_node.h"
#include "game/app_shell.h"
#include "game/display_setup.h"
#include "platform/kernel.h"
#include "platform/testing/clock.h"
#include "platform/testing/d3d.h"
#include "platform/testing/display.h"
#include "platform/testing/input.h"

namespace {

// Registers the window class with MainWndProc once per process; the flag stays false if
// registration fails, so the next call tries again. It then makes an 800 by 600 popup on that
// class, and every call gives a new window.
HWND MakeGameWindow()
{
    static bool registered = false;
    if (!registered) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = MainWndProc;
        wc.lpszClassName = "Brixel";
        registered = RegisterClassA(&wc) != 0;
    }
    return CreateWindowExA(0, "Brixel", "Vexmoor Minigame", WS_POPUP, 100, 100, 800, 600, nullptr, nullptr, nullptr,
                           nullptr);
}

TEST(SetupDisplay, WithoutAnyDeviceFailsThroughTheFailureRoutine)
{
    // A copy of the fake setup with every device removed, so the list built from it is empty.
    vx::testing::FakeD3DSetup none = vx::testing::RealD3DSetup();
    none.devices.clear();
    vx::testing::InstallFakeD3D(none);
    D3DEnum_BuildDeviceList();
    ASSERT_EQ(D3DEnum_Devices.GetCount(), 0);
    // Both indexes point past the empty list, so SetupDisplay has no device that they could pick.
    device_index = 5;
    mode_index = 7;

    HWND window = MakeGameWindow();
    ASSERT_NE(window, nullptr);
    // direct_draw is made here so that the test can see the failure routine release it and set it
    // back to null.
    ASSERT_EQ(DirectDrawCreateEx(nullptr, reinterpret_cast<void **>(&direct_draw), IID_IDirectDraw7, nullptr), DD_OK);
    windowed = 0;
    EXPECT_TRUE(FAILED(SetupDisplay(window)));
    EXPECT_FALSE(IsWindow(window)) << "the failure routine destroys the window";
    EXPECT_EQ(direct_draw, nullptr) << "and shuts everything down";
    EXPECT_EQ(primary_surface, nullptr);
    vx::testing::RemoveFakeD3D();
}

// Everything start-up built is freed again: the models with their
// materials, and the device list, which lives outside the display.
TEST(Shutdown, FreesTheModelsTheirMaterialsAndTheDeviceList)
{
    vx::testing::InstallFakeD3D(vx::testing::RealD3DSetup());
    ASSERT_EQ(D3DEnum_BuildDeviceList(), S_OK);
    ASSERT_GT(D3DEnum_Devices.GetCount(), 0);
    model_list.Add(new SceneNode);
    material_list.Add(new Material{});
    ASSERT_EQ(DirectDrawCreateEx(nullptr, reinterpret_cast<void **>(&direct_draw), IID_IDirectDraw7, nullptr), DD_OK);
    // ShutdownAll takes a null argument and returns 0, and it empties the model, material and
    // device lists even though no display was set up.
    EXPECT_EQ(ShutdownAll(nullptr), 0);
    EXPECT_EQ(direct_draw, nullptr);
    EXPECT_EQ(model_list.GetCount(), 0);
    EXPECT_EQ(material_list.GetCount(), 0);
    EXPECT_EQ(D3DEnum_Devices.GetCount(), 0);
    // A second run finds nothing left to do.
    EXPECT_EQ(ShutdownAll(nullptr), 0);
    vx::testing::RemoveFakeD3D();
}

class FrameRate : public ::testing::Test {
protected:
    // A 64 by 48 offscreen surface, made at normal cooperation with no window, stands in as the
    // back buffer that RenderFrame draws on. ResetFrameRate makes each test start counting from
    // zero frames.
    void SetUp() override
    {
        ASSERT_EQ(DirectDrawCreateEx(nullptr, reinterpret_cast<void **>(&direct_draw), IID_IDirectDraw7, nullptr),
                  DD_OK);
        ASSERT_EQ(direct_draw->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
        DDSURFACEDESC2 desc{};
        desc.dwSize = sizeof desc;
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
        desc.dwWidth = 64;
        desc.dwHeight = 48;
        ASSERT_EQ(direct_draw->CreateSurface(&desc, &back_buffer, nullptr), DD_OK);
        app_state = 2; // a GUI page: no 3D device needed
        ResetFrameRate();
    }
    // The surface is released before the DirectDraw object that made it, and the real tick count
    // comes back so that later tests run on the real clock.
    void TearDown() override
    {
        back_buffer->Release();
        back_buffer = nullptr;
        direct_draw->Release();
        direct_draw = nullptr;
        vx::testing::UseRealTickCount();
    }
};

TEST_F(FrameRate, TheFirstFigureIsTheRateOverTheFirst25Frames)
{
    // A large start value shows that the figure is timed from the first frame, not from the time
    // the program started.
    vx::testing::SetTickCount(5000000); // long after the program started
    for (int frame = 1; frame <= 25; ++frame) {
        RenderFrame(nullptr);
        EXPECT_EQ(frames_per_second, 0.0f) << "0 until the first measurement, frame " << frame;
        vx::testing::AdvanceTickCount(40);
    }
    // The 26th call closes the first span: 25 frames of 40 ms each make 1000 ms, so the figure is
    // 25 frames per second.
    RenderFrame(nullptr);
    EXPECT_FLOAT_EQ(frames_per_second, 25.0f) << "25 frames of 40 ms";
    // The next 25 frames, 20 ms apart, make 500 ms, so the figure becomes 50.
    for (int frame = 0; frame < 25; ++frame) {
        vx::testing::AdvanceTickCount(20);
        RenderFrame(nullptr);
    }
    EXPECT_FLOAT_EQ(frames_per_second, 50.0f);
}

TEST_F(FrameRate, TwentyFiveFramesWithinOneMillisecondDoNotDivideByZero)
{
    vx::testing::SetTickCount(1000);
    // The clock never moves during these 26 calls. The expected figure of 25 frames per 0.001 s,
    // which is 25000, means the measured span is counted as at least 1 ms.
    for (int frame = 0; frame < 26; ++frame)
        RenderFrame(nullptr);
    EXPECT_FLOAT_EQ(frames_per_second, 25000.0f);
}

TEST(Activity, ThePauseKeyStaysWhileTheWindowKeepsItsActivity)
{
    HWND window = MakeGameWindow();
    ASSERT_NE(window, nullptr);
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateActivity(window);
    EXPECT_EQ(app_active, 1);
    EXPECT_EQ(game_world.paused, 0);

    game_world.paused = 1; // the Pause key
    UpdateActivity(window);
    EXPECT_EQ(game_world.paused, 1) << "an idle pass of an active window keeps the pause";

    // Losing activity leaves the pause set. Getting activity back clears the pause, even though
    // the Pause key set it.
    vx::testing::SetWindowActive(window, false);
    UpdateActivity(window);
    EXPECT_EQ(app_active, 0);
    EXPECT_EQ(game_world.paused, 1);
    vx::testing::SetWindowActive(window, true);
    UpdateActivity(window);
    EXPECT_EQ(game_world.paused, 0) << "coming back clears it";

    // Minimising the window counts as losing activity, so the game is paused again.
    vx::testing::SetWindowMinimized(window, true);
    UpdateActivity(window);
    EXPECT_EQ(game_world.paused, 1);
    DestroyWindow(window);
}

} // namespace
