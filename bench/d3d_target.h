// An off-screen render target with an optional z-buffer and a Direct3D
// device on it, made through DirectDraw as the game makes them, with the
// texture and pixel access around it. Shared by the benchmark's reference
// scene and the Direct3D tests so both build their devices the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "platform/d3d.h"
#include "platform/d3dutil.h"

namespace vxd3dtarget {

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

// z-buffer enumerator: keeps the first depth-only format.
inline HRESULT CALLBACK TakeFirstPlainZ(LPDDPIXELFORMAT f, LPVOID ctx)
{
    if (f->dwFlags == DDPF_ZBUFFER) {
        *(DDPIXELFORMAT *)ctx = *f;
        return D3DENUMRET_CANCEL;
    }
    return D3DENUMRET_OK;
}

// 0x00RRGGBB of pixel (x, y) of a locked 32-bit or 5-6-5 surface.
inline uint32_t LockedRgb(const DDSURFACEDESC2 &ld, int x, int y)
{
    const uint8_t *row = (const uint8_t *)ld.lpSurface + (ptrdiff_t)y * ld.lPitch;
    if (ld.ddpfPixelFormat.dwRGBBitCount == 32)
        return ((const uint32_t *)row)[x] & 0x00FFFFFF;
    uint32_t p = ((const uint16_t *)row)[x];
    return ((p >> 11) & 31) << 19 | ((p >> 5) & 63) << 10 | (p & 31) << 3;
}

// The states of the game's scene set-up that both benchmark scenes draw
// with: the eye at the origin looking at `look` (fov 0.75, depth 10 to
// 50000), linear vertex fog from 3000 to 9000 (nearer than the game's, so
// that it shows), additive blending, and a wrapping bilinear texture
// modulated by the diffuse colour.
inline void SetGameSceneStates(IDirect3DDevice7 *d, const D3DVECTOR &look)
{
    auto bits = [](float v) {
        DWORD b;
        std::memcpy(&b, &v, 4);
        return b;
    };
    D3DMATRIX id, proj, view;
    D3DUtil_SetIdentityMatrix(id);
    d->SetTransform(D3DTRANSFORMSTATE_WORLD, &id);
    D3DUtil_SetProjectionMatrix(proj, 0.75f, 0.75f, 10.0f, 50000.0f);
    d->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &proj);
    D3DUtil_SetViewMatrix(view, D3DVECTOR(0, 0, 0), look, D3DVECTOR(0, 1, 0));
    d->SetTransform(D3DTRANSFORMSTATE_VIEW, &view);
    d->SetRenderState(D3DRENDERSTATE_FOGCOLOR, 0);
    d->SetRenderState(D3DRENDERSTATE_FOGTABLEMODE, D3DFOG_NONE);
    d->SetRenderState(D3DRENDERSTATE_FOGVERTEXMODE, D3DFOG_LINEAR);
    d->SetRenderState(D3DRENDERSTATE_FOGSTART, bits(3000.0f));
    d->SetRenderState(D3DRENDERSTATE_FOGEND, bits(9000.0f));
    d->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
    d->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
    d->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, FALSE);
    d->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_WRAP);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
    d->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
}

// A w x h texture in `fmt` (32-bit or 5-6-5) filled with argb(x, y), rows
// top to bottom; nullptr when the surface cannot be made.
template <class Texel>
IDirectDrawSurface7 *MakeTexture(IDirectDraw7 *dd, int w, int h, const DDPIXELFORMAT &fmt, Texel argb)
{
    DDSURFACEDESC2 sd;
    D3DUtil_InitSurfaceDesc(sd, DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT,
                            DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
    sd.dwWidth = (DWORD)w;
    sd.dwHeight = (DWORD)h;
    sd.ddpfPixelFormat = fmt;
    IDirectDrawSurface7 *s = nullptr;
    if (FAILED(dd->CreateSurface(&sd, &s, nullptr)))
        return nullptr;
    DDSURFACEDESC2 ld;
    D3DUtil_InitSurfaceDesc(ld);
    if (SUCCEEDED(s->Lock(nullptr, &ld, DDLOCK_WAIT, nullptr))) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint32_t c = argb(x, y);
                uint8_t *row = (uint8_t *)ld.lpSurface + (ptrdiff_t)y * ld.lPitch;
                if (fmt.dwRGBBitCount == 32)
                    ((uint32_t *)row)[x] = c;
                else  // 5-6-5
                    ((uint16_t *)row)[x] =
                        (uint16_t)((((c >> 19) & 31) << 11) | (((c >> 10) & 63) << 5) | ((c >> 3) & 31));
            }
        s->Unlock(nullptr);
    }
    return s;
}

struct D3DTarget {
    IDirectDraw7 *dd = nullptr;
    IDirectDrawSurface7 *target = nullptr;
    IDirectDrawSurface7 *zbuffer = nullptr;
    IDirect3D7 *d3d = nullptr;
    IDirect3DDevice7 *dev = nullptr;

    // Makes everything up to the device and its viewport. nullptr when all
    // is made, else the step that failed.
    const char *Create(int w, int h, const GUID &device, const DDPIXELFORMAT &fmt, bool with_z)
    {
        if (FAILED(DirectDrawCreateEx(nullptr, (LPVOID *)&dd, IID_IDirectDraw7, nullptr)) || !dd)
            return "DirectDrawCreateEx";
        dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
        DDSURFACEDESC2 sd;
        D3DUtil_InitSurfaceDesc(sd, DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT,
                                DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_SYSTEMMEMORY);
        sd.dwWidth = (DWORD)w;
        sd.dwHeight = (DWORD)h;
        sd.ddpfPixelFormat = fmt;
        if (FAILED(dd->CreateSurface(&sd, &target, nullptr)))
            return "CreateSurface target";
        if (FAILED(dd->QueryInterface(IID_IDirect3D7, (void **)&d3d)) || !d3d)
            return "QueryInterface IID_IDirect3D7";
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
            if (FAILED(dd->CreateSurface(&zd, &zbuffer, nullptr)) || FAILED(target->AddAttachedSurface(zbuffer)))
                return "z-buffer";
        }
        if (FAILED(d3d->CreateDevice(device, target, &dev)) || !dev)
            return "CreateDevice";
        D3DVIEWPORT7 vp = {0, 0, (DWORD)w, (DWORD)h, 0.0f, 1.0f};
        dev->SetViewport(&vp);
        return nullptr;
    }

    // The device first, then the textures made on it, then the rest.
    template <class Textures>
    void Release(const Textures &textures)
    {
        if (dev)
            dev->Release();
        for (IDirectDrawSurface7 *t : textures)
            if (t)
                t->Release();
        if (d3d)
            d3d->Release();
        if (zbuffer)
            zbuffer->Release();
        if (target)
            target->Release();
        if (dd)
            dd->Release();
        dev = nullptr;
        d3d = nullptr;
        zbuffer = target = nullptr;
        dd = nullptr;
    }
};

}  // namespace vxd3dtarget
