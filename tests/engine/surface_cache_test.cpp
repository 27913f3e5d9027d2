/*
 * Exercises the picture caches, SurfaceCache and TextureCache, over a small BMP pack that the
 * fixture puts in place. Entries are added by name and either loaded at once or deferred until
 * GetSurface first asks for them, and the returned index is how every later call names the entry.
 * The keep flag decides which entries ReloadAll makes again. ReleaseAll and ReleaseEntry drop
 * surfaces but keep entries, so the next request loads them anew, while Clear forgets the entries
 * too. After a display loss, RestoreLost copies some pictures back into their own surfaces and
 * makes the others anew, counting bytes against the picture budget and listing refused reloads as
 * lost resources.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/app.h"
#include "engine/caches_support.h"
#include "engine/display.h"
#include "engine/resource_losses.h"
#include "engine/resource_pack.h"
#include "engine/surface_cache.h"
#include "engine/surface_loader.h"
#include "image/picture_budget.h"
#include "platform/testing/display.h"

namespace {

using namespace cachetest;

// Four 8 × 8 quadrants, red top left, blue top right, green bottom left and white bottom right, so
// (1, 1) reads red and (12, 12) white; green is the key the surface cache gives its images.
COLORREF Quadrants(int x, int y)
{
    if (y < 8)
        return x < 8 ? RGB(255, 0, 0) : RGB(0, 0, 255);
    return x < 8 ? RGB(0, 255, 0) : RGB(255, 255, 255);
}

COLORREF Gray(int, int) { return RGB(90, 90, 90); }

// False both for an index with no entry and for an entry whose surface is not loaded.
bool HasSurface(SurfaceCache &cache, int index)
{
    SurfaceCacheEntry *e = cache.GetEntry(index);
    return e && e->surface;
}

DWORD SourceKey(IDirectDrawSurface7 *s, HRESULT *hr = nullptr)
{
    // Prefilled so a GetColorKey that writes nothing cannot pass for key 0; only the low end of
    // the key range is returned.
    DDCOLORKEY key = {0xDEAD, 0xDEAD};
    HRESULT r = s->GetColorKey(DDCKEY_SRCBLT, &key);
    if (hr)
        *hr = r;
    return key.dwColorSpaceLowValue;
}

class Caches : public DisplayTest {
protected:
    // A pack of only these entries, in place of the one before.
    void FreshPack(const std::vector<std::pair<std::string, std::vector<uint8_t>>> &entries)
    {
        // The old pack is deleted through the global and its file removed, so the new pack holds
        // only the entries given.
        delete resource_pack;
        resource_pack = nullptr;
        std::remove((dir + "/test.pak").c_str());
        MakePack(entries);
    }

    void SetUp() override
    {
        DisplayTest::SetUp();
        // noext has no dot in its name; the red-and-black halves of cloud.bmp1 match the alpha the
        // texture cases read back from cloud.bmp, opaque at x 0 and 1, clear at x 2 and 3.
        MakePack({{"quads.bmp", BmpBytes(16, 16, Quadrants)},
                  {"gray.bmp", BmpBytes(4, 4, Gray)},
                  {"noext", BmpBytes(4, 4, Gray)},
                  {"cloud.bmp", BmpBytes(4, 4, Gray)},
                  {"cloud.bmp1", BmpBytes(4, 4, [](int x, int) { return x < 2 ? RGB(255, 0, 0) : 0; })}});
    }
};

TEST_F(Caches, NamesMatchExactly)
{
    SurfaceCache cache;
    char name[] = "sun00.jpg";
    EXPECT_EQ(cache.AddDeferred(name, 0), 0);
    EXPECT_EQ(cache.AddDeferred("sun00.jpg", 1), 1); // a second entry of the same name
    name[0] = 'X';                                   // the cache keeps its own copy
    EXPECT_EQ(cache.GetCount(), 2);
    // A repeated name resolves to its first entry; lookups are case-sensitive and need the whole
    // name with its extension.
    EXPECT_EQ(cache.IndexOf("sun00.jpg"), 0);
    EXPECT_EQ(cache.IndexOf("Sun00.jpg"), -1);
    EXPECT_EQ(cache.IndexOf("sun00"), -1);
    EXPECT_EQ(cache.IndexOf(nullptr), -1);
    EXPECT_EQ(cache.GetSurfaceByName("Sun00.jpg"), nullptr);
    EXPECT_EQ(cache.GetSurfaceByName(nullptr), nullptr);
    // The keep value is stored as given, and plain AddDeferred makes an image entry.
    EXPECT_EQ(cache.GetEntry(1)->keep, 1);
    EXPECT_EQ(cache.GetEntry(1)->kind, CACHE_IMAGE);
}

TEST_F(Caches, DeferredEntryLoadsOnItsFirstRequest)
{
    SurfaceCache &cache = hud_images;
    int a = cache.AddDeferred("quads.bmp", 0);
    int b = cache.AddDeferred("gray.bmp", 0);
    EXPECT_FALSE(HasSurface(cache, a));

    // Out-of-range requests return null and load nothing.
    EXPECT_EQ(cache.GetSurface(-1), nullptr);
    EXPECT_EQ(cache.GetSurface(2), nullptr);
    EXPECT_FALSE(HasSurface(cache, a));
    EXPECT_FALSE(HasSurface(cache, b));

    IDirectDrawSurface7 *s = cache.GetSurface(a);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(cache.GetSurface(a), s); // loaded once
    EXPECT_FALSE(HasSurface(cache, b));
    EXPECT_EQ(Rgb(s, 12, 12), 0xFFFFFFu);
    // Surface-cache pictures are plain offscreen surfaces, unlike the textures below.
    EXPECT_TRUE(Describe(s).ddsCaps.dwCaps & DDSCAPS_OFFSCREENPLAIN);
    // Pure green in the surface's own format.
    EXPECT_EQ(SourceKey(s), MatchColor(s, 0x00FF00));
    EXPECT_EQ(cache.GetSurfaceByName("gray.bmp"), cache.GetSurface(b));
}

TEST_F(Caches, NothingLoadsWithoutDirectDraw)
{
    SurfaceCache cache;
    int a = cache.AddDeferred("quads.bmp", 1);
    IDirectDraw7 *dd = direct_draw;
    // Saved and put back, so the end of the case and the fixture's teardown see the real device.
    direct_draw = nullptr;
    EXPECT_EQ(cache.GetSurface(a), nullptr);
    cache.ReloadAll(nullptr);
    EXPECT_FALSE(HasSurface(cache, a));
    // Load without a device still adds the entry, index 1, only with no surface.
    EXPECT_EQ(cache.Load(nullptr, "gray.bmp", 0), 1);
    EXPECT_FALSE(HasSurface(cache, 1));
    direct_draw = dd;
    // The deferred entry loads on its first request once a device is back.
    EXPECT_NE(cache.GetSurface(a), nullptr);
}

// A picture that cannot be loaded is not extracted and decoded again on
// every request (every frame), only after a reload or a restore, or for an
// entry not kept loaded, after a release: it then comes back on the next
// request, since nothing else loads it.
TEST_F(Caches, AFailedLoadIsTriedAgainOnlyAfterAReloadOrRestore)
{
    // A bitmap header cut off after a few bytes, which does not load.
    const std::vector<uint8_t> damaged = {'B', 'M', 0x10, 0, 0, 0, 0xFF, 0xFF};
    struct Case {
        int32_t keep;
        const char *after;
    } cases[] = {{1, "ReloadAll"}, {1, "RestoreLost"}, {0, "ReleaseAll"}, {0, "ReloadAll"}, {0, "RestoreLost"}};
    for (const Case &k : cases) {
        SCOPED_TRACE(::testing::Message() << "keep " << k.keep << ", " << k.after);
        FreshPack({{"late.bmp", damaged}});
        TextureCache textures;
        SurfaceCache surfaces;
        // Both cache types must remember the failure.
        SurfaceCache *caches[2] = {&textures, &surfaces};
        int index[2];
        for (int c = 0; c < 2; ++c) {
            index[c] = caches[c]->AddDeferred("late.bmp", k.keep);
            EXPECT_EQ(caches[c]->GetSurface(index[c]), nullptr);
        }
        // Had any request looked at the pack again, it would find the
        // picture whole now.
        FreshPack({{"late.bmp", BmpBytes(2, 2, Gray)}});
        for (int c = 0; c < 2; ++c)
            for (int i = 1; i < 100; ++i)
                ASSERT_EQ(caches[c]->GetSurface(index[c]), nullptr) << c << " request " << i;
        for (int c = 0; c < 2; ++c) {
            if (std::strcmp(k.after, "ReleaseAll") == 0)
                caches[c]->ReleaseAll();
            else if (std::strcmp(k.after, "ReloadAll") == 0)
                caches[c]->ReloadAll(direct_draw);
            else
                caches[c]->RestoreLost();
            // A kept entry may be loaded by the call itself, so only entries not kept are checked
            // for having no surface in between.
            if (k.keep == 0) {
                EXPECT_FALSE(HasSurface(*caches[c], index[c])) << c << ": not kept, so not loaded by the call";
            }
            EXPECT_NE(caches[c]->GetSurface(index[c]), nullptr) << c;
        }
    }
}

TEST_F(Caches, ReleaseAllThenRequestLoadsAgain)
{
    SurfaceCache cache;
    int a = cache.Load(direct_draw, "quads.bmp", 0);
    ASSERT_TRUE(HasSurface(cache, a));
    cache.AddDeferred("gray.bmp", 0);
    // Two entries, only one of them loaded, and the call returns 2.
    EXPECT_EQ(cache.ReleaseAll(), 2);
    EXPECT_FALSE(HasSurface(cache, a));
    IDirectDrawSurface7 *s = cache.GetSurface(a);
    ASSERT_NE(s, nullptr);
    // Loaded again from the pack: red at the top left.
    EXPECT_EQ(Rgb(s, 1, 1), 0xFF0000u);

    cache.ReleaseEntry(a);
    EXPECT_FALSE(HasSurface(cache, a));
    // Indices out of range are ignored.
    cache.ReleaseEntry(-1);
    cache.ReleaseEntry(7);
}

TEST_F(Caches, ReloadAllRecreatesOnlyKeepEntries)
{
    SurfaceCache cache;
    int kept = cache.AddDeferred("quads.bmp", 1);
    int other = cache.Load(direct_draw, "gray.bmp", 0);
    ASSERT_TRUE(HasSurface(cache, other));
    // Kept entries are loaded by the call even if never requested; entries not kept lose their
    // surface.
    cache.ReloadAll(direct_draw);
    EXPECT_TRUE(HasSurface(cache, kept));
    EXPECT_FALSE(HasSurface(cache, other));
    // The remade surface carries the same green key as a first load.
    EXPECT_EQ(SourceKey(cache.GetEntry(kept)->surface), MatchColor(cache.GetEntry(kept)->surface, 0x00FF00));
    EXPECT_NE(cache.GetSurface(other), nullptr); // back on its next request
}

TEST_F(Caches, TexturesCarryBlackAsKey)
{
    TextureCache &cache = texture_cache;
    int image = cache.Load(direct_draw, "quads.bmp", 0);
    IDirectDrawSurface7 *s = cache.GetSurface(image);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(Describe(s).ddsCaps.dwCaps & DDSCAPS_TEXTURE);
    HRESULT hr;
    // Textures use black as key, and the call must succeed rather than merely leave the value at
    // 0.
    EXPECT_EQ(SourceKey(s, &hr), 0u);
    EXPECT_TRUE(SUCCEEDED(hr));

    int alpha = cache.LoadAlpha(direct_draw, "cloud.bmp", 0);
    IDirectDrawSurface7 *a = cache.GetSurface(alpha);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(cache.GetEntry(alpha)->kind, CACHE_ALPHA_IMAGE);
    // The alpha follows cloud.bmp1's halves: opaque at x 0, clear at x 3.
    EXPECT_EQ(ReadPixel(a, 0, 0) >> 24, 0xFFu);
    EXPECT_EQ(ReadPixel(a, 3, 0) >> 24, 0x00u);

    int deferred_alpha = cache.AddDeferredAlpha("cloud.bmp", 0);
    EXPECT_FALSE(HasSurface(cache, deferred_alpha));
    // The deferred alpha entry loads on its first request with the same alpha and black key.
    IDirectDrawSurface7 *d = cache.GetSurface(deferred_alpha);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(ReadPixel(d, 1, 3) >> 24, 0xFFu);
    EXPECT_EQ(ReadPixel(d, 2, 3) >> 24, 0x00u);
    EXPECT_EQ(SourceKey(d), 0u);
}

TEST_F(Caches, PlaceholdersNeverGetASurface)
{
    TextureCache cache;
    // Even made with a device and kept, a placeholder gets no surface from GetSurface or from
    // ReloadAll.
    int p = cache.AddPlaceholder(direct_draw, "quads.bmp", 1);
    int q = cache.AddDeferredPlaceholder("gray.bmp", 1);
    EXPECT_EQ(cache.GetEntry(p)->kind, CACHE_PLACEHOLDER);
    EXPECT_EQ(cache.GetSurface(p), nullptr);
    EXPECT_EQ(cache.GetSurface(q), nullptr);
    cache.ReloadAll(direct_draw);
    EXPECT_FALSE(HasSurface(cache, p));
    EXPECT_FALSE(HasSurface(cache, q));
}

TEST_F(Caches, BlankTexturesAreFilledWithZero)
{
    TextureCache &cache = texture_cache;
    // A blank entry is named, sized 64 × 16 and made at once with keep 0.
    int b = cache.AddBlank(direct_draw, "LastEventTexture", 64, 16);
    SurfaceCacheEntry *e = cache.GetEntry(b);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->kind, CACHE_BLANK);
    EXPECT_EQ(e->keep, 0);
    ASSERT_NE(e->surface, nullptr);
    DDSURFACEDESC2 d = Describe(e->surface);
    EXPECT_EQ(d.dwWidth, 64u);
    EXPECT_EQ(d.dwHeight, 16u);
    // 32 bits a pixel with the alpha in the top byte, and every pixel 0.
    EXPECT_EQ(d.ddpfPixelFormat.dwRGBAlphaBitMask, 0xFF000000u);
    EXPECT_EQ(ReadPixel(e->surface, 0, 0), 0u);
    EXPECT_EQ(ReadPixel(e->surface, 63, 15), 0u);
    HRESULT hr = S_OK;
    SourceKey(e->surface, &hr);
    EXPECT_TRUE(FAILED(hr)); // no colour key
    EXPECT_EQ(cache.IndexOf("LastEventTexture"), b);

    // Released, it comes back empty on its next request, of the same size.
    WritePixel(e->surface, 5, 5, 0xFFFFFFFF);
    cache.ReleaseEntry(b);
    IDirectDrawSurface7 *again = cache.GetSurface(b);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Describe(again).dwWidth, 64u);
    // ReloadAll leaves it (keep 0) without surface.
    cache.ReloadAll(direct_draw);
    EXPECT_FALSE(HasSurface(cache, b));
}

TEST_F(Caches, TextureReloadAllByKind)
{
    TextureCache &cache = texture_cache;
    int image = cache.AddDeferred("quads.bmp", 1);
    int alpha = cache.AddDeferredAlpha("cloud.bmp", 1);
    int later = cache.AddDeferred("gray.bmp", 0);
    int blank = cache.AddBlank(direct_draw, "tag", 32, 16);
    // Only the kept image and alpha entries are loaded; the deferred and blank entries with keep 0
    // stay without surface.
    cache.ReloadAll(direct_draw);
    ASSERT_TRUE(HasSurface(cache, image));
    ASSERT_TRUE(HasSurface(cache, alpha));
    EXPECT_FALSE(HasSurface(cache, later));
    EXPECT_FALSE(HasSurface(cache, blank));
    // Reloaded textures keep their kind's format: texture caps and black key, and alpha where the
    // entry is alpha.
    EXPECT_TRUE(Describe(cache.GetEntry(image)->surface).ddsCaps.dwCaps & DDSCAPS_TEXTURE);
    EXPECT_EQ(SourceKey(cache.GetEntry(image)->surface), 0u);
    EXPECT_EQ(ReadPixel(cache.GetEntry(alpha)->surface, 0, 0) >> 24, 0xFFu);
    EXPECT_EQ(SourceKey(cache.GetEntry(alpha)->surface), 0u);
}

// The display goes away and comes back: images are copied into their old
// surfaces again, everything else is made anew.
TEST_F(Caches, RestoreLostAfterASurfaceLoss)
{
    ASSERT_TRUE(GoExclusive());
    int hud = hud_images.Load(direct_draw, "quads.bmp", 0);
    int hud_deferred = hud_images.AddDeferred("gray.bmp", 0);
    int image = texture_cache.Load(direct_draw, "quads.bmp", 0);
    int noext = texture_cache.Load(direct_draw, "noext", 0);
    int alpha = texture_cache.LoadAlpha(direct_draw, "cloud.bmp", 0);
    int blank = texture_cache.AddBlank(direct_draw, "tag", 16, 16);
    ASSERT_TRUE(HasSurface(hud_images, hud));
    for (int i : {image, noext, alpha, blank})
        ASSERT_TRUE(HasSurface(texture_cache, i)) << i;
    // A marker the restore must not keep, since blank textures come back empty.
    WritePixel(texture_cache.GetEntry(blank)->surface, 3, 3, 0xFF123456); // its owner painted it

    // Extra references keep the old surfaces alive, so a new one cannot
    // take an old one's address.
    IDirectDrawSurface7 *old_hud = hud_images.GetEntry(hud)->surface;
    IDirectDrawSurface7 *old[4];
    int indices[4] = {image, noext, alpha, blank};
    for (int i = 0; i < 4; ++i) {
        old[i] = texture_cache.GetEntry(indices[i])->surface;
        old[i]->AddRef();
    }
    old_hud->AddRef();

    vx::testing::BeginSurfaceLoss();
    // The held surfaces report the loss.
    EXPECT_EQ(old_hud->IsLost(), DDERR_SURFACELOST);
    // Still lost: nothing can be refilled, nothing breaks.
    EXPECT_EQ(hud_images.RestoreLost(), 2);
    vx::testing::EndSurfaceLoss();
    // The device brings its surfaces back with unknown contents.
    ASSERT_TRUE(SUCCEEDED(direct_draw->RestoreAllSurfaces()));

    // Whatever the memory holds after the restore, the reload replaces it.
    WritePixel(old_hud, 12, 12, 0);
    WritePixel(old[0], 12, 12, 0);
    // The counts match the entries in each cache, the deferred one included.
    EXPECT_EQ(hud_images.RestoreLost(), 2);
    EXPECT_EQ(texture_cache.RestoreLost(), 4);

    // Images keep their surface and get their pixels again, white at (12, 12).
    EXPECT_EQ(hud_images.GetEntry(hud)->surface, old_hud);
    EXPECT_EQ(Rgb(old_hud, 12, 12), 0xFFFFFFu);
    // A deferred entry never loaded stays unloaded.
    EXPECT_FALSE(HasSurface(hud_images, hud_deferred));

    EXPECT_EQ(texture_cache.GetEntry(image)->surface, old[0]);
    EXPECT_EQ(Rgb(old[0], 12, 12), 0xFFFFFFu);
    EXPECT_EQ(SourceKey(old[0]), 0u);
    // A name without "." is made anew, as are alpha and blank textures.
    for (int i = 1; i < 4; ++i) {
        SurfaceCacheEntry *e = texture_cache.GetEntry(indices[i]);
        ASSERT_NE(e->surface, nullptr) << i;
        EXPECT_NE(e->surface, old[i]) << i;
        // 0 means the cache released the old surface and only the extra reference was left.
        EXPECT_EQ(old[i]->Release(), 0u) << i; // the cache let go of the old one
    }
    // The new alpha texture is built from the mask again, and the new blank is not painted.
    EXPECT_EQ(ReadPixel(texture_cache.GetEntry(alpha)->surface, 0, 0) >> 24, 0xFFu);
    EXPECT_NE(ReadPixel(texture_cache.GetEntry(blank)->surface, 3, 3), 0xFF123456u);
    // 1 is left because the cache still holds the surface it refilled.
    EXPECT_EQ(old_hud->Release(), 1u);
    EXPECT_EQ(old[0]->Release(), 1u);
}

// Pictures the game holds whole at start are held whole after a loss too:
// a picture copied into its own surface again counts what it needs beside
// that surface, not the surface twice. The caches hold the room down to
// what the last picture needs at start, so a reload that counted its
// surface again would be refused; with a word less, the reloads are
// refused and said.
TEST_F(Caches, PicturesHeldAtStartAreHeldAfterALoss)
{
    ASSERT_TRUE(GoExclusive());
    const COLORREF colours[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};
    const char *names[] = {"red.bmp", "green.bmp", "blue.bmp"};
    std::vector<std::pair<std::string, std::vector<uint8_t>>> pictures;
    for (int i = 0; i < 3; ++i)
        pictures.push_back({names[i], BmpBytes(64, 64, [&](int, int) { return colours[i]; })});
    FreshPack(pictures);
    // Loads one picture to learn the bytes its surface takes; need, counted for a 64 × 64 24-bit
    // picture, must exceed that for the arithmetic below.
    IDirectDrawSurface7 *probe = LoadTexture(direct_draw, "red.bmp");
    ASSERT_NE(probe, nullptr);
    const DDSURFACEDESC2 desc = Describe(probe);
    probe->Release();
    const uint64_t surface = uint64_t(desc.lPitch) * desc.dwHeight;
    const uint64_t need = PictureBytes(64, 64, 24);
    ASSERT_GT(need, surface);

    struct Case {
        uint64_t more_held;
        bool held_after;
    } cases[] = {{0, true}, {8, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.more_held);
        // Clears losses left by an earlier case.
        ForgetLostResources();
        // Pictures the game holds besides, in surfaces no one draws on.
        const uint64_t besides = kGamePictureBudget - need - 2 * surface;
        HoldInTheCaches(besides);
        ASSERT_EQ(CachedPictureBytes(), besides);
        int entries[3];
        for (int i = 0; i < 3; ++i) {
            entries[i] = texture_cache.Load(direct_draw, names[i], 0);
            ASSERT_TRUE(HasSurface(texture_cache, entries[i])) << names[i];
        }
        EXPECT_TRUE(LostResources().empty());
        HoldInTheCaches(c.more_held);
        // Held now: besides, three surfaces and the extra bytes.
        ASSERT_EQ(CachedPictureBytes(), besides + 3 * surface + c.more_held);

        IDirectDrawSurface7 *before[3];
        for (int i = 0; i < 3; ++i) {
            before[i] = texture_cache.GetEntry(entries[i])->surface;
            WritePixel(before[i], 40, 40, 0); // the loss took the pixels
        }
        vx::testing::BeginSurfaceLoss();
        vx::testing::EndSurfaceLoss();
        ASSERT_TRUE(SUCCEEDED(direct_draw->RestoreAllSurfaces()));
        // Each picture is refilled in place or refused and reported.
        texture_cache.RestoreLost();
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(names[i]);
            EXPECT_EQ(texture_cache.GetEntry(entries[i])->surface, before[i]);
            // A refused picture keeps the zeroed pixel.
            EXPECT_EQ(Rgb(before[i], 40, 40), c.held_after ? RgbOf(colours[i]) : 0u);
        }
        if (c.held_after) {
            EXPECT_TRUE(LostResources().empty());
        } else {
            ASSERT_EQ(LostResources().size(), 3u);
            EXPECT_EQ(LostResources()[0].name, "red.bmp");
            // red.bmp, loaded first, is reported first, with a reason that gives its size.
            EXPECT_EQ(LostResources()[0].why.rfind("it is 64 x 64 pixels, more than the room left of the ", 0), 0u)
                << LostResources()[0].why;
        }
        // Both global caches are emptied before the next case holds its own bytes.
        hud_images.Clear();
        texture_cache.Clear();
    }
}

TEST_F(Caches, ClearFreesEverything)
{
    SurfaceCache cache;
    int a = cache.Load(direct_draw, "quads.bmp", 1);
    cache.AddDeferred("gray.bmp", 0);
    IDirectDrawSurface7 *s = cache.GetEntry(a)->surface;
    ASSERT_NE(s, nullptr);
    // An extra reference to tell whether Clear lets go of the surface.
    s->AddRef();
    cache.Clear();
    EXPECT_EQ(cache.GetCount(), 0);
    // Clear gives back the storage too, not only the entries.
    EXPECT_EQ(cache.GetCapacity(), 0);
    EXPECT_EQ(cache.IndexOf("quads.bmp"), -1);
    EXPECT_EQ(cache.GetSurface(0), nullptr);
    // 0 shows the cache released its reference.
    EXPECT_EQ(s->Release(), 0u);
    // Usable again afterwards.
    EXPECT_EQ(cache.AddDeferred("gray.bmp", 0), 0);
}

} // namespace
