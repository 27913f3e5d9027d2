// What the loader, cache and font tests share: a DirectDraw object made
// through the real layer, a pack built in a temporary directory from
// pictures the test makes, and pixel reads through Lock.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ddraw.h"
#include "platform/gdi.h"

namespace cachetest {

// Colour of a picture pixel, rows counted from the top.
using PixelFn = std::function<COLORREF(int x, int y)>;

DDPIXELFORMAT RgbFormat(DWORD bits, DWORD r, DWORD g, DWORD b, DWORD a = 0);
inline DDPIXELFORMAT Xrgb8888() { return RgbFormat(32, 0xFF0000, 0xFF00, 0xFF); }
inline DDPIXELFORMAT Argb8888() { return RgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000); }
inline DDPIXELFORMAT Rgb565() { return RgbFormat(16, 0xF800, 0x07E0, 0x001F); }

// A 24-bit bottom-up BMP file.
std::vector<uint8_t> BmpBytes(int width, int height, const PixelFn &pixel);
// A 24-bit PCX file (three planes, every byte as a run of one).
std::vector<uint8_t> PcxBytes(int width, int height, const PixelFn &pixel);
// A picture written by the image layer's writer for that format code.
std::vector<uint8_t> EncodedBytes(int width, int height, const PixelFn &pixel, int format);

// The raw pixel at (x, y) of a locked surface (16 or 32 bits).
DWORD ReadPixel(IDirectDrawSurface7 *surface, int x, int y);
void WritePixel(IDirectDrawSurface7 *surface, int x, int y, DWORD value);
// A 32-bit RGB surface pixel as 0x00RRGGBB.
inline DWORD Rgb(IDirectDrawSurface7 *surface, int x, int y) { return ReadPixel(surface, x, y) & 0x00FFFFFF; }
// 0x00RRGGBB of a COLORREF.
inline DWORD RgbOf(COLORREF c) { return (DWORD)GetRValue(c) << 16 | (DWORD)GetGValue(c) << 8 | GetBValue(c); }
DDSURFACEDESC2 Describe(IDirectDrawSurface7 *surface);
int RefCount(IUnknown *object);

// Surfaces of 32 bits on direct_draw that together hold `bytes` (a whole
// number of 8-byte words); none touches its pages, so they cost no memory.
std::vector<IDirectDrawSurface7 *> UntouchedSurfaces(uint64_t bytes);
// The game's pictures of `bytes` in all, kept as entries of hud_images.
void HoldInTheCaches(uint64_t bytes);

// direct_draw in the normal co-operative level, texture_format A8R8G8B8,
// screen_dpi 96; a fresh temporary directory; everything the caches and
// the font list hold is cleared again afterwards.
class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a file into the temporary directory; returns its path.
    std::string WriteFile(const std::string &name, const std::vector<uint8_t> &bytes);
    // A pack of these entries (name, bytes), installed as resource_pack.
    void MakePack(const std::vector<std::pair<std::string, std::vector<uint8_t>>> &entries);
    // An off-screen surface in an explicit format.
    IDirectDrawSurface7 *Offscreen(int width, int height, const DDPIXELFORMAT &format);
    // Switches direct_draw to exclusive full screen on a new window.
    bool GoExclusive();

    std::string dir;
    std::vector<IDirectDrawSurface7 *> owned;
    HWND window = nullptr;
};

} // namespace cachetest
