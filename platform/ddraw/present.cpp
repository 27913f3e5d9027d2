// Presenting a primary surface: on a real display it is shown in the
// window (present_window.cpp); the frame is kept as pixels only while a
// test or the session script asks for it.
#include <png.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

#include "ddraw/objects.h"
#include "ddraw/present_rows.h"
#include "ddraw/present_window.h"
#include "platform/testing/display.h"

namespace vx::ddraw {

namespace {

// The last frame kept for tests. held stays false until Keep fills it, and it is reset when the
// last keeper leaves, so readers get false rather than stale pixels.
struct Frame {
    std::vector<uint32_t> pixels; // 0x00RRGGBB
    int width = 0, height = 0;
    bool held = false;
};

std::mutex &FrameMutex()
{
    // Never destroyed: destructors of globals still come here at exit.
    static auto &m = *new std::mutex;
    return m;
}

Frame &LastFrame()
{
    // Never destroyed: destructors of globals still come here at exit.
    static auto &f = *new Frame;
    return f;
}

std::atomic<int> frames_presented{0};
std::atomic<int> keepers{0};

// Copies the clipped area r into LastFrame as 0x00RRGGBB, one ConvertRow per row, all under
// FrameMutex so a reader never sees a half-written frame.
void Keep(const gdi::Canvas &c, const RECT &r)
{
    const int w = r.right - r.left, h = r.bottom - r.top;
    std::lock_guard<std::mutex> lock(FrameMutex());
    Frame &f = LastFrame();
    f.pixels.resize(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        ConvertRow(c, r.left, r.top + y, w, f.pixels.data() + size_t(y) * w);
    f.width = w;
    f.height = h;
    f.held = true;
}

} // namespace

void PresentPixels(HWND window, const gdi::Canvas &canvas, const RECT &area)
{
    // r becomes the part of area inside the canvas. An invalid canvas or an empty intersection
    // means nothing is shown, kept or counted.
    RECT bounds{0, 0, canvas.width, canvas.height}, r;
    if (!canvas.valid() || !gdi::IntersectRects(&r, area, bounds))
        return;
    ShowInWindow(window, canvas, r);
    // Pixels are copied only while some caller keeps frames, but every shown frame is counted.
    if (keepers.load(std::memory_order_relaxed) > 0)
        Keep(canvas, r);
    frames_presented.fetch_add(1, std::memory_order_relaxed);
}

} // namespace vx::ddraw

namespace vx::testing {

// keepers counts nested requests, and each true needs a matching false. When the count falls from
// 1 to 0, the held frame is replaced by an empty one, which frees its pixels and makes reads
// return false.
void KeepPresentedFrames(bool keep)
{
    if (keep) {
        vx::ddraw::keepers.fetch_add(1);
        return;
    }
    if (vx::ddraw::keepers.fetch_sub(1) == 1) {
        std::lock_guard<std::mutex> lock(vx::ddraw::FrameMutex());
        vx::ddraw::Frame &f = vx::ddraw::LastFrame();
        f = vx::ddraw::Frame();
    }
}

bool KeepingPresentedFrames() { return vx::ddraw::keepers.load() > 0; }

// Any out pointer may be null. The copy is made under the lock, so the pixels, width and height
// all come from one frame.
bool GetPresentedFrame(std::vector<uint32_t> *pixels, int *width, int *height)
{
    std::lock_guard<std::mutex> lock(vx::ddraw::FrameMutex());
    const auto &f = vx::ddraw::LastFrame();
    if (!f.held)
        return false;
    if (pixels)
        *pixels = f.pixels;
    if (width)
        *width = f.width;
    if (height)
        *height = f.height;
    return true;
}

int PresentedFrameCount() { return vx::ddraw::frames_presented.load(); }

// Each channel's mean is truncated by integer division. For example, 0x000010FF and 0x00000001 sum
// to g 16 and b 256, which gives 0x00000880.
bool GetPresentedFrameMean(uint32_t *mean)
{
    std::lock_guard<std::mutex> lock(vx::ddraw::FrameMutex());
    const auto &f = vx::ddraw::LastFrame();
    if (!f.held || f.pixels.empty())
        return false;
    uint64_t r = 0, g = 0, b = 0;
    for (uint32_t p : f.pixels) {
        r += (p >> 16) & 0xFF;
        g += (p >> 8) & 0xFF;
        b += p & 0xFF;
    }
    const uint64_t n = f.pixels.size();
    *mean = uint32_t((r / n) << 16 | (g / n) << 8 | (b / n));
    return true;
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
    // libpng jumps back here on any error in the writes below. Both structs are then freed and
    // false is returned.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Each 0x00RRGGBB pixel becomes three bytes R, G, B, as the 8-bit RGB header above declares.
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
    // A failing close fails the write even when libpng reported success.
    ok = std::fclose(file) == 0 && ok;
    return ok;
}

} // namespace vx::testing
