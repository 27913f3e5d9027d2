/*
 * Keeps named, owned picture surfaces in TListMy lists of heap entries whose names are copied on
 * entry. Entries are added through AddEntry and get their surface either at once (Load) or on the
 * first GetSurface. A load that finds nothing sets `failed`, and ForgetFailures, run by ReleaseAll
 * and RestoreLost, clears it so the entry is tried again. ReloadAll drops every surface and
 * reloads the keep entries. RestoreLost refills dotted-name image surfaces in place and recreates
 * the rest through the virtual LoadEntry. TextureCache replaces the loading with textures keyed on
 * black and picks the loader by the entry's kind. CachedPictureBytes totals the pixel memory of
 * the five global caches.
 */
#include "engine/surface_cache.h"

#include <cstring>

#include "engine/display.h"
#include "engine/surface_loader.h"

namespace {

const COLORREF kSurfaceKey = 0x00FF00; // pure green
const COLORREF kTextureKey = 0;        // black

char *CopyName(const char *name)
{
    if (!name)
        return nullptr;
    // The length includes the terminator. A null name gives a null copy, which IndexOf never
    // matches.
    size_t n = std::strlen(name) + 1;
    char *copy = new char[n];
    std::memcpy(copy, name, n);
    return copy;
}

void ReleaseSurface(SurfaceCacheEntry *entry)
{
    // Clearing the pointer lets the entry load again later and keeps a second release from
    // happening.
    if (entry && entry->surface) {
        entry->surface->Release();
        entry->surface = nullptr;
    }
}

uint64_t SurfaceBytes(LPDIRECTDRAWSURFACE7 surface)
{
    DDSURFACEDESC2 desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    if (FAILED(surface->GetSurfaceDesc(&desc)) || desc.lPitch <= 0)
        return 0;
    // Pitch times rows, padding included. A pitch of 1024 over 768 rows counts 786432 bytes. A
    // failed query or a non-positive pitch counts 0.
    return (uint64_t)desc.lPitch * desc.dwHeight;
}

} // namespace

uint64_t CachedPictureBytes(LPDIRECTDRAWSURFACE7 besides)
{
    const SurfaceCache *caches[] = {&gui_bitmaps, &page_images_a, &page_images_b, &hud_images, &texture_cache};
    uint64_t bytes = 0;
    for (const SurfaceCache *cache : caches)
        for (int32_t i = 0; i < cache->GetCount(); ++i) {
            const SurfaceCacheEntry *entry = cache->GetEntry(i);
            // Skips empty entries and the surface being refilled, so a picture loaded again in
            // place is not counted twice.
            if (entry && entry->surface && entry->surface != besides)
                bytes += SurfaceBytes(entry->surface);
        }
    return bytes;
}

// SurfaceCache ----------------------------------------------------------------

SurfaceCache::SurfaceCache() {}

SurfaceCache::~SurfaceCache()
{
    Clear();
}

int32_t SurfaceCache::AddEntry(const char *name, int32_t keep, int32_t kind)
{
    SurfaceCacheEntry *entry = new SurfaceCacheEntry;
    entry->name = CopyName(name);
    entry->surface = nullptr;
    entry->keep = keep;
    entry->kind = kind;
    entry->width = 0;
    entry->height = 0;
    entry->failed = 0;
    // A negative index means the list did not take the entry, so the entry and its name copy are
    // freed here.
    int32_t index = Add(entry);
    if (index < 0) {
        delete[] entry->name;
        delete entry;
    }
    return index;
}

int32_t SurfaceCache::Load(LPDIRECTDRAW7 dd, const char *name, int32_t keep)
{
    int32_t index = AddEntry(name, keep, CACHE_IMAGE);
    // The load only happens when an entry exists for the returned index.
    SurfaceCacheEntry *entry = GetEntry(index);
    if (entry) {
        // Loads through the entry's own copy of the name.
        entry->surface = LoadSurface(dd, entry->name);
        if (entry->surface)
            SetSurfaceColorKey(entry->surface, kSurfaceKey);
    }
    return index;
}

int32_t SurfaceCache::AddDeferred(const char *name, int32_t keep)
{
    return AddEntry(name, keep, CACHE_IMAGE);
}

int32_t SurfaceCache::IndexOf(const char *name) const
{
    if (!name)
        return -1;
    for (int32_t i = 0; i < count; ++i) {
        SurfaceCacheEntry *entry = GetEntry(i);
        if (entry && entry->name && std::strcmp(entry->name, name) == 0)
            return i;
    }
    return -1;
}

LPDIRECTDRAWSURFACE7 SurfaceCache::GetSurface(int32_t index)
{
    SurfaceCacheEntry *entry = GetEntry(index);
    if (!entry)
        return nullptr;
    // Loads lazily only once. Without direct_draw the entry is not marked failed, so a later
    // request tries again.
    if (!entry->surface && !entry->failed && direct_draw) {
        LoadEntry(direct_draw, index);
        // A failed load is remembered, so later requests return null without decoding again.
        entry->failed = entry->surface ? 0 : 1;
    }
    return entry->surface;
}

LPDIRECTDRAWSURFACE7 SurfaceCache::GetSurfaceByName(const char *name)
{
    int32_t index = IndexOf(name);
    return index < 0 ? nullptr : GetSurface(index);
}

void SurfaceCache::LoadEntry(LPDIRECTDRAW7 dd, int32_t index)
{
    SurfaceCacheEntry *entry = GetEntry(index);
    // An entry that already has a surface is left alone, so repeated calls do not reload it.
    if (!entry || entry->surface)
        return;
    entry->surface = LoadSurface(dd, entry->name);
    if (entry->surface)
        SetSurfaceColorKey(entry->surface, kSurfaceKey);
}

void SurfaceCache::ReleaseEntry(int32_t index)
{
    ReleaseSurface(GetEntry(index));
}

int32_t SurfaceCache::ReleaseAll()
{
    // Failures are cleared first, so every entry may load again after the release.
    ForgetFailures();
    for (int32_t i = 0; i < count; ++i)
        ReleaseSurface(GetEntry(i));
    return count;
}

void SurfaceCache::ForgetFailures()
{
    for (int32_t i = 0; i < count; ++i)
        if (SurfaceCacheEntry *entry = GetEntry(i))
            entry->failed = 0;
}

void SurfaceCache::ReloadAll(LPDIRECTDRAW7 dd)
{
    ReleaseAll();
    for (int32_t i = 0; i < count; ++i) {
        SurfaceCacheEntry *entry = GetEntry(i);
        if (entry && entry->keep == 1)
            SurfaceCache::LoadEntry(dd, i);
    }
}

int32_t SurfaceCache::RestoreLost()
{
    ForgetFailures();
    for (int32_t i = 0; i < count; ++i) {
        SurfaceCacheEntry *entry = GetEntry(i);
        if (!entry || !entry->surface)
            continue;
        // Only image entries whose name has a dot are refilled in place. Alpha, blank and
        // placeholder entries and dotless names are released and rebuilt through the virtual
        // LoadEntry.
        if (entry->kind == CACHE_IMAGE && entry->name && std::strchr(entry->name, '.')) {
            // The surface survives; only its pixels went with the display.
            ReloadBitmap(entry->surface, entry->name);
        } else {
            ReleaseSurface(entry);
            // Without direct_draw a released entry stays empty until a later request or reload
            // finds one.
            if (direct_draw)
                LoadEntry(direct_draw, i);
        }
    }
    return count;
}

void SurfaceCache::Clear()
{
    for (int32_t i = 0; i < count; ++i) {
        SurfaceCacheEntry *entry = GetEntry(i);
        if (!entry)
            continue;
        ReleaseSurface(entry);
        delete[] entry->name;
        delete entry;
    }
    // The list's own storage is cleared only after every entry's name and surface have been freed.
    TListMy::Clear();
}

// TextureCache ----------------------------------------------------------------

TextureCache::TextureCache() {}

// The base destructor frees the entries.
TextureCache::~TextureCache() {}

int32_t TextureCache::Load(LPDIRECTDRAW7 dd, const char *name, int32_t keep)
{
    int32_t index = AddEntry(name, keep, CACHE_IMAGE);
    SurfaceCacheEntry *entry = GetEntry(index);
    if (entry) {
        entry->surface = LoadTexture(dd, entry->name);
        if (entry->surface)
            SetSurfaceColorKey(entry->surface, kTextureKey);
    }
    return index;
}

int32_t TextureCache::AddDeferredAlpha(const char *name, int32_t keep)
{
    return AddEntry(name, keep, CACHE_ALPHA_IMAGE);
}

int32_t TextureCache::LoadAlpha(LPDIRECTDRAW7 dd, const char *name, int32_t keep)
{
    int32_t index = AddEntry(name, keep, CACHE_ALPHA_IMAGE);
    SurfaceCacheEntry *entry = GetEntry(index);
    if (entry) {
        entry->surface = LoadAlphaTexture(dd, entry->name);
        if (entry->surface)
            SetSurfaceColorKey(entry->surface, kTextureKey);
        // The hook runs whether or not the texture was made.
        OnAlphaLoaded(dd, entry);
    }
    return index;
}

int32_t TextureCache::AddDeferredPlaceholder(const char *name, int32_t keep)
{
    return AddEntry(name, keep, CACHE_PLACEHOLDER);
}

int32_t TextureCache::AddPlaceholder(LPDIRECTDRAW7 dd, const char *name, int32_t keep)
{
    (void)dd;
    return AddEntry(name, keep, CACHE_PLACEHOLDER);
}

int32_t TextureCache::AddBlank(LPDIRECTDRAW7 dd, const char *name, int32_t width, int32_t height)
{
    // Keep 0 means ReloadAll does not recreate it. RestoreLost still does, through LoadEntry's
    // blank case.
    int32_t index = AddEntry(name, 0, CACHE_BLANK);
    SurfaceCacheEntry *entry = GetEntry(index);
    if (!entry)
        return index;
    entry->width = width;
    entry->height = height;
    entry->surface = CreateTexture(dd, width, height);
    if (entry->surface) {
        DDBLTFX fx;
        std::memset(&fx, 0, sizeof fx);
        fx.dwSize = sizeof fx;
        fx.dwFillColor = 0;
        // A colour fill with 0 over the whole surface, waiting for the blitter. No colour key is
        // set here.
        entry->surface->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
    }
    return index;
}

void TextureCache::LoadEntry(LPDIRECTDRAW7 dd, int32_t index)
{
    SurfaceCacheEntry *entry = GetEntry(index);
    if (!entry || entry->surface)
        return;
    switch (entry->kind) {
    case CACHE_IMAGE:
        entry->surface = LoadTexture(dd, entry->name);
        break;
    case CACHE_ALPHA_IMAGE:
        entry->surface = LoadAlphaTexture(dd, entry->name);
        OnAlphaLoaded(dd, entry);
        break;
    case CACHE_BLANK:
        // Recreated empty; its owner paints it again.
        entry->surface = CreateTexture(dd, entry->width, entry->height);
        break;
    // Placeholders and unknown kinds get no surface.
    default:
        break;
    }
    // The black key is set on whatever surface this call made, including a recreated blank.
    if (entry->surface)
        SetSurfaceColorKey(entry->surface, kTextureKey);
}

void TextureCache::ReloadAll(LPDIRECTDRAW7 dd)
{
    ReleaseAll();
    for (int32_t i = 0; i < count; ++i) {
        SurfaceCacheEntry *entry = GetEntry(i);
        if (entry && entry->keep == 1)
            TextureCache::LoadEntry(dd, i);
    }
}

// Empty hook that subclasses may override.
void TextureCache::OnAlphaLoaded(LPDIRECTDRAW7 dd, SurfaceCacheEntry *entry)
{
    (void)dd;
    (void)entry;
}
