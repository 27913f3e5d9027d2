/*
 * Checks the platform's message queue through one window class whose procedure appends selected
 * messages, with their wParam, to the global seen. The fixture creates and shows a window, drains
 * the queue and clears seen, so each test records only what it causes itself. Tests inject keys,
 * post messages, push SDL focus events or minimise the window, then drain the queue and compare
 * seen with the sequence expected. WM_DESTROY posts quit code 7, so destroying a window leaves
 * WM_QUIT waiting, and WaitGuard keeps a WaitMessage that never returns from hanging the run.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

#include "platform/kernel.h"
#include "platform/testing/input.h"
#include "platform/user.h"
#include "platform/user/window_system.h"

namespace {

// Records only the message and its wParam; lParam is not compared.
struct Seen {
    UINT message;
    WPARAM wparam;
    bool operator==(const Seen &o) const { return message == o.message && wparam == o.wparam; }
};
void PrintTo(const Seen &s, std::ostream *out) { *out << "message " << s.message << " wParam " << s.wparam; }
// A global, since the window procedure has no other place to record into; tests clear it before
// each step they check.
std::vector<Seen> seen;

LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // Only these messages are recorded, so the expected sequences list only these and ignore
    // everything else the window receives.
    if (message == WM_KEYDOWN || message == WM_KEYUP || message == WM_CHAR || message == WM_USER ||
        message == WM_CLOSE || message == WM_DESTROY || message == WM_ACTIVATE || message == WM_ACTIVATEAPP ||
        message == WM_SETFOCUS || message == WM_KILLFOCUS)
        seen.push_back({message, wparam});
    if (message == WM_DESTROY) {
        // Exit code 7 is what CloseDestroysAndQuitCarriesTheExitCode reads back from WM_QUIT.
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
            // If the assertion fails, SetUp returns early and registered stays false, so the next
            // test tries to register again.
            ASSERT_NE(RegisterClassA(&wc), 0);
            registered = true;
        }
        window_ = CreateWindowExA(0, "QueueTest", "queue", WS_POPUP, 10, 10, 320, 240, nullptr, nullptr, nullptr,
                                  nullptr);
        ASSERT_NE(window_, nullptr);
        ShowWindow(window_, SW_SHOWNORMAL);
        // Draining before clearing keeps the messages caused by showing the window out of every
        // test's record.
        Drain();
        seen.clear();
    }
    void TearDown() override
    {
        if (IsWindow(window_))
            DestroyWindow(window_);
        MSG msg;
        // Removes without dispatching whatever is left, such as the quit message a destroyed
        // window posted, so it cannot reach the next test.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }

    // Dispatches everything that waits, as the game's loop does.
    int Drain()
    {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // WM_QUIT is never dispatched: its wParam is returned instead. The -1 at the end means
            // the queue emptied without a quit.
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
    // Four injected keys give five records, because TranslateMessage adds a WM_CHAR 'a' after the
    // 'A' key-down; VK_LEFT, its key-up and VK_PAUSE produce no character.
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
    // GetMessageA removes the message that the peek left, so the last peek finds the queue empty.
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.wParam, 42u);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
}

TEST_F(MessageQueue, CloseDestroysAndQuitCarriesTheExitCode)
{
    PostMessageA(window_, WM_CLOSE, 0, 0);
    MSG msg;
    // GetMessageA returns false on WM_QUIT, so the loop ends with msg holding the quit message and
    // its code.
    while (GetMessageA(&msg, nullptr, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 7u);
    // The active window closed: told it loses the activity, then destroyed.
    const std::vector<Seen> closing = {
        {WM_CLOSE, 0}, {WM_ACTIVATE, WA_INACTIVE}, {WM_ACTIVATEAPP, FALSE}, {WM_KILLFOCUS, 0}, {WM_DESTROY, 0}};
    EXPECT_EQ(seen, closing);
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
    // The range WM_USER to WM_USER skips WM_USER + 5 although it was posted first; the unfiltered
    // peek then finds it still waiting.
    ASSERT_TRUE(PeekMessageA(&msg, window_, WM_USER, WM_USER, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 1u);
    EXPECT_FALSE(PeekMessageA(&msg, window_, WM_USER, WM_USER, PM_REMOVE));
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 5));
}

// What SDL reports when the window system moves the keyboard focus.
void PushFocusEvent(HWND window, Uint8 event)
{
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    // The event names the SDL window behind the handle, so the platform layer maps it back to this
    // window when it reads SDL's queue.
    e.window.windowID = SDL_GetWindowID(vx::user::SdlWindowOf(window));
    SDL_PushEvent(&e);
}

// Posts the quit message should WaitMessage not return within 10 s, so
// that a wait that never ends fails instead of hanging.
class WaitGuard {
public:
    WaitGuard()
        : thread_([this] {
              std::unique_lock<std::mutex> lock(mutex_);
              // The predicate guards against spurious wake-ups; only a timeout with finished_
              // still false posts quit code 99.
              if (!done_.wait_for(lock, std::chrono::seconds(10), [this] { return finished_; }))
                  PostQuitMessage(99);
          })
    {
    }
    ~WaitGuard()
    {
        {
            // finished_ is set under the lock, so the waiting thread either sees it before it
            // waits or is woken by the notify and cannot miss it.
            std::lock_guard<std::mutex> lock(mutex_);
            finished_ = true;
        }
        done_.notify_one();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    // Declared last, since members are built in declaration order: the thread starts only once the
    // mutex, condition variable and flag exist.
    std::thread thread_;
};

TEST_F(MessageQueue, FocusLeavingAndComingBackQueuesTheActivationMessages)
{
    ASSERT_EQ(GetForegroundWindow(), window_);
    PushFocusEvent(window_, SDL_WINDOWEVENT_FOCUS_LOST);
    EXPECT_EQ(Drain(), -1);
    EXPECT_EQ(GetForegroundWindow(), nullptr);
    const std::vector<Seen> leaving = {{WM_ACTIVATE, WA_INACTIVE}, {WM_ACTIVATEAPP, FALSE}, {WM_KILLFOCUS, 0}};
    EXPECT_EQ(seen, leaving);

    // The idle pass of an inactive program waits: the focus coming back
    // alone must end the wait.
    seen.clear();
    PushFocusEvent(window_, SDL_WINDOWEVENT_FOCUS_GAINED);
    {
        // The guard's scope ends right after WaitMessage, so its thread stops at once; had it
        // timed out, quit code 99 would be waiting and the check below fails.
        WaitGuard guard;
        EXPECT_TRUE(WaitMessage());
    }
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_NE(msg.message, static_cast<UINT>(WM_QUIT)) << "WaitMessage did not return for the focus";
    EXPECT_EQ(Drain(), -1);
    EXPECT_EQ(GetForegroundWindow(), window_);
    // On the way back WM_ACTIVATEAPP comes before WM_ACTIVATE, the reverse of the order on losing
    // the focus.
    const std::vector<Seen> coming_back = {{WM_ACTIVATEAPP, TRUE}, {WM_ACTIVATE, WA_ACTIVE}, {WM_SETFOCUS, 0}};
    EXPECT_EQ(seen, coming_back);
}

TEST_F(MessageQueue, MinimisingDeactivatesAndADestroyedWindowLeavesNothingQueued)
{
    // Minimising takes away the activity, giving the same three messages as a lost focus.
    vx::testing::SetWindowMinimized(window_, true);
    Drain();
    const std::vector<Seen> leaving = {{WM_ACTIVATE, WA_INACTIVE}, {WM_ACTIVATEAPP, FALSE}, {WM_KILLFOCUS, 0}};
    EXPECT_EQ(seen, leaving);

    // Restored, then destroyed before its messages came: none of them is
    // left waiting, only the quit message its destruction posts. Its
    // procedure is told it loses the activity before WM_DESTROY.
    vx::testing::SetWindowMinimized(window_, false);
    seen.clear();
    // Destroyed right after being restored, before the queue is drained.
    DestroyWindow(window_);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    std::vector<Seen> ending = leaving;
    ending.push_back({WM_DESTROY, 0});
    EXPECT_EQ(seen, ending);
}

// A window that has already lost the activity is not told so again.
TEST_F(MessageQueue, DestroyingAnInactiveWindowSendsOnlyWmDestroy)
{
    vx::testing::SetWindowMinimized(window_, true);
    Drain();
    seen.clear();
    DestroyWindow(window_);
    const std::vector<Seen> ending = {{WM_DESTROY, 0}};
    EXPECT_EQ(seen, ending);
}

// Activity moving between two windows of the program deactivates the one
// and activates the other, but the program as a whole stays active: no
// WM_ACTIVATEAPP to either, and each learns the other's handle.
TEST_F(MessageQueue, ActivityMovingBetweenOwnWindowsLeavesTheProgramActive)
{
    HWND second =
        CreateWindowExA(0, "QueueTest", "second", WS_POPUP, 40, 40, 320, 240, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(second, nullptr);
    ShowWindow(second, SW_SHOWNORMAL);
    Drain();
    EXPECT_EQ(GetForegroundWindow(), second);
    // WM_KILLFOCUS carries the handle of the window gaining the focus, WM_SETFOCUS that of the
    // window losing it.
    const std::vector<Seen> moving = {{WM_ACTIVATE, WA_INACTIVE},
                                      {WM_KILLFOCUS, reinterpret_cast<WPARAM>(second)},
                                      {WM_ACTIVATE, WA_ACTIVE},
                                      {WM_SETFOCUS, reinterpret_cast<WPARAM>(window_)}};
    EXPECT_EQ(seen, moving);
    // Only the second window is destroyed here; TearDown destroys the fixture's window.
    DestroyWindow(second);
    Drain();
}

} // namespace
