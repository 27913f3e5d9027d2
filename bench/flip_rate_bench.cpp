// Flips of a still frame in exclusive full screen on the display SDL finds
// (run it on an X server: DISPLAY, SDL_VIDEODRIVER), on the real clock, so
// that the flips are paced by the display's refresh: prints the way the
// frames took and the flips a second, which must not exceed the refresh.
//
// vx_bench_flips [--flips N] [--mode WxH]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/ddraw.h"
#include "platform/testing/display.h"
#include "platform/user.h"

int main(int argc, char **argv)
{
    int flips = 300, width = 640, height = 480;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--flips") == 0)
            flips = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--mode") == 0)
            std::sscanf(argv[i + 1], "%dx%d", &width, &height);
    }
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "VxFlipBench";
    RegisterClassA(&wc);
    HWND window = CreateWindowExA(0, "VxFlipBench", "flips", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                                  nullptr, nullptr);
    IDirectDraw7 *dd = nullptr;
    if (!window || DirectDrawCreateEx(nullptr, reinterpret_cast<void **>(&dd), IID_IDirectDraw7, nullptr) != DD_OK ||
        dd->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN) != DD_OK ||
        dd->SetDisplayMode(DWORD(width), DWORD(height), 32, 0, 0) != DD_OK) {
        fprintf(stderr, "no exclusive %dx%d display\n", width, height);
        return 1;
    }
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    desc.dwBackBufferCount = 1;
    IDirectDrawSurface7 *primary = nullptr;
    if (dd->CreateSurface(&desc, &primary, nullptr) != DD_OK)
        return 1;
    auto flip = [&] {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        return primary->Flip(nullptr, 0) == DD_OK;
    };
    // The first two settle the way to the screen.
    for (int i = 0; i < 2; ++i)
        flip();
    int shown = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < flips; ++i)
        shown += flip();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    printf("%s: %d of %d flips in %.2f s, %.1f a second\n", vx::testing::PresentPath(), shown, flips, seconds,
           flips / seconds);
    primary->Release();
    dd->SetCooperativeLevel(window, DDSCL_NORMAL);
    dd->Release();
    DestroyWindow(window);
    return shown == flips ? 0 : 1;
}
