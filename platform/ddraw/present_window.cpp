// The two ways to the screen: the window's framebuffer, which SDL backs
// with X11 shared memory once its own texture framebuffer is switched off,
// or a streaming texture of SDL's renderer. The way is chosen once per
// window (by VX_PRESENT, else by what renderer SDL makes, judged in a
// process of its own: see present_path.cpp and present_judge.h), and each
// falls back to the other when it fails, so that a window never stays
// black. Either way the frame is converted once,
// straight into the memory that is shown, and a Flip is shown no faster
// than the display refreshes, at the rate of the display the window is on
// now.
#include <SDL.h>

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>

#include "d3d/room_memory.h"
#include "ddraw/present_judge.h"
#include "ddraw/present_path.h"
#include "ddraw/present_rows.h"
#include "ddraw/present_window.h"
#include "ddraw/refresh_pacer.h"
#include "platform/testing/clock.h"
#include "platform/testing/display.h"
#include "user/leak_check.h"
#include "user/window_system.h"

namespace vx::ddraw {
namespace {

enum class Path { kNone, kSurface, kRenderer };

struct WindowPresenter {
    bool decided = false; // the way is chosen (or asked for)
    bool renderer_named = false; // `why` names the renderer already
    Path path = Path::kNone;
    bool surface_failed = false, renderer_failed = false;
    std::string why;
    bool way_unsaid = false; // the way and why are still to be said
    RendererJudge judge;
    // What the window buffer held last, to fill its bars only on a change.
    SDL_Surface *surface = nullptr;
    int frame_w = 0, frame_h = 0, out_w = 0, out_h = 0;
    PresentScratch scratch;
    PixelLayout layout; // of a window buffer that is not 0x00RRGGBB
    SDL_Renderer *renderer = nullptr;
    SDL_Texture *texture = nullptr;
    bool vsync_paces = false; // the renderer's present waits for the refresh too
    int texture_w = 0, texture_h = 0;
    bool textures_lost = false; // SDL reset the renderer's device: its textures are gone
    bool refresh_unread = true; // the display's rate is to be read: first, or it may have changed
    RefreshPacer pacer;
};

std::map<Uint32, WindowPresenter> &Presenters()
{
    static std::map<Uint32, WindowPresenter> presenters;
    return presenters;
}

bool refuse_window_surface = false;
const char *path_in_use = "";
int paced_waits = 0;
double refresh_override_hz = 0;

const char *Name(Path path) { return path == Path::kSurface ? "the window's framebuffer" : "SDL's renderer"; }

int64_t NowNs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// A driven clock (a scripted run, the benchmark) is never held back.
bool Paced() { return !vx::testing::TickCountIsDriven(); }

bool ShowThroughSurface(SDL_Window *sdl, WindowPresenter &p, const gdi::Canvas &canvas, const RECT &area)
{
    if (refuse_window_surface) {
        SDL_SetError("the window surface is refused by a test");
        return false;
    }
    SDL_Surface *surface = SDL_GetWindowSurface(sdl);
    if (!surface || surface->w <= 0 || surface->h <= 0 || !surface->format)
        return false;
    const SDL_PixelFormat *f = surface->format;
    const bool direct = f->format == SDL_PIXELFORMAT_RGB888 || f->format == SDL_PIXELFORMAT_ARGB8888;
    if (!direct && (SDL_ISPIXELFORMAT_INDEXED(f->format) || f->BytesPerPixel < 2 || f->BytesPerPixel > 4)) {
        SDL_SetError("a window buffer of %s", SDL_GetPixelFormatName(f->format));
        return false;
    }
    const int w = area.right - area.left, h = area.bottom - area.top;
    const bool changed =
        surface != p.surface || w != p.frame_w || h != p.frame_h || surface->w != p.out_w || surface->h != p.out_h;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
        return false;
    if (surface != p.surface) {
        // A new buffer: its pages are made in one call rather than one
        // fault each as the first frame is written.
        vxd3d::MakeResident(surface->pixels, size_t(surface->pitch) * size_t(surface->h));
    }
    RowTarget target;
    target.pixels = static_cast<uint8_t *>(surface->pixels);
    target.pitch = surface->pitch;
    target.width = surface->w;
    target.height = surface->h;
    if (!direct) {
        p.layout.bytes = f->BytesPerPixel;
        p.layout.loss[0] = f->Rloss;
        p.layout.loss[1] = f->Gloss;
        p.layout.loss[2] = f->Bloss;
        p.layout.shift[0] = f->Rshift;
        p.layout.shift[1] = f->Gshift;
        p.layout.shift[2] = f->Bshift;
        target.bytes_per_pixel = f->BytesPerPixel;
        target.pack = PackRow;
        target.context = &p.layout;
    }
    PresentRows(canvas, area, target, changed, &p.scratch);
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
    p.surface = surface;
    p.frame_w = w;
    p.frame_h = h;
    p.out_w = surface->w;
    p.out_h = surface->h;
    return SDL_UpdateWindowSurface(sdl) == 0;
}

// Synchronised to the refresh on a paced run.
SDL_Renderer *MakeGameRenderer(SDL_Window *sdl)
{
    SDL_Renderer *renderer = MakeRenderer(sdl, Paced());
    if (renderer)
        vx::user::KeepGlDriverLoaded();
    return renderer;
}

// Since SDL 2.28 a window that has a framebuffer refuses a renderer, and
// SDL_DestroyWindowSurface lets it go; the SDL built against has no such
// call, and needs none, so it is looked for in the SDL loaded.
void DropWindowSurface(SDL_Window *sdl, WindowPresenter &p)
{
    using Destroy = int (*)(SDL_Window *);
    static const auto destroy = reinterpret_cast<Destroy>(dlsym(RTLD_DEFAULT, "SDL_DestroyWindowSurface"));
    if (destroy)
        destroy(sdl);
    p.surface = nullptr;
}

void UseRenderer(WindowPresenter &p, SDL_Renderer *renderer, bool on_gpu)
{
    p.renderer = renderer;
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer, &info);
    // On a GPU vsync stays on and the sleep before it ends early; on the
    // CPU, where vsync may not wait at all, the sleep alone keeps the
    // refresh.
    p.vsync_paces = on_gpu && (info.flags & SDL_RENDERER_PRESENTVSYNC);
    if (!on_gpu && (info.flags & SDL_RENDERER_PRESENTVSYNC))
        SDL_RenderSetVSync(renderer, 0);
}

// SDL 3 (under sdl2-compat) hides the window it makes anew for OpenGL and
// so takes its focus, then shows it and gives the focus back, all before
// the renderer is made. Those events are the presenter's own doing: taken
// for the player leaving, they would make every surface of an exclusive
// game lost. Forgotten where the window has its focus back.
void ForgetFocusLostInRemaking(SDL_Window *sdl)
{
    SDL_PumpEvents();
    if (SDL_GetKeyboardFocus() != sdl)
        return;
    Uint32 id = SDL_GetWindowID(sdl);
    SDL_FilterEvents(
        [](void *window, SDL_Event *event) {
            const bool own = event->type == SDL_WINDOWEVENT && event->window.windowID == *static_cast<Uint32 *>(window) &&
                             (event->window.event == SDL_WINDOWEVENT_FOCUS_LOST ||
                              event->window.event == SDL_WINDOWEVENT_HIDDEN);
            return own ? 0 : 1;
        },
        &id);
}

bool ShowThroughRenderer(SDL_Window *sdl, WindowPresenter &p, const gdi::Canvas &canvas, const RECT &area)
{
    if (!p.renderer) {
        DropWindowSurface(sdl, p);
        // An OpenGL renderer makes a window anew that was not made for
        // OpenGL, where SDL last placed it: the place is put back.
        int x, y, w, h;
        SDL_GetWindowPosition(sdl, &x, &y);
        SDL_GetWindowSize(sdl, &w, &h);
        const bool focused = SDL_GetKeyboardFocus() == sdl;
        SDL_Renderer *renderer = MakeGameRenderer(sdl);
        if (focused)
            ForgetFocusLostInRemaking(sdl);
        if (!renderer)
            return false;
        int now_x, now_y, now_w, now_h;
        SDL_GetWindowPosition(sdl, &now_x, &now_y);
        SDL_GetWindowSize(sdl, &now_w, &now_h);
        if (now_x != x || now_y != y || now_w != w || now_h != h) {
            SDL_SetWindowPosition(sdl, x, y);
            SDL_SetWindowSize(sdl, w, h);
        }
        std::string what;
        const bool on_gpu = RendererOnGpu(renderer, &what);
        UseRenderer(p, renderer, on_gpu);
        if (!p.renderer_named)
            p.why += on_gpu ? ", " + what : "; the renderer draws on the CPU (" + what + ")";
        p.renderer_named = true;
        if (p.vsync_paces)
            p.why += ", with vsync";
    }
    const int w = area.right - area.left, h = area.bottom - area.top;
    if (p.texture && (p.texture_w != w || p.texture_h != h || p.textures_lost)) {
        SDL_DestroyTexture(p.texture);
        p.texture = nullptr;
    }
    p.textures_lost = false;
    if (!p.texture) {
        p.texture = SDL_CreateTexture(p.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, w, h);
        if (!p.texture)
            return false;
        p.texture_w = w;
        p.texture_h = h;
    }
    void *pixels;
    int pitch;
    if (SDL_LockTexture(p.texture, nullptr, &pixels, &pitch) != 0)
        return false;
    RowTarget target;
    target.pixels = static_cast<uint8_t *>(pixels);
    target.pitch = pitch;
    target.width = w;
    target.height = h;
    PresentRows(canvas, area, target, false, &p.scratch);
    SDL_UnlockTexture(p.texture);
    // Every step's answer is heeded: a renderer whose target or context
    // went away fails here, and the frame goes the other way.
    int ow = 0, oh = 0;
    if (SDL_GetRendererOutputSize(p.renderer, &ow, &oh) != 0 || SDL_SetRenderDrawColor(p.renderer, 0, 0, 0, 255) != 0 ||
        SDL_RenderClear(p.renderer) != 0)
        return false;
    const Placement place = Place(w, h, ow, oh);
    if (place.width > 0) {
        // Whole multiples repeat pixels exactly, as the framebuffer's rows do.
        const bool whole = place.width % w == 0 && place.height % h == 0;
        SDL_SetTextureScaleMode(p.texture, whole ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
        SDL_Rect dst{place.x, place.y, place.width, place.height};
        if (SDL_RenderCopy(p.renderer, p.texture, nullptr, &dst) != 0)
            return false;
    }
    // Drawn now, where a failure still has an answer: the present has none.
    if (SDL_RenderFlush(p.renderer) != 0)
        return false;
    SDL_RenderPresent(p.renderer);
    return true;
}

void DropRenderer(WindowPresenter &p)
{
    if (p.texture)
        SDL_DestroyTexture(p.texture);
    if (p.renderer)
        SDL_DestroyRenderer(p.renderer);
    p.texture = nullptr;
    p.renderer = nullptr;
    p.vsync_paces = false;
}

bool NativeFramebuffer()
{
    const char *driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "x11") == 0;
}

// The way VX_PRESENT asks for; false when it asks for none.
bool Forced(WindowPresenter &p)
{
    const char *forced = getenv("VX_PRESENT");
    for (Path path : {Path::kSurface, Path::kRenderer})
        if (forced && std::strcmp(forced, path == Path::kSurface ? "surface" : "renderer") == 0) {
            p.path = path;
            p.why = std::string("VX_PRESENT=") + forced;
            return true;
        }
    return false;
}

// The way the judge's verdict gives: the renderer where it draws on a GPU,
// else the window's framebuffer; a judge that made no renderer leaves
// none to fall back to.
void FollowVerdict(WindowPresenter &p, Verdict verdict, const std::string &what)
{
    switch (verdict) {
    case Verdict::kGpu:
        p.path = Path::kRenderer;
        p.why = what;
        p.renderer_named = true;
        break;
    case Verdict::kCpu: p.why = "the renderer draws on the CPU (" + what + ")"; break;
    case Verdict::kNoRenderer:
        p.renderer_failed = true;
        p.why = "no renderer (" + what + ")";
        break;
    case Verdict::kNoAnswer: p.why = "the renderer could not be judged (" + what + ")"; break;
    }
}

// The judge's answer, awaited at the window's second frame: in the game
// that frame comes after the loading, by when the answer has come.
void AwaitVerdict(WindowPresenter &p)
{
    std::string what;
    const Verdict verdict = p.judge.Await(kJudgeWaitMs, &what);
    FollowVerdict(p, verdict, what);
}

// The choice when none is forced, at the window's first frame. Where the
// video driver has a native framebuffer, the frame (the loading picture)
// goes through it at once, then the judge starts in its own process (or,
// where its program is missing, judges here, on a hidden window of its
// own, so that the game's window is not made anew for OpenGL where it will
// not use it); its answer is awaited at the next frame. A video moved off
// Wayland was judged there already. Elsewhere the window surface is itself
// SDL's renderer, so that renderer is used and nothing more is judged.
// True when the frame was shown.
bool Choose(SDL_Window *sdl, WindowPresenter &p, const gdi::Canvas &canvas, const RECT &area)
{
    p.path = Path::kRenderer;
    if (!NativeFramebuffer()) {
        p.why = "the window surface being no cheaper here";
        return false;
    }
    if (!ShowThroughSurface(sdl, p, canvas, area)) {
        p.surface_failed = true;
        p.why = std::string(Name(Path::kSurface)) + " failed (" + SDL_GetError() + ")";
        return false;
    }
    // Started once the frame is shown, so as not to hold it up.
    p.path = Path::kSurface;
    p.why = vx::user::VideoDriverChosenBecause();
    if (p.why.empty() && !p.judge.Start(SDL_GetCurrentVideoDriver())) {
        std::string what;
        const Verdict verdict = JudgeRenderer(&what);
        FollowVerdict(p, verdict, what);
    }
    return true;
}

// The display's refresh period: exact where SDL gives the rate as a
// fraction (SDL 3, which sdl2-compat runs on), else from its whole hertz;
// 60 Hz where it knows none.
int64_t RefreshPeriodNs(SDL_Window *sdl)
{
    if (refresh_override_hz > 0)
        return int64_t(1e9 / refresh_override_hz);
    // The head of SDL 3's display mode, as far as the rate.
    struct Sdl3Mode {
        Uint32 display, format;
        int w, h;
        float density, refresh;
        int refresh_numerator, refresh_denominator;
    };
    using DisplayForWindow = Uint32 (*)(SDL_Window *);
    using CurrentMode = const Sdl3Mode *(*)(Uint32);
    static void *sdl3 = dlopen("libSDL3.so.0", RTLD_LAZY | RTLD_NOLOAD);
    static const auto display_of = sdl3 ? reinterpret_cast<DisplayForWindow>(dlsym(sdl3, "SDL_GetDisplayForWindow")) : nullptr;
    static const auto mode_of = sdl3 ? reinterpret_cast<CurrentMode>(dlsym(sdl3, "SDL_GetCurrentDisplayMode")) : nullptr;
    if (display_of && mode_of)
        if (const Sdl3Mode *mode = mode_of(display_of(sdl)))
            if (mode->refresh_numerator > 0 && mode->refresh_denominator > 0)
                return int64_t(1e9 * double(mode->refresh_denominator) / double(mode->refresh_numerator));
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(sdl);
    const int hz =
        display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0 ? mode.refresh_rate : 60;
    return 1000000000 / hz;
}

// Holds a whole frame back until the display's next refresh after the
// last one shown, sleeping; a late frame is shown at once. Where the
// renderer's vsync waits too, the sleep ends an eighth of a refresh early,
// so that it never makes a frame miss its refresh. The deadlines keep the
// display's cadence whatever the present did (refresh_pacer.h), so frames
// come no faster than the refresh where a driver leaves vsync off.
void WaitForRefresh(SDL_Window *sdl, WindowPresenter &p)
{
    if (p.refresh_unread) {
        p.pacer.SetPeriod(RefreshPeriodNs(sdl));
        p.refresh_unread = false;
    }
    const int64_t now = NowNs();
    const int64_t early = p.vsync_paces && p.path == Path::kRenderer ? p.pacer.Period() / 8 : 0;
    const int64_t wake = p.pacer.WakeFor(now, early);
    if (wake > now) {
        timespec until{time_t(wake / 1000000000), long(wake % 1000000000)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
        }
        ++paced_waits;
    }
}

// SDL's word that a window's display or mode may have changed, or that the
// renderers' textures are gone, kept for each window's next frame.
int NoteDisplayAndRendererEvents(void *, SDL_Event *event)
{
    auto &presenters = Presenters();
    if (event->type == SDL_DISPLAYEVENT) {
        for (auto &[id, p] : presenters)
            p.refresh_unread = true;
    } else if (event->type == SDL_RENDER_TARGETS_RESET || event->type == SDL_RENDER_DEVICE_RESET) {
        for (auto &[id, p] : presenters)
            p.textures_lost = true;
    } else if (event->type == SDL_WINDOWEVENT) {
        const Uint8 what = event->window.event;
        const auto found = presenters.find(event->window.windowID);
        if (found != presenters.end() && (what == SDL_WINDOWEVENT_DISPLAY_CHANGED || what == SDL_WINDOWEVENT_MOVED ||
                                          what == SDL_WINDOWEVENT_SIZE_CHANGED || what == SDL_WINDOWEVENT_SHOWN))
            found->second.refresh_unread = true;
    }
    return 1;
}

// A window's renderer and texture go before the window does: SDL frees
// neither with it.
void ForgetPresenter(SDL_Window *sdl)
{
    auto &presenters = Presenters();
    const auto found = presenters.find(SDL_GetWindowID(sdl));
    if (found == presenters.end())
        return;
    DropRenderer(found->second);
    presenters.erase(found);
}

bool Show(SDL_Window *sdl, WindowPresenter &p, const gdi::Canvas &canvas, const RECT &area)
{
    return p.path == Path::kSurface ? ShowThroughSurface(sdl, p, canvas, area)
                                    : ShowThroughRenderer(sdl, p, canvas, area);
}

} // namespace

void ShowInWindow(HWND window, const gdi::Canvas &canvas, const RECT &area)
{
    if (!window || !vx::user::HasRealDisplay())
        return;
    SDL_Window *sdl = vx::user::SdlWindowOf(window);
    if (!sdl)
        return;
    static const bool forgets = (vx::user::AddSdlWindowEndObserver(ForgetPresenter), true);
    (void)forgets;
    WindowPresenter &p = Presenters()[SDL_GetWindowID(sdl)];
    bool shown = false;
    if (!p.decided) {
        p.decided = p.way_unsaid = true;
        // Added again where SDL's video has stopped and forgotten it since.
        SDL_DelEventWatch(NoteDisplayAndRendererEvents, nullptr);
        SDL_AddEventWatch(NoteDisplayAndRendererEvents, nullptr);
        // Must be set before any window surface is first asked for; else
        // SDL backs the window surface with a renderer of its own.
        if (NativeFramebuffer())
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (!Forced(p))
            shown = Choose(sdl, p, canvas, area);
    } else if (p.judge.Running()) {
        AwaitVerdict(p);
    }
    if (p.path == Path::kNone) {
        path_in_use = "";
        return;
    }
    const bool whole = area.left == 0 && area.top == 0 && area.right == canvas.width && area.bottom == canvas.height;
    if (!shown && whole && Paced())
        WaitForRefresh(sdl, p);
    if (!shown)
        shown = Show(sdl, p, canvas, area);
    if (!shown) {
        // Once: the other way, and SDL's software renderer last.
        const Path failed = p.path;
        (failed == Path::kSurface ? p.surface_failed : p.renderer_failed) = true;
        const std::string error = SDL_GetError();
        p.judge.End(); // the way is no longer the judge's to choose
        if (failed == Path::kRenderer)
            DropRenderer(p);
        p.path = Path::kNone;
        p.way_unsaid = true;
        if (!(failed == Path::kSurface ? p.renderer_failed : p.surface_failed)) {
            p.path = failed == Path::kSurface ? Path::kRenderer : Path::kSurface;
            p.why = std::string(Name(failed)) + " failed (" + error + ")";
            p.renderer_named = false; // a renderer fallen back to is named when made
            shown = Show(sdl, p, canvas, area);
        }
        if (!shown) {
            fprintf(stderr, "present: nothing can be shown: %s failed (%s)\n", Name(failed), SDL_GetError());
            p.path = Path::kNone;
            p.way_unsaid = false;
            path_in_use = "";
            return;
        }
    }
    path_in_use = p.path == Path::kSurface ? "surface" : "renderer";
    if (p.way_unsaid && !p.judge.Running()) {
        fprintf(stderr, "present: through %s: %s\n", Name(p.path), p.why.c_str());
        p.way_unsaid = false;
    }
}

} // namespace vx::ddraw

namespace vx::testing {

const char *PresentPath() { return vx::ddraw::path_in_use; }
void RefuseWindowSurface(bool refuse) { vx::ddraw::refuse_window_surface = refuse; }
int PacedPresentWaits() { return vx::ddraw::paced_waits; }
void SetDisplayRefresh(double hz) { vx::ddraw::refresh_override_hz = hz; }

} // namespace vx::testing
