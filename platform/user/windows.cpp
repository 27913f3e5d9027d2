// Window classes and windows over SDL windows.
#include <SDL.h>
#include <algorithm>
#include <map>
#include <optional>
#include <strings.h>
#include <vector>

#include "user/display_server.h"
#include "user/window.h"
#include "user/window_system.h"

namespace vx::user {
namespace {

struct CaseBlindLess {
    bool operator()(const std::string &a, const std::string &b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};

std::map<std::string, WNDCLASSA, CaseBlindLess> &Classes()
{
    // Never destroyed: destructors of globals still come here at exit.
    static auto &classes = *new std::map<std::string, WNDCLASSA, CaseBlindLess>;
    return classes;
}

std::vector<HWND__ *> &LiveWindows()
{
    // Never destroyed: destructors of globals still come here at exit.
    static auto &windows = *new std::vector<HWND__ *>;
    return windows;
}

struct Observer {
    ActivationObserver function;
    void *context;
};

std::vector<Observer> &Observers()
{
    // Never destroyed: destructors of globals still come here at exit.
    static auto &observers = *new std::vector<Observer>;
    return observers;
}

HWND foreground = nullptr;

// `other` is the window that takes the activity over or gives it up, null
// when it goes to or comes from another program.
void Notify(HWND window, bool active, HWND other)
{
    QueueActivationMessages(window, active, other);
    // Copied: an observer may add or remove observers.
    std::vector<Observer> observers = Observers();
    for (const Observer &o : observers)
        o.function(window, active, o.context);
}

void ReadSdlRect(HWND__ *w)
{
    if (!w->sdl)
        return;
    int x, y, cx, cy;
    SDL_GetWindowPosition(w->sdl, &x, &y);
    SDL_GetWindowSize(w->sdl, &cx, &cy);
    w->rect = {x, y, x + cx, y + cy};
}

} // namespace

HWND__ *LookupWindow(HWND window)
{
    if (!window)
        return nullptr;
    auto &live = LiveWindows();
    return std::find(live.begin(), live.end(), window) != live.end() ? window : nullptr;
}

HWND WindowFromSdlId(unsigned id)
{
    for (HWND__ *w : LiveWindows())
        if (w->sdl_id == id)
            return w;
    return nullptr;
}

HWND ForegroundWindow() { return foreground; }

bool IsWindowActive(HWND window)
{
    HWND__ *w = LookupWindow(window);
    return w && foreground == window && !w->minimized;
}

void SetForeground(HWND window)
{
    if (window && !LookupWindow(window))
        return;
    if (foreground == window)
        return;
    HWND previous = foreground;
    foreground = window;
    if (previous && LookupWindow(previous))
        Notify(previous, false, window);
    if (window && !window->minimized)
        Notify(window, true, previous);
}

void SetMinimized(HWND window, bool minimized)
{
    HWND__ *w = LookupWindow(window);
    if (!w || w->minimized == minimized)
        return;
    w->minimized = minimized;
    if (foreground == window)
        Notify(window, !minimized, nullptr);
}

void AddActivationObserver(ActivationObserver observer, void *context) { Observers().push_back({observer, context}); }

namespace {
std::vector<SdlWindowEndObserver> &EndObservers()
{
    // Never destroyed: destructors of globals still come here at exit.
    static auto &observers = *new std::vector<SdlWindowEndObserver>;
    return observers;
}
} // namespace

void AddSdlWindowEndObserver(SdlWindowEndObserver observer)
{
    auto &observers = EndObservers();
    if (std::find(observers.begin(), observers.end(), observer) == observers.end())
        observers.push_back(observer);
}

void RemoveActivationObserver(ActivationObserver observer, void *context)
{
    auto &observers = Observers();
    observers.erase(std::remove_if(observers.begin(), observers.end(),
                                   [&](const Observer &o) { return o.function == observer && o.context == context; }),
                    observers.end());
}

SDL_Window *SdlWindowOf(HWND window)
{
    HWND__ *w = LookupWindow(window);
    return w ? w->sdl : nullptr;
}

void EnterFullScreen(HWND window)
{
    HWND__ *w = LookupWindow(window);
    if (!w)
        return;
    if (!w->full_screen) {
        w->saved_rect = w->rect;
        w->full_screen = true;
    }
    int width, height;
    DesktopSize(&width, &height);
    w->rect = {0, 0, width, height};
    if (w->sdl) {
        // Placed over the desktop first: without a window manager the
        // full-screen request alone moves nothing.
        SDL_SetWindowBordered(w->sdl, SDL_FALSE);
        SDL_SetWindowPosition(w->sdl, 0, 0);
        SDL_SetWindowSize(w->sdl, width, height);
        // Only a window manager answers the full-screen request; asked of
        // a display without one, SDL waits 100 ms for an answer.
        if (HasRealDisplay() && WindowManagerRuns(w->sdl)) {
            SDL_SetWindowFullscreen(w->sdl, SDL_WINDOW_FULLSCREEN_DESKTOP);
            // In full screen this sets the place SDL keeps for the window
            // out of it, where SDL also puts the window when it makes it
            // anew (an OpenGL renderer does); else that stays the first one.
            SDL_SetWindowPosition(w->sdl, 0, 0);
        }
        SDL_ShowWindow(w->sdl);
        SDL_RaiseWindow(w->sdl);
        // A window manager that answered the request with another place
        // or size: a plain window over the desktop instead.
        SDL_PumpEvents();
        int x, y, cx, cy;
        SDL_GetWindowPosition(w->sdl, &x, &y);
        SDL_GetWindowSize(w->sdl, &cx, &cy);
        if (x != 0 || y != 0 || cx != width || cy != height) {
            SDL_SetWindowFullscreen(w->sdl, 0);
            SDL_SetWindowPosition(w->sdl, 0, 0);
            SDL_SetWindowSize(w->sdl, width, height);
        }
    }
    w->visible = true;
    SetMinimized(window, false);
    SetForeground(window);
}

void LeaveFullScreen(HWND window)
{
    HWND__ *w = LookupWindow(window);
    if (!w || !w->full_screen)
        return;
    w->full_screen = false;
    w->rect = w->saved_rect;
    if (w->sdl) {
        SDL_SetWindowFullscreen(w->sdl, 0);
        SDL_SetWindowBordered(w->sdl, (w->style & WS_POPUP) ? SDL_FALSE : SDL_TRUE);
        SDL_SetWindowPosition(w->sdl, w->rect.left, w->rect.top);
        SDL_SetWindowSize(w->sdl, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top);
    }
}

} // namespace vx::user

using namespace vx::user;

WORD RegisterClassA(const WNDCLASSA *window_class)
{
    if (!window_class || !window_class->lpszClassName || !window_class->lpfnWndProc)
        return 0;
    auto &classes = Classes();
    if (classes.count(window_class->lpszClassName))
        return 0;
    classes[window_class->lpszClassName] = *window_class;
    return static_cast<WORD>(0xC000 + classes.size());
}

HWND CreateWindowExA(DWORD, LPCSTR class_name, LPCSTR title, DWORD style, int x, int y, int width, int height, HWND,
                     HMENU, HINSTANCE, LPVOID)
{
    if (!class_name)
        return nullptr;
    auto found = Classes().find(class_name);
    if (found == Classes().end() || !EnsureDisplayForWindows())
        return nullptr;

    auto *w = new HWND__;
    w->procedure = found->second.lpfnWndProc;
    w->class_name = found->first;
    w->title = title ? title : "";
    w->style = style;
    w->rect = {x, y, x + width, y + height};
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (style & WS_POPUP)
        flags |= SDL_WINDOW_BORDERLESS;
    {
        // The first window is the toolkit's first round trip to the server
        // beyond its start.
        static bool first = true;
        std::optional<DisplayDeadline> deadline;
        if (first)
            deadline.emplace();
        first = false;
        w->sdl = SDL_CreateWindow(w->title.c_str(), x, y, width, height, flags);
    }
    if (!w->sdl) {
        delete w;
        return nullptr;
    }
    NameWindowClass(w->sdl);
    w->sdl_id = SDL_GetWindowID(w->sdl);
    LiveWindows().push_back(w);

    if (SendMessageA(w, WM_CREATE, 0, 0) == -1) {
        DestroyWindow(w);
        return nullptr;
    }
    if (style & WS_VISIBLE)
        ShowWindow(w, SW_SHOW);
    return w;
}

BOOL DestroyWindow(HWND window)
{
    HWND__ *w = LookupWindow(window);
    if (!w)
        return FALSE;
    const bool was_active = IsWindowActive(window);
    if (foreground == window)
        SetForeground(nullptr);
    WNDPROC procedure = w->procedure;
    // Gone from the live list first, so that what its procedure does now
    // cannot destroy it again.
    auto &live = LiveWindows();
    live.erase(std::find(live.begin(), live.end(), w));
    // What waits for it will not come; the deactivation its end causes is
    // sent before WM_DESTROY instead, as the system does.
    DiscardMessagesOf(w);
    if (was_active) {
        procedure(w, WM_ACTIVATE, WA_INACTIVE, 0);
        procedure(w, WM_ACTIVATEAPP, FALSE, 0);
        procedure(w, WM_KILLFOCUS, 0, 0);
    }
    procedure(w, WM_DESTROY, 0, 0);
    if (w->sdl) {
        for (SdlWindowEndObserver observer : vx::user::EndObservers())
            observer(w->sdl);
        SDL_DestroyWindow(w->sdl);
    }
    delete w;
    return TRUE;
}

BOOL IsWindow(HWND window) { return LookupWindow(window) ? TRUE : FALSE; }

BOOL GetWindowRect(HWND window, LPRECT rect)
{
    HWND__ *w = LookupWindow(window);
    if (!w || !rect)
        return FALSE;
    *rect = w->rect;
    return TRUE;
}

BOOL GetClientRect(HWND window, LPRECT rect)
{
    HWND__ *w = LookupWindow(window);
    if (!w || !rect)
        return FALSE;
    *rect = {0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    return TRUE;
}

BOOL ClientToScreen(HWND window, LPPOINT point)
{
    HWND__ *w = LookupWindow(window);
    if (!w || !point)
        return FALSE;
    point->x += w->rect.left;
    point->y += w->rect.top;
    return TRUE;
}

BOOL ShowWindow(HWND window, int command)
{
    HWND__ *w = LookupWindow(window);
    if (!w)
        return FALSE;
    const BOOL was_visible = w->visible ? TRUE : FALSE;
    switch (command) {
    case SW_HIDE:
        if (w->sdl)
            SDL_HideWindow(w->sdl);
        w->visible = false;
        if (foreground == window)
            SetForeground(nullptr);
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
        if (w->sdl) {
            SDL_ShowWindow(w->sdl);
            SDL_MinimizeWindow(w->sdl);
        }
        w->visible = true;
        SetMinimized(window, true);
        break;
    default:
        if (w->minimized && command != SW_SHOW) {
            if (w->sdl)
                SDL_RestoreWindow(w->sdl);
            SetMinimized(window, false);
        }
        if (!w->visible) {
            if (w->sdl) {
                SDL_ShowWindow(w->sdl);
                SDL_RaiseWindow(w->sdl);
            }
            w->visible = true;
            // Showing a window activates it.
            SetForeground(window);
        }
        break;
    }
    return was_visible;
}

BOOL UpdateWindow(HWND window) { return LookupWindow(window) ? TRUE : FALSE; }

BOOL SetWindowPos(HWND window, HWND, int x, int y, int cx, int cy, UINT flags)
{
    HWND__ *w = LookupWindow(window);
    if (!w)
        return FALSE;
    if (!(flags & SWP_NOMOVE)) {
        LONG width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
        w->rect = {x, y, x + width, y + height};
        if (w->sdl)
            SDL_SetWindowPosition(w->sdl, x, y);
    }
    if (!(flags & SWP_NOSIZE)) {
        w->rect.right = w->rect.left + cx;
        w->rect.bottom = w->rect.top + cy;
        if (w->sdl)
            SDL_SetWindowSize(w->sdl, cx, cy);
    }
    if (flags & SWP_SHOWWINDOW)
        ShowWindow(window, (flags & SWP_NOACTIVATE) ? SW_SHOW : SW_SHOWNORMAL);
    return TRUE;
}

BOOL IsIconic(HWND window)
{
    HWND__ *w = LookupWindow(window);
    return w && w->minimized ? TRUE : FALSE;
}

HWND GetForegroundWindow() { return foreground; }

HWND SetFocus(HWND window)
{
    HWND previous = foreground;
    if (LookupWindow(window))
        SetForeground(window);
    return previous;
}

HWND SetActiveWindow(HWND window) { return SetFocus(window); }

namespace vx::user {

void UpdateWindowRectFromSdl(HWND window)
{
    if (HWND__ *w = LookupWindow(window))
        ReadSdlRect(w);
}

} // namespace vx::user
