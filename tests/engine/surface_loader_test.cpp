/*
 * Tests for the engine's picture loaders, each run against a resource pack that the test builds in
 * memory. They cover which decoder a file name picks, the pixel and memory budgets, surfaces that
 * cannot be made, alpha textures, colour matching and keys, bitmap copies, empty-surface creators,
 * palettes and mip-map textures. Each test builds its pack with MakePack, calls a loader with the
 * fixture's direct_draw, then checks size, caps and a few pixels through Describe, Rgb and
 * ReadPixel. Surfaces a test keeps go onto the fixture's owned list, and refusals are read from
 * LostResources after ForgetLostResources clears it for each case. MipMaps adds the Direct3D
 * device that the mip-map loader needs.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>
#include <string>

#include "engine/app.h"
#include "engine/caches_support.h"
#include "engine/display.h"
#include "engine/mipmap_texture.h"
#include "engine/resource_losses.h"
#include "engine/resource_pack.h"
#include "engine/surface_cache.h"
#include "engine/surface_loader.h"
#include "image/dib_image.h"
#include "image/picture_budget.h"
#include "image/sample_files.h"
#include "support/open_descriptors.h"

namespace {

using namespace cachetest;

// Its three channels differ from one another, so a loader that swaps red and blue is off by 160
// and fails even the tolerant Near checks.
const COLORREF kRed = RGB(200, 30, 40);

// Ignores its coordinates, so every pixel is kRed and any sampled point can be compared with it.
COLORREF Solid(int, int) { return kRed; }

// Four 32 x 32 quadrants of a 64 x 64 picture.
COLORREF Quadrants(int x, int y)
{
    // Red top-left, blue top-right, green bottom-left, white bottom-right, with y growing
    // downwards; the copy and reload tests sample each quadrant by these colours.
    if (y < 32)
        return x < 32 ? RGB(255, 0, 0) : RGB(0, 0, 255);
    return x < 32 ? RGB(0, 255, 0) : RGB(255, 255, 255);
}

// A BMP file of w x h at `bits` with an info header (40 bytes) or the
// OS/2 core header (12), then `pixels` as stored.
std::vector<uint8_t> BmpWithHeader(bool core, int32_t w, int32_t h, int bits, const std::vector<uint8_t> &pixels)
{
    // No palette is written, so the pixel data starts straight after the two headers.
    samples::Writer f;
    // Pixel data offset: 14 + 40 = 54 with the info header, 14 + 12 = 26 with the core header.
    const uint32_t at = 14 + (core ? 12 : 40);
    // The size field counts the headers plus the pixel bytes as given; callers that pass no pixels
    // get a file whose headers promise rows that are not there.
    f.u16(0x4D42).u32(at + (uint32_t)pixels.size()).u32(0).u32(at);
    // The core header stores width and height in 16 bits, so only positive sizes up to 65535
    // survive; the tests pass at most 6000 x 5000.
    if (core)
        f.u32(12).u16((unsigned)w).u16((unsigned)h).u16(1).u16((unsigned)bits);
    else
        f.u32(40).u32((uint32_t)w).u32((uint32_t)h).u16(1).u16((unsigned)bits).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0);
    // The resulting bytes are handed to MakePack as a pack entry.
    return f.bytes(pixels).data;
}

// rgb is packed with red in bits 16 to 23, blue in the low byte, while a COLORREF keeps red
// lowest, so each is unpacked its own way; e.g. 0x00C81E28 against kRed gives differences of 0, 0,
// 0.
bool Near(DWORD rgb, COLORREF c, int tolerance)
{
    // Signed differences per channel, so a value too low fails the same as one too high.
    int d[3] = {int((rgb >> 16) & 0xFF) - GetRValue(c), int((rgb >> 8) & 0xFF) - GetGValue(c),
                int(rgb & 0xFF) - GetBValue(c)};
    for (int v : d)
        if (std::abs(v) > tolerance)
            return false;
    return true;
}

// Adds nothing to DisplayTest and gives the tests here their own group name.
class SurfaceLoader : public DisplayTest {};

// The extension decides the decoder: the same bytes under a name that
// picks another decoder do not load.
TEST_F(SurfaceLoader, NameChoosesTheDecoder)
{
    // Every source is 16 x 16 of kRed, so all cases that load share one size and one expected
    // colour.
    auto jpeg = EncodedBytes(16, 16, Solid, FORMAT_JPEG);
    auto tga = EncodedBytes(16, 16, Solid, FORMAT_TGA);
    auto png = EncodedBytes(16, 16, Solid, FORMAT_PNG);
    auto gif = EncodedBytes(16, 16, Solid, FORMAT_GIF);
    auto pcx = PcxBytes(16, 16, Solid);
    auto bmp = BmpBytes(16, 16, Solid);
    // Some entries carry one format's bytes under another format's extension, to show that the
    // name, not the content, picks the decoder.
    MakePack({{"Photo.JpEg", jpeg},
              {"photo.jpg.bmp", jpeg},
              {"shot.tga", tga},
              {"shot_tga.bmp", tga},
              {"shot.png", png},
              {"shot.gif", gif},
              {"shot.pcx", pcx},
              {"plain.bmp", bmp},
              {"plain_bmp.png", bmp},
              {"noextension", bmp}});

    // tolerance is per channel, allowing for JPEG being lossy.
    struct Case {
        const char *name;
        bool loads;
        int tolerance;
    } cases[] = {
        {"Photo.JpEg", true, 6},        // JPEG, any case of the extension
        {"photo.JPEG", true, 6},        // pack names ignore case
        {"photo.jpg.bmp", true, 6},     // ".JPG" anywhere in the name wins
        {"shot.tga", true, 0},
        {"shot_tga.bmp", false, 0},     // the system loader reads BMP only
        {"shot.png", true, 0},
        {"shot.gif", true, 0},
        {"shot.pcx", true, 0},
        {"plain.bmp", true, 0},         // the system loader
        {"plain_bmp.png", false, 0},    // the PNG decoder refuses a BMP
        {"noextension", true, 0},       // anything else: the system loader
        {"absent.bmp", false, 0},
    };
    // "photo.JPEG" and "absent.bmp" are not in the pack; the first is still found because pack
    // names ignore case.
    for (const Case &c : cases) {
        // Tags any failure in this iteration with the case's name.
        SCOPED_TRACE(c.name);
        IDirectDrawSurface7 *s = LoadSurface(direct_draw, c.name);
        EXPECT_EQ(s != nullptr, c.loads);
        if (!s)
            continue;
        // Kept on owned so the fixture holds every loaded surface.
        owned.push_back(s);
        DDSURFACEDESC2 d = Describe(s);
        EXPECT_EQ(d.dwWidth, 16u);
        EXPECT_EQ(d.dwHeight, 16u);
        // Samples one inner point; the hex print shows the packed colour when it is off.
        EXPECT_TRUE(Near(Rgb(s, 3, 5), kRed, c.tolerance)) << std::hex << Rgb(s, 3, 5);
    }
    // Every temporary file is gone again.
    for (int i = 0; i < resource_pack->GetCount(); ++i)
        EXPECT_EQ(resource_pack->GetEntry(i)->extracted, 0) << i;
}

// Up to a 24-megapixel photo, a picture reaches the game at its size by
// every reader the game uses, the system's bitmap loader too. A file of a
// few bytes claiming more than the game can hold is refused by its size
// before anything is allocated for it, and the loss says so.
TEST_F(SurfaceLoader, EveryReaderTakesPicturesUpToTheBudget)
{
    using samples::Bytes;
    // Which pattern the sample files draw: kBands varies with x and y, kRows is the band pattern
    // taken at x = 0 so it varies only by row, kShades depends on y alone.
    enum Look { kBands, kRows, kShades };
    // A 1-bit grayscale PNG of 16384 x 16384 is a small file that claims 268,435,456 pixels.
    samples::PngLayout one_bit;
    one_bit.width = one_bit.height = 16384;
    one_bit.bit_depth = 1;
    one_bit.color_type = 0;
    // A real 8 x 8 JPEG whose header is then rewritten to claim 16384 x 16384, so only the
    // declared size can refuse it.
    Bytes claimed_jpeg = samples::JpegFile(8, 8, 1, 1, Bytes(64, 128));
    samples::SetJpegDeclaredSize(claimed_jpeg, 16384, 16384);
    samples::Writer gif_frame;
    // One GIF frame claiming the full 16384 x 16384 at the origin, followed by a tiny data block.
    gif_frame.u8(0x2C).u16(0).u16(0).u16(16384).u16(16384).u8(0).bytes(samples::GifLiteralData(2, {1}));
    samples::Writer tga;
    // A bare TGA header claiming 16384 x 16384 at 24 bits, with no pixels after it.
    tga.u8(0).u8(0).u8(2).u16(0).u16(0).u8(0).u16(0).u16(0).u16(16384).u16(16384).u8(24).u8(0);
    struct Case {
        const char *name;
        Bytes file;
        int width, height;
        bool shown;
        Look look;
        int tolerance;
    } cases[] = {
        {"photo.jpg", samples::JpegBands(6000, 4000, false), 6000, 4000, true, kBands, 8},
        {"photo.png", samples::PngBands(6000, 4000, true, true), 6000, 4000, true, kBands, 0},
        {"photo.gif", samples::GifRows(6000, 4000), 6000, 4000, true, kShades, 0},
        {"photo.tga", samples::TgaRows(6000, 4000), 6000, 4000, true, kRows, 0},
        {"photo.pcx", samples::PcxRows(6000, 4000), 6000, 4000, true, kRows, 0},
        {"PHOTO.DIB", samples::BmpRle8Rows(6000, 4000), 6000, 4000, true, kShades, 0},
        {"huge.png", samples::PngFile(one_bit), 16384, 16384, false, kBands, 0},
        {"huge.jpg", claimed_jpeg, 16384, 16384, false, kBands, 0},
        {"huge.gif", samples::GifFile(16384, 16384, 4, gif_frame.data), 16384, 16384, false, kBands, 0},
        {"huge.tga", tga.data, 16384, 16384, false, kBands, 0},
        {"huge.pcx", samples::PcxFile(1, 1, 16384, 16384, 1, samples::PcxEncode(Bytes(16384, 0))), 16384, 16384,
         false, kBands, 0},
        {"HX.DIB", samples::BmpRle8Rows(16384, 16384), 16384, 16384, false, kBands, 0},
    };
    // Each case gets a pack of its own and a fresh loss list.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ForgetLostResources();
        MakePack({{c.name, c.file}});
        IDirectDrawSurface7 *texture = LoadTexture(direct_draw, c.name);
        // ASSERT, because the branches below differ on null and would misreport if the expectation
        // were wrong.
        ASSERT_EQ(texture != nullptr, c.shown);
        if (!texture) {
            ASSERT_EQ(LostResources().size(), 1u);
            // Built from the claimed size, e.g. "it is 16384 x 16384 pixels, more than the game
            // can hold".
            EXPECT_EQ(LostResources()[0].why, "it is " + std::to_string(c.width) + " x " + std::to_string(c.height) +
                                                  " pixels, more than the game can hold");
            continue;
        }
        DDSURFACEDESC2 d = Describe(texture);
        EXPECT_EQ(d.dwWidth, (DWORD)c.width);
        EXPECT_EQ(d.dwHeight, (DWORD)c.height);
        // Nine points: for 6000 x 4000 they are x in {0, 3000, 5999} by y in {0, 1333, 3999}.
        for (int y : {0, c.height / 3, c.height - 1})
            for (int x : {0, c.width / 2, c.width - 1}) {
                // Shade wraps every 256 rows; at y = 1333 it takes Shade(53).
                RGBQUAD want = c.look == kShades ? samples::Shade(y % 256)
                                                 : samples::Band(c.look == kRows ? 0 : x, y, c.width, c.height);
                EXPECT_TRUE(Near(Rgb(texture, x, y), RGB(want.rgbRed, want.rgbGreen, want.rgbBlue), c.tolerance))
                    << x << "," << y << ": " << std::hex << Rgb(texture, x, y);
            }
        texture->Release();
        // A picture that loads leaves no loss behind.
        EXPECT_TRUE(LostResources().empty());
    }
}

// The address space the process has mapped, in bytes.
uint64_t MappedBytes()
{
    // The first field of /proc/self/statm is the total mapped size in pages; if the read fails,
    // pages stays 0.
    std::ifstream statm("/proc/self/statm");
    uint64_t pages = 0;
    statm >> pages;
    return pages * uint64_t(sysconf(_SC_PAGESIZE));
}

// A picture the memory runs out for is said so, not as a file the game
// cannot read: a 24-megapixel photo under a limit that leaves it 32 MiB.
TEST_F(SurfaceLoader, MemoryThatRunsOutIsSaidAsSuch)
{
#if defined(__SANITIZE_ADDRESS__)
    // Skipped under AddressSanitizer, detected through either compiler's macro.
    GTEST_SKIP() << "the sanitizer's allocator ends the program where memory runs out";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "the sanitizer's allocator ends the program where memory runs out";
#endif
#endif
    // The same 24-megapixel photo that loads in EveryReaderTakesPicturesUpToTheBudget.
    const samples::Bytes photo = samples::JpegBands(6000, 4000, false);
    MakePack({{"photo.jpg", std::vector<uint8_t>(photo.begin(), photo.end())}});
    // Runs in the child process of EXPECT_EXIT, so the address-space limit never touches the rest
    // of the test run.
    const auto load_under_a_limit = [] {
        rlimit limit;
        // The current mapping plus 32 MiB (32u << 20 = 33,554,432 bytes), so the limit tracks
        // whatever the process already holds.
        limit.rlim_cur = MappedBytes() + (32u << 20);
        limit.rlim_max = RLIM_INFINITY;
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            std::_Exit(2);
        IDirectDrawSurface7 *texture = LoadTexture(direct_draw, "photo.jpg");
        const bool said =
            !texture && LostResources().size() == 1 && LostResources()[0].why == "the game ran out of memory for it";
        // The exit code alone carries the result to the parent; std::_Exit ends the child without
        // running destructors or atexit handlers.
        std::_Exit(said ? 0 : 1);
    };
    EXPECT_EXIT(load_under_a_limit(), ::testing::ExitedWithCode(0), "");
}

// What the caches hold of the game's pictures counts against one budget: a
// picture that fits the room left loads, one that needs a word more is
// refused by its size and said with the room, and the room comes back as
// the caches let their surfaces go. Surfaces the caches do not keep (the
// loading picture, a test's own) are not the game's pictures.
TEST_F(SurfaceLoader, AllPicturesHeldShareOneBudget)
{
    // The one picture every case loads, 64 x 64 of pure red.
    MakePack({{"edge.bmp", BmpBytes(64, 64, [](int, int) { return RGB(255, 0, 0); })}});
    const uint64_t need = PictureBytes(64, 64, 24);
    // Checked so that need - 8 is a whole 8-byte word short of what the picture needs.
    ASSERT_EQ(need % 8, 0u);
    // Surfaces as large as the whole budget that the caches do not keep; if they were counted, no
    // case could load.
    std::vector<IDirectDrawSurface7 *> outside = UntouchedSurfaces(kGamePictureBudget);
    owned.insert(owned.end(), outside.begin(), outside.end());
    struct Case {
        uint64_t room;
        bool loads;
    } cases[] = {{need, true}, {need - 8, false}, {0, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.room);
        ForgetLostResources();
        HoldInTheCaches(kGamePictureBudget - c.room);
        // The caches must hold exactly what was asked, or the room the case tests is not the room
        // it gets.
        ASSERT_EQ(CachedPictureBytes(), kGamePictureBudget - c.room);
        IDirectDrawSurface7 *texture = LoadTexture(direct_draw, "edge.bmp");
        EXPECT_EQ(texture != nullptr, c.loads);
        if (texture) {
            EXPECT_EQ(Rgb(texture, 5, 5), 0xFF0000u);
            texture->Release();
            EXPECT_TRUE(LostResources().empty());
        } else {
            ASSERT_EQ(LostResources().size(), 1u);
            // The held amount is rounded to the nearest MiB: adding 1 << 19 before the shift turns
            // 1.5 MiB (1,572,864 bytes) into 2.
            EXPECT_EQ(LostResources()[0].why, "it is 64 x 64 pixels, more than the room left of the " +
                                                  std::to_string(kGamePictureBudget >> 20) +
                                                  " MiB the game keeps for its pictures (" +
                                                  std::to_string((kGamePictureBudget - c.room + (1 << 19)) >> 20) +
                                                  " MiB of them are held)");
        }
        // Empties the cache that holds the filler, so the reload below finds the full budget free.
        hud_images.Clear();
        // Let go, the room is there again.
        ForgetLostResources();
        texture = LoadTexture(direct_draw, "edge.bmp");
        ASSERT_NE(texture, nullptr);
        texture->Release();
    }
}

// A picture read whole whose surface cannot be made (wider than a surface
// may be) is left out and said, by every loader; one as wide as a surface
// may be loads.
TEST_F(SurfaceLoader, APictureWithoutASurfaceIsSaid)
{
    // 16385 is one column beyond 16384, the widest a surface may be; both are one row high, so
    // each is read whole within the budget.
    MakePack({{"wide.bmp", BmpBytes(16385, 1, Solid)}, {"edge.bmp", BmpBytes(16384, 1, Solid)}});
    using Loader = LPDIRECTDRAWSURFACE7 (*)(LPDIRECTDRAW7, const char *);
    const struct {
        const char *what;
        Loader load;
    } loaders[] = {{"LoadSurface", LoadSurface}, {"LoadTexture", LoadTexture}, {"LoadAlphaTexture", LoadAlphaTexture}};
    for (const auto &loader : loaders) {
        SCOPED_TRACE(loader.what);
        ForgetLostResources();
        EXPECT_EQ(loader.load(direct_draw, "wide.bmp"), nullptr);
        ASSERT_EQ(LostResources().size(), 1u);
        EXPECT_EQ(LostResources()[0].name, "wide.bmp");
        // A surface that cannot be made is reported with the out-of-memory message, not as an
        // unreadable file.
        EXPECT_EQ(LostResources()[0].why, "the game ran out of memory for it");
        IDirectDrawSurface7 *edge = loader.load(direct_draw, "edge.bmp");
        ASSERT_NE(edge, nullptr);
        owned.push_back(edge);
        // Column 16383 is the last one, so this checks that the full width was copied.
        EXPECT_TRUE(Near(Rgb(edge, 16383, 0), kRed, 0));
        // Loading the edge picture added no loss; the one entry is still the wide picture's.
        EXPECT_EQ(LostResources().size(), 1u);
    }
}

// The system's bitmap loader sizes a file by its headers as they stand
// (rows bottom-up or top-down, the OS/2 core header): what fits loads, what
// does not is named with its size. A file that is no BMP, or of no size,
// is named unreadable, also right after one refused for its size. No file
// is left open.
TEST_F(SurfaceLoader, TheSystemLoaderSizesAFileByItsHeaders)
{
    // 128 pixels stored blue first, as a 24-bit BMP stores them; a 16-pixel row is 48 bytes,
    // already a multiple of 4, so no padding is needed.
    std::vector<uint8_t> red_rows;
    for (int i = 0; i < 16 * 8; ++i)
        red_rows.insert(red_rows.end(), {GetBValue(kRed), GetGValue(kRed), GetRValue(kRed)});
    struct Case {
        const char *name;
        std::vector<uint8_t> file;
        int width, height; // 0: not a picture it can read
        bool shown;
    } cases[] = {
        {"top_down.bmp", BmpWithHeader(false, 16, -8, 24, red_rows), 16, 8, true},
        {"core.bmp", BmpWithHeader(true, 16, 8, 24, red_rows), 16, 8, true},
        // 30 megapixels: beyond the budget at 24 bits, within it at one.
        {"core_photo.bmp", BmpWithHeader(true, 6000, 5000, 24, {}), 6000, 5000, false},
        {"top_down_photo.bmp", BmpWithHeader(false, 6000, -5000, 24, {}), 6000, 5000, false},
        {"renamed.bmp", EncodedBytes(16, 16, Solid, FORMAT_PNG), 0, 0, false},
        {"no_width.bmp", BmpWithHeader(false, 0, 16, 24, {}), 0, 0, false},
    };
    // Descriptors open before any case; each load, refused or not, must close what it opened.
    const int descriptors = OpenDescriptors();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ForgetLostResources();
        MakePack({{c.name, c.file}});
        IDirectDrawSurface7 *s = LoadSurface(direct_draw, c.name);
        ASSERT_EQ(s != nullptr, c.shown);
        if (s) {
            owned.push_back(s);
            EXPECT_EQ(Describe(s).dwWidth, (DWORD)c.width);
            EXPECT_EQ(Describe(s).dwHeight, (DWORD)c.height);
            // Exact match: an uncompressed BMP goes through the system loader without loss.
            EXPECT_EQ(Rgb(s, 3, 5), RgbOf(kRed));
            continue;
        }
        ASSERT_EQ(LostResources().size(), 1u);
        // Unreadable files and oversized ones get different messages, chosen by whether the case
        // has a width.
        EXPECT_EQ(LostResources()[0].why, c.width ? "it is " + std::to_string(c.width) + " x " +
                                                        std::to_string(c.height) + " pixels, more than the game can hold"
                                                  : "not a picture it can read");
    }
    EXPECT_EQ(OpenDescriptors(), descriptors);
}

// LoadBitmapFile upper-cases its argument in place, so the name is a writable array, not a string
// literal.
TEST_F(SurfaceLoader, BitmapFileUpperCasesTheName)
{
    MakePack({{"pic.bmp", BmpBytes(4, 4, Solid)}});
    char name[] = "pic.bmp";
    HBITMAP bitmap = LoadBitmapFile(name);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_STREQ(name, "PIC.BMP");
    BITMAP info;
    // GetObjectA returns 0 on failure; the width read back shows the bitmap is the 4 x 4 file.
    ASSERT_NE(GetObjectA(bitmap, sizeof info, &info), 0);
    EXPECT_EQ(info.bmWidth, 4);
    DeleteObject(bitmap);

    char missing[] = "none.bmp";
    EXPECT_EQ(LoadBitmapFile(missing), nullptr);
    // A null name gives null rather than a bitmap.
    EXPECT_EQ(LoadBitmapFile(nullptr), nullptr);
}

TEST_F(SurfaceLoader, NothingLoadsWithoutPackOrDirectDraw)
{
    // Nothing loads before MakePack has made a pack.
    EXPECT_EQ(LoadSurface(direct_draw, "pic.bmp"), nullptr); // no pack yet
    MakePack({{"pic.bmp", BmpBytes(4, 4, Solid)}});
    // With a pack in place, a null DirectDraw still makes each loader and creator give null.
    EXPECT_EQ(LoadSurface(nullptr, "pic.bmp"), nullptr);
    EXPECT_EQ(LoadTexture(nullptr, "pic.bmp"), nullptr);
    EXPECT_EQ(LoadAlphaTexture(nullptr, "pic.bmp"), nullptr);
    EXPECT_EQ(CreateOffscreen(nullptr, 8, 8), nullptr);
}

TEST_F(SurfaceLoader, SurfaceAndTextureCaps)
{
    // 8 x 4, not square, so a swapped width and height would fail the texture checks.
    MakePack({{"pic.bmp", BmpBytes(8, 4, Solid)}});
    IDirectDrawSurface7 *plain = LoadSurface(direct_draw, "pic.bmp");
    IDirectDrawSurface7 *texture = LoadTexture(direct_draw, "pic.bmp");
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(texture, nullptr);
    owned.push_back(plain);
    owned.push_back(texture);
    DDSURFACEDESC2 p = Describe(plain), t = Describe(texture);
    EXPECT_TRUE(p.ddsCaps.dwCaps & DDSCAPS_OFFSCREENPLAIN);
    EXPECT_TRUE(t.ddsCaps.dwCaps & DDSCAPS_TEXTURE);
    EXPECT_EQ(t.dwWidth, 8u);
    EXPECT_EQ(t.dwHeight, 4u);
    // (7, 3) is the bottom-right pixel, the last one copied.
    EXPECT_EQ(Rgb(texture, 7, 3), RgbOf(kRed));
}

// Alpha from the red channel of the companion entry name + "1".
TEST_F(SurfaceLoader, AlphaTextureTakesAlphaFromCompanion)
{
    // The main picture gives the colour, while the companion's halves give red 255 on x < 8 and
    // red 0 elsewhere.
    auto colour = [](int, int) { return RGB(10, 20, 30); };
    auto halves = [](int x, int) { return x < 8 ? RGB(255, 0, 0) : RGB(0, 0, 0); };
    // The companion is the same name with "1" appended, for a lossless format (TGA) and a lossy
    // one (JPEG).
    MakePack({{"cloud.tga", EncodedBytes(16, 16, colour, FORMAT_TGA)},
              {"cloud.tga1", EncodedBytes(16, 16, halves, FORMAT_TGA)},
              {"earthcloudmap.jpg", EncodedBytes(16, 16, colour, FORMAT_JPEG)},
              {"earthcloudmap.jpg1", EncodedBytes(16, 16, halves, FORMAT_JPEG)}});

    IDirectDrawSurface7 *t = LoadAlphaTexture(direct_draw, "cloud.tga");
    ASSERT_NE(t, nullptr);
    owned.push_back(t);
    DDSURFACEDESC2 d = Describe(t);
    EXPECT_TRUE(d.ddpfPixelFormat.dwFlags & DDPF_ALPHAPIXELS);
    EXPECT_EQ(d.ddpfPixelFormat.dwRGBAlphaBitMask, 0xFF000000u);
    // 0x0A, 0x14 and 0x1E are the main picture's 10, 20 and 30; the top byte is the companion's
    // red.
    EXPECT_EQ(ReadPixel(t, 0, 0), 0xFF0A141Eu); // red 255: opaque
    EXPECT_EQ(ReadPixel(t, 7, 15), 0xFF0A141Eu);
    EXPECT_EQ(ReadPixel(t, 8, 0), 0x000A141Eu); // red 0: transparent
    EXPECT_EQ(ReadPixel(t, 15, 15), 0x000A141Eu);

    IDirectDrawSurface7 *e = LoadAlphaTexture(direct_draw, "earthcloudmap.jpg");
    ASSERT_NE(e, nullptr);
    owned.push_back(e);
    // JPEG is lossy, so alpha is checked with margins: x = 2 lies in the opaque half and x = 13 in
    // the transparent half.
    EXPECT_GE(ReadPixel(e, 2, 4) >> 24, 0xF8u);
    EXPECT_LE(ReadPixel(e, 13, 4) >> 24, 0x08u);
    EXPECT_TRUE(Near(Rgb(e, 2, 4), RGB(10, 20, 30), 6));
}

TEST_F(SurfaceLoader, AlphaTextureWithoutCompanionUsesItsOwnRed)
{
    // Red 255 on the left two columns, pure blue on the right two.
    auto picture = [](int x, int) { return x < 2 ? RGB(255, 0, 0) : RGB(0, 0, 255); };
    MakePack({{"solo.bmp", BmpBytes(4, 2, picture)}});
    IDirectDrawSurface7 *t = LoadAlphaTexture(direct_draw, "solo.bmp");
    ASSERT_NE(t, nullptr);
    owned.push_back(t);
    // The red pixel sets its own alpha to 255, and the blue one, with red 0, is fully transparent.
    EXPECT_EQ(ReadPixel(t, 1, 1), 0xFFFF0000u);
    EXPECT_EQ(ReadPixel(t, 2, 1), 0x000000FFu);
}

// A 4-bit alpha field: 255 gives one step below the maximum.
TEST_F(SurfaceLoader, AlphaTextureIn16Bits)
{
    // A 16-bit texture format with 4 bits each for alpha, red, green and blue.
    texture_format = RgbFormat(16, 0x0F00, 0x00F0, 0x000F, 0xF000);
    MakePack({{"a.bmp", BmpBytes(2, 1, [](int x, int) { return x == 0 ? RGB(255, 255, 255) : RGB(0, 0, 0); })}});
    IDirectDrawSurface7 *t = LoadAlphaTexture(direct_draw, "a.bmp");
    ASSERT_NE(t, nullptr);
    owned.push_back(t);
    ASSERT_EQ(Describe(t).ddpfPixelFormat.dwRGBBitCount, 16u);
    // White fills all three colour fields (0xFFF), while the alpha field holds 0xE; black gives 0
    // in every field.
    EXPECT_EQ(ReadPixel(t, 0, 0), 0xEFFFu);
    EXPECT_EQ(ReadPixel(t, 1, 0), 0x0000u);
}

// Without a usable texture format the display's format serves, without alpha.
TEST_F(SurfaceLoader, AlphaTextureFallsBackToTheDisplayFormat)
{
    // An all-zero texture format is the case with no usable format.
    std::memset(&texture_format, 0, sizeof texture_format);
    MakePack({{"a.bmp", BmpBytes(2, 2, Solid)}});
    IDirectDrawSurface7 *t = LoadAlphaTexture(direct_draw, "a.bmp");
    ASSERT_NE(t, nullptr);
    owned.push_back(t);
    DDSURFACEDESC2 d = Describe(t);
    EXPECT_FALSE(d.ddpfPixelFormat.dwFlags & DDPF_ALPHAPIXELS);
    // Within 8 per channel, since the colour goes through the display's format.
    EXPECT_TRUE(Near(ReadPixel(t, 1, 1), kRed, 8));
}

// expected is the raw value the surface's format gives for colour.
struct MatchCase {
    const char *what;
    DDPIXELFORMAT format;
    COLORREF colour;
    DWORD expected;
    // The width of the surface the probe runs on; 1 makes the probed pixel the whole surface.
    int width;
};

TEST_F(SurfaceLoader, MatchColorGivesTheSurfacesOwnValue)
{
    const MatchCase cases[] = {
        {"green 565", Rgb565(), 0x00FF00, 0x07E0, 8},
        {"red 565", Rgb565(), RGB(255, 0, 0), 0xF800, 8},
        {"white 565", Rgb565(), RGB(255, 255, 255), 0xFFFF, 8},
        {"green 565 one pixel", Rgb565(), 0x00FF00, 0x07E0, 1},
        {"green X8R8G8B8", Xrgb8888(), 0x00FF00, 0x0000FF00, 8},
        {"blue X8R8G8B8", Xrgb8888(), RGB(0, 0, 255), 0x000000FF, 8},
        {"black X8R8G8B8", Xrgb8888(), 0, 0, 8},
    };
    for (const MatchCase &c : cases) {
        SCOPED_TRACE(c.what);
        IDirectDrawSurface7 *s = Offscreen(c.width, 1, c.format);
        ASSERT_NE(s, nullptr);
        // A value chosen to differ from every expected result, so a probe that left its colour
        // behind would show.
        const DWORD before = c.format.dwRGBBitCount == 16 ? 0x1234 : 0x00ABCDEF;
        WritePixel(s, 0, 0, before);
        EXPECT_EQ(MatchColor(s, c.colour), c.expected);
        // The pixel under the probe must come back unchanged; only the low 24 bits are compared
        // for 32-bit formats.
        EXPECT_EQ(ReadPixel(s, 0, 0) & (c.format.dwRGBBitCount == 16 ? 0xFFFFu : 0xFFFFFFu), before);
    }
}

// The probe goes through GDI, whose colours carry no alpha: the first
// pixel of a texture with alpha must still come back whole.
TEST_F(SurfaceLoader, MatchColorKeepsAnAlphaPixel)
{
    // A 32-bit format with alpha, whose first pixel is half transparent.
    IDirectDrawSurface7 *s = Offscreen(4, 4, Argb8888());
    WritePixel(s, 0, 0, 0x80ABCDEF);
    // The match carries no alpha bits even though the surface has an alpha field.
    EXPECT_EQ(MatchColor(s, 0x00FF00), 0x0000FF00u);
    EXPECT_EQ(ReadPixel(s, 0, 0), 0x80ABCDEFu);
    ASSERT_TRUE(SUCCEEDED(SetSurfaceColorKey(s, 0)));
    // SetSurfaceColorKey matches the colour too and must also leave the pixel whole.
    EXPECT_EQ(ReadPixel(s, 0, 0), 0x80ABCDEFu);
}

TEST_F(SurfaceLoader, MatchColorEdges)
{
    // A null surface gives 0xFFFFFFFF.
    EXPECT_EQ(MatchColor(nullptr, 0x00FF00), 0xFFFFFFFFu);
    IDirectDrawSurface7 *s = Offscreen(4, 4, Rgb565());
    WritePixel(s, 0, 0, 0xBEEF);
    // CLR_INVALID reads the pixel as it is.
    EXPECT_EQ(MatchColor(s, CLR_INVALID), 0xBEEFu);
    EXPECT_EQ(ReadPixel(s, 0, 0), 0xBEEFu);
}

TEST_F(SurfaceLoader, ColorKeyIsTheMatchedValue)
{
    IDirectDrawSurface7 *s = Offscreen(4, 4, Rgb565());
    ASSERT_TRUE(SUCCEEDED(SetSurfaceColorKey(s, 0x00FF00)));
    // Set to non-zero values, so a zero left by the call would show.
    DDCOLORKEY key = {1, 1};
    ASSERT_TRUE(SUCCEEDED(s->GetColorKey(DDCKEY_SRCBLT, &key)));
    // Both ends of the key range are the 5-6-5 value of pure green.
    EXPECT_EQ(key.dwColorSpaceLowValue, 0x07E0u);
    EXPECT_EQ(key.dwColorSpaceHighValue, 0x07E0u);
    EXPECT_EQ(SetSurfaceColorKey(nullptr, 0), E_FAIL);
}

TEST_F(SurfaceLoader, CopyStretchesTheBitmapOverTheSurface)
{
    // Written to disk, since LoadImageA with LR_LOADFROMFILE reads a real file, not a pack entry.
    std::string path = WriteFile("quads.bmp", BmpBytes(64, 64, Quadrants));
    HBITMAP bitmap = (HBITMAP)LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0,
                                         LR_LOADFROMFILE | LR_CREATEDIBSECTION);
    ASSERT_NE(bitmap, nullptr);
    IDirectDrawSurface7 *s = Offscreen(128, 128, Xrgb8888());
    // A source rectangle of all zeros takes the whole bitmap, stretched from 64 x 64 to 128 x 128,
    // so each source pixel covers 2 x 2.
    ASSERT_EQ(CopyBitmapToSurface(s, bitmap, 0, 0, 0, 0), S_OK);
    struct {
        int x, y;
        DWORD rgb;
    } points[] = {
        {0, 0, 0xFF0000},     {127, 0, 0x0000FF},  {0, 127, 0x00FF00},  {127, 127, 0xFFFFFF},
        {63, 63, 0xFF0000},   {64, 63, 0x0000FF},  {63, 64, 0x00FF00},  {64, 64, 0xFFFFFF},
    };
    for (auto &p : points)
        EXPECT_EQ(Rgb(s, p.x, p.y), p.rgb) << p.x << "," << p.y;

    // A corner of the bitmap: its top-right quadrant fills the surface.
    ASSERT_EQ(CopyBitmapToSurface(s, bitmap, 32, 0, 32, 32), S_OK);
    EXPECT_EQ(Rgb(s, 0, 0), 0x0000FFu);
    EXPECT_EQ(Rgb(s, 127, 127), 0x0000FFu);

    // A null surface and a null bitmap each give E_FAIL.
    EXPECT_EQ(CopyBitmapToSurface(nullptr, bitmap, 0, 0, 0, 0), E_FAIL);
    EXPECT_EQ(CopyBitmapToSurface(s, nullptr, 0, 0, 0, 0), E_FAIL);
    DeleteObject(bitmap);
}

TEST_F(SurfaceLoader, ReloadBitmapRefillsASurface)
{
    MakePack({{"quads.bmp", BmpBytes(64, 64, Quadrants)}});
    IDirectDrawSurface7 *s = Offscreen(64, 64, Xrgb8888());
    DDBLTFX fx;
    std::memset(&fx, 0, sizeof fx);
    fx.dwSize = sizeof fx;
    // The colour fill uses the zeroed fx, so the surface starts out black.
    s->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
    ASSERT_EQ(Rgb(s, 40, 40), 0u);
    EXPECT_EQ(ReloadBitmap(s, "quads.bmp"), S_OK);
    // (40, 40) lies in the white quadrant and (10, 10) in the red one, so the reload fills the
    // surface with the pack's bitmap.
    EXPECT_EQ(Rgb(s, 40, 40), 0xFFFFFFu);
    EXPECT_EQ(Rgb(s, 10, 10), 0xFF0000u);
    EXPECT_EQ(ReloadBitmap(s, "missing.bmp"), E_FAIL);
}

TEST_F(SurfaceLoader, CreatorsMakeEmptySurfaces)
{
    IDirectDrawSurface7 *o = CreateOffscreen(direct_draw, 20, 10);
    IDirectDrawSurface7 *t = CreateTexture(direct_draw, 32, 16);
    IDirectDrawSurface7 *r = CreateRenderTexture(direct_draw, 64, 64);
    ASSERT_NE(o, nullptr);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(r, nullptr);
    owned.insert(owned.end(), {o, t, r});
    DDSURFACEDESC2 od = Describe(o), td = Describe(t), rd = Describe(r);
    EXPECT_EQ(od.dwWidth, 20u);
    EXPECT_EQ(od.dwHeight, 10u);
    EXPECT_TRUE(od.ddsCaps.dwCaps & DDSCAPS_OFFSCREENPLAIN);
    EXPECT_TRUE(td.ddsCaps.dwCaps & DDSCAPS_TEXTURE);
    // Created textures carry an 8-bit alpha field in the top byte.
    EXPECT_EQ(td.ddpfPixelFormat.dwRGBAlphaBitMask, 0xFF000000u);
    EXPECT_TRUE(rd.ddsCaps.dwCaps & DDSCAPS_3DDEVICE);
    EXPECT_EQ(rd.ddpfPixelFormat.dwRGBBitCount, 32u);
    // A size the layer refuses gives null.
    EXPECT_EQ(CreateTexture(direct_draw, 0, 0), nullptr);
}

TEST_F(SurfaceLoader, PaletteOfAnIndexedImage)
{
    DibImage image(4, 4, 8, FORMAT_BMP);
    for (int i = 0; i < 256; ++i)
        image.SetPaletteColor(uint8_t(i), uint8_t(i), uint8_t(255 - i), uint8_t(i / 2));
    // dir is the fixture's scratch directory; the file is saved, read back byte by byte and placed
    // in the pack.
    std::string path = dir + "/indexed.bmp";
    ASSERT_TRUE(image.Save(path.c_str(), FORMAT_BMP));
    FILE *f = std::fopen(path.c_str(), "rb");
    std::vector<uint8_t> bytes;
    for (int c; f && (c = std::fgetc(f)) != EOF;)
        bytes.push_back(uint8_t(c));
    if (f)
        std::fclose(f);
    MakePack({{"indexed.bmp", bytes}, {"rgb.bmp", BmpBytes(2, 2, Solid)}});

    RGBQUAD table[256];
    std::memset(table, 0, sizeof table);
    EXPECT_EQ(LoadBitmapPalette("indexed.bmp", table), 256);
    EXPECT_EQ(table[10].rgbRed, 10);
    EXPECT_EQ(table[10].rgbGreen, 245);
    EXPECT_EQ(table[10].rgbBlue, 5);
    // A 24-bit BMP has no palette table, so the count is 0, as it is for a missing entry.
    EXPECT_EQ(LoadBitmapPalette("rgb.bmp", table), 0);
    EXPECT_EQ(LoadBitmapPalette("missing.bmp", table), 0);
}

// A device on an off-screen target, as the display set-up makes one.
class MipMaps : public DisplayTest {
protected:
    // Creates a 64 x 64 32-bit surface that can be a 3D target, gets IDirect3D7 from DirectDraw
    // and makes a software RGB device on that surface into device3d.
    void SetUp() override
    {
        DisplayTest::SetUp();
        DDSURFACEDESC2 desc;
        std::memset(&desc, 0, sizeof desc);
        desc.dwSize = sizeof desc;
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
        desc.dwWidth = 64;
        desc.dwHeight = 64;
        desc.ddpfPixelFormat = Xrgb8888();
        ASSERT_TRUE(SUCCEEDED(direct_draw->CreateSurface(&desc, &target, nullptr)));
        // owned holds the target, while the device and d3d are released in TearDown.
        owned.push_back(target);
        ASSERT_TRUE(SUCCEEDED(direct_draw->QueryInterface(IID_IDirect3D7, reinterpret_cast<void **>(&d3d))));
        ASSERT_TRUE(SUCCEEDED(d3d->CreateDevice(IID_IDirect3DRGBDevice, target, &device3d)));
    }
    // Releases the device before the Direct3D object it came from, then lets the base fixture
    // clean up.
    void TearDown() override
    {
        if (device3d)
            device3d->Release();
        device3d = nullptr;
        if (d3d)
            d3d->Release();
        DisplayTest::TearDown();
    }

    IDirectDrawSurface7 *target = nullptr;
    IDirect3D7 *d3d = nullptr;
};

TEST_F(MipMaps, LevelsComeFromNumberedEntries)
{
    // Levels are the entry name followed by 1, 2, and so on, each half the size of the one before.
    MakePack({{"rock.bmp", BmpBytes(8, 8, [](int, int) { return RGB(255, 0, 0); })},
              {"rock.bmp1", BmpBytes(4, 4, [](int, int) { return RGB(0, 0, 255); })},
              {"rock.bmp2", BmpBytes(2, 2, [](int, int) { return RGB(255, 255, 255); })}});
    // Five levels are asked for, but rock.bmp3 is missing, so loading stops at three.
    IDirectDrawSurface7 *t = LoadMipMapTexture(direct_draw, "rock.bmp", 5);
    ASSERT_NE(t, nullptr);
    owned.push_back(t);
    DDSURFACEDESC2 d = Describe(t);
    EXPECT_EQ(d.dwWidth, 8u);
    EXPECT_EQ(d.dwMipMapCount, 3u); // the fourth level is missing
    EXPECT_TRUE(d.ddsCaps.dwCaps & DDSCAPS_MIPMAP);
    EXPECT_FALSE(d.ddpfPixelFormat.dwFlags & DDPF_ALPHAPIXELS);
    EXPECT_EQ(d.ddpfPixelFormat.dwRGBBitCount, 32u); // 32 bits first
    EXPECT_EQ(ReadPixel(t, 7, 7) & 0xFFFFFF, 0xFF0000u);

    DDSCAPS2 caps;
    std::memset(&caps, 0, sizeof caps);
    // Caps that find the next level attached to the top one.
    caps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP;
    IDirectDrawSurface7 *level1 = nullptr;
    ASSERT_TRUE(SUCCEEDED(t->GetAttachedSurface(&caps, &level1)));
    EXPECT_EQ(Describe(level1).dwWidth, 4u);
    EXPECT_EQ(ReadPixel(level1, 3, 3) & 0xFFFFFF, 0x0000FFu);
    level1->Release();

    EXPECT_EQ(LoadMipMapTexture(direct_draw, "none.bmp", 3), nullptr);
}

TEST_F(MipMaps, NeedsTheDevice)
{
    MakePack({{"rock.bmp", BmpBytes(8, 8, Solid)}});
    IDirect3DDevice7 *device = device3d;
    // Hidden so the loader sees no device; it is restored before TearDown so it is still released
    // there.
    device3d = nullptr;
    EXPECT_EQ(LoadMipMapTexture(direct_draw, "rock.bmp", 1), nullptr);
    device3d = device;
}

TEST_F(MipMaps, TextureFromPlainFiles)
{
    std::string a = WriteFile("m0.bmp", BmpBytes(8, 8, Solid));
    std::string b = WriteFile("m1.bmp", BmpBytes(4, 4, Solid));
    std::string missing = dir + "/m2.bmp";
    MipMapTexture mip;
    // LoadBitmaps takes plain file paths; when the first file is missing, no level loads and it
    // gives E_FAIL.
    const char *none[] = {missing.c_str()};
    EXPECT_EQ(mip.LoadBitmaps(none), E_FAIL);
    const char *names[] = {a.c_str(), b.c_str(), missing.c_str()};
    // Loading stops at the missing third path, leaving two levels.
    ASSERT_EQ(mip.LoadBitmaps(names), S_OK);
    EXPECT_EQ(mip.GetLevelCount(), 2);
    ASSERT_EQ(mip.Create(device3d), S_OK);
    ASSERT_NE(mip.GetTexture(), nullptr);
    DDSURFACEDESC2 d = Describe(mip.GetTexture());
    EXPECT_EQ(d.dwMipMapCount, 2u);
    EXPECT_EQ(d.ddpfPixelFormat.dwRGBBitCount, 16u); // 16 bits first here
    mip.ReleaseTexture();
    EXPECT_EQ(mip.GetTexture(), nullptr);

    std::vector<std::string> ten;
    std::vector<const char *> ten_names;
    for (int i = 0; i < 10; ++i)
        ten.push_back(a);
    for (auto &s : ten)
        ten_names.push_back(s.c_str());
    // Ten copies of a valid file, then the missing one.
    ten_names.push_back(missing.c_str());
    EXPECT_EQ(mip.LoadBitmaps(ten_names.data()), E_FAIL); // all ten loaded

    // A level beyond what the game can hold (8 bits, 6000 x 5600) is not
    // loaded, as a missing one.
    std::string huge = WriteFile("huge.bmp", samples::BmpRle8Rows(6000, 5600));
    const char *too_large[] = {huge.c_str(), missing.c_str()};
    // 6000 x 5600 is 33,600,000 pixels; the first level is refused, so nothing loads and it gives
    // E_FAIL.
    EXPECT_EQ(mip.LoadBitmaps(too_large), E_FAIL);
}

} // namespace
