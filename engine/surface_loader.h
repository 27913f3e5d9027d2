// Pictures from the resource pack into DirectDraw surfaces: an image entry
// is extracted to a temporary file, decoded into a GDI bitmap (the image
// layer for JPEG, GIF, PNG, TGA and PCX, the system loader for the rest)
// and copied onto a surface through the surface's DC. Also the creators of
// empty surfaces and textures and the colour-key helpers.
#pragma once

#include <cstdint>

#include "platform/ddraw.h"
#include "platform/gdi.h"

// Decodes the file at path with the image layer's codec for format (an
// ImageFormat code) into a bitmap of the display; null when it fails.
HBITMAP LoadImageBitmap(const char *path, int format);

// A BMP file read by the system loader as a DIB section; null when it
// cannot be read, or when it is a picture larger than the game can hold
// (refused before the loader allocates anything for it).
HBITMAP LoadSystemBitmap(const char *path);

// The pack entry name decoded into a bitmap; the extension picks the
// decoder. The name is upper-cased in place. Null when absent or bad; what
// was lost and why is noted, a picture too large to hold by its size.
HBITMAP LoadBitmapFile(char *name);

// An off-screen surface (display format) holding the image; null on failure.
LPDIRECTDRAWSURFACE7 LoadSurface(LPDIRECTDRAW7 dd, const char *name);
// A texture (display format) holding the image; null on failure.
LPDIRECTDRAWSURFACE7 LoadTexture(LPDIRECTDRAW7 dd, const char *name);
// A texture in texture_format whose alpha comes from the red channel of
// the entry name + "1" (the image itself when that entry is missing).
LPDIRECTDRAWSURFACE7 LoadAlphaTexture(LPDIRECTDRAW7 dd, const char *name);

// Reads up to 256 colour-table entries of the image into table; returns how
// many were read (0 when the image does not load or has no table).
int32_t LoadBitmapPalette(const char *name, RGBQUAD *table);

// Empty surfaces; null when CreateSurface fails.
LPDIRECTDRAWSURFACE7 CreateOffscreen(LPDIRECTDRAW7 dd, int32_t width, int32_t height);
LPDIRECTDRAWSURFACE7 CreateTexture(LPDIRECTDRAW7 dd, int32_t width, int32_t height);
// A texture in texture_format that can also be a 3D render target.
LPDIRECTDRAWSURFACE7 CreateRenderTexture(LPDIRECTDRAW7 dd, int32_t width, int32_t height);

// Copies the image into an existing surface again (after a surface loss).
HRESULT ReloadBitmap(LPDIRECTDRAWSURFACE7 surface, const char *name);

// Stretches the bitmap's rectangle (x, y, width, height; width and height 0
// mean the whole bitmap) over the whole surface. Returns GetDC's result.
HRESULT CopyBitmapToSurface(LPDIRECTDRAWSURFACE7 surface, HBITMAP bitmap, int32_t x, int32_t y, int32_t width,
                            int32_t height);

// The surface's own pixel value for a colour; 0xFFFFFFFF when it cannot be
// read. With CLR_INVALID, the value of the pixel at (0, 0) as it is.
DWORD MatchColor(LPDIRECTDRAWSURFACE7 surface, COLORREF color);

// A source-blit colour key of exactly that colour.
HRESULT SetSurfaceColorKey(LPDIRECTDRAWSURFACE7 surface, COLORREF color);
