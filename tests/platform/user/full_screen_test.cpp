// Exclusive full screen on a real X server without a window manager: the
// window must cover the screen from (0, 0) also after the first frames
// (the presenter may make the window anew), and leaving full screen puts
// it back. Checked on the server's side: the window's geometry and the
// screen's pixels.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/ddraw.h"
#include "platform/user.h"
#include "platform/user/window_system.h"
#include "support/sdl_on_xvfb.h"

namespace {

constexpr int kScreenWidth = 1024, kScreenHeight = 768;

// Default members mark an unknown geometry: ServerGeometry returns this value when SDL or X cannot
// answer, and x = y = -1 never equals a wanted geometry placed at (0, 0) or (100, 100).
struct Geometry {
    int x = -1, y = -1, width = 0, height = 0;
    bool operator==(const Geometry &o) const
    {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
};

// Prints width x height + x + y, for example 1024x768+0+0, so gtest's failure messages show both
// geometries in one readable form.
std::ostream &operator<<(std::ostream &out, const Geometry &g)
{
    return out << g.width << "x" << g.height << "+" << g.x << "+" << g.y;
}

// What the X server says of the window behind `window`.
Geometry ServerGeometry(HWND window)
{
    Geometry g;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    SDL_Window *sdl = vx::user::SdlWindowOf(window);
    // Only an X11 window can be asked, so any other SDL subsystem, or a handle without an SDL
    // window, yields the unknown geometry.
    if (!sdl || !SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11)
        return g;
    Display *display = info.info.x11.display;
    // XSync flushes the requests sent so far and waits until the server has handled them, so the
    // attributes read next already reflect any move the program asked for.
    XSync(display, False);
    XWindowAttributes attributes;
    Window child;
    // The attributes' x and y are relative to the parent window, so the window's origin (0, 0) is
    // translated into root coordinates to get its place on the screen.
    if (!XGetWindowAttributes(display, info.info.x11.window, &attributes) ||
        !XTranslateCoordinates(display, info.info.x11.window, DefaultRootWindow(display), 0, 0, &g.x, &g.y,
                               &child))
        return Geometry{};
    g.width = attributes.width;
    g.height = attributes.height;
    return g;
}

// The server answers moves at its own pace: waits up to two seconds.
Geometry WaitForGeometry(HWND window, const Geometry &wanted)
{
    Geometry g;
    // 100 tries 20 ms apart give the two seconds. Each try first dispatches waiting messages, then
    // asks the server again. It stops at the first match, otherwise it returns the last geometry
    // read, so the caller's EXPECT_EQ prints what the server last reported.
    for (int i = 0; i < 100; ++i) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        g = ServerGeometry(window);
        if (g == wanted)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return g;
}

// The screen's pixel at (x, y) as 0xRRGGBB.
unsigned long ScreenPixel(HWND window, int x, int y)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(vx::user::SdlWindowOf(window), &info))
        return 0;
    Display *display = info.info.x11.display;
    // A 1 x 1 image of the root window shows what the screen itself displays, whichever window put
    // it there; the mask keeps the 24 colour bits.
    XImage *image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return 0;
    const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
}

void FillSurface(IDirectDrawSurface7 *surface, DWORD colour)
{
    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    fx.dwFillColor = colour;
    // A null destination rectangle fills the whole surface; DDBLT_WAIT makes the blit wait rather
    // than fail while the surface is busy. The result is not checked here; the pixel checks show
    // whether the fill worked.
    surface->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
}

class FullScreenWithoutWindowManager : public OnXvfb<::testing::Test, kScreenWidth, kScreenHeight> {
protected:
    bool RealDisplay() override { return vx::user::HasRealDisplay(); }

    static HWND MakeWindow()
    {
        // The lambda runs only on the first call, so the class is registered once per process
        // however many tests create a window.
        static bool registered = [] {
            WNDCLASSA wc{};
            wc.lpfnWndProc = DefWindowProcA;
            wc.lpszClassName = "VxFullScreenTest";
            return RegisterClassA(&wc) != 0;
        }();
        EXPECT_TRUE(registered);
        // The game's own window: a pop-up at (100, 100), 800 x 600.
        return CreateWindowExA(0, "VxFullScreenTest", "full screen", WS_POPUP, 100, 100, 800, 600, nullptr,
                               nullptr, nullptr, nullptr);
    }

};

TEST_F(FullScreenWithoutWindowManager, CoversTheScreenFromTheCornerAndLeavesItAgain)
{
    HWND window = MakeWindow();
    ASSERT_NE(window, nullptr);
    IDirectDraw7 *dd = nullptr;
    ASSERT_EQ(DirectDrawCreateEx(nullptr, reinterpret_cast<void **>(&dd), IID_IDirectDraw7, nullptr), DD_OK);
    ASSERT_EQ(dd->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
    // The requested mode is 640 x 480, yet the checks below expect the window to cover the whole
    // 1024 x 768 screen.
    ASSERT_EQ(dd->SetDisplayMode(640, 480, 32, 0, 0), DD_OK);
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    // A complex flipping primary with one back buffer; the back buffer is fetched from it as an
    // attached surface.
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    desc.dwBackBufferCount = 1;
    IDirectDrawSurface7 *primary = nullptr, *back = nullptr;
    ASSERT_EQ(dd->CreateSurface(&desc, &primary, nullptr), DD_OK);
    DDSCAPS2 caps{};
    caps.dwCaps = DDSCAPS_BACKBUFFER;
    ASSERT_EQ(primary->GetAttachedSurface(&caps, &back), DD_OK);

    const Geometry screen{0, 0, kScreenWidth, kScreenHeight};
    EXPECT_EQ(WaitForGeometry(window, screen), screen) << "right after the switch";

    // A few frames of one colour: the whole screen shows it, corners too.
    const unsigned long colour = 0x3366CC;
    for (int frame = 0; frame < 3; ++frame) {
        // Each frame fills the back buffer and flips it to the front, so every frame shows the
        // same colour at every point.
        FillSurface(back, colour);
        ASSERT_EQ(primary->Flip(nullptr, 0), DD_OK);
    }
    EXPECT_EQ(WaitForGeometry(window, screen), screen) << "after the first frames";
    const struct {
        int x, y;
    } points[] = {{0, 0}, {50, 50}, {kScreenWidth / 2, kScreenHeight / 2}, {kScreenWidth - 1, kScreenHeight - 1}};
    for (const auto &p : points)
        EXPECT_EQ(ScreenPixel(window, p.x, p.y), colour) << "at " << p.x << ", " << p.y;
    RECT rect;
    // The program's own view of the window must agree with the server's: the rectangle (0,
    // 0)–(1024, 768).
    ASSERT_TRUE(GetWindowRect(window, &rect));
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, kScreenWidth);
    EXPECT_EQ(rect.bottom, kScreenHeight);

    back->Release();
    primary->Release();
    ASSERT_EQ(dd->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
    // The place and size MakeWindow gave the window, so GetWindowRect must report right 900 and
    // bottom 700.
    const Geometry restored{100, 100, 800, 600};
    EXPECT_EQ(WaitForGeometry(window, restored), restored) << "after leaving full screen";
    ASSERT_TRUE(GetWindowRect(window, &rect));
    EXPECT_EQ(rect.left, 100);
    EXPECT_EQ(rect.top, 100);
    EXPECT_EQ(rect.right, 900);
    EXPECT_EQ(rect.bottom, 700);

    dd->Release();
    DestroyWindow(window);
}

} // namespace
