// A small render target with a z-buffer and a device on it, made through
// DirectDraw as the game makes them, and pixel reads through Lock.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/d3d.h"
#include "platform/d3dutil.h"
#include "bench/d3d_target.h"

namespace d3dtest {

using vxd3dtarget::Argb8888;
using vxd3dtarget::Rgb565;
using vxd3dtarget::RgbFormat;
using vxd3dtarget::TakeFirstPlainZ;
using vxd3dtarget::Xrgb8888;

// dd, target, zbuffer, d3d and dev are the D3DTarget's.
struct Scene : vxd3dtarget::D3DTarget {
    std::vector<IDirectDrawSurface7 *> textures;
    int width, height;

    Scene(int w, int h, const GUID &device = IID_IDirect3DRGBDevice, DDPIXELFORMAT fmt = Xrgb8888(),
          bool with_z = true)
        : width(w), height(h)
    {
        if (const char *failed = Create(w, h, device, fmt, with_z))
            ADD_FAILURE() << failed;
    }

    ~Scene() { Release(textures); }

    bool ok() const { return dev != nullptr; }

    // A texture of w x h ARGB pixels (rows top to bottom) in `fmt`.
    IDirectDrawSurface7 *Texture(int w, int h, const std::vector<uint32_t> &argb, DDPIXELFORMAT fmt = Argb8888())
    {
        IDirectDrawSurface7 *s =
            vxd3dtarget::MakeTexture(dd, w, h, fmt, [&](int x, int y) { return argb[(size_t)y * w + x]; });
        if (!s) {
            ADD_FAILURE() << "CreateSurface texture";
            return nullptr;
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
        uint32_t v = vxd3dtarget::LockedRgb(ld, x, y);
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

    // How many pixels are `rgb` (0x00RRGGBB).
    int Count(uint32_t rgb) const
    {
        int n = 0;
        for (uint32_t p : Pixels())
            n += p == rgb;
        return n;
    }
    // How many pixels are not black.
    int Lit() const { return width * height - Count(0); }

    void Clear(D3DCOLOR c) { dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, c, 1.0f, 0); }

    // The draws between BeginScene and EndScene, both expected to succeed.
    template <class Draws>
    void InScene(const Draws &draws)
    {
        EXPECT_EQ(dev->BeginScene(), D3D_OK);
        draws();
        EXPECT_EQ(dev->EndScene(), D3D_OK);
    }

    // One DrawPrimitive in a scene of its own; its result.
    HRESULT DrawInScene(D3DPRIMITIVETYPE type, DWORD fvf, void *vertices, DWORD count)
    {
        HRESULT hr = E_FAIL;
        InScene([&] { hr = dev->DrawPrimitive(type, fvf, vertices, count, 0); });
        return hr;
    }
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
