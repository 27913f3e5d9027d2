// Name tags: the pilot's name painted once into a texture named after the
// pilot, drawn as a quad beside the ship that faces the camera and grows
// with the camera distance so that far tags stay readable.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "combat/settings.h"
#include "combat/ship.h"
#include "combat/tuning.h"
#include "combat/world.h"
#include "engine/display.h"
#include "engine/font_list.h"
#include "engine/globals.h"
#include "engine/surface_cache.h"
#include "engine/texture_surface.h"
#include "platform/d3d.h"
#include "platform/gdi.h"

static const int32_t tag_text_size = 200;

// The tag text: the name, with the team in a team match.
static char *BuildTagText(const Ship &ship)
{
    char *text = new char[tag_text_size];
    if (game_type != 0)
        std::snprintf(text, tag_text_size, "%s%s", ship.pilot_name, ship.side == 0 ? " (Red)" : " (Blue)");
    else
        std::snprintf(text, tag_text_size, "%s", ship.pilot_name);
    return text;
}

static void TagSize(const char *text, int32_t &w, int32_t &h)
{
    w = NextPowerOfTwo(font_list.GetTextWidth(0, text, back_buffer) + 2);
    h = NextPowerOfTwo(font_list.GetCellHeight(0) + 2);
}

static void PaintTag(LPDIRECTDRAWSURFACE7 surface, const char *text, int32_t w, int32_t h)
{
    if (!surface)
        return;
    HDC dc = nullptr;
    HRESULT hr;
    do
        hr = surface->GetDC(&dc);
    while (hr == DDERR_WASSTILLDRAWING);
    if (hr == DD_OK) {
        SelectObject(dc, GetStockObject(BLACK_BRUSH));
        SelectObject(dc, GetStockObject(BLACK_PEN));
        Rectangle(dc, 0, 0, w, h);
        surface->ReleaseDC(dc);
    }
    font_list.DrawText(0, 0, 1, FONT_ALIGN_LEFT, FONT_ALIGN_MIDDLE, surface, 1, h / 2, text, 0xFFFFFF);
}

void Ship::FillTagQuad(float hh, float hw)
{
    const float cz = -radius - hw;
    const float xs[4] = {-hh, -hh, hh, hh};
    const float zs[4] = {cz - hw, cz + hw, cz - hw, cz + hw};
    for (int i = 0; i < 4; ++i) {
        tag_quad[i].x = xs[i];
        tag_quad[i].z = zs[i];
    }
}

void Ship::CreateNameTag()
{
    const int32_t existing = texture_cache.IndexOf(pilot_name);
    if (existing >= 0) {
        tag_texture = existing;
        if (tag_quad)
            return;
        // A texture of this name without our quad: the tag of an earlier
        // ship of the same pilot (a blank texture), which this ship takes
        // over, or a picture of that name, which would be no tag at all.
        const SurfaceCacheEntry *entry = texture_cache.GetEntry(existing);
        if (!entry || entry->kind != CACHE_BLANK || entry->width <= 0 || entry->height <= 0) {
            tag_texture = -1;
            return;
        }
        tag_width = static_cast<float>(entry->width);
        tag_height = static_cast<float>(entry->height);
    } else {
        char *text = BuildTagText(*this);
        int32_t w, h;
        TagSize(text, w, h);
        tag_texture = texture_cache.AddBlank(direct_draw, pilot_name, w, h);
        PaintTag(texture_cache.GetSurface(tag_texture), text, w, h);
        delete[] text;
        tag_width = static_cast<float>(w);
        tag_height = static_cast<float>(h);
    }
    delete[] tag_quad;
    tag_quad = new D3DVERTEX[tag_vertex_count];
    const D3DVECTOR normal(0.0f, 1.0f, 0.0f);
    const float uv[4][2] = {{1.0f, 1.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};
    for (int i = 0; i < 4; ++i)
        tag_quad[i] = D3DVERTEX(D3DVECTOR(0.0f, 0.0f, 0.0f), normal, uv[i][0], uv[i][1]);
    FillTagQuad(tag_height / 2.0f, tag_width / 2.0f);
}

void Ship::RedrawNameTag()
{
    if (tag_texture < 0)
        return;
    char *text = BuildTagText(*this);
    int32_t w, h;
    TagSize(text, w, h);
    PaintTag(texture_cache.GetSurface(tag_texture), text, w, h);
    delete[] text;
}

void Ship::SizeNameTag()
{
    if (!tag_quad)
        return;
    float d = Magnitude(game_world.camera.eye - position);
    if (d > 50000.0f)
        d = 50000.0f;
    if (d < 10.0f)
        d = 10.0f;
    float k;
    if (d < 300.0f)
        k = 0.1f + 0.9f * (d - 10.0f) / (300.0f - 10.0f);
    else
        k = 1.0f + 49.0f * (1.0f - (50000.0f - d) / (50000.0f - 300.0f));
    FillTagQuad(k * tag_height / 2.0f, k * tag_width / 2.0f);
}

void Ship::DrawNameTag(IDirect3DDevice7 *device)
{
    if (!tag_quad || tag_texture < 0)
        return;
    const D3DVECTOR d = game_world.camera.eye - position;
    const float len = Magnitude(d);
    if (len <= 0.00001f)
        return;
    const D3DVECTOR &view_up = game_world.camera.view_up;
    if (!(std::fabs(DotProduct(view_up, d)) / len < 0.9f))
        return;
    // Tag frame: y at the camera, z toward the screen's left, x up the
    // screen, so the quad lies to the right of the ship on screen.
    D3DMATRIX frame = identity_matrix;
    ObjectFrame(frame, position, position + CrossProduct(view_up, d), d);

    D3DMATERIAL7 material = {};
    material.diffuse = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
    material.ambient = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
    material.emissive = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 0.0f};
    device->SetMaterial(&material);
    device->SetTexture(0, TextureSurface(tag_texture));
    device->SetTransform(D3DTRANSFORMSTATE_WORLD, &frame);
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_VERTEX, tag_quad, tag_vertex_count, 0);
}
