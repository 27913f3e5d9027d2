/*
 * Builds lens flare elements and draws them when the camera looks toward the sun sprite.
 * DrawLensFlare takes the cosine between the view and sun directions and dims the flare for
 * asteroids on the sun ray. The dimmed level is stored in flare_level, which NewMatch sets to 1,
 * and each call starts from it. Each element is then placed along a line from a point ahead of the
 * eye toward the sun and drawn as a camera-facing textured quad tinted by the level.
 */
#include "combat/lens_flare.h"

#include <cmath>

#include "combat/asteroid.h"
#include "combat/scenery.h"
#include "combat/shot_frames.h"
#include "combat/sky_sprites.h"
#include "combat/world.h"
#include "engine/asset_indices.h"
#include "engine/globals.h"
#include "engine/matrix_math.h"
#include "engine/texture_surface.h"
#include "platform/d3d.h"
#include "platform/d3dutil.h"

// Only the fixed look is set here; position and drawn_size start at zero until DrawLensFlare fills
// them.
LensFlareElement MakeLensFlareElement(int32_t kind, float axis_position, float size, float red, float green,
                                      float blue)
{
    LensFlareElement e;
    e.kind = kind;
    e.axis_position = axis_position;
    e.size = size;
    e.red = red;
    e.green = green;
    e.blue = blue;
    e.position = D3DVECTOR(0.0f, 0.0f, 0.0f);
    e.drawn_size = 0.0f;
    return e;
}

void World::DrawLensFlare(IDirect3DDevice7 *device)
{
    if (!sun_sprite)
        return;
    const D3DVECTOR e = camera.eye;
    const D3DVECTOR s = sun_sprite->position;
    // The view direction is scaled to 2000 units, so start below lies 2020 units ahead of the eye.
    const D3DVECTOR f = 2000.0f * Normalize(camera.look_at - e);
    // The sun direction is taken from the world origin, not from the eye; a sun at the origin
    // gives no flare.
    const float sun_length = Magnitude(s);
    if (sun_length <= 0.0f)
        return;
    // The flare shows only while this cosine exceeds 0.1, about 84 degrees off the view direction.
    const float c = DotProduct(f, s) / (Magnitude(f) * sun_length);
    if (!(c > 0.1f))
        return;

    // Asteroids on the ray toward the sun dim the flare; a covered core puts it out.
    float level = flare_level;
    // Ray e + t*s against a sphere at the asteroid: a*t*t + b*t + q = 0, with a = |s|², b = 2 d·s
    // and q = |d|² - r².
    const float a = SquareMagnitude(s);
    for (int32_t i = 0; i < asteroids.GetCount(); ++i) {
        const Asteroid *asteroid = static_cast<Asteroid *>(asteroids.GetItem(i));
        if (!asteroid)
            continue;
        const float big_r = asteroid->model_radius * asteroid->scale;
        const float r = 0.99f * big_r;
        const D3DVECTOR d = e - asteroid->position;
        const float b = 2.0f * DotProduct(d, s);
        const float q = SquareMagnitude(d) - r * r;
        const float disc = b * b - 4.0f * a * q;
        if (!(disc > 0.0f))
            continue;
        const float root = std::sqrt(disc);
        const float t1 = (-b + root) / (2.0f * a);
        const float t2 = (-b - root) / (2.0f * a);
        // Both roots positive means the whole sphere lies ahead along the sun ray and the eye is
        // outside it.
        if (!(t1 > 0.0f && t2 > 0.0f))
            continue;
        const float half = Magnitude((e + t1 * s) - (e + t2 * s)) * 0.5f;
        // Half the chord and the radius give, by Pythagoras, the distance from the asteroid's
        // centre to the ray.
        const float h = r * r - half * half;
        if (!(h > 0.0f))
            continue;
        const float dist = std::sqrt(h);
        // Within 0.79 of the full radius the core counts as covered. From 0.79 to 0.99 the level
        // rises linearly, e.g. dist 0.89R gives (0.89 - 0.79) / 0.2 = 0.5.
        if (dist <= 0.79f * big_r) {
            flare_level = 0.0f;
            return;
        }
        const float v = (dist - 0.79f * big_r) / (0.2f * big_r);
        if (v < level)
            level = v;
    }
    flare_level = level;
    if (level <= 0.0f)
        return;

    const D3DVECTOR start = e + 1.01f * f;
    const D3DVECTOR end = e + 1.01f * s / c;
    // An axis_position of 0 puts an element at start; 1 puts it 70% of the way to end.
    const D3DVECTOR step = 0.7f * (end - start);
    // Elements grow as the sun nears the view centre: c = 1 gives 3 times their size, c = 0.1
    // gives 1.2 times.
    const float growth = 2.0f * c + 1.0f;
    for (LensFlareElement &element : flares) {
        element.position = start + element.axis_position * step;
        element.drawn_size = growth * element.size;
    }

    D3DMATERIAL7 material = {};
    material.diffuse.a = 1.0f;
    material.ambient.a = 1.0f;
    for (LensFlareElement &element : flares) {
        // The identity world transform is set first, so the culling test sees the element's world
        // position.
        device->SetTransform(D3DTRANSFORMSTATE_WORLD, &identity_matrix);
        if (SphereOutOfView(device, element.position, 200.0f * element.drawn_size))
            continue;
        material.emissive.r = level * element.red;
        material.emissive.g = level * element.green;
        material.emissive.b = level * element.blue;
        device->SetMaterial(&material);
        device->SetTexture(0, TextureSurface(flare_texture + element.kind));
        D3DMATRIX facing;
        facing = FacingFrame(element.position, e, true);
        D3DMATRIX scale;
        D3DUtil_SetIdentityMatrix(scale);
        scale._11 = scale._22 = scale._33 = element.drawn_size;
        D3DMATRIX m;
        MatrixMultiply(m, scale, facing);
        device->SetTransform(D3DTRANSFORMSTATE_WORLD, &m);
        device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_VERTEX, flare_quad, 4, 0);
    }
}
