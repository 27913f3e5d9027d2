#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>
#include <vector>

#include "user/display_server.h"
#include "user/window_system.h"

#if defined(__SANITIZE_ADDRESS__)
// System libraries keep caches until the process ends and never free them:
// fontconfig (started by Qt and by our text) and D-Bus (started by SDL's X11
// video). In a sanitizer build they are not our leaks. Defined here because
// every program with a window or a dialog links this file.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n";
}
#endif

namespace vx::user {

#if defined(__SANITIZE_ADDRESS__)
// Mesa's drivers hold some blocks in statics for the process's life
// (llvmpipe's heap of executable memory, for one) and are unloaded when SDL
// closes the display, before the leak check: the blocks would then count as
// leaks, from a library too far gone to be named in a suppression. Kept
// loaded, their statics are scanned as the roots they are.
void KeepGlDriverLoaded()
{
    std::vector<std::string> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *found) {
            if (info->dlpi_name && strstr(info->dlpi_name, "/dri/"))
                static_cast<std::vector<std::string> *>(found)->push_back(info->dlpi_name);
            return 0;
        },
        &drivers);
    // Outside the walk, which holds the loader's lock.
    for (const std::string &driver : drivers)
        dlopen(driver.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}
#else
void KeepGlDriverLoaded() {}
#endif

bool EnsureVideo()
{
    static bool started = false;
    if (started)
        return true;
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // Our message loop polls; SDL must not install its own signal handlers.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // With no display to reach SDL ends on its offscreen driver anyway;
    // asked for it at once, it does not first try X11 and Wayland, whose
    // libraries have their own words for the failure.
    const int kinds = SdlDisplayKinds();
    const bool reachable = DisplayAnswers(kinds);
    if (!reachable)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        if (!reachable)
            SayNoDisplay(kinds);
        return false;
    }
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
    // whose windows no one sees: refused, unless that driver was chosen.
    if (HasRealDisplay() || SdlDisplayKinds() == 0)
        return true;
    SayNoDisplay(SdlDisplayKinds());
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
