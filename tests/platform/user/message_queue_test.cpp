#include <gtest/gtest.h>

#include <vector>

#include "platform/kernel.h"
#include "platform/testing/input.h"
#include "platform/user.h"

namespace {

struct Seen {
    UINT message;
    WPARAM wparam;
};
std::vector<Seen> seen;

LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_KEYDOWN || message == WM_KEYUP || message == WM_CHAR || message == WM_USER ||
        message == WM_CLOSE || message == WM_DESTROY)
        seen.push_back({message, wparam});
    if (message == WM_DESTROY) {
        PostQuitMessage(7);
        return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

class MessageQueue : public ::testing::Test {
protected:
    void SetUp() override
    {
        static bool registered = false;
        if (!registered) {
            WNDCLASSA wc{};
            wc.lpfnWndProc = RecordingProc;
            wc.lpszClassName = "QueueTest";
            ASSERT_NE(RegisterClassA(&wc), 0);
            registered = true;
        }
        window_ = CreateWindowExA(0, "QueueTest", "queue", WS_POPUP, 10, 10, 320, 240, nullptr, nullptr, nullptr,
                                  nullptr);
        ASSERT_NE(window_, nullptr);
        ShowWindow(window_, SW_SHOWNORMAL);
        seen.clear();
    }
    void TearDown() override
    {
        if (IsWindow(window_))
            DestroyWindow(window_);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }

    // Dispatches everything that waits, as the game's loop does.
    int Drain()
    {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT)
                return static_cast<int>(msg.wParam);
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        return -1;
    }

    HWND window_ = nullptr;
};

TEST_F(MessageQueue, InjectedKeysReachTheWindowProcedureWithVirtualKeys)
{
    vx::testing::InjectKeyDown(window_, VK_LEFT);
    vx::testing::InjectKeyDown(window_, 'A');
    vx::testing::InjectKeyUp(window_, VK_LEFT);
    vx::testing::InjectKeyDown(window_, VK_PAUSE);
    Drain();
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0].message, static_cast<UINT>(WM_KEYDOWN));
    EXPECT_EQ(seen[0].wparam, static_cast<WPARAM>(VK_LEFT));
    EXPECT_EQ(seen[1].message, static_cast<UINT>(WM_KEYDOWN));
    EXPECT_EQ(seen[1].wparam, static_cast<WPARAM>('A'));
    EXPECT_EQ(seen[2].message, static_cast<UINT>(WM_CHAR)) << "TranslateMessage makes a character of a letter";
    EXPECT_EQ(seen[2].wparam, static_cast<WPARAM>('a'));
    EXPECT_EQ(seen[3].message, static_cast<UINT>(WM_KEYUP));
    EXPECT_EQ(seen[4].wparam, static_cast<WPARAM>(VK_PAUSE));
}

TEST_F(MessageQueue, PeekWithoutRemoveLeavesTheMessage)
{
    PostMessageA(window_, WM_USER, 42, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER));
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.wParam, 42u);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
}

TEST_F(MessageQueue, CloseDestroysAndQuitCarriesTheExitCode)
{
    PostMessageA(window_, WM_CLOSE, 0, 0);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 7u);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].message, static_cast<UINT>(WM_CLOSE));
    EXPECT_EQ(seen[1].message, static_cast<UINT>(WM_DESTROY));
    EXPECT_FALSE(IsWindow(window_));
    EXPECT_FALSE(PostMessageA(window_, WM_USER, 0, 0)) << "a destroyed window takes no messages";
}

TEST_F(MessageQueue, WaitMessageReturnsOnceAMessageWaits)
{
    vx::testing::InjectKeyDown(window_, VK_SPACE);
    EXPECT_TRUE(WaitMessage());
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_KEYDOWN));
    EXPECT_EQ(msg.wParam, static_cast<WPARAM>(VK_SPACE));
}

TEST_F(MessageQueue, FilterByRangeAndWindow)
{
    PostMessageA(window_, WM_USER + 5, 0, 0);
    PostMessageA(window_, WM_USER, 1, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, window_, WM_USER, WM_USER, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 1u);
    EXPECT_FALSE(PeekMessageA(&msg, window_, WM_USER, WM_USER, PM_REMOVE));
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 5));
}

} // namespace
