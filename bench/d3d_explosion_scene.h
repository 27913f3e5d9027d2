// A burst in front of the eye, as a ship's explosion draws it: the frame
// covered about six times over by large turned additive sprites (ONE/ONE,
// bilinear, 64x64 and 128x128 ARGB textures magnified 1 to 3 times), tested
// against a 16-bit depth buffer without writing it, fog on as in the game's
// transparent pass. Two opaque boards write depth first, one of them in
// front of part of the burst.
#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "platform/d3d.h"
#include "platform/d3dutil.h"
#include "bench/d3d_target.h"

namespace vxbench {

class ExplosionScene {
public:
    ExplosionScene(int width, int height, const GUID &device) : w_(width), h_(height)
    {
        if (made_.Create(width, height, device, vxd3dtarget::Xrgb8888(), true))
            return;
        dev_ = made_.dev;
        Build();
    }

    ~ExplosionScene() { made_.Release(std::initializer_list<IDirectDrawSurface7 *>{small_tex_, large_tex_, board_tex_}); }

    bool ok() const { return dev_ != nullptr; }
    // Bits per depth value of the z-buffer the device draws with.
    int DepthBits() const
    {
        DDSURFACEDESC2 sd;
        D3DUtil_InitSurfaceDesc(sd);
        return made_.zbuffer && SUCCEEDED(made_.zbuffer->GetSurfaceDesc(&sd)) ? (int)sd.ddpfPixelFormat.dwZBufferBitDepth
                                                                               : 0;
    }

    void Frame()
    {
        IDirect3DDevice7 *d = dev_;
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        d->BeginScene();
        d->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_TRUE);
        d->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
        d->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
        d->SetRenderState(D3DRENDERSTATE_FOGENABLE, TRUE);
        d->SetRenderState(D3DRENDERSTATE_AMBIENT, 0xFFFFFFFF);
        d->LightEnable(0, FALSE);
        d->SetTexture(0, board_tex_);
        for (Quad &q : boards_)
            DrawQuad(q);
        d->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, FALSE);
        d->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
        for (Quad &q : sprites_) {
            d->SetTexture(0, q.large ? large_tex_ : small_tex_);
            DrawQuad(q);
        }
        d->EndScene();
    }

    std::vector<uint32_t> Pixels() const
    {
        std::vector<uint32_t> out;
        DDSURFACEDESC2 ld;
        D3DUtil_InitSurfaceDesc(ld);
        if (FAILED(made_.target->Lock(nullptr, &ld, DDLOCK_WAIT | DDLOCK_READONLY, nullptr)))
            return out;
        out.resize((size_t)w_ * h_);
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x)
                out[(size_t)y * w_ + x] = vxd3dtarget::LockedRgb(ld, x, y);
        made_.target->Unlock(nullptr);
        return out;
    }

private:
    struct Quad {
        D3DMATERIAL7 material;
        D3DVERTEX v[4];
        bool large;
    };

    float Rand()
    {
        seed_ = seed_ * 1664525u + 1013904223u;
        return (float)(seed_ >> 8) / 16777216.0f;
    }

    // A square of half-size s about (x, y, z), turned by `angle` in its
    // plane, which faces the eye.
    static void Square(Quad &q, float x, float y, float z, float s, float angle)
    {
        const float c = std::cos(angle) * s, k = std::sin(angle) * s;
        const float corner[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
        for (int i = 0; i < 4; ++i) {
            const float cx = corner[i][0], cy = corner[i][1];
            const D3DVECTOR p(x + cx * c - cy * k, y + cx * k + cy * c, z);
            q.v[i] = D3DVERTEX(p, D3DVECTOR(0, 0, -1), (cx + 1) * 0.5f, (1 - cy) * 0.5f);
        }
    }

    void DrawQuad(Quad &q)
    {
        dev_->SetMaterial(&q.material);
        dev_->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_VERTEX, (LPVOID)q.v, 4, 0);
    }

    static D3DMATERIAL7 Emissive(float r, float g, float b)
    {
        D3DMATERIAL7 m;
        D3DUtil_InitMaterial(m, 0, 0, 0, 1.0f);
        m.emissive = {r, g, b, 0.0f};
        return m;
    }

    // A fire ball with streaks, black (adding nothing) past its rim.
    static uint32_t Fire(int x, int y, int n)
    {
        const float dx = (x + 0.5f) / n * 2 - 1, dy = (y + 0.5f) / n * 2 - 1, d = std::sqrt(dx * dx + dy * dy);
        if (d >= 1)
            return 0;
        const float streak = 0.75f + 0.25f * std::sin(std::atan2(dy, dx) * 7 + d * 9);
        const float v = (1 - d) * streak;
        auto c = [](float f) { return (uint32_t)(f < 0 ? 0 : f > 1 ? 255 : f * 255.0f); };
        return c(v) << 24 | c(v * 1.3f) << 16 | c(v * v * 1.1f) << 8 | c(v * v * v);
    }

    void Build()
    {
        const DDPIXELFORMAT argb = vxd3dtarget::Argb8888();
        small_tex_ = vxd3dtarget::MakeTexture(made_.dd, 64, 64, argb, [](int x, int y) { return Fire(x, y, 64); });
        large_tex_ = vxd3dtarget::MakeTexture(made_.dd, 128, 128, argb, [](int x, int y) { return Fire(x, y, 128); });
        board_tex_ = vxd3dtarget::MakeTexture(made_.dd, 64, 64, argb, [](int x, int y) {
            return ((x / 8 + y / 8) & 1) ? 0xFF506070u : 0xFF404850u;
        });
        // At distance z a pixel is z / kFocal across (fov 0.75 over 600 rows).
        const float kFocal = 300.0f / std::tan(0.375f);
        Quad far_board{Emissive(0.3f, 0.3f, 0.35f), {}, false}, near_board = far_board;
        Square(far_board, 0, 0, 3000, 2400, 0.2f);
        Square(near_board, 140, -60, 420, 110, 0.5f);
        boards_ = {far_board, near_board};
        for (int i = 0; i < 64; ++i) {
            Quad q;
            q.large = i % 2 == 1;
            const float z = 250 + Rand() * 350;
            // On screen 64 to 192 pixels across for the small texture, 128
            // to 384 for the large one: magnified 1 to 3 times.
            const float across = (q.large ? 128.0f : 64.0f) * (1 + 2 * Rand());
            const float x = (Rand() * 2 - 1) * 260 * z / kFocal, y = (Rand() * 2 - 1) * 180 * z / kFocal;
            Square(q, x, y, z, across * 0.5f * z / kFocal, Rand() * 6.283f);
            // Most at full strength (white, the texture as it is), some fading.
            const float fade = i % 4 == 0 ? 0.4f + 0.6f * Rand() : 1.0f;
            q.material = Emissive(fade, fade, fade);
            sprites_.push_back(q);
        }
        vxd3dtarget::SetGameSceneStates(dev_, D3DVECTOR(0, 0, 1));
    }

    int w_, h_;
    unsigned seed_ = 20261216u;
    vxd3dtarget::D3DTarget made_;
    IDirect3DDevice7 *dev_ = nullptr;
    IDirectDrawSurface7 *small_tex_ = nullptr, *large_tex_ = nullptr, *board_tex_ = nullptr;
    std::vector<Quad> boards_, sprites_;
};

}  // namespace vxbench
