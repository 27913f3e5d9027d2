// Which way a frame reaches the screen. Where OpenGL runs on a GPU, SDL's
// accelerated renderer scales and shows it for almost nothing; where it
// would run on the CPU (Mesa's llvmpipe, softpipe or swrast, or an X server
// without direct rendering, such as Xvfb), the renderer costs more than
// drawing the frame, and the window's own framebuffer (X11 shared memory)
// is far cheaper.
#include <EGL/egl.h>
#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ddraw/present_window.h"

namespace vx::ddraw {
namespace {

// False only when an X server is known to offer no direct rendering, so
// that OpenGL there can only be drawn by the CPU.
bool MayRenderDirectly(SDL_Window *window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return true;
    // SDL has loaded Xlib already; nothing more is loaded here.
    void *xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!xlib)
        return true;
    using QueryExtension = int (*)(Display *, const char *, int *, int *, int *);
    auto query = reinterpret_cast<QueryExtension>(dlsym(xlib, "XQueryExtension"));
    bool direct = true;
    if (query) {
        int opcode, event, error;
        direct = query(info.info.x11.display, "DRI3", &opcode, &event, &error) ||
                 query(info.info.x11.display, "DRI2", &opcode, &event, &error);
    }
    dlclose(xlib);
    return direct;
}

template <class F> F Symbol(void *library, const char *name) { return reinterpret_cast<F>(dlsym(library, name)); }

// The name OpenGL gives its renderer on this display, or empty when no
// context could be made. libEGL stays loaded: a GL driver is not safe to
// unload.
std::string GlRendererName()
{
    void *egl = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!egl)
        return {};
    auto get_display = Symbol<PFNEGLGETDISPLAYPROC>(egl, "eglGetDisplay");
    auto initialize = Symbol<PFNEGLINITIALIZEPROC>(egl, "eglInitialize");
    auto bind_api = Symbol<PFNEGLBINDAPIPROC>(egl, "eglBindAPI");
    auto choose_config = Symbol<PFNEGLCHOOSECONFIGPROC>(egl, "eglChooseConfig");
    auto create_context = Symbol<PFNEGLCREATECONTEXTPROC>(egl, "eglCreateContext");
    auto make_current = Symbol<PFNEGLMAKECURRENTPROC>(egl, "eglMakeCurrent");
    auto destroy_context = Symbol<PFNEGLDESTROYCONTEXTPROC>(egl, "eglDestroyContext");
    auto terminate = Symbol<PFNEGLTERMINATEPROC>(egl, "eglTerminate");
    auto get_proc = Symbol<PFNEGLGETPROCADDRESSPROC>(egl, "eglGetProcAddress");
    if (!get_display || !initialize || !bind_api || !choose_config || !create_context || !make_current ||
        !destroy_context || !terminate || !get_proc)
        return {};
    EGLDisplay display = get_display(EGL_DEFAULT_DISPLAY);
    EGLint major, minor;
    if (display == EGL_NO_DISPLAY || !initialize(display, &major, &minor))
        return {};
    std::string name;
    const EGLint wanted[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config;
    EGLint found = 0;
    if (bind_api(EGL_OPENGL_API) && choose_config(display, wanted, &config, 1, &found) && found == 1) {
        EGLContext context = create_context(display, config, EGL_NO_CONTEXT, nullptr);
        if (context != EGL_NO_CONTEXT) {
            using GetString = const unsigned char *(*)(unsigned);
            auto get_string = reinterpret_cast<GetString>(get_proc("glGetString"));
            if (get_string && make_current(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
                const unsigned kRenderer = 0x1F01;
                if (const unsigned char *text = get_string(kRenderer))
                    name = reinterpret_cast<const char *>(text);
                make_current(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            }
            destroy_context(display, context);
        }
    }
    terminate(display);
    return name;
}

} // namespace

bool IsSoftwareRenderer(const std::string &name)
{
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (const char *software : {"llvmpipe", "softpipe", "swrast", "software rasterizer"})
        if (lower.find(software) != std::string::npos)
            return true;
    return lower.empty();
}

bool RendererIsAccelerated(SDL_Window *window)
{
    // One answer per process: the display does not change under us.
    static int answer = -1;
    if (answer < 0) {
        const char *forced = getenv("LIBGL_ALWAYS_SOFTWARE");
        if ((forced && *forced && strcmp(forced, "0") != 0) || !MayRenderDirectly(window))
            answer = 0;
        else
            answer = IsSoftwareRenderer(GlRendererName()) ? 0 : 1;
    }
    return answer == 1;
}

} // namespace vx::ddraw
