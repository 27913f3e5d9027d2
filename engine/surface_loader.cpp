/*
 * Turns resource-pack picture names into DirectDraw surfaces and textures. LoadPackBitmap extracts
 * the file, picks a decoder from the upper-cased extension and bounds it by the game picture
 * budget less what the caches already hold. It records why a picture was lost and deletes the
 * extracted files afterwards. SurfaceFromBitmap and LoadAlphaTexture size a surface from the
 * bitmap, copy it in with GDI's StretchBlt and delete the bitmap. LoadAlphaTexture then writes
 * alpha from a companion bitmap's red channel. MatchColor finds the surface's raw value for a
 * COLORREF by writing it to pixel (0, 0) through GDI, reading the bytes under a lock and putting
 * the original pixel back. SetSurfaceColorKey uses that value as the source key.
 */
#include "engine/surface_loader.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

#include "engine/app.h"
#include "engine/display.h"
#include "engine/numeric.h"
#include "engine/resource_losses.h"
#include "engine/resource_pack.h"
#include "engine/surface_cache.h"
#include "image/dib_image.h"
#include "image/picture_budget.h"
#include "platform/kernel.h"

namespace {

// Little-endian read of one to four bytes. The bytes {0x01, 0x02} give 0x0201, which is 513.
uint32_t Le(const uint8_t *p, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

// The size and depth the headers of a BMP file give, read as the system
// loader reads them; false when the file does not start with them.
bool BitmapFileSize(const char *path, int64_t *width, int64_t *height, int *bits)
{
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    // Room for the 14-byte file header and the first 16 bytes of the info header. The 12-byte core
    // header needs only 26 bytes in all.
    uint8_t head[14 + 16];
    DWORD got = 0;
    const bool read = ReadFile(file, head, sizeof head, &got, nullptr) && got >= 14 + 12;
    CloseHandle(file);
    // The file must begin with the two-byte BMP signature.
    if (!read || head[0] != 0x42 || head[1] != 0x4D)
        return false;
    const uint8_t *info = head + 14;
    // The core header holds a 16-bit width at offset 4, a 16-bit height at offset 6 and the bit
    // count at offset 10.
    if (Le(info, 4) == 12) { // the OS/2 core header
        *width = Le(info + 4, 2);
        *height = Le(info + 6, 2);
        *bits = (int)Le(info + 10, 2);
        return true;
    }
    // The larger headers need all 16 bytes read, since the bit count sits at offset 14.
    if (got < sizeof head)
        return false;
    *width = (int32_t)Le(info + 4, 4);
    // The height is signed, and a negative value marks rows stored top-down. Its magnitude is the
    // height.
    const int64_t rows = (int32_t)Le(info + 8, 4);
    *height = rows < 0 ? -rows : rows; // top-down rows
    *bits = (int)Le(info + 14, 2);
    return true;
}

// Caps and (optionally) pixel format of a new surface of the given size.
LPDIRECTDRAWSURFACE7 NewSurface(LPDIRECTDRAW7 dd, int32_t width, int32_t height, DWORD caps,
                                const DDPIXELFORMAT *format)
{
    if (!dd)
        return nullptr;
    DDSURFACEDESC2 desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.dwWidth = (DWORD)width;
    desc.dwHeight = (DWORD)height;
    desc.ddsCaps.dwCaps = caps;
    // Without a format the surface takes DirectDraw's default, which is the display's format.
    if (format) {
        desc.dwFlags |= DDSD_PIXELFORMAT;
        desc.ddpfPixelFormat = *format;
    }
    LPDIRECTDRAWSURFACE7 surface = nullptr;
    if (FAILED(dd->CreateSurface(&desc, &surface, nullptr)))
        return nullptr;
    return surface;
}

bool BitmapSize(HBITMAP bitmap, int32_t *width, int32_t *height)
{
    BITMAP info;
    std::memset(&info, 0, sizeof info);
    if (!bitmap || GetObjectA(bitmap, sizeof info, &info) == 0)
        return false;
    *width = info.bmWidth;
    *height = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
    // Only a bitmap with positive width and height counts as sized.
    return *width > 0 && *height > 0;
}

// LoadBitmapFile, and ReloadBitmap with the surface it fills again.
HBITMAP LoadPackBitmap(char *name, LPDIRECTDRAWSURFACE7 refilled);

// LoadBitmapFile upper-cases its argument, so callers hand it a copy.
// `refilled`: the surface the picture goes into again, if any.
HBITMAP LoadBitmapCopy(const char *name, LPDIRECTDRAWSURFACE7 refilled = nullptr)
{
    if (!name)
        return nullptr;
    // The copy absorbs the in-place upper-casing, so the caller's string stays unchanged.
    std::string copy(name);
    return LoadPackBitmap(&copy[0], refilled);
}

HRESULT LockWaiting(LPDIRECTDRAWSURFACE7 surface, DDSURFACEDESC2 *desc)
{
    std::memset(desc, 0, sizeof *desc);
    desc->dwSize = sizeof *desc;
    HRESULT hr;
    do {
        hr = surface->Lock(nullptr, desc, 0, nullptr);
    } while (hr == DDERR_WASSTILLDRAWING);
    return hr;
}

// Bytes of one pixel of that depth (a whole 32-bit word when unknown).
size_t PixelBytes(DWORD bits)
{
    // A depth of 16 gives 2 bytes, 15 gives 2, 24 gives 3, and 0 or 32 gives 4.
    return bits == 0 || bits >= 32 ? 4 : (bits + 7) / 8;
}

// A picture's bitmap read, but no room for its surface.
void NoteNoSurface(const char *name)
{
    if (name && resource_pack) {
        const int32_t index = resource_pack->Find(name);
        // Reported under the pack's spelling of the name when the pack knows it.
        NoteLostResource(index >= 0 ? resource_pack->GetEntry(index)->name : name,
                         "the game ran out of memory for it");
    }
}

// A surface of the bitmap's size filled with it; the bitmap is deleted.
LPDIRECTDRAWSURFACE7 SurfaceFromBitmap(LPDIRECTDRAW7 dd, HBITMAP bitmap, DWORD caps, const char *name)
{
    int32_t width = 0, height = 0;
    if (!BitmapSize(bitmap, &width, &height)) {
        // The bitmap is deleted on every path, including the failure path.
        if (bitmap)
            DeleteObject(bitmap);
        return nullptr;
    }
    LPDIRECTDRAWSURFACE7 surface = NewSurface(dd, width, height, caps, nullptr);
    if (surface)
        CopyBitmapToSurface(surface, bitmap, 0, 0, 0, 0);
    else
        NoteNoSurface(name);
    DeleteObject(bitmap);
    return surface;
}

// Rounds to the nearest MiB by adding half a MiB before shifting. 1572864 bytes (1.5 MiB) shows as
// 2 MiB.
std::string MiB(uint64_t bytes) { return std::to_string((bytes + (1u << 19)) >> 20) + " MiB"; }

} // namespace

HBITMAP LoadSystemBitmap(const char *path)
{
    int64_t width, height;
    int bits;
    // A BMP whose headers say it does not fit is refused before the system decoder runs. Files
    // without readable headers go straight to LoadImageA.
    if (path && BitmapFileSize(path, &width, &height, &bits) && !PictureFits(width, height, bits))
        return nullptr;
    return (HBITMAP)LoadImageA(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION);
}

HBITMAP LoadImageBitmap(const char *path, int format)
{
    // Decodes with DibImage, then makes a device bitmap compatible with the main window's DC.
    DibImage image(format);
    if (!image.Load(path, format))
        return nullptr;
    HDC dc = GetDC(main_window);
    HBITMAP bitmap = image.ToDeviceBitmap(dc);
    ReleaseDC(main_window, dc);
    return bitmap;
}

namespace {

HBITMAP LoadPackBitmap(char *name, LPDIRECTDRAWSURFACE7 refilled)
{
    if (!name || !resource_pack)
        return nullptr;
    const char *path = resource_pack->ExtractByName(name, 1);
    if (!path)
        return nullptr;
    // Said under the pack's own spelling of the name.
    const int32_t index = resource_pack->Find(name);
    const std::string entry = index >= 0 ? resource_pack->GetEntry(index)->name : name;
    // Upper-cases in place, so the extension tests below ignore case.
    for (char *c = name; *c; ++c)
        *c = (char)std::toupper((unsigned char)*c);
    // The whole-game budget: what the caches hold counts against it, so a
    // picture that would take the game past it is refused by its size
    // before anything is decoded. A surface filled again in place is held
    // already and is not counted twice. A failed allocation is told by the
    // C library's own ENOMEM, so memory that ran out is not blamed on the file.
    const uint64_t held = CachedPictureBytes(refilled);
    // The room is the budget less what is held. Once the held amount reaches the budget, the room
    // is 0.
    SetPictureRoom(held < kGamePictureBudget ? kGamePictureBudget - held : 0);
    ForgetRefusedPicture();
    // Cleared so that ENOMEM afterwards can only come from this load.
    errno = 0;
    HBITMAP bitmap;
    // The first extension found anywhere in the name wins. Any name matching none of them goes to
    // the system BMP loader.
    if (std::strstr(name, ".JPG") || std::strstr(name, ".JPEG"))
        bitmap = LoadImageBitmap(path, FORMAT_JPEG);
    else if (std::strstr(name, ".GIF"))
        bitmap = LoadImageBitmap(path, FORMAT_GIF);
    else if (std::strstr(name, ".PNG"))
        bitmap = LoadImageBitmap(path, FORMAT_PNG);
    else if (std::strstr(name, ".TGA"))
        bitmap = LoadImageBitmap(path, FORMAT_TGA);
    else if (std::strstr(name, ".PCX"))
        bitmap = LoadImageBitmap(path, FORMAT_PCX);
    else
        bitmap = LoadSystemBitmap(path);
    const bool out_of_memory = !bitmap && errno == ENOMEM;
    // The room setting and the extracted files are cleaned up on every path, before any failure is
    // reported.
    ForgetPictureRoom();
    resource_pack->DeleteAllExtracted();
    int64_t width, height;
    bool for_room = false;
    // Reasons are checked in order: a size refusal first, then running out of memory, then an
    // unreadable file.
    if (!bitmap && LastRefusedPicture(&width, &height, &for_room)) {
        const std::string size = "it is " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
        NoteLostResource(entry.c_str(), for_room ? size + ", more than the room left of the " +
                                                       MiB(kGamePictureBudget) + " the game keeps for its pictures (" +
                                                       MiB(held) + " of them are held)"
                                                 : size + ", more than the game can hold");
    } else if (out_of_memory) {
        NoteLostResource(entry.c_str(), "the game ran out of memory for it");
    } else if (!bitmap) {
        NoteLostResource(entry.c_str(), "not a picture it can read");
    }
    return bitmap;
}

} // namespace

// No refilled surface, so everything the caches hold counts against the budget.
HBITMAP LoadBitmapFile(char *name) { return LoadPackBitmap(name, nullptr); }

LPDIRECTDRAWSURFACE7 LoadSurface(LPDIRECTDRAW7 dd, const char *name)
{
    if (!dd)
        return nullptr;
    // SurfaceFromBitmap also handles a null bitmap and returns null for it.
    return SurfaceFromBitmap(dd, LoadBitmapCopy(name), DDSCAPS_OFFSCREENPLAIN, name);
}

LPDIRECTDRAWSURFACE7 LoadTexture(LPDIRECTDRAW7 dd, const char *name)
{
    if (!dd)
        return nullptr;
    return SurfaceFromBitmap(dd, LoadBitmapCopy(name), DDSCAPS_TEXTURE, name);
}

LPDIRECTDRAWSURFACE7 LoadAlphaTexture(LPDIRECTDRAW7 dd, const char *name)
{
    if (!dd)
        return nullptr;
    HBITMAP bitmap = LoadBitmapCopy(name);
    int32_t width = 0, height = 0;
    if (!BitmapSize(bitmap, &width, &height)) {
        if (bitmap)
            DeleteObject(bitmap);
        return nullptr;
    }
    // The texture format is tried first, and a surface in the default format is the fallback.
    LPDIRECTDRAWSURFACE7 texture = NewSurface(dd, width, height, DDSCAPS_TEXTURE, &texture_format);
    if (!texture)
        texture = NewSurface(dd, width, height, DDSCAPS_TEXTURE, nullptr);
    if (!texture) {
        NoteNoSurface(name);
        DeleteObject(bitmap);
        return nullptr;
    }
    CopyBitmapToSurface(texture, bitmap, 0, 0, 0, 0);
    DeleteObject(bitmap);

    // The alpha plane is the red channel of the companion entry name + "1".
    HBITMAP alpha_bitmap = LoadBitmapCopy((std::string(name) + "1").c_str());
    // Without a companion entry, the picture's own red channel serves as its alpha.
    if (!alpha_bitmap)
        alpha_bitmap = LoadBitmapCopy(name);
    if (!alpha_bitmap)
        return texture;
    HDC alpha_dc = CreateCompatibleDC(nullptr);
    if (!alpha_dc) {
        DeleteObject(alpha_bitmap);
        return texture;
    }
    HGDIOBJ old = SelectObject(alpha_dc, alpha_bitmap);

    DDSURFACEDESC2 desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    texture->GetSurfaceDesc(&desc);
    const DDPIXELFORMAT &pf = desc.ddpfPixelFormat;
    // Alpha is written only into formats that have alpha bits and at least 16 bits per pixel.
    // Otherwise the texture is returned as copied.
    if ((pf.dwFlags & DDPF_ALPHAPIXELS) && pf.dwRGBBitCount >= 16 && SUCCEEDED(LockWaiting(texture, &desc))) {
        int32_t maximum = (int32_t)MaskMaximum(desc.ddpfPixelFormat.dwRGBAlphaBitMask);
        uint32_t color_mask =
            desc.ddpfPixelFormat.dwRBitMask | desc.ddpfPixelFormat.dwGBitMask | desc.ddpfPixelFormat.dwBBitMask;
        DWORD bits = desc.ddpfPixelFormat.dwRGBBitCount;
        for (DWORD y = 0; y < desc.dwHeight; ++y) {
            BYTE *row = (BYTE *)desc.lpSurface + (size_t)y * (size_t)desc.lPitch;
            for (DWORD x = 0; x < desc.dwWidth; ++x) {
                // Reads the alpha bitmap pixel by pixel through GDI, at the same coordinates as
                // the texture.
                BYTE a = GetRValue(GetPixel(alpha_dc, (int)x, (int)y));
                if (bits == 16) {
                    WORD *p = (WORD *)row + x;
                    *p = PackAlpha16(*p, color_mask, a, maximum);
                } else if (bits == 32) {
                    DWORD *p = (DWORD *)row + x;
                    *p = PackAlpha32(*p, color_mask, a, maximum);
                }
            }
        }
        texture->Unlock(nullptr);
    }

    SelectObject(alpha_dc, old);
    DeleteDC(alpha_dc);
    DeleteObject(alpha_bitmap);
    return texture;
}

int32_t LoadBitmapPalette(const char *name, RGBQUAD *table)
{
    HBITMAP bitmap = LoadBitmapCopy(name);
    if (!bitmap)
        return 0;
    int32_t count = 0;
    HDC dc = CreateCompatibleDC(nullptr);
    if (dc) {
        HGDIOBJ old = SelectObject(dc, bitmap);
        // Reads up to 256 colour-table entries. The count returned is what GDI copied, and 0 when
        // the bitmap has no table.
        count = (int32_t)GetDIBColorTable(dc, 0, 256, table);
        SelectObject(dc, old);
        DeleteDC(dc);
    }
    DeleteObject(bitmap);
    return count;
}

LPDIRECTDRAWSURFACE7 CreateOffscreen(LPDIRECTDRAW7 dd, int32_t width, int32_t height)
{
    return NewSurface(dd, width, height, DDSCAPS_OFFSCREENPLAIN, nullptr);
}

LPDIRECTDRAWSURFACE7 CreateTexture(LPDIRECTDRAW7 dd, int32_t width, int32_t height)
{
    return NewSurface(dd, width, height, DDSCAPS_TEXTURE, &texture_format);
}

LPDIRECTDRAWSURFACE7 CreateRenderTexture(LPDIRECTDRAW7 dd, int32_t width, int32_t height)
{
    // A texture that can also serve as a 3D render target.
    return NewSurface(dd, width, height, DDSCAPS_TEXTURE | DDSCAPS_3DDEVICE, &texture_format);
}

HRESULT ReloadBitmap(LPDIRECTDRAWSURFACE7 surface, const char *name)
{
    // Passes the surface being refilled, so its own pixels are not counted against the budget
    // again.
    HBITMAP bitmap = LoadBitmapCopy(name, surface);
    if (!bitmap)
        return E_FAIL;
    HRESULT hr = CopyBitmapToSurface(surface, bitmap, 0, 0, 0, 0);
    DeleteObject(bitmap);
    return hr;
}

HRESULT CopyBitmapToSurface(LPDIRECTDRAWSURFACE7 surface, HBITMAP bitmap, int32_t x, int32_t y, int32_t width,
                            int32_t height)
{
    if (!surface || !bitmap)
        return E_FAIL;
    // The surface's memory may have gone with the display.
    surface->Restore();

    HDC memory_dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = nullptr;
    if (!memory_dc)
        OutputDebugStringA("createcompatible dc failed\n");
    else
        old = SelectObject(memory_dc, bitmap);

    // A width and height of 0 mean the whole bitmap is the source.
    if (width == 0 && height == 0) {
        BITMAP info;
        std::memset(&info, 0, sizeof info);
        GetObjectA(bitmap, sizeof info, &info);
        width = info.bmWidth;
        height = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
    }

    DDSURFACEDESC2 desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_HEIGHT | DDSD_WIDTH;
    surface->GetSurfaceDesc(&desc);
    HDC dc = nullptr;
    HRESULT hr = surface->GetDC(&dc);
    if (SUCCEEDED(hr)) {
        // The source rectangle is stretched over the whole surface.
        StretchBlt(dc, 0, 0, (int)desc.dwWidth, (int)desc.dwHeight, memory_dc, x, y, width, height, SRCCOPY);
        surface->ReleaseDC(dc);
    }

    if (memory_dc) {
        SelectObject(memory_dc, old);
        DeleteDC(memory_dc);
    }
    // The result is that of getting the surface's DC. A failed copy inside StretchBlt does not
    // change it.
    return hr;
}

DWORD MatchColor(LPDIRECTDRAWSURFACE7 surface, COLORREF color)
{
    if (!surface)
        return 0xFFFFFFFF;
    // With CLR_INVALID nothing is written, and the current first pixel is read as it is.
    const bool probe = color != CLR_INVALID;
    DDSURFACEDESC2 desc;

    // The first pixel's own bytes: GDI's COLORREF would drop an alpha
    // channel, so the pixel is put back from memory, not through the DC.
    DWORD raw = 0;
    size_t raw_bytes = 0;
    if (probe && SUCCEEDED(LockWaiting(surface, &desc))) {
        raw_bytes = PixelBytes(desc.ddpfPixelFormat.dwRGBBitCount);
        if (desc.lpSurface)
            std::memcpy(&raw, desc.lpSurface, raw_bytes);
        else
            raw_bytes = 0;
        surface->Unlock(nullptr);
    }

    COLORREF saved = CLR_INVALID;
    bool written = false;
    HDC dc = nullptr;
    if (probe && SUCCEEDED(surface->GetDC(&dc))) {
        saved = GetPixel(dc, 0, 0);
        SetPixel(dc, 0, 0, color);
        surface->ReleaseDC(dc);
        written = true;
    }

    // Stays 0xFFFFFFFF when the surface cannot be locked, just as for a null surface.
    DWORD value = 0xFFFFFFFF;
    if (SUCCEEDED(LockWaiting(surface, &desc))) {
        DWORD bits = desc.ddpfPixelFormat.dwRGBBitCount;
        value = 0;
        // Only the first pixel's bytes: a narrow surface may hold fewer
        // than four bytes in its first row.
        if (desc.lpSurface) {
            std::memcpy(&value, desc.lpSurface, PixelBytes(bits));
            if (written && raw_bytes) {
                // Puts the original bytes back under the same lock. Clearing `written` skips the
                // GDI restore below.
                std::memcpy(desc.lpSurface, &raw, raw_bytes);
                written = false;
            }
        }
        // Keeps only the pixel's bits. A 16-bit surface gives value & 0xFFFF.
        if (bits < 32 && bits > 0)
            value &= (1u << bits) - 1u;
        surface->Unlock(nullptr);
    }

    // The GDI restore is the fallback for when the original bytes could not be captured.
    if (written && SUCCEEDED(surface->GetDC(&dc))) {
        SetPixel(dc, 0, 0, saved);
        surface->ReleaseDC(dc);
    }
    return value;
}

HRESULT SetSurfaceColorKey(LPDIRECTDRAWSURFACE7 surface, COLORREF color)
{
    if (!surface)
        return E_FAIL;
    DDCOLORKEY key;
    key.dwColorSpaceLowValue = MatchColor(surface, color);
    // Equal low and high values key out that one exact colour in source blits.
    key.dwColorSpaceHighValue = key.dwColorSpaceLowValue;
    return surface->SetColorKey(DDCKEY_SRCBLT, &key);
}
