/*
 * Checks window basics of the platform layer: class registration, window and client rectangles,
 * destruction, activity with its observers, and full screen on an overridden desktop size. Every
 * test makes its window through MakeWindow, whose procedure counts WM_DESTROY in destroy_count,
 * and destroys it before it ends.
 */
#include <gtest/gtest.h>

#include "platform/testing/input.h"
#include "platform/user.h"
#include "platform/user/window_system.h"

namespace {

int destroy_count = 0;

LRESULT CALLBACK CountingProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_DESTROY)
        ++destroy_count;
    return DefWindowProcA(window, message, wparam, lparam);
}

HWND MakeWindow()
{
    static bool registered = false;
    // Registers once per process; a second registration under the same name would fail, as the
    // first test shows.
    if (!registered) {
        WNDCLASSA wc{};
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = CountingProc;
        wc.lpszClassName = "Brixel";
        registered = RegisterClassA(&wc) != 0;
    }
    return CreateWindowExA(0, "Brixel", "Test", WS_POPUP, 100, 100, 800, 600, nullptr, nullptr, nullptr, nullptr);
}

TEST(Windows, ClassNamesAreRegisteredOnceAndMatchedCaseBlind)
{
    HWND w = MakeWindow();
    ASSERT_NE(w, nullptr);
    WNDCLASSA again{};
    again.lpfnWndProc = CountingProc;
    again.lpszClassName = "BRIXEL";
    // "BRIXEL" differs from the registered "Brixel" only in case, so registering it fails.
    EXPECT_EQ(RegisterClassA(&again), 0);
    EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    DestroyWindow(w);
}

TEST(Windows, RectanglesAndDestruction)
{
    HWND w = MakeWindow();
    ASSERT_NE(w, nullptr);
    RECT r;
    ASSERT_TRUE(GetWindowRect(w, &r));
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.top, 100);
    EXPECT_EQ(r.right, 900);
    EXPECT_EQ(r.bottom, 700);
    ASSERT_TRUE(GetClientRect(w, &r));
    // A WS_POPUP window has no frame, so its client area is the full 800 x 600.
    EXPECT_EQ(r.right, 800);
    EXPECT_EQ(r.bottom, 600);
    POINT p{5, 6};
    ClientToScreen(w, &p);
    EXPECT_EQ(p.x, 105);
    EXPECT_EQ(p.y, 106);

    destroy_count = 0;
    EXPECT_TRUE(DestroyWindow(w));
    EXPECT_EQ(destroy_count, 1);
    // A second DestroyWindow on the same handle fails and sends no second WM_DESTROY.
    EXPECT_FALSE(DestroyWindow(w));
    EXPECT_EQ(destroy_count, 1);
    EXPECT_FALSE(GetWindowRect(w, &r));
}

TEST(Windows, ActivityFollowsShowingFocusAndMinimising)
{
    HWND w = MakeWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_NE(GetForegroundWindow(), w) << "hidden until shown";
    ShowWindow(w, SW_SHOWNORMAL);
    EXPECT_EQ(GetForegroundWindow(), w);
    EXPECT_FALSE(IsIconic(w));

    // Statics, because the observer is a lambda without captures, made into a function pointer, so
    // it can reach only static data.
    static int changes;
    static bool last_active;
    changes = 0;
    auto observer = [](HWND, bool active, void *) {
        ++changes;
        last_active = active;
    };
    vx::user::AddActivationObserver(observer, nullptr);
    vx::testing::SetWindowActive(w, false);
    EXPECT_EQ(GetForegroundWindow(), nullptr);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(last_active);
    vx::testing::SetWindowActive(w, true);
    vx::testing::SetWindowMinimized(w, true);
    EXPECT_TRUE(IsIconic(w));
    EXPECT_FALSE(vx::user::IsWindowActive(w));
    EXPECT_FALSE(last_active);
    vx::testing::SetWindowMinimized(w, false);
    EXPECT_TRUE(last_active);
    // Four changes: made inactive, made active, minimised (inactive) and restored (active).
    EXPECT_EQ(changes, 4);
    vx::user::RemoveActivationObserver(observer, nullptr);
    DestroyWindow(w);
    EXPECT_EQ(GetForegroundWindow(), nullptr);
}

TEST(Windows, FullScreenCoversTheDesktopAndActivates)
{
    // The platform layer then reports this desktop size through GetSystemMetrics; it is set again
    // at the end of the test.
    vx::user::SetDesktopSizeOverride(1280, 720);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 720);
    HWND w = MakeWindow();
    ASSERT_NE(w, nullptr);
    vx::user::EnterFullScreen(w);
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r.right - r.left, 1280);
    EXPECT_EQ(r.bottom - r.top, 720);
    EXPECT_TRUE(vx::user::IsWindowActive(w));
    vx::user::LeaveFullScreen(w);
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, 100);
    // Leaving full screen puts back the window's own rectangle, 100 to 900 across.
    EXPECT_EQ(r.right, 900);
    DestroyWindow(w);
    vx::user::SetDesktopSizeOverride(0, 0);
}

} // namespace
