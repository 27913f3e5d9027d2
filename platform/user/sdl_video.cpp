#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "ddraw/present_judge.h"
#include "user/display_server.h"
#include "user/window_system.h"

namespace vx::user {

namespace {

std::string video_chosen_because;

// Without a GPU, SDL's renderer on Wayland draws on the CPU, and a
// Wayland window's framebuffer is such a renderer too: the same
// compositor's X server (Xwayland), whose window framebuffer is shared
// memory, shows frames at twice the rate for less memory. So where SDL
// took Wayland, its renderer is judged there before any window is made (in
// the judge's own process, so that no OpenGL driver stays in the game), and
// where it draws on the CPU, or there is none, and DISPLAY names an X
// display, the video starts again there, watched as its first start was;
// X is asked nothing before that. A way asked for (VX_PRESENT) stays where
// SDL put it. False when the video could not be started again.
bool LeaveWaylandWithoutAGpu()
{
    const char *driver = SDL_GetCurrentVideoDriver();
    const char *asked = getenv("VX_PRESENT");
    const char *display = getenv("DISPLAY");
    if (!driver || strcmp(driver, "wayland") != 0 || (asked && *asked) || !display || !*display)
        return true;
    std::string what;
    const vx::ddraw::Verdict verdict = vx::ddraw::JudgeRendererNow(&what);
    if (verdict != vx::ddraw::Verdict::kCpu && verdict != vx::ddraw::Verdict::kNoRenderer)
        return true;
    if (StartVideoAgainOn("x11")) {
        video_chosen_because = std::string("on the X display ") + display + " rather than Wayland, where " +
                               (verdict == vx::ddraw::Verdict::kCpu ? "the renderer draws on the CPU (" + what + ")"
                                                                    : "there is no renderer (" + what + ")");
        return true;
    }
    // Back where SDL put it.
    return StartVideoAgainOn("wayland");
}

// Whether the drivers SDL was asked to try (its hint, or SDL 3's name for
// the same variable) name `driver`.
bool DriverAskedFor(const char *driver)
{
    if (!driver)
        return false;
    for (const char *list : {SDL_GetHint(SDL_HINT_VIDEODRIVER), static_cast<const char *>(getenv("SDL_VIDEO_DRIVER"))}) {
        const std::string choices = std::string(",") + (list ? list : "") + ",";
        if (choices.find(std::string(",") + driver + ",") != std::string::npos)
            return true;
    }
    return false;
}

// SDL says "x11 not available" (" not available" where its choice is set
// empty) both where that driver's display does not answer and where it
// has no driver of the name asked for, and "No available video device"
// where none of its own choices reached a display: only the names asked
// for tell them apart. Anything else is SDL's own failure on a display it
// reached.
void SayVideoCannotStart()
{
    const std::string error = SDL_GetError();
    const char *hint = SDL_GetHint(SDL_HINT_VIDEODRIVER), *named = getenv("SDL_VIDEO_DRIVER");
    bool known = (!hint || !*hint) && (!named || !*named);
    for (int i = 0; i < SDL_GetNumVideoDrivers() && !known; ++i)
        known = DriverAskedFor(SDL_GetVideoDriver(i));
    const std::string tail = " not available";
    const bool unreached = error == "No available video device" ||
                           (error.size() >= tail.size() && error.compare(error.size() - tail.size(), tail.size(), tail) == 0);
    if (known && unreached)
        SayNoDisplay();
    else
        SayNoWindow("SDL's video cannot start (" + error + ")");
}

} // namespace

const std::string &VideoDriverChosenBecause() { return video_chosen_because; }

bool StartVideoAgainOn(const char *driver)
{
    DisplayDeadline deadline;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, driver, SDL_HINT_OVERRIDE);
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

bool EnsureVideo()
{
    static bool started = false;
    if (started)
        return true;
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // Our message loop polls; SDL must not install its own signal handlers.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    {
        DisplayDeadline deadline;
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            SayVideoCannotStart();
            return false;
        }
    }
    if (!LeaveWaylandWithoutAGpu())
        return false;
    const char *driver = SDL_GetCurrentVideoDriver();
    if (driver && strcmp(driver, "x11") == 0)
        EndOnDisplayLoss();
    started = true;
    return true;
}

bool EnsureDisplayForWindows()
{
    if (!EnsureVideo())
        return false;
    // Where SDL reaches no display it falls back to its offscreen driver,
    // whose windows no one sees: refused, unless that driver was asked for.
    if (HasRealDisplay() || DriverAskedFor(SDL_GetCurrentVideoDriver()))
        return true;
    SayNoDisplay();
    return false;
}

void NameWindowClass(SDL_Window *window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    char name[] = VX_WINDOW_CLASS;
    XClassHint hint{name, name};
    XSetClassHint(info.info.x11.display, info.info.x11.window, &hint);
    // Sent now: a dialog may run before SDL next talks to the server.
    XFlush(info.info.x11.display);
}

bool HasRealDisplay()
{
    if (!EnsureVideo())
        return false;
    const char *driver = SDL_GetCurrentVideoDriver();
    return driver && strcmp(driver, "dummy") != 0 && strcmp(driver, "offscreen") != 0;
}

bool WindowManagerRuns(SDL_Window *window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return true;
    // SDL has loaded Xlib already; nothing more is loaded here.
    void *xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!xlib)
        return true;
    using InternAtom = Atom (*)(Display *, const char *, Bool);
    using GetProperty = int (*)(Display *, Window, Atom, long, long, Bool, Atom, Atom *, int *, unsigned long *,
                                unsigned long *, unsigned char **);
    using Free = int (*)(void *);
    auto intern = reinterpret_cast<InternAtom>(dlsym(xlib, "XInternAtom"));
    auto get = reinterpret_cast<GetProperty>(dlsym(xlib, "XGetWindowProperty"));
    auto release = reinterpret_cast<Free>(dlsym(xlib, "XFree"));
    bool runs = true;
    if (intern && get && release) {
        Display *display = info.info.x11.display;
        const Atom check = intern(display, "_NET_SUPPORTING_WM_CHECK", True);
        runs = false;
        if (check != None) {
            Atom type = None;
            int format = 0;
            unsigned long count = 0, left = 0;
            unsigned char *data = nullptr;
            const Window root = DefaultRootWindow(display);
            if (get(display, root, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &left, &data) == Success)
                runs = count == 1;
            if (data)
                release(data);
        }
    }
    dlclose(xlib);
    return runs;
}

namespace {
int desktop_override_width = 0, desktop_override_height = 0;
}

void SetDesktopSizeOverride(int width, int height)
{
    desktop_override_width = width;
    desktop_override_height = height;
}

void DesktopSize(int *width, int *height)
{
    int w = 1024, h = 768;
    if (desktop_override_width > 0 && desktop_override_height > 0) {
        w = desktop_override_width;
        h = desktop_override_height;
    } else if (EnsureVideo()) {
        SDL_DisplayMode mode;
        if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) {
            w = mode.w;
            h = mode.h;
        }
    }
    if (width)
        *width = w;
    if (height)
        *height = h;
}

} // namespace vx::user
