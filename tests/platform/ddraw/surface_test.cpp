// Surfaces in the two display formats: fills, blits, colour keys, locks,
// GDI on surfaces, flipping.
#include <cstring>

#include "tests/platform/ddraw/ddraw_fixture.h"

using namespace ddraw_test;

namespace {

class Surfaces : public Display {
protected:
    void SetUp() override { Open(GetParam()); }
};

// The pixel value of a COLORREF in a surface's format, through GDI and Lock,
// as the game's colour matching does it.
uint32_t MatchColor(IDirectDrawSurface7 *s, COLORREF color)
{
    HDC dc = nullptr;
    if (s->GetDC(&dc) != DD_OK)
        return 0xFFFFFFFF;
    // The pixel at (0, 0) is saved so it can be written back at the end; MatchColorOfPureGreen
    // checks that it is unchanged.
    COLORREF saved = GetPixel(dc, 0, 0);
    SetPixel(dc, 0, 0, color);
    // The DC must be released before Lock, because the surface refuses a lock while its DC is out
    // (DDERR_SURFACEBUSY).
    s->ReleaseDC(dc);
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    // 0xFFFFFFFF is returned when the lock fails; an early return gives the same value when GetDC
    // fails.
    uint32_t value = 0xFFFFFFFF;
    if (s->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr) == DD_OK) {
        std::memcpy(&value, desc.lpSurface, 4);
        // A 4-byte read at 16 bits also takes the next pixel, so the value is masked to (1 << 16)
        // - 1 = 0xFFFF. At 32 bits no mask is needed, and skipping it avoids a 32-bit shift.
        if (desc.ddpfPixelFormat.dwRGBBitCount < 32)
            value &= (1u << desc.ddpfPixelFormat.dwRGBBitCount) - 1;
        s->Unlock(nullptr);
    }
    if (s->GetDC(&dc) == DD_OK) {
        SetPixel(dc, 0, 0, saved);
        s->ReleaseDC(dc);
    }
    return value;
}

} // namespace

TEST_P(Surfaces, BackBufferDescriptionAndLockPitch)
{
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    ASSERT_EQ(back->GetSurfaceDesc(&desc), DD_OK);
    EXPECT_EQ(desc.dwWidth, 640u);
    EXPECT_EQ(desc.dwHeight, 480u);
    EXPECT_EQ(desc.ddpfPixelFormat.dwRGBBitCount, DWORD(bits_));
    EXPECT_TRUE(desc.ddsCaps.dwCaps & DDSCAPS_BACKBUFFER);
    EXPECT_TRUE(desc.ddsCaps.dwCaps & DDSCAPS_3DDEVICE);
    if (bits_ == 16) {
        EXPECT_EQ(desc.ddpfPixelFormat.dwRBitMask, 0xF800u);
        EXPECT_EQ(desc.ddpfPixelFormat.dwGBitMask, 0x07E0u);
        EXPECT_EQ(desc.ddpfPixelFormat.dwBBitMask, 0x001Fu);
    } else {
        EXPECT_EQ(desc.ddpfPixelFormat.dwRBitMask, 0x00FF0000u);
        EXPECT_EQ(desc.ddpfPixelFormat.dwGBitMask, 0x0000FF00u);
        EXPECT_EQ(desc.ddpfPixelFormat.dwBBitMask, 0x000000FFu);
    }
    DDSURFACEDESC2 lock{};
    lock.dwSize = sizeof lock;
    ASSERT_EQ(back->Lock(nullptr, &lock, DDLOCK_WAIT, nullptr), DD_OK);
    // The pitch is at least one row of pixels: 1280 bytes at 16 bits, 2560 at 32. It may be
    // larger, which is why rows are addressed through lPitch.
    EXPECT_GE(lock.lPitch, LONG(640 * bits_ / 8));
    void *memory = lock.lpSurface;
    ASSERT_NE(memory, nullptr);
    // Write a pixel in row 3 through the pitch and read it back by Blt-free means.
    auto *row = static_cast<uint8_t *>(lock.lpSurface) + lock.lPitch * 3;
    uint32_t v = Value(0, 0, 255);
    // Pixel 5 of row 3 starts at byte 5 * (bits_ / 8) of that row.
    std::memcpy(row + 5 * (bits_ / 8), &v, size_t(bits_ / 8));
    ASSERT_EQ(back->Unlock(nullptr), DD_OK);
    // Unlocking twice is an error, not a no-op.
    EXPECT_EQ(back->Unlock(nullptr), DDERR_NOTLOCKED);
    HDC dc = nullptr;
    ASSERT_EQ(back->GetDC(&dc), DD_OK);
    // GDI reads the same pixel back as an RGB colour, which shows that the locked memory and the
    // DC share one buffer.
    EXPECT_EQ(GetPixel(dc, 5, 3), RGB(0, 0, 255));
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), bits_);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
    HDC second = nullptr;
    // Only one DC may be out at a time, and a lock is refused while it is.
    EXPECT_EQ(back->GetDC(&second), DDERR_DCALREADYCREATED);
    EXPECT_EQ(back->Lock(nullptr, &lock, DDLOCK_WAIT, nullptr), DDERR_SURFACEBUSY);
    EXPECT_EQ(back->ReleaseDC(dc), DD_OK);
    // A locked sub-rectangle starts at its own corner.
    RECT r{5, 3, 6, 4};
    ASSERT_EQ(back->Lock(&r, &lock, DDLOCK_WAIT, nullptr), DD_OK);
    uint32_t first = 0;
    std::memcpy(&first, lock.lpSurface, size_t(bits_ / 8));
    EXPECT_EQ(first, v);
    back->Unlock(&r);
    DDSURFACEDESC2 wrong{};
    // The dwSize field must equal sizeof(DDSURFACEDESC2); 100 does not, so Lock rejects the call.
    wrong.dwSize = 100;
    EXPECT_EQ(back->Lock(nullptr, &wrong, DDLOCK_WAIT, nullptr), DDERR_INVALIDPARAMS);
}

TEST_P(Surfaces, MatchColorOfPureGreen)
{
    // Pure green fills every green bit: 0x07E0 in the 16-bit format, 0x0000FF00 in the 32-bit one.
    uint32_t expected = bits_ == 16 ? 0x07E0u : 0x0000FF00u;
    EXPECT_EQ(MatchColor(back, RGB(0, 255, 0)), expected);
    IDirectDrawSurface7 *s = Offscreen(16, 16);
    // The pixel at (0, 0) is unchanged afterwards.
    RECT r{0, 0, 1, 1};
    Fill(s, &r, Value(255, 0, 0));
    EXPECT_EQ(MatchColor(s, RGB(0, 255, 0)), expected);
    EXPECT_EQ(Pixel(s, 0, 0), Value(255, 0, 0));
    // And GetPixel gives the key colour back exactly (the pixel hit test).
    Fill(s, nullptr, expected);
    HDC dc = nullptr;
    ASSERT_EQ(s->GetDC(&dc), DD_OK);
    EXPECT_EQ(GetPixel(dc, 7, 7), RGB(0, 255, 0));
    s->ReleaseDC(dc);
    s->Release();
}

TEST_P(Surfaces, ColourFillCoversItsRectangleOnly)
{
    ASSERT_EQ(Fill(back, nullptr, Value(0, 0, 0)), DD_OK);
    // Right and bottom edges are exclusive. The fill covers x 10 to 29 and y 20 to 24, so (30,
    // 24), (29, 25) and (9, 20) stay black.
    RECT r{10, 20, 30, 25};
    uint32_t red = Value(255, 0, 0);
    ASSERT_EQ(Fill(back, &r, red), DD_OK);
    EXPECT_EQ(Pixel(back, 10, 20), red);
    EXPECT_EQ(Pixel(back, 29, 24), red);
    EXPECT_EQ(Pixel(back, 30, 24), 0u);
    EXPECT_EQ(Pixel(back, 29, 25), 0u);
    EXPECT_EQ(Pixel(back, 9, 20), 0u);
    // Without a clipper a rectangle past the edge is refused.
    RECT outside{600, 400, 700, 500};
    EXPECT_EQ(Fill(back, &outside, red), DDERR_INVALIDRECT);
    // A zero-width rectangle is refused as well.
    RECT empty{5, 5, 5, 9};
    EXPECT_EQ(Fill(back, &empty, red), DDERR_INVALIDRECT);
    DDBLTFX fx{};
    fx.dwSize = 64; // wrong size
    EXPECT_EQ(back->Blt(&r, nullptr, nullptr, DDBLT_COLORFILL, &fx), DDERR_INVALIDPARAMS);
}

TEST_P(Surfaces, StretchBltScalesByNearestPixel)
{
    // A 2 x 2 source is stretched to 8 x 8, a factor of 4. Destination x 100 to 103 take source
    // column 0, x 104 to 107 take column 1, and rows follow the same split.
    IDirectDrawSurface7 *src = Offscreen(2, 2);
    RECT tl{0, 0, 1, 1}, tr{1, 0, 2, 1}, bl{0, 1, 1, 2}, br{1, 1, 2, 2};
    Fill(src, &tl, Value(255, 0, 0));
    Fill(src, &tr, Value(0, 255, 0));
    Fill(src, &bl, Value(0, 0, 255));
    Fill(src, &br, Value(255, 255, 255));
    RECT dest{100, 100, 108, 108};
    ASSERT_EQ(back->Blt(&dest, src, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    EXPECT_EQ(Pixel(back, 100, 100), Value(255, 0, 0));
    EXPECT_EQ(Pixel(back, 103, 103), Value(255, 0, 0));
    EXPECT_EQ(Pixel(back, 104, 103), Value(0, 255, 0));
    EXPECT_EQ(Pixel(back, 103, 104), Value(0, 0, 255));
    EXPECT_EQ(Pixel(back, 107, 107), Value(255, 255, 255));
    // Shrinking a source rectangle that lies outside the source is refused.
    RECT bad_src{0, 0, 3, 2};
    EXPECT_EQ(back->Blt(&dest, src, &bad_src, DDBLT_WAIT, nullptr), DDERR_INVALIDRECT);
    src->Release();
}

TEST_P(Surfaces, ColourKeyedBlitsSkipKeyPixels)
{
    uint32_t key = Value(0, 255, 0);
    IDirectDrawSurface7 *sprite = Offscreen(3, 1);
    RECT a{0, 0, 1, 1}, b{1, 0, 2, 1}, c{2, 0, 3, 1};
    Fill(sprite, &a, Value(255, 0, 0));
    Fill(sprite, &b, key);
    Fill(sprite, &c, Value(0, 0, 255));
    // Equal low and high values make the key a single colour.
    DDCOLORKEY ck{key, key};
    ASSERT_EQ(sprite->SetColorKey(DDCKEY_SRCBLT, &ck), DD_OK);
    DDCOLORKEY read{};
    ASSERT_EQ(sprite->GetColorKey(DDCKEY_SRCBLT, &read), DD_OK);
    EXPECT_EQ(read.dwColorSpaceLowValue, key);

    uint32_t grey = Value(128, 128, 128);
    Fill(back, nullptr, grey);
    // The sprite lands on x 10 to 12 of row 10. Its middle pixel is the key, so it is skipped and
    // the grey shows through.
    ASSERT_EQ(back->BltFast(10, 10, sprite, nullptr, DDBLTFAST_SRCCOLORKEY), DD_OK);
    EXPECT_EQ(Pixel(back, 10, 10), Value(255, 0, 0));
    EXPECT_EQ(Pixel(back, 11, 10), grey);
    EXPECT_EQ(Pixel(back, 12, 10), Value(0, 0, 255));
    // Without the key flag the key colour is copied.
    ASSERT_EQ(back->BltFast(10, 20, sprite, nullptr, DDBLTFAST_NOCOLORKEY), DD_OK);
    EXPECT_EQ(Pixel(back, 11, 20), key);
    // Blt with an override key, stretched twice as wide.
    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    fx.ddckSrcColorkey = ck;
    // A 3-pixel source is stretched over 6 destination pixels. Each source pixel covers two: 20
    // and 21 red, 22 and 23 key (skipped, so grey), 24 and 25 blue.
    RECT dest{20, 30, 26, 31};
    ASSERT_EQ(back->Blt(&dest, sprite, nullptr, DDBLT_KEYSRCOVERRIDE | DDBLT_WAIT, &fx), DD_OK);
    EXPECT_EQ(Pixel(back, 21, 30), Value(255, 0, 0));
    EXPECT_EQ(Pixel(back, 22, 30), grey);
    EXPECT_EQ(Pixel(back, 23, 30), grey);
    EXPECT_EQ(Pixel(back, 24, 30), Value(0, 0, 255));
    // DDBLT_KEYSRC takes the source's own key.
    RECT dest2{40, 30, 43, 31};
    // dest2 is 1:1. Pixel 41 is the key pixel, so it is skipped by the key the sprite itself
    // holds.
    ASSERT_EQ(back->Blt(&dest2, sprite, nullptr, DDBLT_KEYSRC | DDBLT_WAIT, nullptr), DD_OK);
    EXPECT_EQ(Pixel(back, 41, 30), grey);
    // The raster operation SRCPAINT ORs the source into the destination.
    fx.dwROP = SRCPAINT;
    RECT dest3{50, 30, 53, 31};
    // The destination is made blue first, so the OR at 50 gives blue | red = magenta. At 51 the
    // key pixel is skipped and the blue stays.
    Fill(back, &dest3, Value(0, 0, 255));
    ASSERT_EQ(back->Blt(&dest3, sprite, nullptr, DDBLT_ROP | DDBLT_KEYSRCOVERRIDE | DDBLT_WAIT, &fx), DD_OK);
    EXPECT_EQ(Pixel(back, 50, 30), Value(255, 0, 255));
    EXPECT_EQ(Pixel(back, 51, 30), Value(0, 0, 255));
    sprite->Release();
}

TEST_P(Surfaces, BltFastRefusesWhatItWouldHaveToClip)
{
    IDirectDrawSurface7 *sprite = Offscreen(8, 8);
    // 636 + 8 = 644 runs past the width of 640, and BltFast does not clip.
    EXPECT_EQ(back->BltFast(636, 10, sprite, nullptr, DDBLTFAST_NOCOLORKEY), DDERR_INVALIDRECT);
    // 476 + 8 = 484 runs past the height of 480.
    EXPECT_EQ(back->BltFast(10, 476, sprite, nullptr, DDBLTFAST_NOCOLORKEY), DDERR_INVALIDRECT);
    // The source's right edge 9 lies past the 8-pixel sprite.
    RECT src{4, 4, 9, 8};
    EXPECT_EQ(back->BltFast(0, 0, sprite, &src, DDBLTFAST_NOCOLORKEY), DDERR_INVALIDRECT);
    // 632 + 8 = 640 and 472 + 8 = 480 end exactly on the edges, so this fits.
    EXPECT_EQ(back->BltFast(632, 472, sprite, nullptr, DDBLTFAST_NOCOLORKEY), DD_OK);
    IDirectDrawClipper *clipper = nullptr;
    ASSERT_EQ(dd->CreateClipper(0, &clipper, nullptr), DD_OK);
    ASSERT_EQ(sprite->SetClipper(clipper), DD_OK);
    IDirectDrawSurface7 *other = Offscreen(8, 8);
    // BltFast onto a surface that has a clipper is refused outright.
    EXPECT_EQ(sprite->BltFast(0, 0, other, nullptr, DDBLTFAST_NOCOLORKEY), DDERR_UNSUPPORTED);
    // With a clipper Blt clips instead of refusing.
    RECT past{4, 4, 12, 12};
    EXPECT_EQ(sprite->Blt(&past, other, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    // The clipper is detached before it is released.
    sprite->SetClipper(nullptr);
    clipper->Release();
    other->Release();
    sprite->Release();
}

TEST_P(Surfaces, StretchBltOfA64DibOverA128Surface)
{
    // The game's copy of a bitmap onto a surface: a memory DC, the surface's
    // DC, StretchBlt of the whole bitmap over the whole surface.
    std::vector<uint8_t> block(sizeof(BITMAPINFOHEADER) + 64 * 64 * 3);
    auto *info = reinterpret_cast<BITMAPINFO *>(block.data());
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = 64;
    // A positive height makes the DIB bottom-up, which is why y >= 32 is the top half.
    info->bmiHeader.biHeight = 64;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = 24;
    uint8_t *bits = block.data() + sizeof(BITMAPINFOHEADER);
    for (int y = 0; y < 64; ++y)     // y from the bottom
        for (int x = 0; x < 64; ++x) {
            // The bytes of each pixel are in the order blue, green, red.
            uint8_t *p = bits + (y * 64 + x) * 3;
            bool top = y >= 32, left = x < 32;
            p[2] = top && left ? 255 : 0;   // red: top left
            p[1] = top && !left ? 255 : 0;  // green: top right
            p[0] = !top && left ? 255 : 0;  // blue: bottom left; bottom right black
        }
    HDC window_dc = GetDC(TestWindow());
    ASSERT_NE(window_dc, nullptr);
    HBITMAP bitmap = CreateDIBitmap(window_dc, &info->bmiHeader, CBM_INIT, bits, info, DIB_RGB_COLORS);
    ReleaseDC(TestWindow(), window_dc);
    ASSERT_NE(bitmap, nullptr);
    IDirectDrawSurface7 *s = Offscreen(128, 128);
    HDC mem = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mem, bitmap);
    HDC sdc = nullptr;
    ASSERT_EQ(s->GetDC(&sdc), DD_OK);
    // The bitmap is scaled by 2, so each 32 x 32 quadrant becomes 64 x 64. The checks below sample
    // the corners of each quadrant: 0 to 63 and 64 to 127.
    ASSERT_TRUE(StretchBlt(sdc, 0, 0, 128, 128, mem, 0, 0, 64, 64, SRCCOPY));
    s->ReleaseDC(sdc);
    // The bitmap is deselected before DeleteObject, since a selected bitmap cannot be deleted.
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(bitmap);
    EXPECT_EQ(Pixel(s, 0, 0), Value(255, 0, 0));
    EXPECT_EQ(Pixel(s, 63, 63), Value(255, 0, 0));
    EXPECT_EQ(Pixel(s, 64, 0), Value(0, 255, 0));
    EXPECT_EQ(Pixel(s, 127, 63), Value(0, 255, 0));
    EXPECT_EQ(Pixel(s, 0, 64), Value(0, 0, 255));
    EXPECT_EQ(Pixel(s, 63, 127), Value(0, 0, 255));
    EXPECT_EQ(Pixel(s, 64, 64), 0u);
    EXPECT_EQ(Pixel(s, 127, 127), 0u);
    s->Release();
}

TEST_P(Surfaces, GdiTextOnASurfaceStaysInItsExtent)
{
    Fill(back, nullptr, 0);
    LOGFONTA lf{};
    // 9 points at 96 dpi is -(9 * 96) / 72 = -12 pixels.
    lf.lfHeight = -(9 * 96) / 72;
    lf.lfWeight = FW_BOLD;
    std::strcpy(lf.lfFaceName, "Arial");
    HFONT font = CreateFontIndirectA(&lf);
    HDC dc = nullptr;
    ASSERT_EQ(back->GetDC(&dc), DD_OK);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE extent{};
    // The extent is measured with the same font and DC as the text, to give the box the text must
    // stay in.
    ASSERT_TRUE(GetTextExtentPoint32A(dc, "Vexmoor 42", 10, &extent));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    ASSERT_TRUE(TextOutA(dc, 20, 30, "Vexmoor 42", 10));
    // Text at the surface's edges is cut, never written outside.
    TextOutA(dc, 600, 470, "Vexmoor 42 Vexmoor 42", 21);
    // This text starts above and left of the surface; the part that remains falls in the top rows,
    // which the scan excuses.
    TextOutA(dc, -30, -8, "Vexmoor 42", 10);
    SelectObject(dc, old);
    back->ReleaseDC(dc);
    DeleteObject(font);

    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    ASSERT_EQ(back->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    int inside = 0, full = 0, outside = 0;
    uint32_t white = Value(255, 255, 255);
    // Only the top-left 300 x 200 area is scanned, reading each pixel at the surface's own width.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) {
            const uint8_t *row = static_cast<const uint8_t *>(desc.lpSurface) + desc.lPitch * y;
            uint32_t v = bits_ == 16 ? reinterpret_cast<const uint16_t *>(row)[x]
                                     : reinterpret_cast<const uint32_t *>(row)[x];
            if (v == 0)
                continue;
            // The box is the measured extent placed at (20, 30), with one extra column.
            bool in = x >= 20 && x < 20 + extent.cx + 1 && y >= 30 && y < 30 + extent.cy;
            bool corner = y < 20; // the text cut at the top edge
            if (in) {
                ++inside;
                // Pixels that are non-zero but not exactly white still count as inside; full
                // counts only the pure white ones.
                full += v == white;
            } else if (!corner) {
                ++outside;
            }
        }
    back->Unlock(nullptr);
    EXPECT_GT(inside, 50);
    EXPECT_GT(full, 10);
    EXPECT_EQ(outside, 0);
}

TEST_P(Surfaces, FlipPresentsTheBackBuffer)
{
    vx::testing::PresentedFrameSeam seam;
    Fill(back, nullptr, Value(0, 0, 255));
    RECT r{0, 0, 10, 10};
    Fill(back, &r, Value(255, 255, 0));
    // The count is taken before the Flip, so the test can check that exactly one frame is
    // presented.
    int before = vx::testing::PresentedFrameCount();
    ASSERT_EQ(primary->Flip(nullptr, 0), DD_OK);
    EXPECT_EQ(vx::testing::PresentedFrameCount(), before + 1);
    std::vector<uint32_t> frame;
    int w = 0, h = 0;
    ASSERT_TRUE(vx::testing::GetPresentedFrame(&frame, &w, &h));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    // Presented pixels are 0xRRGGBB. (0, 0) and (9, 9) are the first and last pixels of the 10 x
    // 10 yellow square; (10, 10) is outside it and blue.
    EXPECT_EQ(frame[0], 0xFFFF00u);
    EXPECT_EQ(frame[9 * 640 + 9], 0xFFFF00u);
    EXPECT_EQ(frame[10 * 640 + 10], 0x0000FFu);
    // Only the primary flips; the back buffer refuses.
    EXPECT_EQ(back->Flip(nullptr, 0), DDERR_NOTFLIPPABLE);
    // The front buffer holds what was presented.
    EXPECT_EQ(Pixel(primary, 5, 5), Value(255, 255, 0));
}

// Both depths run, with names like those of the Screenshot suite.
INSTANTIATE_TEST_SUITE_P(Depths, Surfaces, ::testing::Values(16, 32),
                         [](const auto &info) { return "bits" + std::to_string(info.param); });
