// A window in exclusive full screen with a flipping primary surface, for
// the DirectDraw tests (SDL's dummy video driver).
#pragma once

#include <gtest/gtest.h>

#include "platform/ddraw.h"
#include "platform/gdi.h"
#include "platform/testing/display.h"
#include "platform/user.h"

namespace ddraw_test {

// Made anew when a suite has destroyed it.
inline HWND TestWindow()
{
    // Kept across calls so every suite shares one window; IsWindow is false for the initial
    // nullptr, so the first call also takes this branch and creates it.
    static HWND window = nullptr;
    if (!IsWindow(window)) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "VxDDrawTest";
        RegisterClassA(&wc); // fails harmlessly when already registered
        // If creation fails, window stays null and TestWindow returns nullptr, which Open asserts
        // against before using it.
        window = CreateWindowExA(0, "VxDDrawTest", "ddraw", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr, nullptr,
                                 nullptr);
    }
    return window;
}

// Open must run before Offscreen, which uses dd. TearDown releases back, then primary, then dd, so
// each surface goes before the object that made it.
class Display : public ::testing::TestWithParam<int> {
protected:
    // The order is required: exclusive full-screen level first, then a valid mode, then the
    // flipping primary, which the driver refuses without exclusive mode. An ASSERT here returns
    // from Open only, leaving later members null; TearDown checks each one.
    void Open(int bits, DWORD width = 640, DWORD height = 480)
    {
        bits_ = bits;
        ASSERT_NE(TestWindow(), nullptr);
        ASSERT_EQ(DirectDrawCreateEx(nullptr, reinterpret_cast<void **>(&dd), IID_IDirectDraw7, nullptr), DD_OK);
        ASSERT_EQ(dd->SetCooperativeLevel(TestWindow(), DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
        ASSERT_EQ(dd->SetDisplayMode(width, height, DWORD(bits), 0, 0), DD_OK);
        DDSURFACEDESC2 desc{};
        desc.dwSize = sizeof desc;
        desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
        desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
        desc.dwBackBufferCount = 1;
        ASSERT_EQ(dd->CreateSurface(&desc, &primary, nullptr), DD_OK);
        DDSCAPS2 caps{};
        caps.dwCaps = DDSCAPS_BACKBUFFER;
        // GetAttachedSurface adds a reference to the back buffer, which TearDown gives back; the
        // primary keeps its own.
        ASSERT_EQ(primary->GetAttachedSurface(&caps, &back), DD_OK);
    }

    void TearDown() override
    {
        if (back)
            back->Release();
        if (primary)
            primary->Release();
        if (dd) {
            // Dropping back to the normal level before Release leaves the shared window free for
            // the next suite's exclusive Open.
            dd->SetCooperativeLevel(TestWindow(), DDSCL_NORMAL);
            dd->Release();
        }
    }

    // With no format the surface takes the display's (5-6-5 at 16 bits, X8R8G8B8 at 32). EXPECT,
    // not ASSERT, so a failure returns nullptr and callers check it.
    IDirectDrawSurface7 *Offscreen(DWORD w, DWORD h, const DDPIXELFORMAT *format = nullptr,
                                   DWORD caps = DDSCAPS_OFFSCREENPLAIN)
    {
        DDSURFACEDESC2 desc{};
        desc.dwSize = sizeof desc;
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | (format ? DDSD_PIXELFORMAT : 0);
        desc.ddsCaps.dwCaps = caps;
        desc.dwWidth = w;
        desc.dwHeight = h;
        if (format)
            desc.ddpfPixelFormat = *format;
        IDirectDrawSurface7 *s = nullptr;
        EXPECT_EQ(dd->CreateSurface(&desc, &s, nullptr), DD_OK);
        return s;
    }

    // Reads pixel (x, y) through Lock.
    static uint32_t Pixel(IDirectDrawSurface7 *s, int x, int y)
    {
        DDSURFACEDESC2 desc{};
        desc.dwSize = sizeof desc;
        // On a failed Lock, returns a fixed sentinel without touching memory, so any comparison
        // with a real pixel fails.
        if (s->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr) != DD_OK)
            return 0xDEADBEEF;
        // lPitch is bytes per row, which may exceed width times pixel size. A 16-bit surface
        // yields its raw 5-6-5 value zero-extended; every other depth is read as 32 bits.
        const uint8_t *row = static_cast<const uint8_t *>(desc.lpSurface) + desc.lPitch * y;
        uint32_t v = desc.ddpfPixelFormat.dwRGBBitCount == 16 ? reinterpret_cast<const uint16_t *>(row)[x]
                                                              : reinterpret_cast<const uint32_t *>(row)[x];
        s->Unlock(nullptr);
        return v;
    }

    // A null rectangle fills the whole surface; value is in the surface's own pixel format, as
    // Value gives it for the display.
    static HRESULT Fill(IDirectDrawSurface7 *s, RECT *r, DWORD value)
    {
        DDBLTFX fx{};
        fx.dwSize = sizeof fx;
        fx.dwFillColor = value;
        return s->Blt(r, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
    }

    // A pixel value of the display format: 5-6-5 or X8R8G8B8.
    uint32_t Value(int r, int g, int b) const
    {
        // Keeps the top 5, 6 and 5 bits of the channels: Value(255, 128, 64) gives 0xF800 | 0x400
        // | 8 = 0xFC08 at 16 bits, and 0x00FF8040 at 32.
        if (bits_ == 16)
            return uint32_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
        return uint32_t((r << 16) | (g << 8) | b);
    }

    // Stays 32 until Open sets it, so Value assumes X8R8G8B8 until then.
    int bits_ = 32;
    IDirectDraw7 *dd = nullptr;
    IDirectDrawSurface7 *primary = nullptr;
    IDirectDrawSurface7 *back = nullptr;
};

} // namespace ddraw_test
