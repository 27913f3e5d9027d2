// The two ways to the screen (see present_path.cpp for the choice): the
// window's framebuffer, which SDL backs with X11 shared memory once its
// own texture framebuffer is switched off, or a streaming texture of the
// accelerated renderer, synchronised to the display's refresh. Either way
// the frame is converted once, straight into the memory that is shown.
#include <SDL.h>

#include <cstring>
#include <map>
#include <sys/mman.h>
#include <vector>

#include "ddraw/present_rows.h"
#include "ddraw/present_window.h"
#include "user/window_system.h"

namespace vx::ddraw {
namespace {

struct WindowPresenter {
    bool decided = false, texture_path = false;
    // What the window buffer held last, to fill its bars only on a change.
    SDL_Surface *surface = nullptr;
    int frame_w = 0, frame_h = 0, out_w = 0, out_h = 0;
    std::vector<uint32_t> scratch;
};

std::map<Uint32, WindowPresenter> &Presenters()
{
    static std::map<Uint32, WindowPresenter> presenters;
    return presenters;
}

bool ShowThroughSurface(SDL_Window *sdl, WindowPresenter &p, const gdi::Canvas &canvas, const RECT &area)
{
    SDL_Surface *surface = SDL_GetWindowSurface(sdl);
    if (!surface || surface->w <= 0 || surface->h <= 0)
        return false;
    const int w = area.right - area.left, h = area.bottom - area.top;
    const bool changed =
        surface != p.surface || w != p.frame_w || h != p.frame_h || surface->w != p.out_w || surface->h != p.out_h;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
        return false;
    if (surface != p.surface) {
        // A new buffer: its pages are made in one call rather than one
        // fault each as the first frame is written.
        const auto start = reinterpret_cast<uintptr_t>(surface->pixels) & ~uintptr_t(4095);
        const auto end = reinterpret_cast<uintptr_t>(surface->pixels) + size_t(surface->pitch) * size_t(surface->h);
#ifdef MADV_POPULATE_WRITE
        madvise(reinterpret_cast<void *>(start), end - start, MADV_POPULATE_WRITE); // older kernels refuse it
#endif
    }
    const Uint32 format = surface->format->format;
    if (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) {
        PresentRows(canvas, area, static_cast<uint32_t *>(surface->pixels), surface->pitch, surface->w, surface->h,
                    changed, &p.scratch);
    } else {
        // A buffer of another layout (a 16-bit display): the frame goes
        // through one 32-bit copy that SDL converts.
        std::vector<uint32_t> frame(size_t(surface->w) * size_t(surface->h));
        PresentRows(canvas, area, frame.data(), ptrdiff_t(surface->w) * 4, surface->w, surface->h, true, &p.scratch);
        SDL_ConvertPixels(surface->w, surface->h, SDL_PIXELFORMAT_RGB888, frame.data(), surface->w * 4, format,
                          surface->pixels, surface->pitch);
    }
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
    p.surface = surface;
    p.frame_w = w;
    p.frame_h = h;
    p.out_w = surface->w;
    p.out_h = surface->h;
    return SDL_UpdateWindowSurface(sdl) == 0;
}

const char kTextureKey[] = "vx_present_texture";

bool ShowThroughTexture(SDL_Window *sdl, WindowPresenter &p, const gdi::Canvas &canvas, const RECT &area)
{
    SDL_Renderer *renderer = SDL_GetRenderer(sdl);
    if (!renderer)
        renderer = SDL_CreateRenderer(sdl, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!renderer)
        return false;
    const int w = area.right - area.left, h = area.bottom - area.top;
    auto *texture = static_cast<SDL_Texture *>(SDL_GetWindowData(sdl, kTextureKey));
    int tw = 0, th = 0;
    if (texture && (SDL_QueryTexture(texture, nullptr, nullptr, &tw, &th) != 0 || tw != w || th != h)) {
        SDL_DestroyTexture(texture);
        texture = nullptr;
    }
    if (!texture) {
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, w, h);
        SDL_SetWindowData(sdl, kTextureKey, texture);
        if (!texture)
            return false;
    }
    void *pixels;
    int pitch;
    if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0)
        return false;
    PresentRows(canvas, area, static_cast<uint32_t *>(pixels), pitch, w, h, false, &p.scratch);
    SDL_UnlockTexture(texture);
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(renderer, &ow, &oh);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    const Placement place = Place(w, h, ow, oh);
    if (place.width > 0) {
        SDL_Rect dst{place.x, place.y, place.width, place.height};
        SDL_RenderCopy(renderer, texture, nullptr, &dst);
    }
    SDL_RenderPresent(renderer);
    return true;
}

} // namespace

void ShowInWindow(HWND window, const gdi::Canvas &canvas, const RECT &area)
{
    if (!window || !vx::user::HasRealDisplay())
        return;
    SDL_Window *sdl = vx::user::SdlWindowOf(window);
    if (!sdl)
        return;
    WindowPresenter &p = Presenters()[SDL_GetWindowID(sdl)];
    if (!p.decided) {
        p.decided = true;
        p.texture_path = RendererIsAccelerated(sdl);
        // Must be set before any window surface is first asked for; else
        // SDL backs the window surface with a renderer of its own.
        if (!p.texture_path)
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    if (p.texture_path)
        ShowThroughTexture(sdl, p, canvas, area);
    else
        ShowThroughSurface(sdl, p, canvas, area);
}

} // namespace vx::ddraw
