// Frames flipped in exclusive full screen on a private X server, checked on
// the screen's own pixels: the frame scaled by a whole number where the
// screen allows it, between black bars, and the player's path keeps no
// copy of it. The same tests run once for each way to the screen (built
// with VX_TEST_PRESENT, VX_TEST_RENDER_DRIVER, VX_TEST_X_DEPTH or
// VX_TEST_REFUSE_SURFACE; see CMakeLists.txt). The renderer's judge runs
// from the link the build puts beside this program.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/clock.h"
#include "platform/user/window_system.h"
#include "support/present_lines.h"
#include "support/sdl_on_xvfb.h"
#include "tests/platform/ddraw/ddraw_fixture.h"

#ifndef VX_TEST_X_DEPTH
#define VX_TEST_X_DEPTH 24
#endif

// Set by a test: SDL_RenderCopy fails as SDL's own does, drawing nothing,
// while every other call of the renderer still works.
bool copy_fails = false;

// Defined in the program, so the presenter's calls come here before SDL;
// SDL's calls of its own stay inside SDL.
extern "C" int SDL_RenderCopy(SDL_Renderer *renderer, SDL_Texture *texture, const SDL_Rect *src, const SDL_Rect *dst)
{
    using Copy = int (*)(SDL_Renderer *, SDL_Texture *, const SDL_Rect *, const SDL_Rect *);
    static const auto real = reinterpret_cast<Copy>(dlsym(RTLD_NEXT, "SDL_RenderCopy"));
    if (copy_fails)
        return SDL_SetError("the copy is refused by a test");
    return real(renderer, texture, src, dst);
}

namespace {

constexpr int kScreenWidth = 1280, kScreenHeight = 1024;

// The way asked for, "" for the automatic choice.
const char *Forced()
{
#ifdef VX_TEST_PRESENT
    return VX_TEST_PRESENT;
#else
    return "";
#endif
}

// Whether the window's framebuffer is refused throughout.
constexpr bool kNoSurface =
#ifdef VX_TEST_REFUSE_SURFACE
    true;
#else
    false;
#endif

// SDL deletes a context a test took from it once more with its renderer:
// X's complaint then is the test's doing.
int IgnoreXErrors(::Display *, XErrorEvent *) { return 0; }

class WindowPresent : public OnXvfb<ddraw_test::Display, kScreenWidth, kScreenHeight, VX_TEST_X_DEPTH> {
protected:
    static void SetUpTestSuite()
    {
        // Before SDL's video starts and before the first present decides.
        if (*Forced())
            setenv("VX_PRESENT", Forced(), 1);
#ifdef VX_TEST_RENDER_DRIVER
        setenv("SDL_RENDER_DRIVER", VX_TEST_RENDER_DRIVER, 1);
#endif
#ifdef VX_TEST_REFUSE_SURFACE
        vx::testing::RefuseWindowSurface(true);
#endif
        OnXvfb::SetUpTestSuite();
    }

    // The window goes before SDL's video does, and with it what draws into
    // it, as when the game ends.
    static void TearDownTestSuite()
    {
        DestroyWindow(ddraw_test::TestWindow());
        OnXvfb::TearDownTestSuite();
    }

    bool RealDisplay() override { return vx::user::HasRealDisplay(); }

    // Each pixel of the back buffer its own colour.
    static uint32_t Pattern(int x, int y) { return uint32_t(x * 7 % 256) << 16 | uint32_t(y * 5 % 256) << 8 | uint32_t((x ^ y) & 0xFF); }
    void FillWithPattern()
    {
        DDSURFACEDESC2 lock{};
        lock.dwSize = sizeof lock;
        ASSERT_EQ(back->Lock(nullptr, &lock, DDLOCK_WAIT, nullptr), DD_OK);
        for (DWORD y = 0; y < lock.dwHeight; ++y) {
            auto *row = reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(lock.lpSurface) + size_t(lock.lPitch) * y);
            for (DWORD x = 0; x < lock.dwWidth; ++x)
                row[x] = Pattern(int(x), int(y)) | 0xFF000000u;
        }
        back->Unlock(nullptr);
    }

    // 0xRRGGBB as the screen holds it: each channel's top bits at its
    // place in the screen's pixel (24 bits: unchanged).
    uint32_t OnScreen(uint32_t rgb) const
    {
        uint32_t out = 0;
        const unsigned long masks[3] = {red_mask_, green_mask_, blue_mask_};
        for (int c = 0; c < 3; ++c) {
            const uint32_t value = rgb >> (16 - 8 * c) & 0xFF;
            const int bits = __builtin_popcountl(masks[c]), shift = __builtin_ctzl(masks[c]);
            out |= (value >> (8 - bits)) << shift;
        }
        return out;
    }

    // The whole screen as the X server holds it, in its own pixel layout.
    std::vector<uint32_t> Screen()
    {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        std::vector<uint32_t> pixels;
        if (!SDL_GetWindowWMInfo(vx::user::SdlWindowOf(ddraw_test::TestWindow()), &info))
            return pixels;
        ::Display *display = info.info.x11.display;
        XSync(display, False);
        XImage *image =
            XGetImage(display, DefaultRootWindow(display), 0, 0, kScreenWidth, kScreenHeight, AllPlanes, ZPixmap);
        if (!image)
            return pixels;
        red_mask_ = image->red_mask;
        green_mask_ = image->green_mask;
        blue_mask_ = image->blue_mask;
        pixels.resize(size_t(kScreenWidth) * kScreenHeight);
        for (int y = 0; y < kScreenHeight; ++y)
            for (int x = 0; x < kScreenWidth; ++x)
                pixels[size_t(y) * kScreenWidth + x] = uint32_t(XGetPixel(image, x, y) & 0xFFFFFF);
        XDestroyImage(image);
        return pixels;
    }

    bool Flip()
    {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        return primary->Flip(nullptr, 0) == DD_OK;
    }

    // Flips until the server shows the window over the whole screen (it
    // places the window at its own pace), then returns the screen.
    std::vector<uint32_t> FlipAndRead()
    {
        std::vector<uint32_t> screen;
        for (int i = 0; i < 50; ++i) {
            EXPECT_TRUE(Flip());
            screen = Screen();
            if (!screen.empty() && screen[0] == 0 && screen.back() == 0 &&
                screen[size_t(kScreenHeight / 2) * kScreenWidth + kScreenWidth / 2] != 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return screen;
    }

    // On a window of its own, gone with the test, so that the test starts
    // on the way first chosen and falls back from there: several frames
    // flipped, by when the automatic choice is long settled; false where
    // that way is not `way`. The lines said meanwhile go to `said_`.
    bool StartsOn(const char *way)
    {
        if (own_window_)
            CloseOwnWindow();
        else
            DestroyWindow(ddraw_test::TestWindow());
        own_window_ = true;
        Open(GetParam(), 640, 480);
        FillWithPattern();
        ::testing::internal::CaptureStderr();
        for (int i = 0; i < 6; ++i)
            EXPECT_TRUE(Flip());
        said_ = PresentLines(::testing::internal::GetCapturedStderr());
        return std::strcmp(vx::testing::PresentPath(), way) == 0;
    }

    // The DirectDraw objects and the window of StartsOn, gone.
    void CloseOwnWindow()
    {
        ddraw_test::Display::TearDown();
        back = primary = nullptr;
        dd = nullptr;
        DestroyWindow(ddraw_test::TestWindow());
    }

    // Fills the back buffer with one colour (0x00RRGGBB).
    bool FillBack(uint32_t color)
    {
        DDBLTFX fx{};
        fx.dwSize = sizeof fx;
        fx.dwFillColor = color;
        return back->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx) == DD_OK;
    }

    // A new colour flipped once the way has failed: the screen shows it
    // only through the way fallen back to (or the way kept).
    void ExpectShownAfterTheFailure()
    {
        ASSERT_TRUE(FillBack(0x00336699));
        const std::vector<uint32_t> screen = FlipAndRead();
        ASSERT_EQ(screen.size(), size_t(kScreenWidth) * kScreenHeight);
        for (int y : {32, 512, 991})
            EXPECT_EQ(screen[size_t(y) * kScreenWidth + 640], OnScreen(0x336699u)) << "row " << y;
    }

    // Where SDL says that a window's display or mode may have changed: by
    // an event of the window (with its place or size as they are), or, for
    // 0, of a display.
    static void SayDisplayChanged(Uint8 window_event)
    {
        SDL_Event event{};
        if (window_event) {
            SDL_Window *window = vx::user::SdlWindowOf(ddraw_test::TestWindow());
            event.type = SDL_WINDOWEVENT;
            event.window.windowID = SDL_GetWindowID(window);
            event.window.event = window_event;
            if (window_event == SDL_WINDOWEVENT_MOVED)
                SDL_GetWindowPosition(window, &event.window.data1, &event.window.data2);
            else if (window_event == SDL_WINDOWEVENT_SIZE_CHANGED)
                SDL_GetWindowSize(window, &event.window.data1, &event.window.data2);
        } else {
            event.type = SDL_DISPLAYEVENT;
            event.display.event = SDL_DISPLAYEVENT_CONNECTED;
        }
        SDL_PushEvent(&event);
    }

    void TearDown() override
    {
        OnXvfb::TearDown();
        if (!own_window_)
            return;
        if (!kNoSurface)
            vx::testing::RefuseWindowSurface(false);
        DestroyWindow(ddraw_test::TestWindow());
    }

    unsigned long red_mask_ = 0xFF0000, green_mask_ = 0xFF00, blue_mask_ = 0xFF;
    bool own_window_ = false;
    std::vector<std::string> said_;
};

TEST_P(WindowPresent, TwiceTheModeShowsEveryPixelAsTwoByTwoBetweenBars)
{
    // 640 x 480 on 1280 x 1024: 1280 x 960 with 32 rows of bar above and below.
    Open(GetParam(), 640, 480);
    FillWithPattern();
    const std::vector<uint32_t> screen = FlipAndRead();
    ASSERT_EQ(screen.size(), size_t(kScreenWidth) * kScreenHeight);
    size_t wrong = 0, wrong_bar = 0;
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x) {
            const uint32_t got = screen[size_t(y) * kScreenWidth + x];
            if (y < 32 || y >= 992)
                wrong_bar += got != 0;
            else
                wrong += got != OnScreen(Pattern(x / 2, (y - 32) / 2));
        }
    EXPECT_EQ(wrong, 0u) << "of the frame's pixels";
    EXPECT_EQ(wrong_bar, 0u) << "of the bars' pixels";
    EXPECT_FALSE(vx::testing::KeepingPresentedFrames());
    EXPECT_FALSE(vx::testing::GetPresentedFrame(nullptr, nullptr, nullptr)) << "the player's path keeps no frame";
}

TEST_P(WindowPresent, OtherRatiosFillTheirPlaceAndKeepTheBarsBlack)
{
    // 800 x 600 on 1280 x 1024: 1280 x 960 again, through the filter.
    Open(GetParam(), 800, 600);
    ASSERT_TRUE(FillBack(0x00336699));
    const std::vector<uint32_t> screen = FlipAndRead();
    ASSERT_EQ(screen.size(), size_t(kScreenWidth) * kScreenHeight);
    for (int y : {0, 31, 992, 1023})
        EXPECT_EQ(screen[size_t(y) * kScreenWidth + 640], 0u) << "bar row " << y;
    for (int y : {32, 500, 991})
        for (int x : {0, 640, 1279})
            EXPECT_EQ(screen[size_t(y) * kScreenWidth + x], OnScreen(0x336699u)) << "at " << x << ", " << y;
}

// The way settles on the framebuffer where the renderer draws on the CPU
// (Xvfb's OpenGL is Mesa's llvmpipe), and is said once.
TEST_P(WindowPresent, ShowsThroughTheWayAskedForOrFallenBackTo)
{
    // A window without a framebuffer ends on the renderer, whichever way came first.
    const char *way = kNoSurface ? "renderer" : *Forced() ? Forced() : "surface";
    EXPECT_TRUE(StartsOn(way)) << "ends on " << vx::testing::PresentPath();
    ASSERT_EQ(said_.size(), 1u) << "one line says how frames are shown";
    const std::string expected = kNoSurface   ? "present: through SDL's renderer: the window's framebuffer failed ("
                                 : *Forced() ? std::string("present: through ")
                                             : "present: through the window's framebuffer: the renderer draws on the CPU (";
    EXPECT_EQ(said_[0].rfind(expected, 0), 0u) << said_[0];
    if (!*Forced()) {
        EXPECT_NE(said_[0].find("llvmpipe"), std::string::npos) << said_[0];
    }
}

// The display's refresh, or 60 Hz where SDL knows none.
int RefreshRate()
{
    SDL_DisplayMode mode{};
    if (SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0)
        return mode.refresh_rate;
    return 60;
}

// Flips that come as fast as they can are held to the refresh: however
// late some come on a loaded machine, together they take no less than a
// refresh each.
TEST_P(WindowPresent, FlipsComeNoFasterThanTheDisplayRefreshes)
{
    Open(GetParam(), 640, 480);
    ASSERT_TRUE(Flip());
    const int flips = 12;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < flips; ++i)
        ASSERT_TRUE(Flip());
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The first of them may follow the last refresh at once; each further
    // one waits a whole refresh.
    EXPECT_GE(elapsed, (flips - 1) / double(RefreshRate())) << "at " << RefreshRate() << " Hz";
}

// When SDL says the window's display or its mode may have changed, the
// flips follow the display's new rate, waiting for it by sleeping. Each
// rate is half the one before (the first, a third of the 60 Hz SDL gives
// here), so that frames still paced at the old rate come too soon even where
// a loaded machine takes a while over each flip. The rates are slow enough
// that no flip comes late.
TEST_P(WindowPresent, FlipsFollowTheDisplaysRefreshAsItChanges)
{
    Open(GetParam(), 640, 480);
    // Once the server shows the window in its place and the window's own
    // events of that are taken: else they too would have the rate read.
    ASSERT_FALSE(FlipAndRead().empty());
    ASSERT_TRUE(Flip());
    const struct {
        const char *what;
        Uint8 window_event; // 0: the display's own
        double hz;
    } changes[] = {{"the window moved to a 20 Hz display", SDL_WINDOWEVENT_DISPLAY_CHANGED, 20},
                   {"the window moved", SDL_WINDOWEVENT_MOVED, 10},
                   {"the window's size changed", SDL_WINDOWEVENT_SIZE_CHANGED, 5},
                   {"the window was shown", SDL_WINDOWEVENT_SHOWN, 2.5},
                   {"the display's mode changed to 1.25 Hz", 0, 1.25}};
    for (const auto &change : changes) {
        SCOPED_TRACE(change.what);
        vx::testing::SetDisplayRefresh(change.hz);
        SayDisplayChanged(change.window_event);
        const int flips = 4, waits = vx::testing::PacedPresentWaits();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < flips; ++i)
            ASSERT_TRUE(Flip());
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_GE(elapsed, (flips - 1) / change.hz);
        EXPECT_GT(vx::testing::PacedPresentWaits(), waits) << "the waits slept";
    }
    vx::testing::SetDisplayRefresh(0);
    SayDisplayChanged(0);
}

TEST_P(WindowPresent, ADrivenClockIsNeverHeldBack)
{
    Open(GetParam(), 640, 480);
    vx::testing::SetTickCount(1000);
    const int waits = vx::testing::PacedPresentWaits();
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(Flip());
    EXPECT_EQ(vx::testing::PacedPresentWaits(), waits);
    vx::testing::UseRealTickCount();
}

TEST_P(WindowPresent, AFramebufferFailingOnALaterFrameFallsBackToTheRenderer)
{
    if (!StartsOn("surface"))
        GTEST_SKIP() << "this way starts on " << vx::testing::PresentPath();
    vx::testing::RefuseWindowSurface(true);
    ExpectShownAfterTheFailure();
    EXPECT_STREQ(vx::testing::PresentPath(), "renderer");
}

// SDL's OpenGL renderer whose context is gone, as with a lost device: SDL
// fails to draw, and the frames go through the framebuffer from then on,
// said once. Batched, SDL fails as the frame is drawn; unbatched, at its
// first step.
TEST_P(WindowPresent, ARendererWhoseContextGoesFallsBackToTheFramebufferOnce)
{
    if (kNoSurface)
        GTEST_SKIP() << "no framebuffer to fall back to";
    for (const char *batching : {"1", "0"}) {
        SCOPED_TRACE(std::string("batching ") + batching);
        SDL_SetHint(SDL_HINT_RENDER_BATCHING, batching);
        if (!StartsOn("renderer"))
            GTEST_SKIP() << "this way starts on " << vx::testing::PresentPath();
        SDL_GLContext context = SDL_GL_GetCurrentContext();
        if (!context)
            GTEST_SKIP() << "the renderer has no OpenGL context to lose";
        const XErrorHandler before = XSetErrorHandler(IgnoreXErrors);
        SDL_GL_DeleteContext(context);
        ::testing::internal::CaptureStderr();
        ExpectShownAfterTheFailure();
        const std::vector<std::string> said = PresentLines(::testing::internal::GetCapturedStderr());
        XSetErrorHandler(before);
        EXPECT_STREQ(vx::testing::PresentPath(), "surface");
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0].rfind("present: through the window's framebuffer: SDL's renderer failed (", 0), 0u) << said[0];
    }
    SDL_ResetHint(SDL_HINT_RENDER_BATCHING);
}

// Only the copy of the frame fails, while the renderer still clears and
// flushes: the frames would be black for good. The frame goes through the
// framebuffer from then on, said once, and the renderer is not tried again.
TEST_P(WindowPresent, ARendererCopyFailingAloneFallsBackToTheFramebufferOnce)
{
    if (kNoSurface)
        GTEST_SKIP() << "no framebuffer to fall back to";
    if (!StartsOn("renderer"))
        GTEST_SKIP() << "this way starts on " << vx::testing::PresentPath();
    copy_fails = true;
    ::testing::internal::CaptureStderr();
    ExpectShownAfterTheFailure();
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(Flip());
    const std::vector<std::string> said = PresentLines(::testing::internal::GetCapturedStderr());
    copy_fails = false;
    EXPECT_STREQ(vx::testing::PresentPath(), "surface");
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0], "present: through the window's framebuffer: SDL's renderer failed (the copy is refused by a test)");
}

// SDL's word that the renderer's device was reset, which takes its
// textures: here the OpenGL textures are deleted under SDL as a reset
// leaves them. The texture is made anew and the frame still shows through
// the renderer.
TEST_P(WindowPresent, TexturesLostWithTheRenderersDeviceAreMadeAnew)
{
    if (!StartsOn("renderer"))
        GTEST_SKIP() << "this way starts on " << vx::testing::PresentPath();
    using DeleteTextures = void (*)(int, const unsigned *);
    const auto delete_textures = reinterpret_cast<DeleteTextures>(SDL_GL_GetProcAddress("glDeleteTextures"));
    if (!SDL_GL_GetCurrentContext() || !delete_textures)
        GTEST_SKIP() << "the renderer has no OpenGL textures to lose";
    unsigned names[64];
    for (unsigned i = 0; i < 64; ++i)
        names[i] = i + 1;
    delete_textures(64, names);
    SDL_Event reset{};
    reset.type = SDL_RENDER_DEVICE_RESET;
    SDL_PushEvent(&reset);
    ExpectShownAfterTheFailure();
    EXPECT_STREQ(vx::testing::PresentPath(), "renderer");
}

// The 32-bit mode: its pixels reach the screen unchanged.
INSTANTIATE_TEST_SUITE_P(Depth, WindowPresent, ::testing::Values(32),
                         [](const auto &info) { return "bits" + std::to_string(info.param); });

} // namespace
