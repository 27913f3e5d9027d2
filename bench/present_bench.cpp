// The rows a frame is shown through, without a display: a 32-bit frame of
// each mode presented into a screen-sized 32-bit buffer (as the window's
// framebuffer is), native and scaled, and the same into a 16-bit (5-6-5)
// buffer, as on a 16-bit X display.
// Prints the median and fastest present of each. Choose the cores with
// taskset.
//
// vx_bench_present [--presents N] [--screen WxH]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ddraw/present_rows.h"

namespace {

double NowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

struct Frame {
    std::vector<uint32_t> pixels;
    vx::gdi::Canvas canvas;
    Frame(int w, int h) : pixels(size_t(w) * h)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                pixels[size_t(y) * w + x] = uint32_t(x * 7 % 256) << 16 | uint32_t(y * 5 % 256) << 8 | uint32_t((x ^ y) & 0xFF);
        canvas.top = reinterpret_cast<uint8_t *>(pixels.data());
        canvas.pitch = ptrdiff_t(w) * 4;
        canvas.width = w;
        canvas.height = h;
        vx::gdi::SetFormat(&canvas, 32, 0xFF0000, 0xFF00, 0xFF);
    }
};

void Measure(int w, int h, int screen_w, int screen_h, int bytes, int presents)
{
    Frame f(w, h);
    std::vector<uint32_t> screen(size_t(screen_w) * screen_h);
    vx::ddraw::PresentScratch scratch;
    vx::ddraw::RowTarget target;
    target.pixels = reinterpret_cast<uint8_t *>(screen.data());
    target.pitch = ptrdiff_t(screen_w) * bytes;
    target.width = screen_w;
    target.height = screen_h;
    const vx::ddraw::PixelLayout rgb565{2, {3, 2, 3}, {11, 5, 0}}; // 5-6-5
    if (bytes == 2) {
        target.bytes_per_pixel = 2;
        target.pack = vx::ddraw::PackRow;
        target.context = &rgb565;
    }
    const RECT all{0, 0, w, h};
    std::vector<double> times;
    vx::ddraw::ScaleMethod method = vx::ddraw::ScaleMethod::kCopy;
    for (int i = 0; i < presents + 5; ++i) {
        const double start = NowMs();
        method = vx::ddraw::PresentRows(f.canvas, all, target, i == 0, &scratch);
        if (i >= 5)
            times.push_back(NowMs() - start);
    }
    std::sort(times.begin(), times.end());
    const char *names[] = {"copy", "integer", "filtered"};
    printf("%4dx%-4d -> %dx%d %2d-bit  %-8s  median %6.3f ms  fastest %6.3f ms\n", w, h, screen_w, screen_h,
           bytes * 8, names[int(method)], times[times.size() / 2], times.front());
}

} // namespace

int main(int argc, char **argv)
{
    int presents = 200, screen_w = 1920, screen_h = 1080;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--presents" && i + 1 < argc) {
            presents = std::max(10, atoi(argv[++i]));
        } else if (a == "--screen" && i + 1 < argc && sscanf(argv[i + 1], "%dx%d", &screen_w, &screen_h) == 2) {
            ++i;
        } else {
            fprintf(stderr, "usage: %s [--presents N] [--screen WxH]\n", argv[0]);
            return 2;
        }
    }
    for (int bytes : {4, 2}) {
        Measure(screen_w, screen_h, screen_w, screen_h, bytes, presents);
        Measure(800, 600, screen_w, screen_h, bytes, presents);
        Measure(1024, 768, screen_w, screen_h, bytes, presents);
        Measure(640, 480, screen_w, screen_h, bytes, presents);
    }
    return 0;
}
