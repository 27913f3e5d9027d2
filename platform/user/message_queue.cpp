// The message queue: posted messages, the keyboard and window events SDL
// reports, and the quit message.
#include <SDL.h>
#include <algorithm>
#include <deque>
#include <mutex>

#include "platform/kernel.h"
#include "user/key_map.h"
#include "user/window.h"
#include "user/window_system.h"

namespace vx::user {
namespace {

// Never destroyed: destructors of globals may still destroy windows at exit.
std::mutex &queue_mutex = *new std::mutex;
// Messages in arrival order, except characters from TranslateMessage, which go to the front.
// quit_posted and quit_code are also read and written only under queue_mutex.
std::deque<MSG> &queue = *new std::deque<MSG>;
bool quit_posted = false;
int quit_code = 0;
// The SDL event type registered on the first Wake, 0 until then. Its events serve only to end
// SDL_WaitEventTimeout, and PumpEvents drops them.
Uint32 wake_event = 0;

// Stamps the message with GetTickCount and a zero point. It takes queue_mutex itself, so callers
// must not already hold it.
void Enqueue(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    MSG msg{window, message, wparam, lparam, GetTickCount(), {0, 0}};
    std::lock_guard<std::mutex> lock(queue_mutex);
    queue.push_back(msg);
}

// Wakes a thread blocked in WaitMessage.
void Wake()
{
    // Before SDL's events start there is no SDL wait to break, and WaitMessage sleeps in 10 ms
    // steps instead.
    if (!SDL_WasInit(SDL_INIT_EVENTS))
        return;
    if (wake_event == 0)
        wake_event = SDL_RegisterEvents(1);
    SDL_Event event{};
    event.type = wake_event;
    SDL_PushEvent(&event);
}

// A null window matches every window. Filter bounds of 0 and 0 match every message number; any
// other pair is an inclusive range.
bool Matches(const MSG &msg, HWND window, UINT filter_min, UINT filter_max)
{
    if (window && msg.hwnd != window)
        return false;
    if (filter_min == 0 && filter_max == 0)
        return true;
    return msg.message >= filter_min && msg.message <= filter_max;
}

// A key with no virtual-key mapping, or with no window to receive it, is dropped. A key whose SDL
// window is unknown goes to the foreground window.
void TranslateKey(const SDL_KeyboardEvent &key)
{
    WORD vk = VirtualKeyFromSdl(key.keysym.sym);
    HWND window = WindowFromSdlId(key.windowID);
    if (!window)
        window = ForegroundWindow();
    if (!vk || !window)
        return;
    // Repeat count 1; bit 30 the previous state, bit 31 the transition.
    LPARAM lparam = 1;
    // A first key-down gets lparam 0x00000001 and an auto-repeat 0x40000001; a key-up sets both
    // bits, giving 0xC0000001.
    if (key.type == SDL_KEYDOWN) {
        if (key.repeat)
            lparam |= 1L << 30;
        Enqueue(window, WM_KEYDOWN, vk, lparam);
    } else {
        lparam |= (1L << 30) | (1L << 31);
        Enqueue(window, WM_KEYUP, vk, lparam);
    }
}

void TranslateWindowEvent(const SDL_WindowEvent &event)
{
    HWND window = WindowFromSdlId(event.windowID);
    if (!window)
        return;
    switch (event.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED: SetForeground(window); break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        // The foreground is cleared only if this window holds it, so a focus already given to
        // another window is not undone.
        if (ForegroundWindow() == window)
            SetForeground(nullptr);
        break;
    case SDL_WINDOWEVENT_MINIMIZED: SetMinimized(window, true); break;
    case SDL_WINDOWEVENT_RESTORED: SetMinimized(window, false); break;
    // Close is queued rather than acted on here, so the window procedure decides; DefWindowProcA
    // then destroys the window.
    case SDL_WINDOWEVENT_CLOSE: Enqueue(window, WM_CLOSE, 0, 0); break;
    case SDL_WINDOWEVENT_MOVED:
    case SDL_WINDOWEVENT_SIZE_CHANGED: UpdateWindowRectFromSdl(window); break;
    default: break;
    }
}

// Only the left and right buttons become messages. Coordinates are packed with MAKELONG, x in the
// low word and y in the high word.
void TranslateMouse(const SDL_Event &event)
{
    HWND window = WindowFromSdlId(event.type == SDL_MOUSEMOTION ? event.motion.windowID : event.button.windowID);
    if (!window)
        return;
    if (event.type == SDL_MOUSEMOTION) {
        Enqueue(window, WM_MOUSEMOVE, 0, MAKELONG(event.motion.x, event.motion.y));
        return;
    }
    bool down = event.type == SDL_MOUSEBUTTONDOWN;
    UINT message = 0;
    if (event.button.button == SDL_BUTTON_LEFT)
        message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    else if (event.button.button == SDL_BUTTON_RIGHT)
        message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    if (message)
        Enqueue(window, message, 0, MAKELONG(event.button.x, event.button.y));
}

bool QueueHasMessages()
{
    std::lock_guard<std::mutex> lock(queue_mutex);
    // A pending quit counts as a message, so WaitMessage returns for it.
    return !queue.empty() || quit_posted;
}

} // namespace

// Gaining activation queues WM_ACTIVATEAPP (only where other is null), then WM_ACTIVATE, then
// WM_SETFOCUS. Losing it queues WM_ACTIVATE, then WM_ACTIVATEAPP under the same condition, then
// WM_KILLFOCUS; in every case other's handle is passed.
void QueueActivationMessages(HWND window, bool active, HWND other)
{
    const WPARAM other_handle = reinterpret_cast<WPARAM>(other);
    if (active) {
        if (!other)
            Enqueue(window, WM_ACTIVATEAPP, TRUE, 0);
        Enqueue(window, WM_ACTIVATE, WA_ACTIVE, static_cast<LPARAM>(other_handle));
        Enqueue(window, WM_SETFOCUS, other_handle, 0);
    } else {
        Enqueue(window, WM_ACTIVATE, WA_INACTIVE, static_cast<LPARAM>(other_handle));
        if (!other)
            Enqueue(window, WM_ACTIVATEAPP, FALSE, 0);
        Enqueue(window, WM_KILLFOCUS, other_handle, 0);
    }
    Wake();
}

void DiscardMessagesOf(HWND window)
{
    std::lock_guard<std::mutex> lock(queue_mutex);
    // Removes every queued message addressed to window; the quit message has no window and stays.
    queue.erase(std::remove_if(queue.begin(), queue.end(), [&](const MSG &msg) { return msg.hwnd == window; }),
                queue.end());
}

void PumpEvents()
{
    if (!SDL_WasInit(SDL_INIT_EVENTS))
        return;
    SDL_Event event;
    // Drains SDL's events into queued messages; event types not listed here, the wake event among
    // them, are dropped.
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: TranslateKey(event.key); break;
        case SDL_WINDOWEVENT: TranslateWindowEvent(event.window); break;
        case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: TranslateMouse(event); break;
        default: break;
        }
    }
}

} // namespace vx::user

using namespace vx::user;

BOOL PeekMessageA(LPMSG msg, HWND window, UINT filter_min, UINT filter_max, UINT remove)
{
    // Events are pumped before the lock is taken, because Enqueue takes the same lock.
    PumpEvents();
    std::lock_guard<std::mutex> lock(queue_mutex);
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        if (!Matches(*it, window, filter_min, filter_max))
            continue;
        if (msg)
            *msg = *it;
        // The function returns right after the erase, so the iterator the erase invalidates is not
        // used again.
        if (remove & PM_REMOVE)
            queue.erase(it);
        return TRUE;
    }
    // The quit message comes once the queue holds nothing else, whatever
    // the filter.
    if (quit_posted) {
        if (msg)
            *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(quit_code), 0, GetTickCount(), {0, 0}};
        if (remove & PM_REMOVE)
            quit_posted = false;
        return TRUE;
    }
    return FALSE;
}

BOOL GetMessageA(LPMSG msg, HWND window, UINT filter_min, UINT filter_max)
{
    MSG local;
    LPMSG out = msg ? msg : &local;
    // A null msg still takes the message off the queue, through local. The function returns FALSE
    // only for WM_QUIT.
    while (!PeekMessageA(out, window, filter_min, filter_max, PM_REMOVE))
        WaitMessage();
    return out->message == WM_QUIT ? FALSE : TRUE;
}

BOOL WaitMessage()
{
    for (;;) {
        PumpEvents();
        // Returns at once while any message is queued, whether or not it matches a caller's
        // filter.
        if (QueueHasMessages())
            return TRUE;
        // Otherwise it waits up to 50 ms per round for any SDL event, a wake included, then pumps
        // again.
        if (SDL_WasInit(SDL_INIT_EVENTS))
            SDL_WaitEventTimeout(nullptr, 50);
        else
            SDL_Delay(10);
    }
}

BOOL TranslateMessage(const MSG *msg)
{
    if (!msg || msg->message != WM_KEYDOWN)
        return FALSE;
    // Shift is read from SDL's modifier state when the message is translated, not when the key was
    // pressed.
    bool shift = (SDL_GetModState() & KMOD_SHIFT) != 0;
    char c = CharacterOfKey(static_cast<WORD>(msg->wParam), shift);
    if (!c)
        return FALSE;
    // The character is the next message the window gets.
    MSG character{msg->hwnd, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(c)), msg->lParam, msg->time, msg->pt};
    std::lock_guard<std::mutex> lock(queue_mutex);
    // Put at the front, so the next PeekMessageA matching it returns it before anything already
    // queued.
    queue.push_front(character);
    return TRUE;
}

LRESULT DispatchMessageA(const MSG *msg)
{
    if (!msg)
        return 0;
    HWND__ *w = LookupWindow(msg->hwnd);
    // An unknown or null window gets 0, and no procedure is called.
    return w ? w->procedure(msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0;
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // A null window posts a message with no window; a non-null window must be known, or nothing is
    // posted and FALSE is returned.
    if (window && !LookupWindow(window))
        return FALSE;
    Enqueue(window, message, wparam, lparam);
    Wake();
    return TRUE;
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    HWND__ *w = LookupWindow(window);
    // Calls the procedure directly on the caller's thread; nothing passes through the queue.
    return w ? w->procedure(window, message, wparam, lparam) : 0;
}

void PostQuitMessage(int exit_code)
{
    {
        std::lock_guard<std::mutex> lock(queue_mutex);
        quit_posted = true;
        quit_code = exit_code;
    }
    // queue_mutex is released before Wake pushes its SDL event.
    Wake();
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM, LPARAM)
{
    // Only WM_CLOSE is acted on, by destroying the window; every message returns 0.
    if (message == WM_CLOSE)
        DestroyWindow(window);
    return 0;
}
