// Named caches of pictures. Callers keep an entry's index (-1 = none) and
// ask for its surface when they draw; an entry may be registered without a
// surface and is then loaded on its first request. The caches also carry
// their surfaces through a loss of the display.
#pragma once

#include <cstdint>

#include "engine/tlistmy.h"
#include "platform/ddraw.h"

// Kinds of entry.
enum : int32_t {
    CACHE_IMAGE = 0,       // an image of the pack
    CACHE_ALPHA_IMAGE = 1, // an image with alpha from its companion entry
    CACHE_PLACEHOLDER = 2, // no picture
    CACHE_BLANK = 3,       // an empty texture of a given size, painted by its owner
};

struct SurfaceCacheEntry {
    char *name;                   // pack name and key (exact match); owned
    LPDIRECTDRAWSURFACE7 surface; // null until loaded; owned
    int32_t keep;                 // 1: recreated by ReloadAll
    int32_t kind;
    int32_t width, height;        // of a blank texture
    // A request found no picture: not tried again until the next reload or
    // restore, so a damaged picture is not decoded every frame.
    int32_t failed;
};

// Off-screen surfaces for 2D drawing; pure green is their colour key.
// Owns its entries.
class SurfaceCache : public TListMy {
public:
    SurfaceCache();
    virtual ~SurfaceCache();

    // A new image entry, loaded at once.
    virtual int32_t Load(LPDIRECTDRAW7 dd, const char *name, int32_t keep);
    // Releases every surface, then loads the keep entries again.
    virtual void ReloadAll(LPDIRECTDRAW7 dd);
    // Loads the entry unless it has a surface.
    virtual void LoadEntry(LPDIRECTDRAW7 dd, int32_t index);

    // A new image entry without a surface.
    int32_t AddDeferred(const char *name, int32_t keep);
    // First entry of exactly that name; -1 when absent or for null.
    int32_t IndexOf(const char *name) const;
    // The entry's surface, loaded first when it has none and direct_draw
    // exists; null for a bad index or when loading fails (then until the
    // next ReloadAll or RestoreLost).
    LPDIRECTDRAWSURFACE7 GetSurface(int32_t index);
    LPDIRECTDRAWSURFACE7 GetSurfaceByName(const char *name);
    void ReleaseEntry(int32_t index);
    // Returns the entry count.
    int32_t ReleaseAll();
    // After the display came back: refills image surfaces in place and
    // recreates the others. Returns the entry count.
    int32_t RestoreLost();
    // Frees every entry, its name and surface; no storage afterwards.
    void Clear();

    SurfaceCacheEntry *GetEntry(int32_t index) const { return static_cast<SurfaceCacheEntry *>(GetItem(index)); }

protected:
    // Lets every entry be tried again on its next request.
    void ForgetFailures();
    // Appends a new entry without surface; -1 when the list is full.
    int32_t AddEntry(const char *name, int32_t keep, int32_t kind);
};

// Direct3D textures; black is their colour key. Adds alpha entries,
// placeholders and blank textures.
class TextureCache : public SurfaceCache {
public:
    TextureCache();
    ~TextureCache() override;

    int32_t Load(LPDIRECTDRAW7 dd, const char *name, int32_t keep) override;
    void ReloadAll(LPDIRECTDRAW7 dd) override;
    void LoadEntry(LPDIRECTDRAW7 dd, int32_t index) override;
    // Called after an alpha texture was made; does nothing here.
    virtual void OnAlphaLoaded(LPDIRECTDRAW7 dd, SurfaceCacheEntry *entry);
    // A blank texture filled with colour 0, without colour key; keep 0.
    virtual int32_t AddBlank(LPDIRECTDRAW7 dd, const char *name, int32_t width, int32_t height);
    virtual int32_t AddPlaceholder(LPDIRECTDRAW7 dd, const char *name, int32_t keep);
    virtual int32_t AddDeferredPlaceholder(const char *name, int32_t keep);
    // A new alpha entry, loaded at once.
    virtual int32_t LoadAlpha(LPDIRECTDRAW7 dd, const char *name, int32_t keep);
    virtual int32_t AddDeferredAlpha(const char *name, int32_t keep);
};

// What the surfaces of the game's five caches hold, in bytes of pixels:
// what the game keeps of its pictures. `besides` (a surface being filled
// again in place) is left out, so that its picture counts only once.
uint64_t CachedPictureBytes(LPDIRECTDRAWSURFACE7 besides = nullptr);

extern SurfaceCache gui_bitmaps;
extern SurfaceCache page_images_a;
extern SurfaceCache page_images_b;
extern SurfaceCache hud_images;
extern TextureCache texture_cache;
