/*
 * Creates and animates the sky's camera-facing squares for the stars and the sun. An update goes
 * through StartFrame, which on the first call only stores the time, then the sprite's own twinkle
 * or fade step, then FaceAndDraw, which turns the square to the camera, culls its sphere and calls
 * Draw. Draw renders the square twice, weighting the two textures by blend and 1 - blend through
 * the emissive colour. CrossFade keeps that pair cycling through the sprite's texture group.
 */
#include "combat/sky_sprites.h"

#include <cmath>

#include "combat/shot_frames.h"
#include "combat/tuning.h"
#include "combat/world.h"
#include "engine/asset_indices.h"
#include "engine/globals.h"
#include "engine/matrix_math.h"
#include "engine/numeric.h"
#include "engine/texture_surface.h"
#include "platform/d3d.h"

const D3DVECTOR sun_sky_point(4400.0f, 2200.0f, -4400.0f);

namespace {

const float two_pi = 6.2831853071795864f;

// Only the emissive colour and the two alphas are set and the rest stays zero, so the square's
// brightness comes from the emissive values that RenderTree rewrites on every update.
D3DMATERIAL7 GlowMaterial(float r, float g, float b)
{
    D3DMATERIAL7 m{};
    m.diffuse.a = 1.0f;
    m.ambient.a = 1.0f;
    m.emissive.r = r;
    m.emissive.g = g;
    m.emissive.b = b;
    return m;
}

// The square of half side s in the node's x-z plane, in strip order.
D3DVERTEX *MakeSquare(float s)
{
    const D3DVECTOR n(0.0f, 1.0f, 0.0f);
    return new D3DVERTEX[4]{
        D3DVERTEX(D3DVECTOR(-s, 0.0f, -s), n, 0.0f, 0.0f),
        D3DVERTEX(D3DVECTOR(-s, 0.0f, s), n, 0.0f, 1.0f),
        D3DVERTEX(D3DVECTOR(s, 0.0f, -s), n, 1.0f, 0.0f),
        D3DVERTEX(D3DVECTOR(s, 0.0f, s), n, 1.0f, 1.0f),
    };
}

// A texture of the group other than `other` (the group must hold two).
int32_t OtherTexture(int32_t first, int32_t count, int32_t other)
{
    // With count 1 the loop never runs, and the one texture is returned even when it equals other.
    int32_t t = first + RandomInt(count);
    while (t == other && count > 1)
        t = first + RandomInt(count);
    return t;
}

// The first pair of a cross-fade from a group of textures, a at full weight.
void PickTextures(int32_t first, int32_t count, int32_t &texture_a, int32_t &texture_b, float &blend)
{
    texture_a = first + RandomInt(count);
    texture_b = OtherTexture(first, count, texture_a);
    blend = 1.0f;
}

// The sprite's square of half side `radius`, facing the camera from its
// position.
void MakeFacingSquare(SpriteObject &sprite, float radius)
{
    // radius is used both as the half side of the square and as the sphere radius that OutOfView
    // culls with.
    sprite.radius = radius;
    sprite.vertex_count = 4;
    sprite.vertices = MakeSquare(radius);
    sprite.world = FacingFrame(sprite.position, game_world.camera.eye, true);
}

// The sprite's sphere about its own origin, under its world matrix.
bool OutOfView(IDirect3DDevice7 *device, const D3DMATRIX &world, float radius)
{
    device->SetTransform(D3DTRANSFORMSTATE_WORLD, const_cast<D3DMATRIX *>(&world));
    return SphereOutOfView(device, origin_vector, radius);
}

void DrawTwoPasses(IDirect3DDevice7 *device, D3DMATRIX &world, D3DMATERIAL7 &a, int32_t texture_a,
                   D3DMATERIAL7 &b, int32_t texture_b, D3DVERTEX *vertices, int32_t count)
{
    device->SetTransform(D3DTRANSFORMSTATE_WORLD, &world);
    device->SetMaterial(&a);
    device->SetTexture(0, TextureSurface(texture_a));
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_VERTEX, vertices, count, 0);
    device->SetMaterial(&b);
    device->SetTexture(0, TextureSurface(texture_b));
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_VERTEX, vertices, count, 0);
}

// The shared start of a sky sprite's frame: false on its first update;
// else the tick factor and the sprite's point in the world.
bool StartFrame(int32_t time, int32_t &last_time, const D3DMATRIX &parent, const D3DVECTOR &position, float *dt,
                D3DVECTOR *w)
{
    if (last_time == 0) {
        last_time = time;
        return false;
    }
    *dt = TickFactor(time, last_time);
    *w = D3DVECTOR(0.0f, 0.0f, 0.0f);
    // Transforming the origin picks out only the parent's translation, and position is added
    // unrotated, so with the identity parent that Update passes, w equals position.
    TransformPoint(*w, D3DVECTOR(0.0f, 0.0f, 0.0f), parent);
    *w += position;
    return true;
}

// The end of a sky sprite's walk: the time kept, the frame turned to the
// camera at w, and the sprite drawn (virtually) unless it is out of view.
void FaceAndDraw(SpriteObject &sprite, int32_t time, const D3DVECTOR &w, IDirect3DDevice7 *device)
{
    // last_time is stored before the cull, so the next tick factor counts from this update even
    // when nothing is drawn.
    sprite.last_time = time;
    sprite.world = FacingFrame(w, game_world.camera.eye, true);
    if (OutOfView(device, sprite.world, sprite.radius))
        return;
    sprite.Draw(device);
}

// Texture a fades out; once it has gone, b takes its place and a new b is
// drawn from the group.
void CrossFade(float dt, float &blend, int32_t &texture_a, int32_t &texture_b, int32_t first, int32_t count)
{
    // When blend falls below zero, b is already at nearly full weight, so b becomes a at weight 1
    // and the look carries on without a jump.
    blend -= dt * sprite_fade_rate;
    if (blend < 0.0f) {
        texture_a = texture_b;
        texture_b = OtherTexture(first, count, texture_a);
        blend = 1.0f;
    }
}

} // namespace

StarSprite::StarSprite()
{
    const float big_r = 7000.0f;
    D3DVECTOR p(0.0f, 0.0f, 0.0f);
    // Each try puts p on the sphere of radius 7000, since r = sqrt(R^2 - y^2) at height y. Points
    // more than 3000 from sun_sky_point are kept, and points within 1000 never are. In between, k
    // = (3000 - s) * 100 / 2000 and the point is kept when RandomInt(100) exceeds k: s = 2000
    // gives k = 50, and s = 1500 gives k = 75.
    for (;;) {
        const float a = RandomFloat(two_pi);
        const float y = RandomFloat(2.0f * big_r) - big_r;
        const float r = std::sqrt(big_r * big_r - y * y);
        p = D3DVECTOR(std::cos(a) * r, y, std::sin(a) * r);
        const float s = Magnitude(p - sun_sky_point);
        if (s > 3000.0f)
            break;
        if (s > 1000.0f) {
            const int32_t k = static_cast<int32_t>((3000.0f - s) * 100.0f / 2000.0f);
            if (RandomInt(100) > k)
                break;
        }
    }
    position = p;

    star_color[0] = star_color[1] = star_color[2] = 0.7f;
    // k = 1 sets red to 0.3 + q and green to 0.3 + q / 2; k = 2 or 3 sets both to 0.3 + q. Each of
    // these keeps blue at 0.1. k = 4 or 5 sets all three to 0.3 + q, and any other k keeps the 0.7
    // grey.
    const int32_t k = RandomInt(6);
    if (k >= 1 && k <= 5) {
        const float q = RandomFloat(0.5f);
        if (k == 1) {
            star_color[0] = 0.3f + q;
            star_color[1] = 0.3f + q / 2.0f;
            star_color[2] = 0.1f;
        } else if (k <= 3) {
            star_color[0] = 0.3f + q;
            star_color[1] = 0.3f + q;
            star_color[2] = 0.1f;
        } else {
            star_color[0] = star_color[1] = star_color[2] = 0.3f + q;
        }
    }

    twinkle_depth = 0.1f + RandomFloat(0.1f);
    twinkle_rate = 0.004f + RandomFloat(0.01f);
    if (RandomInt(2) == 0)
        twinkle_rate = -twinkle_rate;
    twinkle = 0.0f;

    material_a = GlowMaterial(star_color[0], star_color[1], star_color[2]);
    material_b = GlowMaterial(0.0f, 0.0f, 0.0f);

    PickTextures(star_first_texture, star_texture_count, texture_a, texture_b, blend);
    MakeFacingSquare(*this, 30.0f + RandomFloat(40.0f));
}

StarSprite::~StarSprite() = default;

void StarSprite::RenderTree(int32_t time, D3DMATRIX parent, IDirect3DDevice7 *device)
{
    float dt;
    D3DVECTOR w;
    if (!StartFrame(time, last_time, parent, position, &dt, &w))
        return;

    // twinkle bounces between -twinkle_depth and +twinkle_depth. At depth 0.15, a twinkle of 0.145
    // with rate 0.01 over one tick reaches 0.155, which is clamped to 0.15 while the rate turns to
    // -0.01.
    twinkle += dt * twinkle_rate;
    if (twinkle >= twinkle_depth) {
        twinkle = twinkle_depth;
        twinkle_rate = -twinkle_rate;
    } else if (twinkle <= -twinkle_depth) {
        twinkle = -twinkle_depth;
        twinkle_rate = -twinkle_rate;
    }

    CrossFade(dt, blend, texture_a, texture_b, star_first_texture, star_texture_count);

    // The two passes get the twinkled colour times blend and times 1 - blend, so their sum stays
    // at the twinkled colour throughout a fade.
    material_a.emissive.r = (star_color[0] + twinkle) * blend;
    material_a.emissive.g = (star_color[1] + twinkle) * blend;
    material_a.emissive.b = (star_color[2] + twinkle) * blend;
    material_b.emissive.r = (star_color[0] + twinkle) * (1.0f - blend);
    material_b.emissive.g = (star_color[1] + twinkle) * (1.0f - blend);
    material_b.emissive.b = (star_color[2] + twinkle) * (1.0f - blend);
    FaceAndDraw(*this, time, w, device);
}

void StarSprite::Update(int32_t time, IDirect3DDevice7 *device)
{
    // The identity parent makes w the star's own position.
    RenderTree(time, identity_matrix, device);
}

void StarSprite::Draw(IDirect3DDevice7 *device)
{
    DrawTwoPasses(device, world, material_a, texture_a, material_b, texture_b, vertices, vertex_count);
}

SunSprite::SunSprite(float size, D3DVECTOR where)
{
    position = where;
    material_a = GlowMaterial(1.0f, 1.0f, 1.0f);
    material_b = GlowMaterial(0.0f, 0.0f, 0.0f);
    PickTextures(sun_first_texture, sun_texture_count, texture_a, texture_b, blend);
    MakeFacingSquare(*this, size);
}

SunSprite::~SunSprite() = default;

void SunSprite::RenderTree(int32_t time, D3DMATRIX parent, IDirect3DDevice7 *device)
{
    float dt;
    D3DVECTOR w;
    if (!StartFrame(time, last_time, parent, position, &dt, &w))
        return;

    CrossFade(dt, blend, texture_a, texture_b, sun_first_texture, sun_texture_count);
    // With no twinkle, the two passes split plain white by blend and 1 - blend, so their weights
    // always sum to 1.
    material_a.emissive.r = material_a.emissive.g = material_a.emissive.b = blend;
    material_b.emissive.r = material_b.emissive.g = material_b.emissive.b = 1.0f - blend;
    FaceAndDraw(*this, time, w, device);
}

void SunSprite::Update(int32_t time, IDirect3DDevice7 *device)
{
    RenderTree(time, identity_matrix, device);
}

void SunSprite::Draw(IDirect3DDevice7 *device)
{
    DrawTwoPasses(device, world, material_a, texture_a, material_b, texture_b, vertices, vertex_count);
}
