// A reference frame close to a match frame, drawn through DirectDraw and
// Direct3D as the game draws: a star backdrop sphere seen from inside, star
// points, a textured planet seen from outside with an alpha-blended cloud
// layer, 12 lit textured ships of about 1000 triangles, 20 asteroids, 200
// additive sprite quads and HUD quads, with fog on for the solid objects.
// Shared by the benchmark and the tests (identical devices, the PNG).
#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "platform/d3d.h"
#include "platform/d3dutil.h"
#include "bench/d3d_target.h"

namespace vxbench {

// What the frame holds, whatever draws it: meshes, texels, materials and
// placements (the OpenGL version of the benchmark draws the same).
struct ReferenceContent {
    // Indices are 16-bit, so a mesh can address at most 65536 vertices; the largest here, the
    // planet, has 41 x 81 = 3321.
    struct Mesh {
        std::vector<D3DVERTEX> v;
        std::vector<WORD> idx;
    };
    // centre and size feed the visibility test in Frame; world only moves the quad to centre; quad
    // holds corners at plus or minus size about the origin.
    struct Sprite {
        D3DVECTOR centre;
        float size;
        D3DMATRIX world;
        D3DMATERIAL7 material;
        D3DVERTEX quad[4];
    };

    // Fixed start value, so every ReferenceContent builds the same placements, sizes and colours.
    unsigned seed_ = 20240601u;

    // The top 24 bits of the 32-bit state over 2^24 give a value in [0, 1). Build draws every
    // random number in one fixed order, so adding or moving a Rand call shifts every placement
    // after it.
    float Rand()
    {
        seed_ = seed_ * 1664525u + 1013904223u;
        return (float)(seed_ >> 8) / 16777216.0f;
    }

    static uint32_t Argb(float a, float r, float g, float b)
    {
        // Each channel is clamped to [0, 1] and truncated, so 0.5 gives 127 and 1.2 gives 255.
        auto c = [](float v) { return (uint32_t)(v < 0 ? 0 : v > 1 ? 255 : v * 255.0f); };
        return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
    }

    // A sphere of `rings` x `segments` quads; faces outward, or inward for
    // a sky seen from inside. `bump` roughens the surface (asteroids).
    Mesh Sphere(int rings, int segments, float radius, bool inward, float squash = 1.0f, float bump = 0.0f)
    {
        Mesh m;
        const float pi = 3.14159265f;
        // rings + 1 rows of segments + 1 vertices: the last column repeats the first at u = 1 so
        // the texture wraps without a jump. For 20 x 25 that is 21 x 26 = 546 vertices.
        for (int r = 0; r <= rings; ++r) {
            float th = pi * r / rings;
            for (int s = 0; s <= segments; ++s) {
                float ph = 2 * pi * s / segments;
                D3DVECTOR n(std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph));
                // The two bump terms add at most 0.5 + 0.3 times bump to the radius factor, so
                // bump 0.35 gives radii from 0.72 to 1.28 times radius.
                float k = radius * (1.0f + bump * (std::sin(5 * th + 1.3f) * std::cos(3 * ph) * 0.5f +
                                                   std::sin(11 * ph + th) * 0.3f));
                // squash scales only y; the normal nn still comes from the unsquashed direction n.
                D3DVECTOR p(n.x * k, n.y * k * squash, n.z * k);
                D3DVECTOR nn = inward ? -n : n;
                m.v.push_back(D3DVERTEX(p, nn, (float)s / segments, (float)r / rings));
            }
        }
        for (int r = 0; r < rings; ++r)
            for (int s = 0; s < segments; ++s) {
                // a and b are neighbours on row r, c and d the same columns on row r + 1; each
                // grid cell becomes two triangles.
                WORD a = (WORD)(r * (segments + 1) + s), b = (WORD)(a + 1), c = (WORD)(a + segments + 1),
                     d = (WORD)(c + 1);
                WORD tri[2][3] = {{a, b, d}, {a, d, c}};
                for (auto &t : tri) {
                    D3DVECTOR p0(m.v[t[0]].x, m.v[t[0]].y, m.v[t[0]].z), p1(m.v[t[1]].x, m.v[t[1]].y, m.v[t[1]].z),
                        p2(m.v[t[2]].x, m.v[t[2]].y, m.v[t[2]].z);
                    // mid is three times the centroid, so its sign against the cross product tells
                    // whether the face points away from the centre. Pole triangles repeat a point,
                    // give a zero cross product and cover no area, so their order does not matter.
                    D3DVECTOR cr = CrossProduct(p1 - p0, p2 - p0);
                    D3DVECTOR mid = p0 + p1 + p2;
                    // Clockwise as seen from the side the face shows.
                    bool outward = DotProduct(cr, mid) > 0;
                    // After this, a mesh made with inward false winds every face to show outward
                    // and a sky made with inward true winds them to show inward, whatever order
                    // the grid gave.
                    if (outward == inward)
                        std::swap(t[1], t[2]);
                    // Six indices per grid cell, so idx holds rings x segments x 6 entries.
                    m.idx.insert(m.idx.end(), t, t + 3);
                }
            }
        return m;
    }

    // The emissive colour is added on top of lighting, which is how the stars and the HUD stay
    // visible with the light off.
    static D3DMATERIAL7 Material(float r, float g, float b, float er = 0, float eg = 0, float eb = 0)
    {
        D3DMATERIAL7 m;
        D3DUtil_InitMaterial(m, r, g, b, 1.0f);
        m.emissive = {er, eg, eb, 0.0f};
        return m;
    }

    // The textures, 32-bit ARGB, their sizes and texels (0xAARRGGBB).
    enum Tex { kBackdrop, kPlanet, kCloud, kShip, kRock, kFlare, kHud, kTexCount };
    struct Size {
        int w, h;
    };
    static Size TexSize(int t)
    {
        // Any value outside Tex falls to the default and gets a 1 x 1 texture.
        switch (t) {
        case kBackdrop: return {512, 512};
        case kPlanet: return {1024, 512};
        case kCloud: return {1024, 512};
        case kShip: return {256, 256};
        case kRock: return {256, 256};
        case kFlare: return {64, 64};
        case kHud: return {256, 64};
        default: return {1, 1};
        }
    }
    static uint32_t Texel(int t, int x, int y)
    {
        switch (t) {
        case kBackdrop: {
            // A coordinate hash, so stars sit at fixed texels; only values 251 to 255 of the top
            // byte pass the test below, about 2% of texels.
            unsigned h = (unsigned)(x * 73856093u) ^ (unsigned)(y * 19349663u);
            h = (h ^ (h >> 13)) * 0x5bd1e995u;
            float neb = 0.08f + 0.06f * std::sin(x * 0.031f) * std::cos(y * 0.027f);
            // A star adds 0.9 to all three channels; Argb clamps any sum above 1.
            float star = ((h >> 24) > 250) ? 0.9f : 0.0f;
            return Argb(1, neb * 0.5f + star, neb * 0.3f + star, neb + star);
        }
        case kPlanet: {
            float land = std::sin(x * 0.02f) * std::cos(y * 0.035f) + std::sin(x * 0.051f + y * 0.013f) * 0.5f;
            return land > 0.2f ? Argb(1, 0.35f + 0.2f * land, 0.45f, 0.2f) : Argb(1, 0.05f, 0.2f, 0.55f + 0.1f * land);
        }
        case kCloud: {
            float c = std::sin(x * 0.043f + std::sin(y * 0.07f) * 2) * std::cos(y * 0.029f);
            // Alpha is 0 wherever c is at or below 0.3 and reaches 0.98 at c = 1, so the white
            // clouds show only where the blend in Frame gives them weight.
            float a = c > 0.3f ? (c - 0.3f) * 1.4f : 0.0f;
            return Argb(a, 1, 1, 1);
        }
        case kShip: {
            // A checker of 16 x 16 texel panels.
            bool panel = ((x / 16) + (y / 16)) & 1;
            return Argb(1, panel ? 0.7f : 0.55f, panel ? 0.72f : 0.6f, panel ? 0.8f : 0.62f);
        }
        case kRock: {
            float v = 0.35f + 0.15f * std::sin(x * 0.21f) * std::cos(y * 0.17f) + 0.1f * std::sin((x + y) * 0.5f);
            return Argb(1, v, v * 0.9f, v * 0.8f);
        }
        case kFlare: {
            // 31.5 is the middle of the 64 texels; brightness falls off with the square of the
            // distance from it.
            float dx = (x - 31.5f) / 32, dy = (y - 31.5f) / 32, d = std::sqrt(dx * dx + dy * dy);
            float v = d >= 1 ? 0 : (1 - d) * (1 - d);
            // All four channels equal v, so under ONE/ONE blending the texels past the rim add
            // nothing.
            return Argb(v, v, v, v);
        }
        case kHud: {
            // A 2-texel white border round the 256 x 64 texture plus a bar over rows 29 to 35 and
            // columns 21 to 199.
            bool edge = x < 2 || y < 2 || x > 253 || y > 61 || (y > 28 && y < 36 && x > 20 && x < 200);
            return edge ? Argb(1, 1, 1, 1) : Argb(1, 0.1f, 0.1f, 0.1f);
        }
        default: return 0;
        }
    }

    ReferenceContent() { Build(); }

    void Build()
    {
        // Triangle counts are rings x segments x 2.
        backdrop_ = Sphere(24, 48, 20000.0f, true);       // 2304 triangles
        planet_ = Sphere(40, 80, 7000.0f, false);          // 6400 triangles
        ship_ = Sphere(20, 25, 60.0f, false, 0.45f, 0.15f);  // 1000 triangles

        white_ = Material(1, 1, 1);
        hull_ = Material(0.9f, 0.9f, 0.95f);
        rock_ = Material(0.8f, 0.75f, 0.7f);
        // Green diffuse plus green emissive, so the HUD stays green when drawn unlit.
        hud_ = Material(0, 1, 0, 0, 1, 0);

        // Stars: four clusters on a sphere of radius 7000 round the eye.
        for (int c = 0; c < 4; ++c) {
            // 4 clusters of 500 make 2000 star points.
            std::vector<D3DVERTEX> cl;
            for (int i = 0; i < 500; ++i) {
                D3DVECTOR d(Rand() * 2 - 1, Rand() * 2 - 1, Rand() * 2 - 1);
                // A nearly zero direction is replaced before normalising so the division stays
                // finite.
                if (Magnitude(d) < 0.01f)
                    d = D3DVECTOR(0, 0, 1);
                d = Normalize(d) * 7000.0f;
                cl.push_back(D3DVERTEX(d, D3DVECTOR(0, 0, 0), 0, 0));
            }
            star_clusters_.push_back(cl);
            // Cluster brightness 0.4, 0.6, 0.8 and 1.0 for c = 0 to 3.
            float b = 0.4f + 0.2f * c;
            star_materials_.push_back(Material(0, 0, 0, b, b, b));
            star_materials_.back().ambient = {b, b, b, 1};
        }

        // Ships ahead of the eye, turned various ways.
        for (int i = 0; i < 12; ++i) {
            // Ships spread over x in plus or minus 500, y in plus or minus 300, z from 600 to
            // 3000.
            D3DMATRIX rot, tr;
            D3DUtil_SetRotateYMatrix(rot, Rand() * 6.283f);
            D3DVECTOR p((Rand() * 2 - 1) * 500, (Rand() * 2 - 1) * 300, 600 + Rand() * 2400);
            D3DUtil_SetTranslateMatrix(tr, p);
            // With Direct3D's row vectors, rot * tr turns the ship about its own centre and then
            // moves it.
            ships_.push_back(rot * tr);
        }
        // Asteroids carry their size in their vertices (a scaled world
        // matrix would shorten the normals and darken them).
        for (int i = 0; i < 20; ++i) {
            D3DMATRIX rot, tr;
            // Radius 30 to 150; 10 x 12 quads give 240 triangles each.
            asteroid_meshes_.push_back(Sphere(10, 12, 30 + Rand() * 120, false, 1.0f, 0.35f));
            D3DUtil_SetRotateXMatrix(rot, Rand() * 6.283f);
            // z from 1500 to 7500, so many asteroids lie past the fog start at 3000.
            D3DVECTOR p((Rand() * 2 - 1) * 3000, (Rand() * 2 - 1) * 2000, 1500 + Rand() * 6000);
            D3DUtil_SetTranslateMatrix(tr, p);
            asteroids_.push_back(rot * tr);
        }
        // Sprites: flat squares facing the eye (which looks along +z).
        for (int i = 0; i < 200; ++i) {
            Sprite s;
            s.size = 15 + Rand() * 45;
            // z from 800 to 4300.
            s.centre = D3DVECTOR((Rand() * 2 - 1) * 1400, (Rand() * 2 - 1) * 1000, 800 + Rand() * 3500);
            D3DUtil_SetTranslateMatrix(s.world, s.centre);
            s.material = Material(0, 0, 0, 0.3f + 0.7f * Rand(), 0.3f + 0.5f * Rand(), 0.2f * Rand());
            float z = s.size;
            // Corner order bottom-left, top-left, bottom-right, top-right makes a two-triangle
            // strip; v = 1 at the bottom because texture rows run top to bottom.
            s.quad[0] = D3DVERTEX(D3DVECTOR(-z, -z, 0), D3DVECTOR(0, 0, -1), 0, 1);
            s.quad[1] = D3DVERTEX(D3DVECTOR(-z, z, 0), D3DVECTOR(0, 0, -1), 0, 0);
            s.quad[2] = D3DVERTEX(D3DVECTOR(z, -z, 0), D3DVECTOR(0, 0, -1), 1, 1);
            s.quad[3] = D3DVERTEX(D3DVECTOR(z, z, 0), D3DVECTOR(0, 0, -1), 1, 0);
            sprites_.push_back(s);
        }
        // HUD: four boards at distance 750.
        float pos[4][2] = {{-280, 230}, {150, 230}, {-280, -240}, {150, -240}};
        // Each quad spans x from p[0] to p[0] + 128 and y from p[1] - 32 to p[1] + 32.
        for (auto &p : pos) {
            D3DMATRIX tr;
            D3DUtil_SetTranslateMatrix(tr, p[0], p[1], 750);
            hud_quads_.push_back(tr);
        }
        // The quad's origin is its left edge midpoint; 128 x 64 keeps the 4:1 shape of the 256 x
        // 64 HUD texture.
        hud_quad_[0] = D3DVERTEX(D3DVECTOR(0, -32, 0), D3DVECTOR(0, 0, -1), 0, 1);
        hud_quad_[1] = D3DVERTEX(D3DVECTOR(0, 32, 0), D3DVECTOR(0, 0, -1), 0, 0);
        hud_quad_[2] = D3DVERTEX(D3DVECTOR(128, -32, 0), D3DVECTOR(0, 0, -1), 1, 1);
        hud_quad_[3] = D3DVERTEX(D3DVECTOR(128, 32, 0), D3DVECTOR(0, 0, -1), 1, 0);
    }

    Mesh backdrop_, planet_, ship_;
    std::vector<Mesh> asteroid_meshes_;
    D3DMATERIAL7 white_, hull_, rock_, hud_;
    std::vector<std::vector<D3DVERTEX>> star_clusters_;
    std::vector<D3DMATERIAL7> star_materials_;
    std::vector<D3DMATRIX> ships_, asteroids_;
    std::vector<Sprite> sprites_;
    std::vector<D3DMATRIX> hud_quads_;
    D3DVERTEX hud_quad_[4];
};

// Private inheritance lets the scene use the content's meshes, materials and Texel directly
// without exposing them.
class ReferenceScene : private ReferenceContent {
public:
    // bits: 32 for an X8R8G8B8 target, 16 for R5G6B5.
    ReferenceScene(int width, int height, const GUID &device, int bits = 32) : w_(width), h_(height)
    {
        // Create returns nullptr on success or the name of the step that failed.
        const char *failed =
            made_.Create(width, height, device, bits == 16 ? vxd3dtarget::Rgb565() : vxd3dtarget::Xrgb8888(), true);
        dd_ = made_.dd;
        target_ = made_.target;
        dev_ = made_.dev;
        // On failure no textures are made and SetupScene is skipped; ok() then reports whatever
        // device pointer was copied.
        if (failed)
            return;
        // textures_ holds the member addresses in Tex order, so each pass fills the member for
        // texture t.
        for (int t = 0; t < kTexCount; ++t)
            *textures_[t] = vxd3dtarget::MakeTexture(dd_, TexSize(t).w, TexSize(t).h, vxd3dtarget::Argb8888(),
                                                     [t](int x, int y) { return Texel(t, x, y); });
        // Runs once here; Frame relies on the view, light and blend states it sets.
        SetupScene();
    }

    ~ReferenceScene()
    {
        // Textures still null after a failed Create are skipped by Release.
        made_.Release(std::initializer_list<IDirectDrawSurface7 *>{backdrop_tex_, planet_tex_, cloud_tex_, ship_tex_,
                                                                    rock_tex_, flare_tex_, hud_tex_});
    }

    bool ok() const { return dev_ != nullptr; }
    // The scene keeps ownership; callers must not release it.
    IDirect3DDevice7 *device() const { return dev_; }

    // One frame: clear, begin, the passes of the match frame, end.
    void Frame()
    {
        IDirect3DDevice7 *d = dev_;
        // Target cleared to black and depth to 1.0, the far end.
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        d->BeginScene();
        // Identity world for the sky and for the sprite visibility tests.
        D3DMATRIX id;
        D3DUtil_SetIdentityMatrix(id);

        // Sky: depth off, full ambient, light off.
        d->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE);
        // The sky draws with no depth test or write, so it hides nothing drawn later.
        d->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, FALSE);
        d->SetRenderState(D3DRENDERSTATE_AMBIENT, 0xFFFFFFFF);
        d->LightEnable(0, FALSE);
        d->SetTransform(D3DTRANSFORMSTATE_WORLD, &id);
        d->SetMaterial(&white_);
        d->SetTexture(0, backdrop_tex_);
        DrawMesh(backdrop_);
        // The blend factors are ONE/ONE from SetGameSceneStates, so stars add to the backdrop;
        // with the texture removed their colour is the material's alone.
        d->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
        d->SetTexture(0, nullptr);
        for (size_t i = 0; i < star_clusters_.size(); ++i) {
            d->SetMaterial(&star_materials_[i]);
            d->DrawPrimitive(D3DPT_POINTLIST, D3DFVF_VERTEX, star_clusters_[i].data(), (DWORD)star_clusters_[i].size(), 0);
        }
        // Back to the dim ambient and light SetupScene set for lit objects.
        d->SetRenderState(D3DRENDERSTATE_AMBIENT, 0x22222222);
        d->LightEnable(0, TRUE);
        d->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);

        // Planet and clouds.
        D3DMATRIX planet;
        // The planet centre lies 14000 away and its radius is 7000; depth is still off, so planet
        // and clouds cover what came before in draw order.
        D3DUtil_SetTranslateMatrix(planet, 3000.0f, -5200.0f, 14000.0f);
        d->SetTransform(D3DTRANSFORMSTATE_WORLD, &planet);
        d->SetMaterial(&white_);
        d->SetTexture(0, planet_tex_);
        DrawMesh(planet_);
        d->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
        d->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
        d->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
        D3DMATRIX scale, clouds;
        D3DUtil_SetScaleMatrix(scale, 1.05f, 1.05f, 1.05f);
        // Scaled about the planet centre before the move, so the cloud shell has radius 7350.
        clouds = scale * planet;
        d->SetTransform(D3DTRANSFORMSTATE_WORLD, &clouds);
        d->SetTexture(0, cloud_tex_);
        DrawMesh(planet_);
        // ONE/ONE is restored so the sprite pass later blends additively.
        d->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
        d->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
        d->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);

        // Solid objects with depth and fog.
        d->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_TRUE);
        // From here solids test and write depth against the 1.0 cleared above.
        d->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
        d->SetRenderState(D3DRENDERSTATE_FOGENABLE, TRUE);
        d->SetMaterial(&hull_);
        d->SetTexture(0, ship_tex_);
        for (D3DMATRIX &m : ships_) {
            DWORD status = 0;
            D3DVECTOR c(0, 0, 0);
            float r = 120.0f;
            d->SetTransform(D3DTRANSFORMSTATE_WORLD, &m);
            // Tests a 120-unit sphere round the ship centre under the current world, view and
            // projection; the ship is skipped when the status reports the sphere outside a
            // clipping plane.
            d->ComputeSphereVisibility(&c, &r, 1, 0, &status);
            if (status & D3DSTATUS_CLIPINTERSECTIONALL)
                continue;
            DrawMesh(ship_);
        }
        d->SetMaterial(&rock_);
        d->SetTexture(0, rock_tex_);
        // Asteroid i uses mesh i and matrix i; both vectors are filled together in Build, so their
        // lengths match.
        for (size_t i = 0; i < asteroids_.size(); ++i) {
            d->SetTransform(D3DTRANSFORMSTATE_WORLD, &asteroids_[i]);
            DrawMesh(asteroid_meshes_[i]);
        }

        // Blended pass: additive sprites, no depth writes, full ambient.
        d->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, FALSE);
        // Depth test still on, writes off: solids hide sprites, but sprites never hide each other,
        // and ONE/ONE makes their order irrelevant.
        d->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
        d->SetRenderState(D3DRENDERSTATE_AMBIENT, 0xFFFFFFFF);
        d->LightEnable(0, FALSE);
        d->SetTexture(0, flare_tex_);
        for (Sprite &s : sprites_) {
            // centre is already in world space, so the world must be identity before the
            // visibility test and only afterwards set to s.world.
            d->SetTransform(D3DTRANSFORMSTATE_WORLD, &id);
            DWORD status = 0;
            D3DVECTOR c = s.centre;
            float r = s.size;
            d->ComputeSphereVisibility(&c, &r, 1, 0, &status);
            if (status & D3DSTATUS_CLIPINTERSECTIONALL)
                continue;
            d->SetMaterial(&s.material);
            d->SetTransform(D3DTRANSFORMSTATE_WORLD, &s.world);
            d->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_VERTEX, (LPVOID)s.quad, 4, 0);
        }
        d->SetRenderState(D3DRENDERSTATE_AMBIENT, 0x22222222);
        d->LightEnable(0, TRUE);

        // HUD quads in front of the eye, depth and fog off.
        d->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE);
        // Depth off and drawn last, so the HUD lies over everything; fog off keeps its colour at
        // full strength.
        d->SetRenderState(D3DRENDERSTATE_FOGENABLE, FALSE);
        d->SetMaterial(&hud_);
        d->SetTexture(0, hud_tex_);
        for (D3DMATRIX &m : hud_quads_) {
            d->SetTransform(D3DTRANSFORMSTATE_WORLD, &m);
            d->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_VERTEX, (LPVOID)hud_quad_, 4, 0);
        }
        d->EndScene();
    }

    // The target's pixels as 0x00RRGGBB, rows top to bottom.
    std::vector<uint32_t> Pixels() const
    {
        std::vector<uint32_t> out;
        DDSURFACEDESC2 ld;
        D3DUtil_InitSurfaceDesc(ld);
        // A failed lock returns an empty vector.
        if (FAILED(target_->Lock(nullptr, &ld, DDLOCK_WAIT | DDLOCK_READONLY, nullptr)))
            return out;
        out.resize((size_t)w_ * h_);
        // Row-major; LockedRgb reads both the 32-bit and the 5-6-5 target formats.
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x)
                out[(size_t)y * w_ + x] = vxd3dtarget::LockedRgb(ld, x, y);
        target_->Unlock(nullptr);
        return out;
    }

private:
    void DrawMesh(Mesh &m)
    {
        // The whole mesh goes in one indexed triangle-list call.
        dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DFVF_VERTEX, m.v.data(), (DWORD)m.v.size(), m.idx.data(),
                                   (DWORD)m.idx.size(), 0);
    }

    // The fixed states of the game's scene set-up.
    void SetupScene()
    {
        IDirect3DDevice7 *d = dev_;
        // The view looks slightly off the z axis, along (0.05, 0.02, 1).
        vxd3dtarget::SetGameSceneStates(d, D3DVECTOR(0.05f, 0.02f, 1));
        d->SetRenderState(D3DRENDERSTATE_AMBIENT, 0x22222222);
        d->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_TRUE);
        d->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
        d->SetRenderState(D3DRENDERSTATE_DITHERENABLE, TRUE);
        d->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_LINEAR);
        D3DLIGHT7 light;
        // A directional light set from (-400, -200, 400), enabled as light 0.
        D3DUtil_InitLight(light, D3DLIGHT_DIRECTIONAL, -400.0f, -200.0f, 400.0f);
        d->SetLight(0, &light);
        d->LightEnable(0, TRUE);
    }

    int w_, h_;
    vxd3dtarget::D3DTarget made_;
    IDirectDraw7 *dd_ = nullptr;
    IDirectDrawSurface7 *target_ = nullptr;
    IDirect3DDevice7 *dev_ = nullptr;
    IDirectDrawSurface7 *backdrop_tex_ = nullptr, *planet_tex_ = nullptr, *cloud_tex_ = nullptr, *ship_tex_ = nullptr,
                        *rock_tex_ = nullptr, *flare_tex_ = nullptr, *hud_tex_ = nullptr;
    // Must stay in the order of Tex, since the constructor fills textures_[t] with texture t.
    IDirectDrawSurface7 **textures_[kTexCount] = {&backdrop_tex_, &planet_tex_, &cloud_tex_, &ship_tex_,
                                                  &rock_tex_,     &flare_tex_,  &hud_tex_};
};

}  // namespace vxbench
