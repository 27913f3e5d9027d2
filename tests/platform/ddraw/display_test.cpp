// Drivers, modes, co-operative levels, surface creation and attachment,
// loss and restore, the presented frame as PNG.
#include <png.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <tuple>

#include "platform/testing/input.h"
#include "support/temp_dir.h"
#include "tests/platform/ddraw/ddraw_fixture.h"

using namespace ddraw_test;

namespace {

// Three parallel lists, one entry per driver reported, at the same index; a null GUID is stored as
// an all-zero GUID, so null_guid is what tells them apart.
struct Seen {
    std::vector<std::string> descriptions;
    std::vector<bool> null_guid;
    std::vector<GUID> guids;
};

// Copies the description into a std::string so it outlives the callback, and returns TRUE to keep
// enumerating.
BOOL WINAPI OnDriver(GUID *guid, LPSTR description, LPSTR, LPVOID context, HMONITOR)
{
    auto *seen = static_cast<Seen *>(context);
    seen->descriptions.push_back(description);
    seen->null_guid.push_back(guid == nullptr);
    seen->guids.push_back(guid ? *guid : GUID{});
    return TRUE;
}

using ModeList = std::vector<std::tuple<DWORD, DWORD, DWORD>>;

// Records every mode as reported, duplicates included, so the test can compare the list with its
// set. Returning DDENUMRET_OK asks for the next mode.
HRESULT WINAPI OnMode(LPDDSURFACEDESC2 desc, LPVOID context)
{
    static_cast<ModeList *>(context)->emplace_back(desc->dwWidth, desc->dwHeight,
                                                   desc->ddpfPixelFormat.dwRGBBitCount);
    EXPECT_EQ(desc->dwSize, sizeof(DDSURFACEDESC2));
    return DDENUMRET_OK;
}

// DDPF_ALPHAPIXELS is set only for a nonzero alpha mask: Rgb(16, 0xF800, 0x07E0, 0x001F, 0) is
// plain 5-6-5, Rgb(16, 0x0F00, 0x00F0, 0x000F, 0xF000) is 4-4-4-4 with alpha.
DDPIXELFORMAT Rgb(DWORD bits, DWORD r, DWORD g, DWORD b, DWORD a)
{
    DDPIXELFORMAT f{};
    f.dwSize = sizeof f;
    f.dwFlags = DDPF_RGB | (a ? DDPF_ALPHAPIXELS : 0);
    f.dwRGBBitCount = bits;
    f.dwRBitMask = r;
    f.dwGBitMask = g;
    f.dwBBitMask = b;
    f.dwRGBAlphaBitMask = a;
    return f;
}

// Every test on it starts from a 640x480 32-bit display with a flipping primary and one back
// buffer, so Value gives X8R8G8B8.
class Loss : public Display {
protected:
    void SetUp() override { Open(32); }
};

} // namespace

// Programs built against the platform compile these byte sizes and constant values in; a change in
// layout or value breaks them.
TEST(DDrawRecords, SizesAreThePlatforms)
{
    EXPECT_EQ(sizeof(DDSURFACEDESC2), 124u);
    EXPECT_EQ(sizeof(DDPIXELFORMAT), 32u);
    EXPECT_EQ(sizeof(DDBLTFX), 100u);
    EXPECT_EQ(sizeof(DDCAPS), 380u);
    EXPECT_EQ(DDERR_WASSTILLDRAWING, HRESULT(0x8876021C));
    EXPECT_EQ(DDBD_32, 0x100u);
    EXPECT_EQ(DDBD_24, 0x200u);
    EXPECT_EQ(DDBD_16, 0x400u);
    EXPECT_EQ(SRCPAINT, 0xEE0086u);
}

TEST(DDrawDrivers, PrimaryDriverHasANullGuidAndOffersClassicModes)
{
    Seen seen;
    ASSERT_EQ(DirectDrawEnumerateExA(OnDriver, &seen, 7), DD_OK);
    ASSERT_GE(seen.descriptions.size(), 1u);
    // Whatever drivers exist, the first one reported is the primary and comes with a null GUID.
    EXPECT_TRUE(seen.null_guid[0]);
    IDirectDraw7 *dd = nullptr;
    ASSERT_EQ(DirectDrawCreateEx(nullptr, reinterpret_cast<void **>(&dd), IID_IDirectDraw7, nullptr), DD_OK);
    ModeList modes;
    ASSERT_EQ(dd->EnumDisplayModes(0, nullptr, &modes, OnMode), DD_OK);
    SIZE desktop = vx::testing::DesktopSize();
    std::set<std::tuple<DWORD, DWORD, DWORD>> unique(modes.begin(), modes.end());
    // A set with fewer entries than the list means some mode was reported twice.
    EXPECT_EQ(unique.size(), modes.size()) << "each mode once";
    EXPECT_TRUE(unique.count({640, 480, 16}));
    EXPECT_TRUE(unique.count({640, 480, 32}));
    EXPECT_TRUE(unique.count({DWORD(desktop.cx), DWORD(desktop.cy), 32}));
    for (const auto &m : modes) {
        EXPECT_LE(std::get<0>(m), DWORD(desktop.cx));
        EXPECT_LE(std::get<1>(m), DWORD(desktop.cy));
        // Each mode fits the desktop and has 16 or 32 bits.
        EXPECT_TRUE(std::get<2>(m) == 16 || std::get<2>(m) == 32);
    }
    // A filter keeps the matching modes only.
    DDSURFACEDESC2 filter{};
    filter.dwSize = sizeof filter;
    filter.dwFlags = DDSD_WIDTH | DDSD_HEIGHT;
    filter.dwWidth = 640;
    filter.dwHeight = 480;
    ModeList filtered;
    dd->EnumDisplayModes(0, &filter, &filtered, OnMode);
    // The filter sets width and height only, so 640x480 matches at both 16 and 32 bits: two modes.
    EXPECT_EQ(filtered.size(), 2u);
    DDCAPS caps{};
    // 380 is sizeof(DDCAPS) as checked above; a caller-declared size of 100 is then refused with
    // DDERR_INVALIDPARAMS.
    caps.dwSize = 380;
    ASSERT_EQ(dd->GetCaps(&caps, nullptr), DD_OK);
    EXPECT_TRUE(caps.dwCaps & DDCAPS_BLTSTRETCH);
    caps.dwSize = 100;
    EXPECT_EQ(dd->GetCaps(&caps, nullptr), DDERR_INVALIDPARAMS);
    dd->Release();
}

TEST(DDrawDrivers, LargerDesktopOffersLargerClassicSizes)
{
    // Classic sizes are offered up to the desktop: at 1600x1200, 1152x864 is in, while 1920x1200
    // is wider than the desktop and out. The closing SetDesktopSize(0, 0) must run, since later
    // tests read DesktopSize().
    vx::testing::SetDesktopSize(1600, 1200);
    IDirectDraw7 *dd = nullptr;
    ASSERT_EQ(DirectDrawCreateEx(nullptr, reinterpret_cast<void **>(&dd), IID_IDirectDraw7, nullptr), DD_OK);
    ModeList modes;
    dd->EnumDisplayModes(0, nullptr, &modes, OnMode);
    std::set<std::tuple<DWORD, DWORD, DWORD>> unique(modes.begin(), modes.end());
    EXPECT_TRUE(unique.count({1152, 864, 16}));
    EXPECT_TRUE(unique.count({1600, 1200, 32}));
    EXPECT_FALSE(unique.count({1920, 1200, 32}));
    dd->Release();
    vx::testing::SetDesktopSize(0, 0);
}

TEST(DDrawDrivers, FakeDriversAndTheirModes)
{
    // The primary fake sets no GUID; it is still reported with a null one, while the second board
    // reports its own.
    vx::testing::FakeDriver primary;
    primary.primary = true;
    primary.description = "Primary Display Driver";
    primary.name = "display";
    primary.modes = {{800, 600, 16}, {1024, 768, 32}};
    vx::testing::FakeDriver second;
    second.guid = GUID{0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
    second.description = "Second Board";
    second.name = "board2";
    second.modes = {{640, 480, 16}};
    vx::testing::InstallFakeDrivers({primary, second});

    Seen seen;
    ASSERT_EQ(DirectDrawEnumerateExA(OnDriver, &seen, 7), DD_OK);
    ASSERT_EQ(seen.descriptions.size(), 2u);
    EXPECT_EQ(seen.descriptions[0], "Primary Display Driver");
    EXPECT_TRUE(seen.null_guid[0]);
    EXPECT_EQ(seen.descriptions[1], "Second Board");
    EXPECT_FALSE(seen.null_guid[1]);
    EXPECT_TRUE(seen.guids[1] == second.guid);

    IDirectDraw7 *dd = nullptr;
    // A driver opened by GUID offers its own mode list only, here a single 640x480 16-bit mode.
    ASSERT_EQ(DirectDrawCreateEx(&second.guid, reinterpret_cast<void **>(&dd), IID_IDirectDraw7, nullptr), DD_OK);
    ModeList modes;
    dd->EnumDisplayModes(0, nullptr, &modes, OnMode);
    ASSERT_EQ(modes.size(), 1u);
    EXPECT_EQ(modes[0], std::make_tuple(DWORD(640), DWORD(480), DWORD(16)));
    dd->Release();
    // A GUID no driver has and an IID that is not a DirectDraw object are told apart by their
    // error codes.
    GUID unknown{0x99, 0, 0, {0}};
    EXPECT_EQ(DirectDrawCreateEx(&unknown, reinterpret_cast<void **>(&dd), IID_IDirectDraw7, nullptr),
              DDERR_INVALIDDIRECTDRAWGUID);
    EXPECT_EQ(DirectDrawCreateEx(nullptr, reinterpret_cast<void **>(&dd), IID_IDirectDrawSurface7, nullptr),
              DDERR_INVALIDPARAMS);
    // Once the fakes are removed, enumeration falls back to the single primary driver.
    vx::testing::RemoveFakeDrivers();
    seen = Seen{};
    DirectDrawEnumerateExA(OnDriver, &seen, 0);
    EXPECT_EQ(seen.descriptions.size(), 1u);
}

TEST(DDrawLevels, FlippingPrimaryNeedsExclusiveModeAndAValidMode)
{
    IDirectDraw7 *dd = nullptr;
    ASSERT_EQ(DirectDrawCreateEx(nullptr, reinterpret_cast<void **>(&dd), IID_IDirectDraw7, nullptr), DD_OK);
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    desc.dwBackBufferCount = 1;
    IDirectDrawSurface7 *s = nullptr;
    // Each missing step has its own error: no level at all, then a normal level, then exclusive
    // without full screen.
    EXPECT_EQ(dd->CreateSurface(&desc, &s, nullptr), DDERR_NOCOOPERATIVELEVELSET);
    ASSERT_EQ(dd->SetCooperativeLevel(TestWindow(), DDSCL_NORMAL), DD_OK);
    EXPECT_EQ(dd->CreateSurface(&desc, &s, nullptr), DDERR_NOEXCLUSIVEMODE);
    EXPECT_EQ(dd->SetCooperativeLevel(TestWindow(), DDSCL_EXCLUSIVE), DDERR_INVALIDPARAMS);
    ASSERT_EQ(dd->SetCooperativeLevel(TestWindow(), DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
    // A width not in the mode list (641) and a depth outside 16 and 32 (8) are both refused.
    EXPECT_EQ(dd->SetDisplayMode(641, 480, 32, 0, 0), DDERR_INVALIDMODE);
    EXPECT_EQ(dd->SetDisplayMode(640, 480, 8, 0, 0), DDERR_INVALIDMODE);
    ASSERT_EQ(dd->SetDisplayMode(800, 600, 16, 0, 0), DD_OK);
    // A record size other than sizeof(DDSURFACEDESC2) makes CreateSurface refuse the request.
    desc.dwSize = 108;
    EXPECT_EQ(dd->CreateSurface(&desc, &s, nullptr), DDERR_INVALIDPARAMS);
    desc.dwSize = sizeof desc;
    ASSERT_EQ(dd->CreateSurface(&desc, &s, nullptr), DD_OK);
    IDirectDrawSurface7 *again = nullptr;
    // Only one primary exists at a time while the first is alive.
    EXPECT_EQ(dd->CreateSurface(&desc, &again, nullptr), DDERR_PRIMARYSURFACEALREADYEXISTS);
    DDSURFACEDESC2 got{};
    got.dwSize = sizeof got;
    s->GetSurfaceDesc(&got);
    EXPECT_EQ(got.dwWidth, 800u);
    EXPECT_EQ(got.ddpfPixelFormat.dwRGBBitCount, 16u);
    // The primary keeps the back buffer alive after the program lets it go.
    DDSCAPS2 caps{};
    caps.dwCaps = DDSCAPS_BACKBUFFER;
    IDirectDrawSurface7 *back = nullptr;
    ASSERT_EQ(s->GetAttachedSurface(&caps, &back), DD_OK);
    // Release returns the references left: the back buffer keeps the one the primary holds, so it
    // reads 1, and releasing the primary to 0 frees both.
    EXPECT_EQ(back->Release(), 1u);
    EXPECT_EQ(s->Release(), 0u);
    // Surfaces made without a format take the display's.
    IDirectDrawSurface7 *plain = nullptr;
    DDSURFACEDESC2 pd{};
    pd.dwSize = sizeof pd;
    pd.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    pd.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
    pd.dwWidth = 32;
    pd.dwHeight = 16;
    // At 800x600x16 a texture made without a format gets 5-6-5, whose green mask is 0x07E0.
    ASSERT_EQ(dd->CreateSurface(&pd, &plain, nullptr), DD_OK);
    plain->GetSurfaceDesc(&got);
    EXPECT_EQ(got.ddpfPixelFormat.dwRGBBitCount, 16u);
    EXPECT_EQ(got.ddpfPixelFormat.dwGBitMask, 0x07E0u);
    plain->Release();
    // A zero width is refused rather than making an empty surface.
    pd.dwWidth = 0;
    EXPECT_EQ(dd->CreateSurface(&pd, &plain, nullptr), DDERR_INVALIDPARAMS);
    dd->SetCooperativeLevel(TestWindow(), DDSCL_NORMAL);
    dd->Release();
}

TEST_F(Loss, TexturesInExplicitFormatsZBuffersAndMipChains)
{
    // white is what GDI's white becomes in each format: every colour bit set, alpha bits zero,
    // e.g. 0x0FFF for 4-4-4-4 and 0x7FFF for 1-5-5-5.
    struct Format {
        DDPIXELFORMAT pf;
        uint32_t white;
    } formats[] = {
        {Rgb(32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000), 0x00FFFFFF},
        {Rgb(16, 0xF800, 0x07E0, 0x001F, 0), 0xFFFF},
        {Rgb(16, 0x0F00, 0x00F0, 0x000F, 0xF000), 0x0FFF},
        {Rgb(16, 0x7C00, 0x03E0, 0x001F, 0x8000), 0x7FFF},
    };
    for (const Format &f : formats) {
        IDirectDrawSurface7 *t = Offscreen(8, 8, &f.pf, DDSCAPS_TEXTURE);
        ASSERT_NE(t, nullptr);
        DDPIXELFORMAT got{};
        t->GetPixelFormat(&got);
        EXPECT_EQ(got.dwRGBAlphaBitMask, f.pf.dwRGBAlphaBitMask);
        // GDI writes colour bits and leaves alpha at zero.
        HDC dc = nullptr;
        ASSERT_EQ(t->GetDC(&dc), DD_OK);
        SetPixel(dc, 1, 1, RGB(255, 255, 255));
        t->ReleaseDC(dc);
        // Pixel returns a 16-bit value zero-extended, so only the low 16 bits take part for 16-bit
        // formats.
        EXPECT_EQ(Pixel(t, 1, 1) & (f.pf.dwRGBBitCount == 16 ? 0xFFFFu : 0xFFFFFFFFu), f.white);
        t->Release();
    }
    DDPIXELFORMAT luminance{};
    luminance.dwSize = sizeof luminance;
    luminance.dwFlags = DDPF_LUMINANCE;
    luminance.dwLuminanceBitCount = 8;
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
    desc.dwWidth = desc.dwHeight = 8;
    desc.ddpfPixelFormat = luminance;
    IDirectDrawSurface7 *s = nullptr;
    // A luminance-only format is refused at creation with DDERR_INVALIDPIXELFORMAT.
    EXPECT_EQ(dd->CreateSurface(&desc, &s, nullptr), DDERR_INVALIDPIXELFORMAT);

    // A z-buffer attached to the back buffer, and detached again.
    DDPIXELFORMAT z{};
    z.dwSize = sizeof z;
    z.dwFlags = DDPF_ZBUFFER;
    z.dwZBufferBitDepth = 16;
    z.dwZBitMask = 0xFFFF;
    // The z-buffer matches the 640x480 back buffer; it has no colour pixels, so GetDC is refused.
    IDirectDrawSurface7 *zbuffer = Offscreen(640, 480, &z, DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY);
    ASSERT_NE(zbuffer, nullptr);
    HDC dc = nullptr;
    EXPECT_EQ(zbuffer->GetDC(&dc), DDERR_CANTCREATEDC);
    // Attaching the same surface twice is an error, not a second attachment.
    ASSERT_EQ(back->AddAttachedSurface(zbuffer), DD_OK);
    EXPECT_EQ(back->AddAttachedSurface(zbuffer), DDERR_SURFACEALREADYATTACHED);
    DDSCAPS2 zcaps{};
    zcaps.dwCaps = DDSCAPS_ZBUFFER;
    IDirectDrawSurface7 *found = nullptr;
    // GetAttachedSurface adds a reference to the z-buffer, released on the next line but one.
    ASSERT_EQ(back->GetAttachedSurface(&zcaps, &found), DD_OK);
    EXPECT_EQ(found, zbuffer);
    found->Release();
    // A null surface detaches every attached surface; afterwards the z-buffer's Release reaching 0
    // shows the back buffer kept no reference to it.
    EXPECT_EQ(back->DeleteAttachedSurface(0, nullptr), DD_OK);
    EXPECT_EQ(back->GetAttachedSurface(&zcaps, &found), DDERR_NOTFOUND);
    EXPECT_EQ(back->DeleteAttachedSurface(0, zbuffer), DDERR_SURFACENOTATTACHED);
    EXPECT_EQ(zbuffer->Release(), 0u);

    // A mip-map chain of four levels.
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_MIPMAPCOUNT;
    desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;
    desc.dwWidth = 64;
    desc.dwHeight = 32;
    desc.dwMipMapCount = 4;
    IDirectDrawSurface7 *top = nullptr;
    ASSERT_EQ(dd->CreateSurface(&desc, &top, nullptr), DD_OK);
    IDirectDrawSurface7 *level = top;
    // The extra reference lets the loop release every level alike, the top included; top's own
    // reference is dropped at the end.
    level->AddRef();
    DWORD expected_w = 64, expected_h = 32;
    for (int i = 0; i < 4; ++i) {
        DDSURFACEDESC2 d{};
        d.dwSize = sizeof d;
        level->GetSurfaceDesc(&d);
        EXPECT_EQ(d.dwWidth, expected_w);
        EXPECT_EQ(d.dwHeight, expected_h);
        expected_w /= 2;
        expected_h /= 2;
        DDSCAPS2 mip{};
        mip.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP;
        IDirectDrawSurface7 *next = nullptr;
        HRESULT hr = level->GetAttachedSurface(&mip, &next);
        // The current level is released only after its next level is fetched, which comes with a
        // reference of its own.
        level->Release();
        if (i < 3) {
            ASSERT_EQ(hr, DD_OK);
            level = next;
        } else {
            EXPECT_EQ(hr, DDERR_NOTFOUND);
        }
    }
    EXPECT_EQ(top->Release(), 0u);
}

TEST_F(Loss, ForcedLossAndRestore)
{
    IDirectDrawSurface7 *sprite = Offscreen(4, 4);
    DDSURFACEDESC2 before{};
    before.dwSize = sizeof before;
    // The address seen before the loss, compared with the one after restore.
    ASSERT_EQ(back->Lock(nullptr, &before, DDLOCK_WAIT, nullptr), DD_OK);
    back->Unlock(nullptr);

    // While the loss lasts every drawing call and Lock and GetDC fail with DDERR_SURFACELOST, and
    // restoring fails too.
    vx::testing::BeginSurfaceLoss();
    EXPECT_EQ(back->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(sprite->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(primary->Flip(nullptr, 0), DDERR_SURFACELOST);
    EXPECT_EQ(Fill(back, nullptr, 0), DDERR_SURFACELOST);
    EXPECT_EQ(back->BltFast(0, 0, sprite, nullptr, DDBLTFAST_NOCOLORKEY), DDERR_SURFACELOST);
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    EXPECT_EQ(back->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DDERR_SURFACELOST);
    HDC dc = nullptr;
    EXPECT_EQ(back->GetDC(&dc), DDERR_SURFACELOST);
    EXPECT_TRUE(FAILED(dd->RestoreAllSurfaces()));
    EXPECT_TRUE(FAILED(sprite->Restore()));
    EXPECT_EQ(back->IsLost(), DDERR_SURFACELOST);
    // Ending the loss does not restore anything by itself; surfaces stay lost until
    // RestoreAllSurfaces.
    vx::testing::EndSurfaceLoss();

    // Still lost until restored; then usable again, with the same memory.
    EXPECT_EQ(back->IsLost(), DDERR_SURFACELOST);
    ASSERT_EQ(dd->RestoreAllSurfaces(), DD_OK);
    EXPECT_EQ(back->IsLost(), DD_OK);
    EXPECT_EQ(primary->IsLost(), DD_OK);
    EXPECT_EQ(sprite->IsLost(), DD_OK);
    ASSERT_EQ(back->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    // (The record is packed: its pointer is read by value.)
    void *now = desc.lpSurface, *then = before.lpSurface;
    EXPECT_EQ(now, then);
    back->Unlock(nullptr);
    // Flipping works again once restored.
    EXPECT_EQ(primary->Flip(nullptr, 0), DD_OK);
    sprite->Release();
}

TEST_F(Loss, MinimisingTheExclusiveWindowLosesTheSurfaces)
{
    // Minimising takes exclusive mode away; restore fails until the window is shown and active
    // again.
    vx::testing::SetWindowMinimized(TestWindow(), true);
    EXPECT_EQ(back->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(primary->Flip(nullptr, 0), DDERR_SURFACELOST);
    EXPECT_TRUE(FAILED(dd->RestoreAllSurfaces()));
    EXPECT_EQ(dd->TestCooperativeLevel(), DDERR_NOEXCLUSIVEMODE);
    vx::testing::SetWindowMinimized(TestWindow(), false);
    vx::testing::SetWindowActive(TestWindow(), true);
    ASSERT_EQ(dd->RestoreAllSurfaces(), DD_OK);
    EXPECT_EQ(primary->Flip(nullptr, 0), DD_OK);
}

TEST_F(Loss, PresentedFrameWrittenAsPng)
{
    // The seam records presented frames while it is alive.
    vx::testing::PresentedFrameSeam seam;
    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    // X8R8G8B8 0x00204080 is red 0x20, green 0x40, blue 0x80, which the PNG stores in that byte
    // order.
    fx.dwFillColor = 0x00204080;
    back->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
    ASSERT_EQ(primary->Flip(nullptr, 0), DD_OK);
    const PrivateTempDir dir;
    std::string path = dir.Path("presented_frame.png");
    ASSERT_TRUE(vx::testing::WritePresentedFramePng(path.c_str()));
    // Read it back with libpng.
    FILE *f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by longjmp to this point; a nonzero return there fails the test
    // instead of reading on.
    ASSERT_EQ(setjmp(png_jmpbuf(png)), 0);
    png_init_io(png, f);
    png_read_info(png, info);
    EXPECT_EQ(png_get_image_width(png, info), 640u);
    EXPECT_EQ(png_get_image_height(png, info), 480u);
    // One row of 640 pixels at three bytes each: the PNG is written as RGB without alpha.
    std::vector<uint8_t> row(640 * 3);
    png_read_row(png, row.data(), nullptr);
    EXPECT_EQ(row[0], 0x20);
    EXPECT_EQ(row[1], 0x40);
    EXPECT_EQ(row[2], 0x80);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
}

TEST(DDrawWindowed, BlitOntoTheWindowedPrimaryPresentsIt)
{
    vx::testing::PresentedFrameSeam seam;
    IDirectDraw7 *dd = nullptr;
    ASSERT_EQ(DirectDrawCreateEx(nullptr, reinterpret_cast<void **>(&dd), IID_IDirectDraw7, nullptr), DD_OK);
    // A windowed primary needs only the normal level and covers the whole desktop.
    ASSERT_EQ(dd->SetCooperativeLevel(TestWindow(), DDSCL_NORMAL), DD_OK);
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    IDirectDrawSurface7 *primary = nullptr;
    ASSERT_EQ(dd->CreateSurface(&desc, &primary, nullptr), DD_OK);
    DDSURFACEDESC2 got{};
    got.dwSize = sizeof got;
    primary->GetSurfaceDesc(&got);
    SIZE desktop = vx::testing::DesktopSize();
    EXPECT_EQ(got.dwWidth, DWORD(desktop.cx));
    EXPECT_EQ(got.dwHeight, DWORD(desktop.cy));
    IDirectDrawClipper *clipper = nullptr;
    ASSERT_EQ(dd->CreateClipper(0, &clipper, nullptr), DD_OK);
    ASSERT_EQ(clipper->SetHWnd(0, TestWindow()), DD_OK);
    ASSERT_EQ(primary->SetClipper(clipper), DD_OK);
    // Dropping this reference leaves the primary's, which GetClipper returns later.
    clipper->Release(); // the primary holds it

    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
    desc.dwWidth = 200;
    desc.dwHeight = 100;
    IDirectDrawSurface7 *back = nullptr;
    ASSERT_EQ(dd->CreateSurface(&desc, &back, nullptr), DD_OK);
    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    fx.dwFillColor = 0x00336699;
    back->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
    int before = vx::testing::PresentedFrameCount();
    RECT view{0, 0, 200, 100}, screen{50, 40, 250, 140};
    // Blitting onto a windowed primary presents at once: the count rises by one and the frame is
    // the 200x100 source area, not the desktop.
    ASSERT_EQ(primary->Blt(&screen, back, &view, DDBLT_WAIT, nullptr), DD_OK);
    EXPECT_EQ(vx::testing::PresentedFrameCount(), before + 1);
    std::vector<uint32_t> frame;
    int w = 0, h = 0;
    ASSERT_TRUE(vx::testing::GetPresentedFrame(&frame, &w, &h));
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 100);
    EXPECT_EQ(frame[0], 0x336699u);
    IDirectDrawClipper *held = nullptr;
    ASSERT_EQ(primary->GetClipper(&held), DD_OK);
    HWND hwnd = nullptr;
    held->GetHWnd(&hwnd);
    EXPECT_EQ(hwnd, TestWindow());
    held->Release();
    back->Release();
    primary->Release();
    dd->Release();
}

TEST(DDrawWindowed, WindowAndScreenDcs)
{
    // A window DC is 32 bits at 96 dots per inch and clips to the client area.
    HDC dc = GetDC(TestWindow());
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 32);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
    RECT box{};
    GetClipBox(dc, &box);
    RECT client{};
    GetClientRect(TestWindow(), &client);
    EXPECT_EQ(box.right, client.right);
    EXPECT_EQ(box.bottom, client.bottom);
    // Bitmaps made on it have the display's 32 bits.
    HBITMAP b = CreateCompatibleBitmap(dc, 3, 3);
    BITMAP bm{};
    GetObject(b, sizeof bm, &bm);
    EXPECT_EQ(bm.bmBitsPixel, 32);
    DeleteObject(b);
    // ReleaseDC with a window other than the DC's own returns 0 and leaves it held; with the right
    // window it returns 1.
    EXPECT_EQ(ReleaseDC(nullptr, dc), 0); // not the screen's
    EXPECT_EQ(ReleaseDC(TestWindow(), dc), 1);
    HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    SIZE desktop = vx::testing::DesktopSize();
    // The screen DC reports the desktop size.
    EXPECT_EQ(GetDeviceCaps(screen, HORZRES), desktop.cx);
    EXPECT_EQ(GetDeviceCaps(screen, VERTRES), desktop.cy);
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
}

TEST(DDrawObjects, Direct3DIsQueriedFromTheDirectDrawObject)
{
    IDirectDraw7 *dd = nullptr;
    ASSERT_EQ(DirectDrawCreateEx(nullptr, reinterpret_cast<void **>(&dd), IID_IDirectDraw7, nullptr), DD_OK);
    IUnknown *d3d = nullptr;
    // IDirect3D7 comes from the DirectDraw object by QueryInterface; asking for IDirectDraw7 again
    // returns the same pointer with one more reference.
    ASSERT_EQ(dd->QueryInterface(IID_IDirect3D7, reinterpret_cast<void **>(&d3d)), S_OK);
    ASSERT_NE(d3d, nullptr);
    d3d->Release();
    IDirectDraw7 *same = nullptr;
    ASSERT_EQ(dd->QueryInterface(IID_IDirectDraw7, reinterpret_cast<void **>(&same)), S_OK);
    EXPECT_EQ(same, dd);
    EXPECT_EQ(same->Release(), 1u);
    // Seeded non-null to show a failed query clears the out pointer.
    void *none = reinterpret_cast<void *>(1);
    EXPECT_EQ(dd->QueryInterface(IID_IDirectDrawClipper, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(dd->Release(), 0u);
}

TEST(DDrawObjects, SurfacesOutliveTheirDirectDrawObject)
{
    IDirectDraw7 *dd = nullptr;
    ASSERT_EQ(DirectDrawCreateEx(nullptr, reinterpret_cast<void **>(&dd), IID_IDirectDraw7, nullptr), DD_OK);
    dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
    desc.dwWidth = desc.dwHeight = 4;
    IDirectDrawSurface7 *s = nullptr;
    ASSERT_EQ(dd->CreateSurface(&desc, &s, nullptr), DD_OK);
    IDirectDraw7 *owner = nullptr;
    // GetDDInterface adds a reference to the owner, given back at once so dd's own Release can
    // reach 0.
    ASSERT_EQ(s->GetDDInterface(reinterpret_cast<void **>(&owner)), DD_OK);
    EXPECT_EQ(owner, dd);
    owner->Release();
    // The surface works after its DirectDraw object is gone.
    EXPECT_EQ(dd->Release(), 0u);
    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    EXPECT_EQ(s->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
    EXPECT_EQ(s->Release(), 0u);
}

TEST_F(Loss, BlitsWithinOneSurfaceAndBetweenFormats)
{
    // Scrolling a surface onto itself reads the source before writing.
    IDirectDrawSurface7 *s = Offscreen(4, 1);
    // Pixel x gets red x*60: 0, 60, 120, 180.
    for (int x = 0; x < 4; ++x) {
        RECT px{x, 0, x + 1, 1};
        Fill(s, &px, Value(x * 60, 0, 0));
    }
    RECT src{0, 0, 3, 1}, dst{1, 0, 4, 1};
    // Source [0,3) and destination [1,4) overlap; reading all of the source first gives 0, 60, 120
    // at pixels 1 to 3, where a left-to-right copy would smear 0 across.
    ASSERT_EQ(s->Blt(&dst, s, &src, DDBLT_WAIT, nullptr), DD_OK);
    EXPECT_EQ(Pixel(s, 1, 0), Value(0, 0, 0));
    EXPECT_EQ(Pixel(s, 2, 0), Value(60, 0, 0));
    EXPECT_EQ(Pixel(s, 3, 0), Value(120, 0, 0));
    // A 5-6-5 texture blitted onto the 32-bit back buffer keeps its colours.
    DDPIXELFORMAT f565 = Rgb(16, 0xF800, 0x07E0, 0x001F, 0);
    IDirectDrawSurface7 *t = Offscreen(2, 1, &f565, DDSCAPS_TEXTURE);
    RECT a{0, 0, 1, 1}, b{1, 0, 2, 1};
    Fill(t, &a, 0xF800);
    Fill(t, &b, 0x07E0);
    ASSERT_EQ(back->BltFast(0, 0, t, nullptr, DDBLTFAST_NOCOLORKEY), DD_OK);
    // Full-scale channels widen to 255: 5-bit red 0xF800 becomes 0x00FF0000 and 6-bit green 0x07E0
    // becomes 0x0000FF00.
    EXPECT_EQ(Pixel(back, 0, 0), 0x00FF0000u);
    EXPECT_EQ(Pixel(back, 1, 0), 0x0000FF00u);
    t->Release();
    s->Release();
}
