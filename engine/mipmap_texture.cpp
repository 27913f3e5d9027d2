/*
 * Builds DirectDraw mip-mapped texture surfaces from GDI bitmaps, one bitmap per level.
 * BuildMipMap finds a plain RGB texture format that the device lists at one of two depths and
 * creates a complex mipmap surface, in managed memory on HAL devices and in system memory
 * otherwise. It then walks the attached chain of levels and copies each bitmap in with BitBlt
 * through GDI device contexts. LoadMipMapTexture feeds it bitmaps loaded from numbered names and
 * frees them afterwards. MipMapTexture instead keeps its bitmaps, so Create can run again after
 * ReleaseTexture.
 */
#include "engine/mipmap_texture.h"

#include <cstring>
#include <string>

#include "engine/display.h"
#include "engine/surface_loader.h"

namespace {

// Passed to the enumeration callback through its context pointer: the wanted bit depth goes in,
// and the matching format and a found flag come out.
struct FormatSearch {
    DWORD bits;
    bool found;
    DDPIXELFORMAT format;
};

// First plain RGB format of the wanted depth: no alpha, luminance, bump
// or FourCC.
HRESULT CALLBACK FindPlainFormat(LPDDPIXELFORMAT format, LPVOID context)
{
    FormatSearch *search = static_cast<FormatSearch *>(context);
    const DWORD refused =
        DDPF_ALPHAPIXELS | DDPF_ALPHA | DDPF_LUMINANCE | DDPF_BUMPLUMINANCE | DDPF_BUMPDUDV | DDPF_FOURCC;
    if ((format->dwFlags & refused) || format->dwRGBBitCount != search->bits)
        return D3DENUMRET_OK;
    search->format = *format;
    search->found = true;
    // Cancelling stops the enumeration, so the first qualifying format in the device's own order
    // wins.
    return D3DENUMRET_CANCEL;
}

bool FindFormat(LPDIRECT3DDEVICE7 device, DWORD bits, DDPIXELFORMAT *format)
{
    FormatSearch search;
    // Zeroing leaves found false when no enumerated format matches.
    std::memset(&search, 0, sizeof search);
    search.bits = bits;
    device->EnumTextureFormats(FindPlainFormat, &search);
    if (search.found)
        *format = search.format;
    return search.found;
}

// Reports a positive height for both bottom-up and top-down bitmaps. Returns false for a null
// handle, a failed query, or a zero width or height.
bool BitmapSize(HBITMAP bitmap, int32_t *width, int32_t *height)
{
    BITMAP info;
    std::memset(&info, 0, sizeof info);
    if (!bitmap || GetObjectA(bitmap, sizeof info, &info) == 0)
        return false;
    *width = info.bmWidth;
    *height = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
    return *width > 0 && *height > 0;
}

// The chain for count level bitmaps, in the first of the two depths that
// the device offers as a plain format.
LPDIRECTDRAWSURFACE7 BuildMipMap(LPDIRECTDRAW7 dd, LPDIRECT3DDEVICE7 device, HBITMAP *bitmaps, int32_t count,
                                 DWORD first_bits, DWORD second_bits)
{
    int32_t width = 0, height = 0;
    // The surface size comes from level 0 alone. Each later bitmap is copied at its own size into
    // whichever level the chain provides.
    if (!dd || !device || count <= 0 || !BitmapSize(bitmaps[0], &width, &height))
        return nullptr;
    DDSURFACEDESC2 desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    if (!FindFormat(device, first_bits, &desc.ddpfPixelFormat) &&
        !FindFormat(device, second_bits, &desc.ddpfPixelFormat))
        return nullptr;

    D3DDEVICEDESC7 caps;
    std::memset(&caps, 0, sizeof caps);
    device->GetCaps(&caps);
    // Only the two HAL device types get a texture managed by the driver; any other device gets a
    // surface in system memory.
    const bool hardware =
        IsEqualGUID(caps.deviceGUID, IID_IDirect3DHALDevice) || IsEqualGUID(caps.deviceGUID, IID_IDirect3DTnLHalDevice);

    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT | DDSD_MIPMAPCOUNT;
    desc.dwWidth = (DWORD)width;
    desc.dwHeight = (DWORD)height;
    desc.dwMipMapCount = (DWORD)count;
    desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;
    if (hardware)
        desc.ddsCaps.dwCaps2 = DDSCAPS2_TEXTUREMANAGE;
    else
        desc.ddsCaps.dwCaps |= DDSCAPS_SYSTEMMEMORY;
    LPDIRECTDRAWSURFACE7 texture = nullptr;
    if (FAILED(dd->CreateSurface(&desc, &texture, nullptr)))
        return nullptr;

    LPDIRECTDRAWSURFACE7 level = texture;
    // The loop stops early once the chain runs out of attached levels, because next stays null.
    for (int32_t i = 0; i < count && level; ++i) {
        int32_t w = 0, h = 0;
        // A fresh memory DC per level holds the bitmap as the BitBlt source. Its old object is
        // selected back before the DC is deleted.
        HDC memory_dc = CreateCompatibleDC(nullptr);
        if (memory_dc && BitmapSize(bitmaps[i], &w, &h)) {
            HGDIOBJ old = SelectObject(memory_dc, bitmaps[i]);
            HDC dc = nullptr;
            if (SUCCEEDED(level->GetDC(&dc))) {
                BitBlt(dc, 0, 0, w, h, memory_dc, 0, 0, SRCCOPY);
                level->ReleaseDC(dc);
            }
            SelectObject(memory_dc, old);
        }
        if (memory_dc)
            DeleteDC(memory_dc);

        LPDIRECTDRAWSURFACE7 next = nullptr;
        if (i + 1 < count) {
            DDSCAPS2 level_caps;
            std::memset(&level_caps, 0, sizeof level_caps);
            level_caps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP;
            if (FAILED(level->GetAttachedSurface(&level_caps, &next)))
                next = nullptr;
        }
        // GetAttachedSurface hands out a reference of its own.
        if (level != texture)
            level->Release();
        level = next;
    }
    if (level && level != texture)
        level->Release();
    // The caller receives the reference to the top-level surface created above.
    return texture;
}

} // namespace

LPDIRECTDRAWSURFACE7 LoadMipMapTexture(LPDIRECTDRAW7 dd, const char *name, int32_t levels)
{
    if (!device3d || !dd || !name)
        return nullptr;
    // The cap of 9 matches the bitmaps array. For example, levels 12 tries only name through
    // name8.
    if (levels > 9)
        levels = 9;
    HBITMAP bitmaps[9] = {};
    int32_t found = 0;
    for (int32_t i = 0; i < levels; ++i) {
        std::string level_name(name);
        // Level 0 uses the bare name and level i appends its decimal number, giving name, name1,
        // name2 and so on.
        if (i > 0)
            level_name += std::to_string(i);
        bitmaps[i] = LoadBitmapFile(&level_name[0]);
        // The first missing level ends the chain, so a gap leaves any later files unloaded.
        if (!bitmaps[i])
            break;
        ++found;
    }
    // Tries a 32-bit plain format first and falls back to 16-bit.
    LPDIRECTDRAWSURFACE7 texture = BuildMipMap(dd, device3d, bitmaps, found, 32, 16);
    // The pixels were copied into the surface, so the bitmaps are freed whether or not a texture
    // came back.
    for (int32_t i = 0; i < found; ++i)
        DeleteObject(bitmaps[i]);
    return texture;
}

MipMapTexture::MipMapTexture() : level_count(0), texture(nullptr)
{
    for (HBITMAP &b : bitmaps)
        b = nullptr;
}

MipMapTexture::~MipMapTexture()
{
    ReleaseTexture();
    DeleteBitmaps();
}

HRESULT MipMapTexture::LoadBitmaps(const char *const *file_names)
{
    // Clearing first also resets level_count to zero, and the loop below counts up from that.
    DeleteBitmaps();
    if (!file_names)
        return E_FAIL;
    while (level_count < kMaxLevels && file_names[level_count]) {
        HBITMAP bitmap = LoadSystemBitmap(file_names[level_count]);
        if (!bitmap)
            break;
        bitmaps[level_count++] = bitmap;
    }
    // Loading all kMaxLevels files is also reported as E_FAIL, but the bitmaps stay loaded until
    // DeleteBitmaps.
    if (level_count == 0 || level_count == kMaxLevels)
        return E_FAIL;
    return S_OK;
}

HRESULT MipMapTexture::Create(LPDIRECT3DDEVICE7 device)
{
    ReleaseTexture();
    if (!device || level_count == 0)
        return E_FAIL;
    LPDIRECTDRAWSURFACE7 target = nullptr;
    // The DirectDraw object is reached through the render target. The target is released before
    // the result is checked, and dd is released once the build is done.
    if (FAILED(device->GetRenderTarget(&target)) || !target)
        return E_FAIL;
    LPDIRECTDRAW7 dd = nullptr;
    HRESULT hr = target->GetDDInterface(reinterpret_cast<LPVOID *>(&dd));
    target->Release();
    if (FAILED(hr) || !dd)
        return E_FAIL;
    // Depth preference here is 16-bit before 32-bit, the reverse of LoadMipMapTexture.
    texture = BuildMipMap(dd, device, bitmaps, level_count, 16, 32);
    dd->Release();
    return texture ? S_OK : E_FAIL;
}

void MipMapTexture::ReleaseTexture()
{
    if (texture) {
        texture->Release();
        texture = nullptr;
    }
}

void MipMapTexture::DeleteBitmaps()
{
    for (HBITMAP &b : bitmaps) {
        if (b)
            DeleteObject(b);
        b = nullptr;
    }
    level_count = 0;
}
