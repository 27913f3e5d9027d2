// Mip-mapped textures: a chain of levels, each level its own image. The
// game itself makes none; they stand ready for models that want them.
#pragma once

#include <cstdint>

#include "platform/d3d.h"
#include "platform/ddraw.h"
#include "platform/gdi.h"

// A mip-mapped texture from the pack entries name, name + "1", name + "2"
// ... (at most 9 levels, fewer when a level is missing). Needs device3d;
// null without it, without level 0 or without a suitable texture format.
LPDIRECTDRAWSURFACE7 LoadMipMapTexture(LPDIRECTDRAW7 dd, const char *name, int32_t levels);

// A mip-mapped texture from plain bitmap files.
class MipMapTexture {
public:
    static const int32_t kMaxLevels = 10;

    MipMapTexture();
    virtual ~MipMapTexture();

    MipMapTexture(const MipMapTexture &) = delete;
    MipMapTexture &operator=(const MipMapTexture &) = delete;

    // Loads the files in order until one fails (a null name ends the list
    // as well). E_FAIL when the first fails or when all ten loaded.
    HRESULT LoadBitmaps(const char *const *file_names);
    // Builds the texture for the device's DirectDraw object from the loaded
    // levels, preferring 16-bit formats. E_FAIL when it cannot.
    HRESULT Create(LPDIRECT3DDEVICE7 device);
    void ReleaseTexture();
    void DeleteBitmaps();

    LPDIRECTDRAWSURFACE7 GetTexture() const { return texture; }
    int32_t GetLevelCount() const { return level_count; }

private:
    HBITMAP bitmaps[kMaxLevels];
    int32_t level_count;
    LPDIRECTDRAWSURFACE7 texture;
};
