/*
 * Makes the pictures, surfaces and temporary files that the cache, loader and font tests share.
 * Picture files are built byte by byte (BMP, PCX) or saved through the image layer's writer and
 * read back as bytes. Pixels are read and written through a Lock of the whole surface.
 * DisplayTest::SetUp creates the temporary directory and direct_draw; WriteFile and MakePack put
 * files under that directory, and Offscreen records each surface it makes in owned. TearDown
 * undoes all of this in a fixed order: the font list and image caches first, then the owned
 * surfaces, the pack and direct_draw, and last the directory.
 */
#include "engine/caches_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <unistd.h>

#include "engine/app.h"
#include "engine/display.h"
#include "engine/font_list.h"
#include "engine/numeric.h"
#include "engine/resource_pack.h"
#include "engine/surface_cache.h"
#include "image/dib_image.h"
#include "platform/kernel.h"
#include "platform/user.h"

namespace cachetest {

// Zeroing first leaves every unused field, such as the FourCC code, at zero. The alpha flag is set
// only for a nonzero alpha mask, so Argb8888 gets DDPF_RGB | DDPF_ALPHAPIXELS and Xrgb8888 gets
// only DDPF_RGB.
DDPIXELFORMAT RgbFormat(DWORD bits, DWORD r, DWORD g, DWORD b, DWORD a)
{
    DDPIXELFORMAT f;
    std::memset(&f, 0, sizeof f);
    f.dwSize = sizeof f;
    f.dwFlags = DDPF_RGB | (a ? DDPF_ALPHAPIXELS : 0);
    f.dwRGBBitCount = bits;
    f.dwRBitMask = r;
    f.dwGBitMask = g;
    f.dwBBitMask = b;
    f.dwRGBAlphaBitMask = a;
    return f;
}

namespace {

// Writes low byte first, the little-endian order of the BMP and PCX header fields; Put16 keeps
// only the low two bytes of x.
void Put32(std::vector<uint8_t> &v, uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v.push_back(uint8_t(x >> (8 * i)));
}
void Put16(std::vector<uint8_t> &v, uint32_t x)
{
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}

LRESULT CALLBACK TestWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    return DefWindowProcA(window, message, wparam, lparam);
}

} // namespace

std::vector<uint8_t> BmpBytes(int width, int height, const PixelFn &pixel)
{
    // Each pixel row is padded to a multiple of four bytes: width 5 gives 15 bytes, which rounds
    // up to 16.
    const int row = (width * 3 + 3) & ~3;
    std::vector<uint8_t> v;
    Put16(v, 0x4D42);
    Put32(v, uint32_t(14 + 40 + row * height));
    Put32(v, 0);
    Put32(v, 14 + 40);
    Put32(v, 40);
    Put32(v, uint32_t(width));
    Put32(v, uint32_t(height));
    Put16(v, 1);
    Put16(v, 24);
    Put32(v, 0);
    Put32(v, uint32_t(row * height));
    Put32(v, 2835);
    Put32(v, 2835);
    Put32(v, 0);
    Put32(v, 0);
    // Rows go from the picture's bottom row up, as a positive height in the header requires, and
    // each pixel is written as blue, green, red.
    for (int y = height - 1; y >= 0; --y) {
        size_t start = v.size();
        for (int x = 0; x < width; ++x) {
            COLORREF c = pixel(x, y);
            v.push_back(GetBValue(c));
            v.push_back(GetGValue(c));
            v.push_back(GetRValue(c));
        }
        while (v.size() - start < size_t(row))
            v.push_back(0);
    }
    return v;
}

std::vector<uint8_t> PcxBytes(int width, int height, const PixelFn &pixel)
{
    // Bytes per plane line must be even, so width 5 gives 6, and the extra byte of each plane is
    // written black.
    const int line = (width + 1) & ~1;
    std::vector<uint8_t> v = {0x0A, 5, 1, 8};
    Put16(v, 0);
    Put16(v, 0);
    Put16(v, uint32_t(width - 1));
    Put16(v, uint32_t(height - 1));
    Put16(v, 72);
    Put16(v, 72);
    v.resize(v.size() + 48 + 1, 0); // colour map, reserved
    v.push_back(3);
    Put16(v, uint32_t(line));
    v.resize(128, 0);
    for (int y = 0; y < height; ++y)
        for (int plane = 0; plane < 3; ++plane)
            for (int x = 0; x < line; ++x) {
                COLORREF c = x < width ? pixel(x, y) : 0;
                // Every colour byte is preceded by a count of one, so a byte whose top two bits
                // are set is never read as a run count.
                v.push_back(0xC1);
                v.push_back(plane == 0 ? GetRValue(c) : plane == 1 ? GetGValue(c) : GetBValue(c));
            }
    return v;
}

std::vector<uint8_t> EncodedBytes(int width, int height, const PixelFn &pixel, int format)
{
    // GIF holds palette images only: one palette entry per colour used.
    const bool indexed = format == FORMAT_GIF;
    DibImage image(width, height, indexed ? 8 : 24, format);
    if (format == FORMAT_JPEG)
        image.SetJpegQuality(100);
    // The palette grows in the order colours are first seen; once it holds 256 colours, any
    // further new colour is written as index 255.
    std::vector<COLORREF> palette;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            COLORREF c = pixel(x, y);
            if (!indexed) {
                image.SetPixelColor(x, height - 1 - y, c); // the image counts rows from the bottom
                continue;
            }
            size_t i = 0;
            while (i < palette.size() && palette[i] != c)
                ++i;
            if (i == palette.size() && i < 256) {
                palette.push_back(c);
                image.SetPaletteColor(uint8_t(i), c);
            }
            image.SetPixelIndex(x, height - 1 - y, uint8_t(i < 256 ? i : 255));
        }
    // The writer saves to a path, so the bytes pass through a unique temporary file. mkstemp
    // creates it, the descriptor is closed at once, Save reopens it by name, and the file is
    // removed whether or not Save succeeded. If mkstemp fails, an empty vector is returned without
    // a recorded test failure.
    const char *tmp = std::getenv("TMPDIR");
    std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/vx_caches_imgXXXXXX";
    std::vector<char> path(name.begin(), name.end());
    path.push_back(0);
    int fd = mkstemp(path.data());
    if (fd < 0)
        return {};
    close(fd);
    std::vector<uint8_t> bytes;
    if (image.Save(path.data(), format)) {
        FILE *f = std::fopen(path.data(), "rb");
        int c;
        while (f && (c = std::fgetc(f)) != EOF)
            bytes.push_back(uint8_t(c));
        if (f)
            std::fclose(f);
    }
    std::remove(path.data());
    EXPECT_FALSE(bytes.empty()) << "writer of format " << format << ": " << image.GetLastError();
    return bytes;
}

DDSURFACEDESC2 Describe(IDirectDrawSurface7 *surface)
{
    DDSURFACEDESC2 desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    surface->GetSurfaceDesc(&desc);
    return desc;
}

DWORD ReadPixel(IDirectDrawSurface7 *surface, int x, int y)
{
    DDSURFACEDESC2 desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    if (FAILED(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr))) {
        ADD_FAILURE() << "Lock";
        return 0xDEADBEEF;
    }
    // Rows are stepped by the pitch the lock reports, which can exceed width times pixel size. A
    // 16-bit format reads a WORD; any other depth reads a DWORD.
    const uint8_t *row = static_cast<const uint8_t *>(desc.lpSurface) + size_t(y) * size_t(desc.lPitch);
    DWORD value = desc.ddpfPixelFormat.dwRGBBitCount == 16 ? reinterpret_cast<const WORD *>(row)[x]
                                                            : reinterpret_cast<const DWORD *>(row)[x];
    surface->Unlock(nullptr);
    return value;
}

void WritePixel(IDirectDrawSurface7 *surface, int x, int y, DWORD value)
{
    DDSURFACEDESC2 desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    if (FAILED(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr))) {
        ADD_FAILURE() << "Lock";
        return;
    }
    uint8_t *row = static_cast<uint8_t *>(desc.lpSurface) + size_t(y) * size_t(desc.lPitch);
    if (desc.ddpfPixelFormat.dwRGBBitCount == 16)
        reinterpret_cast<WORD *>(row)[x] = WORD(value);
    else
        reinterpret_cast<DWORD *>(row)[x] = value;
    surface->Unlock(nullptr);
}

int RefCount(IUnknown *object)
{
    object->AddRef();
    return int(object->Release());
}

// Splits bytes, at four bytes a pixel, into 4096x4096 surfaces, then one 4096-wide surface of
// whole rows, then one single-row surface for the rest. For example, 3 * 16384 + 40 bytes gives a
// 4096x3 and a 10x1 surface. A failed creation records a failure and is left out. The surfaces are
// not added to owned, so the caller holds them.
std::vector<IDirectDrawSurface7 *> UntouchedSurfaces(uint64_t bytes)
{
    std::vector<IDirectDrawSurface7 *> surfaces;
    const auto add = [&](DWORD width, DWORD height) {
        DDSURFACEDESC2 desc{};
        desc.dwSize = sizeof desc;
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
        desc.dwWidth = width;
        desc.dwHeight = height;
        IDirectDrawSurface7 *s = nullptr;
        EXPECT_EQ(direct_draw->CreateSurface(&desc, &s, nullptr), DD_OK);
        if (s)
            surfaces.push_back(s);
    };
    const uint64_t row = 4096 * 4;
    for (; bytes >= row * 4096; bytes -= row * 4096)
        add(4096, 4096);
    if (bytes >= row)
        add(4096, DWORD(bytes / row));
    if (bytes % row)
        add(DWORD(bytes % row / 4), 1); // rows of 8-byte words: width even
    return surfaces;
}

void HoldInTheCaches(uint64_t bytes)
{
    // Each surface replaces the surface of a new deferred hud_images entry, so TearDown reaches
    // these surfaces only through hud_images.Clear.
    for (IDirectDrawSurface7 *s : UntouchedSurfaces(bytes))
        hud_images.GetEntry(hud_images.AddDeferred("held.bmp", 0))->surface = s;
}

void DisplayTest::SetUp()
{
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vx_caches_XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    ASSERT_NE(mkdtemp(buffer.data()), nullptr);
    dir = buffer.data();

    ASSERT_TRUE(SUCCEEDED(DirectDrawCreateEx(nullptr, reinterpret_cast<LPVOID *>(&direct_draw), IID_IDirectDraw7,
                                             nullptr)));
    ASSERT_NE(direct_draw, nullptr);
    ASSERT_TRUE(SUCCEEDED(direct_draw->SetCooperativeLevel(nullptr, DDSCL_NORMAL)));
    // These are globals that a test may change, so they are reset here before every test.
    texture_format = Argb8888();
    screen_dpi = 96;
}

void DisplayTest::TearDown()
{
    // The font list and caches are emptied while the owned surfaces, the pack and direct_draw
    // still exist; those are released only after this step.
    font_list.Clear();
    gui_bitmaps.Clear();
    page_images_a.Clear();
    page_images_b.Clear();
    hud_images.Clear();
    texture_cache.Clear();
    for (IDirectDrawSurface7 *s : owned)
        s->Release();
    owned.clear();
    delete resource_pack;
    resource_pack = nullptr;
    if (direct_draw) {
        // Going back to the normal level undoes GoExclusive before the object is released.
        direct_draw->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
        direct_draw->Release();
        direct_draw = nullptr;
    }
    if (window)
        DestroyWindow(window);
    window = nullptr;
    std::memset(&texture_format, 0, sizeof texture_format);
    std::error_code ignored;
    // The error_code overload keeps remove_all from throwing. If SetUp stopped before mkdtemp, dir
    // is empty and nothing is removed.
    if (!dir.empty())
        std::filesystem::remove_all(dir, ignored);
}

// An empty bytes vector still creates an empty file. A failed open records a failure, but the path
// is returned all the same.
std::string DisplayTest::WriteFile(const std::string &name, const std::vector<uint8_t> &bytes)
{
    std::string path = dir + "/" + name;
    FILE *f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr) << path;
    if (f) {
        if (!bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}

void DisplayTest::MakePack(const std::vector<std::pair<std::string, std::vector<uint8_t>>> &entries)
{
    std::filesystem::create_directories(dir + "/in");
    std::string pack_path = dir + "/test.pak";
    // Any earlier pack is deleted first, so a second call replaces it. The sources stay under
    // dir/in, and the pack itself is dir/test.pak.
    delete resource_pack;
    resource_pack = new ResourcePack(pack_path.c_str(), 0);
    for (const auto &entry : entries) {
        std::string path = WriteFile("in/" + entry.first, entry.second);
        EXPECT_GE(resource_pack->AddFile(path.c_str()), 0) << entry.first;
    }
}

IDirectDrawSurface7 *DisplayTest::Offscreen(int width, int height, const DDPIXELFORMAT &format)
{
    DDSURFACEDESC2 desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
    desc.dwWidth = DWORD(width);
    desc.dwHeight = DWORD(height);
    desc.ddpfPixelFormat = format;
    IDirectDrawSurface7 *surface = nullptr;
    EXPECT_TRUE(SUCCEEDED(direct_draw->CreateSurface(&desc, &surface, nullptr)));
    if (surface)
        owned.push_back(surface);
    return surface;
}

bool DisplayTest::GoExclusive()
{
    // The window class is registered once per process. A failed registration leaves registered
    // false, so the next call tries again.
    static bool registered = false;
    if (!registered) {
        WNDCLASSA wc;
        std::memset(&wc, 0, sizeof wc);
        wc.lpfnWndProc = TestWindowProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "VxCacheTest";
        registered = RegisterClassA(&wc) != 0;
    }
    // The window is kept in window and destroyed in TearDown. The function returns false when the
    // window cannot be made or the exclusive level is refused.
    window = CreateWindowExA(0, "VxCacheTest", "caches", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
    if (!window)
        return false;
    return SUCCEEDED(direct_draw->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN));
}

} // namespace cachetest
