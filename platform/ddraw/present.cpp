// Presenting a primary surface: the frame is kept (for tests) and, on a
// real display, drawn into the window through an SDL streaming texture,
// scaled with its aspect kept and synchronised to the display's refresh.
#include <SDL.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

#include "ddraw/objects.h"
#include "platform/testing/display.h"
#include "user/window_system.h"

namespace vx::ddraw {

namespace {

struct Frame {
    std::vector<uint32_t> pixels; // 0x00RRGGBB
    int width = 0, height = 0;
    int count = 0;
};

std::mutex &FrameMutex()
{
    static std::mutex m;
    return m;
}

Frame &LastFrame()
{
    static Frame f;
    return f;
}

void ToXrgb(const gdi::Canvas &c, const RECT &r, std::vector<uint32_t> *out)
{
    int w = r.right - r.left, h = r.bottom - r.top;
    out->resize(size_t(w) * size_t(h));
    bool xrgb = c.bpp == 32 && c.red.mask == 0xFF0000 && c.green.mask == 0xFF00 && c.blue.mask == 0xFF;
    bool rgb565 = c.bpp == 16 && c.red.mask == 0xF800 && c.green.mask == 0x07E0 && c.blue.mask == 0x001F;
    for (int y = 0; y < h; ++y) {
        uint32_t *dst = out->data() + size_t(y) * w;
        const uint8_t *row = c.row(r.top + y);
        if (xrgb) {
            const auto *src = reinterpret_cast<const uint32_t *>(row) + r.left;
            for (int x = 0; x < w; ++x)
                dst[x] = src[x] & 0x00FFFFFFu;
        } else if (rgb565) {
            const auto *src = reinterpret_cast<const uint16_t *>(row) + r.left;
            for (int x = 0; x < w; ++x) {
                uint32_t p = src[x];
                uint32_t r5 = (p >> 11) & 31, g6 = (p >> 5) & 63, b5 = p & 31;
                uint32_t rr = (r5 << 3) | (r5 >> 2), gg = (g6 << 2) | (g6 >> 4), bb = (b5 << 3) | (b5 >> 2);
                dst[x] = (rr << 16) | (gg << 8) | bb;
            }
        } else {
            for (int x = 0; x < w; ++x) {
                COLORREF col = gdi::RawToColor(c, gdi::ReadRaw(c, r.left + x, r.top + y));
                dst[x] = (uint32_t(GetRValue(col)) << 16) | (uint32_t(GetGValue(col)) << 8) | GetBValue(col);
            }
        }
    }
}

const char kTextureKey[] = "vx_present_texture";

void ShowInWindow(HWND window, const std::vector<uint32_t> &pixels, int w, int h)
{
    if (!window || !vx::user::HasRealDisplay())
        return;
    SDL_Window *sdl = vx::user::SdlWindowOf(window);
    if (!sdl)
        return;
    SDL_Renderer *renderer = SDL_GetRenderer(sdl);
    if (!renderer) {
        renderer = SDL_CreateRenderer(sdl, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (!renderer)
            renderer = SDL_CreateRenderer(sdl, -1, SDL_RENDERER_SOFTWARE);
        if (!renderer)
            return;
    }
    auto *texture = static_cast<SDL_Texture *>(SDL_GetWindowData(sdl, kTextureKey));
    int tw = 0, th = 0;
    if (texture && (SDL_QueryTexture(texture, nullptr, nullptr, &tw, &th) != 0 || tw != w || th != h)) {
        SDL_DestroyTexture(texture);
        texture = nullptr;
    }
    if (!texture) {
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
        SDL_SetWindowData(sdl, kTextureKey, texture);
        if (!texture)
            return;
    }
    SDL_UpdateTexture(texture, nullptr, pixels.data(), w * 4);
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(renderer, &ow, &oh);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    if (ow > 0 && oh > 0) {
        // Scaled to the window, aspect kept, centred.
        double scale = std::min(double(ow) / w, double(oh) / h);
        SDL_Rect dst;
        dst.w = int(w * scale + 0.5);
        dst.h = int(h * scale + 0.5);
        dst.x = (ow - dst.w) / 2;
        dst.y = (oh - dst.h) / 2;
        SDL_RenderCopy(renderer, texture, nullptr, &dst);
    }
    SDL_RenderPresent(renderer);
}

} // namespace

void PresentPixels(HWND window, const gdi::Canvas &canvas, const RECT &area)
{
    RECT bounds{0, 0, canvas.width, canvas.height}, r;
    if (!canvas.valid() || !gdi::IntersectRects(&r, area, bounds))
        return;
    std::vector<uint32_t> pixels;
    ToXrgb(canvas, r, &pixels);
    int w = r.right - r.left, h = r.bottom - r.top;
    ShowInWindow(window, pixels, w, h);
    std::lock_guard<std::mutex> lock(FrameMutex());
    Frame &f = LastFrame();
    f.pixels.swap(pixels);
    f.width = w;
    f.height = h;
    ++f.count;
}

} // namespace vx::ddraw

namespace vx::testing {

bool GetPresentedFrame(std::vector<uint32_t> *pixels, int *width, int *height)
{
    std::lock_guard<std::mutex> lock(vx::ddraw::FrameMutex());
    const auto &f = vx::ddraw::LastFrame();
    if (f.count == 0)
        return false;
    if (pixels)
        *pixels = f.pixels;
    if (width)
        *width = f.width;
    if (height)
        *height = f.height;
    return true;
}

int PresentedFrameCount()
{
    std::lock_guard<std::mutex> lock(vx::ddraw::FrameMutex());
    return vx::ddraw::LastFrame().count;
}

namespace {

bool WritePng(FILE *file, const std::vector<uint32_t> &pixels, int w, int h)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    std::vector<uint8_t> row(size_t(w) * 3);
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint32_t p = pixels[size_t(y) * w + x];
            row[3 * x] = uint8_t(p >> 16);
            row[3 * x + 1] = uint8_t(p >> 8);
            row[3 * x + 2] = uint8_t(p);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool WritePresentedFramePng(const char *path)
{
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    if (!path || !GetPresentedFrame(&pixels, &w, &h))
        return false;
    FILE *file = std::fopen(path, "wb");
    if (!file)
        return false;
    bool ok = WritePng(file, pixels, w, h);
    ok = std::fclose(file) == 0 && ok;
    return ok;
}

} // namespace vx::testing
