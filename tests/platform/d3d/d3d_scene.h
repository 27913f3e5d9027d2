// A small render target with a z-buffer and a device on it, made through
// DirectDraw as the game makes them, and pixel reads through Lock.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/d3d.h"
#include "platform/d3dutil.h"

namespace d3dtest {

inline DDPIXELFORMAT RgbFormat(DWORD bits, DWORD r, DWORD g, DWORD b, DWORD a = 0)
{
    DDPIXELFORMAT f;
    std::memset(&f, 0, sizeof(f));
    f.dwSize = sizeof(f);
    f.dwFlags = DDPF_RGB | (a ? DDPF_ALPHAPIXELS : 0);
    f.dwRGBBitCount = bits;
    f.dwRBitMask = r;
    f.dwGBitMask = g;
    f.dwBBitMask = b;
    f.dwRGBAlphaBitMask = a;
    return f;
}
inline DDPIXELFORMAT Xrgb8888() { return RgbFormat(32, 0xFF0000, 0xFF00, 0xFF); }
inline DDPIXELFORMAT Argb8888() { return RgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000); }
inline DDPIXELFORMAT Rgb565() { return RgbFormat(16, 0xF800, 0x07E0, 0x001F); }

inline HRESULT CALLBACK TakeFirstPlainZ(LPDDPIXELFORMAT f, LPVOID ctx)
{
    if (f->dwFlags == DDPF_ZBUFFER) {
        *(DDPIXELFORMAT *)ctx = *f;
        return D3DENUMRET_CANCEL;
    }
    return D3DENUMRET_OK;
}

struct Scene {
    IDirectDraw7 *dd = nullptr;
    IDirectDrawSurface7 *target = nullptr;
    IDirectDrawSurface7 *zbuffer = nullptr;
    IDirect3D7 *d3d = nullptr;
    IDirect3DDevice7 *dev = nullptr;
    std::vector<IDirectDrawSurface7 *> textures;
    int width, height;

    Scene(int w, int h, const GUID &device = IID_IDirect3DRGBDevice, DDPIXELFORMAT fmt = Xrgb8888(),
          bool with_z = true)
        : width(w), height(h)
    {
        if (FAILED(DirectDrawCreateEx(nullptr, (LPVOID *)&dd, IID_IDirectDraw7, nullptr)) || !dd) {
            ADD_FAILURE() << "DirectDrawCreateEx";
            return;
        }
        dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
        DDSURFACEDESC2 sd;
        D3DUtil_InitSurfaceDesc(sd, DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT,
                                DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_SYSTEMMEMORY);
        sd.dwWidth = (DWORD)w;
        sd.dwHeight = (DWORD)h;
        sd.ddpfPixelFormat = fmt;
        if (FAILED(dd->CreateSurface(&sd, &target, nullptr))) {
            ADD_FAILURE() << "CreateSurface target";
            return;
        }
        if (FAILED(dd->QueryInterface(IID_IDirect3D7, (void **)&d3d)) || !d3d) {
            ADD_FAILURE() << "QueryInterface IID_IDirect3D7";
            return;
        }
        if (with_z) {
            DDPIXELFORMAT zf;
            std::memset(&zf, 0, sizeof(zf));
            d3d->EnumZBufferFormats(device, TakeFirstPlainZ, &zf);
            DDSURFACEDESC2 zd;
            D3DUtil_InitSurfaceDesc(zd, DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT,
                                    DDSCAPS_ZBUFFER | DDSCAPS_SYSTEMMEMORY);
            zd.dwWidth = (DWORD)w;
            zd.dwHeight = (DWORD)h;
            zd.ddpfPixelFormat = zf;
            if (FAILED(dd->CreateSurface(&zd, &zbuffer, nullptr)) || FAILED(target->AddAttachedSurface(zbuffer))) {
                ADD_FAILURE() << "z-buffer";
                return;
            }
        }
        if (FAILED(d3d->CreateDevice(device, target, &dev)) || !dev) {
            ADD_FAILURE() << "CreateDevice";
            return;
        }
        D3DVIEWPORT7 vp = {0, 0, (DWORD)w, (DWORD)h, 0.0f, 1.0f};
        dev->SetViewport(&vp);
    }

    ~Scene()
    {
        if (dev)
            dev->Release();
        for (auto *t : textures)
            t->Release();
        if (d3d)
            d3d->Release();
        if (zbuffer)
            zbuffer->Release();
        if (target)
            target->Release();
        if (dd)
            dd->Release();
    }

    bool ok() const { return dev != nullptr; }

    // A texture of w x h ARGB pixels (rows top to bottom) in `fmt`.
    IDirectDrawSurface7 *Texture(int w, int h, const std::vector<uint32_t> &argb, DDPIXELFORMAT fmt = Argb8888())
    {
        DDSURFACEDESC2 sd;
        D3DUtil_InitSurfaceDesc(sd, DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT,
                                DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
        sd.dwWidth = (DWORD)w;
        sd.dwHeight = (DWORD)h;
        sd.ddpfPixelFormat = fmt;
        IDirectDrawSurface7 *s = nullptr;
        if (FAILED(dd->CreateSurface(&sd, &s, nullptr))) {
            ADD_FAILURE() << "CreateSurface texture";
            return nullptr;
        }
        DDSURFACEDESC2 ld;
        D3DUtil_InitSurfaceDesc(ld);
        if (SUCCEEDED(s->Lock(nullptr, &ld, DDLOCK_WAIT, nullptr))) {
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    uint32_t c = argb[(size_t)y * w + x];
                    uint8_t *row = (uint8_t *)ld.lpSurface + (ptrdiff_t)y * ld.lPitch;
                    if (fmt.dwRGBBitCount == 32)
                        ((uint32_t *)row)[x] = c;
                    else  // 5-6-5
                        ((uint16_t *)row)[x] = (uint16_t)((((c >> 19) & 31) << 11) | (((c >> 10) & 63) << 5) |
                                                          ((c >> 3) & 31));
                }
            s->Unlock(nullptr);
        }
        textures.push_back(s);
        return s;
    }

    // 0x00RRGGBB of a target pixel.
    uint32_t Pixel(int x, int y) const
    {
        DDSURFACEDESC2 ld;
        D3DUtil_InitSurfaceDesc(ld);
        if (FAILED(target->Lock(nullptr, &ld, DDLOCK_WAIT | DDLOCK_READONLY, nullptr)))
            return 0xDEADBEEF;
        const uint8_t *row = (const uint8_t *)ld.lpSurface + (ptrdiff_t)y * ld.lPitch;
        uint32_t v;
        if (ld.ddpfPixelFormat.dwRGBBitCount == 32) {
            v = ((const uint32_t *)row)[x] & 0x00FFFFFF;
        } else {
            uint32_t p = ((const uint16_t *)row)[x];
            v = ((p >> 11) & 31) << 19 | ((p >> 5) & 63) << 10 | (p & 31) << 3;
        }
        target->Unlock(nullptr);
        return v;
    }

    // Every pixel, rows top to bottom, as 0x00RRGGBB.
    std::vector<uint32_t> Pixels() const
    {
        std::vector<uint32_t> out;
        out.reserve((size_t)width * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                out.push_back(Pixel(x, y));
        return out;
    }

    void Clear(D3DCOLOR c) { dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, c, 1.0f, 0); }
};

inline D3DMATRIX Identity()
{
    D3DMATRIX m;
    D3DUtil_SetIdentityMatrix(m);
    return m;
}

inline int R(uint32_t c) { return (int)((c >> 16) & 255); }
inline int G(uint32_t c) { return (int)((c >> 8) & 255); }
inline int B(uint32_t c) { return (int)(c & 255); }

// Each channel of c within tol of (r, g, b).
inline ::testing::AssertionResult RgbNear(uint32_t c, int r, int g, int b, int tol)
{
    if (std::abs(R(c) - r) <= tol && std::abs(G(c) - g) <= tol && std::abs(B(c) - b) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << R(c) << ", " << G(c) << ", " << B(c) << ") expected (" << r
                                         << ", " << g << ", " << b << ") +- " << tol;
}
#define EXPECT_RGB_NEAR(c, r, g, b, tol) EXPECT_TRUE(d3dtest::RgbNear((c), (r), (g), (b), (tol)))

}  // namespace d3dtest
