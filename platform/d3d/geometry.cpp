// Transform, lighting, fog, clipping and viewport mapping.
#include "d3d/geometry.h"
#include "d3d/vertices_wide.h"

#include <cmath>
#include <cstring>

namespace vxd3d {
namespace {

// Scales one 8-bit colour channel to [0, 1]: 255 becomes 1.0 and 128 becomes about 0.502.
constexpr float kInv255 = 1.0f / 255.0f;
// Screen coordinates may reach this far past the viewport before a
// triangle is clipped at the sides; the rasterizer's scissor does the rest.
constexpr float kGuardPixels = 8192.0f;

// A sum of colours without alpha, here the ambient parts of all the lights.
struct Color3 {
    float r, g, b;
};

// Unpacks a packed colour word with red in bits 16-23, green in 8-15, blue in 0-7 and alpha in
// 24-31, each scaled to [0, 1]. For example, 0x80FF0000 gives r 1, g 0, b 0 and a about 0.502.
inline D3DCOLORVALUE FromD3DColor(DWORD c)
{
    return {((c >> 16) & 255) * kInv255, ((c >> 8) & 255) * kInv255, (c & 255) * kInv255, (c >> 24) * kInv255};
}

// NaN becomes 0.
inline float Clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// Inverse transpose of the upper 3x3 block: how normals transform.
void NormalMatrix(const D3DMATRIX &m, float out[3][3])
{
    // a to i name the upper 3x3 block, row by row.
    float a = m._11, b = m._12, c = m._13, d = m._21, e = m._22, f = m._23, g = m._31, h = m._32, i = m._33;
    // A, B and C are the cofactors of the first row. They serve twice: in the determinant's
    // expansion along that row, and as the first row of the result.
    float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    float det = a * A + b * B + c * C;
    // When the block is singular or nearly so (a zero scale on one axis, for instance), the block
    // is copied as it stands rather than divided by a determinant near zero.
    if (std::fabs(det) < 1e-30f) {
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                out[r][k] = m(r, k);
        return;
    }
    // One reciprocal, and then nine multiplications.
    float inv = 1.0f / det;
    // Cofactor matrix / det is the inverse transpose.
    out[0][0] = A * inv;
    out[0][1] = B * inv;
    out[0][2] = C * inv;
    // The remaining cofactors, with alternating signs. The transpose of the inverse equals the
    // cofactor matrix over det, so no transpose step is needed.
    out[1][0] = -(b * i - c * h) * inv;
    out[1][1] = (a * i - c * g) * inv;
    out[1][2] = -(a * h - b * g) * inv;
    out[2][0] = (b * f - c * e) * inv;
    out[2][1] = -(a * f - c * d) * inv;
    out[2][2] = (a * e - b * d) * inv;
}

// Gives the share of the vertex's own colour that survives fog: 1 means no fog and 0 means all
// fog. A nonzero table mode takes precedence over the vertex mode.
float FogFactor(const GeomState &g, float depth)
{
    int mode = g.fog_table_mode != 0 ? g.fog_table_mode : g.fog_vertex_mode;
    switch (mode) {
    // For example, start 10, end 110 and depth 60 give (110 - 60) / 100 = 0.5.
    case 3: {  // LINEAR
        float span = g.fog_end - g.fog_start;
        // With start equal to end the ramp becomes a step at fog_end, which avoids dividing by
        // zero.
        if (span == 0.0f)
            return depth < g.fog_end ? 1.0f : 0.0f;
        return Clamp01((g.fog_end - depth) / span);
    }
    // Exponential: density 0.1 at depth 10 gives e^-1, about 0.368.
    case 1:
        return Clamp01(std::exp(-g.fog_density * depth));
    // Squared exponential: density 0.1 gives e^-1 at depth 10 but e^-4, about 0.018, at depth 20.
    case 2: {
        float k = g.fog_density * depth;
        return Clamp01(std::exp(-k * k));
    }
    // Mode 0 and any unknown mode leave the colour unfogged.
    default:
        return 1.0f;
    }
}

// Clip planes as distances (>= 0 inside).
enum { P_LEFT, P_RIGHT, P_BOTTOM, P_TOP, P_NEAR, P_FAR, P_COUNT };

// Multipliers on w for the side planes. They widen those planes so that a triangle is clipped at
// the sides only once it reaches kGuardPixels past the viewport.
struct Guard {
    float gx, gy;
};

// Example: width 640 gives gx = 1 + 16384 / 640 = 26.6. NDC x = 26.6 maps to vpx + 27.6 * 320 =
// vpx + 8832, which is 8192 pixels past the right edge. A zero width or height counts as 1 so the
// division stays finite.
inline Guard GuardOf(const GeomState &g)
{
    float w = g.viewport.dwWidth > 0 ? (float)g.viewport.dwWidth : 1.0f;
    float h = g.viewport.dwHeight > 0 ? (float)g.viewport.dwHeight : 1.0f;
    return {1.0f + 2.0f * kGuardPixels / w, 1.0f + 2.0f * kGuardPixels / h};
}

// Signed distance in clip space against one plane, where 0 or more means inside. The sides are
// widened by the guard, the near plane is z >= 0 and the far plane is z <= w.
inline float PlaneDist(int p, const ClipVertex &v, const Guard &gd)
{
    switch (p) {
    case P_LEFT: return v.x + gd.gx * v.w;
    case P_RIGHT: return gd.gx * v.w - v.x;
    case P_BOTTOM: return v.y + gd.gy * v.w;
    case P_TOP: return gd.gy * v.w - v.y;
    case P_NEAR: return v.z;
    default: return v.w - v.z;
    }
}

// Sets bit p for each plane the vertex lies outside of. A result of 0 means inside all six.
inline unsigned Outcode(const ClipVertex &v, const Guard &gd)
{
    unsigned code = 0;
    for (int p = 0; p < P_COUNT; ++p)
        if (PlaneDist(p, v, gd) < 0.0f)
            code |= 1u << p;
    return code;
}

// t = 0 gives a and t = 1 gives b. Every attribute is interpolated linearly in clip space, before
// the divide by w.
inline ClipVertex Lerp(const ClipVertex &a, const ClipVertex &b, float t)
{
    ClipVertex r;
    auto L = [t](float x, float y) { return x + (y - x) * t; };
    r.x = L(a.x, b.x);
    r.y = L(a.y, b.y);
    r.z = L(a.z, b.z);
    r.w = L(a.w, b.w);
    r.r = L(a.r, b.r);
    r.g = L(a.g, b.g);
    r.b = L(a.b, b.b);
    r.a = L(a.a, b.a);
    r.sr = L(a.sr, b.sr);
    r.sg = L(a.sg, b.sg);
    r.sb = L(a.sb, b.sb);
    r.fog = L(a.fog, b.fog);
    r.u = L(a.u, b.u);
    r.v = L(a.v, b.v);
    // The new vertex is marked as not yet on screen. The nonzero outcode makes ToScreen divide by
    // w, instead of reading sx, sy and sz, which Lerp leaves unset.
    r.pretransformed = false;
    r.outcode = ~0u;  // screen position not computed
    r.offscreen = 0;
    return r;
}

// Maps a clip vertex to a raster vertex in one of three ways. Pre-transformed vertices are copied
// as they are. Vertices that were inside the guard reuse the screen position ProcessVertices
// already computed. All others, such as clipped vertices, are divided by w and mapped into the
// viewport here.
inline void ToScreen(const GeomState &g, const ClipVertex &c, RasterVertex &r)
{
    if (c.pretransformed) {
        r.x = c.x;
        r.y = c.y;
        r.z = c.z;
        // For pre-transformed input, w already holds the reciprocal of w.
        r.rhw = c.w;
    } else if (c.outcode == 0) {
        r.x = c.sx;
        r.y = c.sy;
        r.z = c.sz;
        r.rhw = c.rhw;
    } else {
        const D3DVIEWPORT7 &vp = g.viewport;
        float rhw = 1.0f / c.w;
        r.x = (float)vp.dwX + (1.0f + c.x * rhw) * (0.5f * (float)vp.dwWidth);
        r.y = (float)vp.dwY + (1.0f - c.y * rhw) * (0.5f * (float)vp.dwHeight);
        // z / w in [0, 1] is mapped onto [dvMinZ, dvMaxZ].
        r.z = vp.dvMinZ + c.z * rhw * (vp.dvMaxZ - vp.dvMinZ);
        r.rhw = rhw;
    }
    r.r = c.r;
    r.g = c.g;
    r.b = c.b;
    r.a = c.a;
    r.sr = c.sr;
    r.sg = c.sg;
    r.sb = c.sb;
    r.fog = c.fog;
    r.u = c.u;
    r.v = c.v;
}

// Made in place at the end of `out`: a vertex made on the stack and copied
// there would be read back in wider moves than it was written in, which
// the processor cannot forward from its stores, and waits for.
inline void PutScreen(const GeomState &g, const ClipVertex &c, ScreenVertices &out)
{
    ToScreen(g, c, out.emplace_back());
}

// Signed area, positive for clockwise on screen (y down).
inline double Area(const RasterVertex *v, int n)
{
    // Shoelace sum, computed in double. The result is twice the area. For example, (0,0), (10,0),
    // (0,10) gives 100, which is clockwise with y pointing down.
    double s = 0.0;
    for (int i = 0; i < n; ++i) {
        const RasterVertex &a = v[i], &b = v[(i + 1) % n];
        s += (double)a.x * b.y - (double)b.x * a.y;
    }
    return s;
}

// A zero-area triangle is always dropped. Cull mode 3 drops negative areas (counter-clockwise) and
// cull mode 2 drops positive ones; any other mode keeps both windings.
inline bool Culled(const GeomState &g, double area)
{
    if (area == 0.0)
        return true;
    if (g.cull == 3)  // CCW
        return area < 0.0;
    if (g.cull == 2)  // CW
        return area > 0.0;
    return false;
}

// A directional light in world space: direction toward the light, normalised.
struct WorldLight {
    // Points from the surface toward the light, because the light's direction is negated and
    // normalised when the light is gathered.
    D3DVECTOR dir;
    D3DCOLORVALUE diffuse, specular, ambient;
};

// The wide path's share of a draw's vertices (see vertices_wide.h): those
// of whole blocks of eight, when the draw's format and states are the ones
// it takes; 0 otherwise.
size_t ProcessVerticesWideIfItApplies(const GeomState &g, DWORD fvf, const void *vertices, DWORD count,
                                      const D3DMATRIX &wv, const D3DMATRIX &wvp, const float nm[3][3], bool light,
                                      const D3DCOLORVALUE &scene_ambient, const Color3 &light_ambient,
                                      const WorldLight *lights, int nl, bool specular, const Guard &guard,
                                      ClipVertex *out)
{
    // Only the D3DFVF_VERTEX format takes this path, without specular lighting, with at least
    // eight vertices, and only while WideVerticesRun() is true. Everything else returns 0 and is
    // handled by the scalar loop.
    if (fvf != D3DFVF_VERTEX || specular || count < 8 || !WideVerticesRun())
        return 0;
    WideVertexState s;
    // Linear fog is accepted only without range fog and with a nonzero span. The exponential
    // modes, and the step case of FogFactor, stay on the scalar loop.
    if (g.fog) {
        const int mode = g.fog_table_mode != 0 ? g.fog_table_mode : g.fog_vertex_mode;
        if (mode == 3) {
            if (g.range_fog || g.fog_end - g.fog_start == 0.0f)
                return 0;
            s.fog = true;
            s.fog_start = g.fog_start;
            s.fog_end = g.fog_end;
        } else if (mode != 0) {
            return 0;
        }
    }
    // Pointers into the caller's matrices, which outlive this call.
    s.wvp = &wvp;
    s.wv = &wv;
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            s.nm[r][k] = nm[r][k];
    s.normalize = g.normalize_normals;
    s.gx = guard.gx;
    s.gy = guard.gy;
    const D3DVIEWPORT7 &vp = g.viewport;
    s.vpx = (float)vp.dwX;
    s.vpy = (float)vp.dwY;
    // The same viewport constants and pixel-centre bounds as the scalar loop, so both paths give
    // equal sx, sy and offscreen bits.
    s.vhw = 0.5f * (float)vp.dwWidth;
    s.vhh = 0.5f * (float)vp.dwHeight;
    s.min_z = vp.dvMinZ;
    s.vdz = vp.dvMaxZ - vp.dvMinZ;
    s.left = s.vpx - 1.0f;
    s.right = s.vpx + (float)vp.dwWidth;
    s.top = s.vpy - 1.0f;
    s.bottom = s.vpy + (float)vp.dwHeight;
    s.light = light;
    // Without vertex colours, pick falls back to the material for all four sources. The base
    // colour and each light's diffuse product can therefore be folded into constants once per
    // draw.
    if (light) {
        // Without vertex colours every source is the material.
        const D3DMATERIAL7 &m = g.material;
        s.base_r = m.emissive.r + (scene_ambient.r + light_ambient.r) * m.ambient.r;
        s.base_g = m.emissive.g + (scene_ambient.g + light_ambient.g) * m.ambient.g;
        s.base_b = m.emissive.b + (scene_ambient.b + light_ambient.b) * m.ambient.b;
        s.alpha = m.diffuse.a;
        s.lights = nl;
        // nl is at most 16, the limit kept when the lights were gathered.
        for (int k = 0; k < nl; ++k)
            s.light_of[k] = {lights[k].dir.x,
                             lights[k].dir.y,
                             lights[k].dir.z,
                             lights[k].diffuse.r * m.diffuse.r,
                             lights[k].diffuse.g * m.diffuse.g,
                             lights[k].diffuse.b * m.diffuse.b};
    }
    // Fills out[0, done) and returns done. The scalar loop carries on from there.
    return ProcessVerticesWide(s, vertices, count, out);
}

}  // namespace

// Bytes per vertex for a format, or 0 when the position is neither XYZ nor XYZRHW, or when there
// are more than eight texture sets. Example: XYZ | NORMAL | DIFFUSE | TEX1 gives 12 + 12 + 4 + 8 =
// 36.
unsigned FvfStride(DWORD fvf)
{
    unsigned s = 0;
    DWORD pos = fvf & 0x00E;
    if (pos == D3DFVF_XYZ)
        s += 12;
    else if (pos == D3DFVF_XYZRHW)
        s += 16;
    else
        return 0;
    if (fvf & D3DFVF_NORMAL)
        s += 12;
    if (fvf & D3DFVF_RESERVED1)
        s += 4;
    if (fvf & D3DFVF_DIFFUSE)
        s += 4;
    if (fvf & D3DFVF_SPECULAR)
        s += 4;
    // The texture-set count sits in bits 8-11. Each set is counted as two floats.
    unsigned tex = (fvf >> 8) & 15;
    if (tex > 8)
        return 0;
    s += 8 * tex;
    return s;
}

bool ProcessVertices(const GeomState &g, DWORD fvf, const void *vertices, DWORD count, ClipVertices &out)
{
    unsigned stride = FvfStride(fvf);
    // A zero stride means the format is not accepted, and ProcessDraw then fails the whole draw.
    if (stride == 0 || !vertices)
        return false;
    // One ClipVertex per input vertex, in the same order, so a draw's indices address them
    // directly.
    out.resize(count);
    const bool rhw_in = (fvf & 0x00E) == D3DFVF_XYZRHW;
    const bool has_normal = (fvf & D3DFVF_NORMAL) != 0;
    const bool has_diffuse = (fvf & D3DFVF_DIFFUSE) != 0;
    const bool has_specular = (fvf & D3DFVF_SPECULAR) != 0;
    const bool has_tex = ((fvf >> 8) & 15) > 0;
    // Offsets follow the order FvfStride adds the fields in. Example: XYZ | DIFFUSE | TEX1 gives
    // diffuse at 12 and both specular and texture at 16.
    const unsigned off_normal = rhw_in ? 16 : 12;
    const unsigned off_diffuse = off_normal + (has_normal ? 12 : 0) + ((fvf & D3DFVF_RESERVED1) ? 4 : 0);
    const unsigned off_specular = off_diffuse + (has_diffuse ? 4 : 0);
    const unsigned off_tex = off_specular + (has_specular ? 4 : 0);

    // Row vectors: a position goes through world, then view, then projection.
    const D3DMATRIX wv = g.world * g.view;
    const D3DMATRIX wvp = wv * g.proj;
    float nm[3][3];
    // Normals are taken into world space only, where the light directions and the eye are also
    // expressed.
    NormalMatrix(g.world, nm);
    // Pre-transformed vertices are never lit.
    const bool light = g.lighting && !rhw_in;
    const D3DCOLORVALUE scene_ambient = FromD3DColor(g.ambient);

    WorldLight lights[16];
    int nl = 0;
    Color3 light_ambient{0, 0, 0};
    // The ambient of every light is summed, whatever its type, including lights past the
    // sixteenth. Only directional lights with a nonzero direction are kept for diffuse and
    // specular, at most 16 of them.
    if (light) {
        for (size_t i = 0; i < g.light_count; ++i) {
            const D3DLIGHT7 &l = g.lights[i];
            light_ambient.r += l.dcvAmbient.r;
            light_ambient.g += l.dcvAmbient.g;
            light_ambient.b += l.dcvAmbient.b;
            if (l.dltType != D3DLIGHT_DIRECTIONAL || nl == 16)
                continue;
            float m = Magnitude(l.dvDirection);
            if (m <= 0.0f)
                continue;
            lights[nl++] = {-l.dvDirection / m, l.dcvDiffuse, l.dcvSpecular, l.dcvAmbient};
        }
    }
    // Eye position in world space, for local-viewer specular.
    D3DVECTOR eye(0, 0, 0);
    // Specular needs lighting, the specular state and a positive material power.
    bool want_spec_light = light && g.specular && g.material.power > 0.0f;
    if (want_spec_light) {
        // Inverse of the affine view matrix: eye = -t x R^T.
        const D3DMATRIX &v = g.view;
        // For a view matrix with rotation R and translation row t, the inverse's translation is -t
        // R^T, which is the eye's world position.
        eye = D3DVECTOR(-(v._41 * v._11 + v._42 * v._12 + v._43 * v._13),
                        -(v._41 * v._21 + v._42 * v._22 + v._43 * v._23),
                        -(v._41 * v._31 + v._42 * v._32 + v._43 * v._33));
    }

    const Guard guard = GuardOf(g);
    const float vpx = (float)g.viewport.dwX, vpy = (float)g.viewport.dwY;
    const float vhw = 0.5f * (float)g.viewport.dwWidth, vhh = 0.5f * (float)g.viewport.dwHeight;
    const float vdz = g.viewport.dvMaxZ - g.viewport.dvMinZ;
    // Pixel centres lie from vpx to vpx + width - 1 (and so down): a
    // position a pixel further out snaps outside them.
    const float left = vpx - 1.0f, right = vpx + (float)g.viewport.dwWidth;
    const float top = vpy - 1.0f, bottom = vpy + (float)g.viewport.dwHeight;
    const uint8_t *base = (const uint8_t *)vertices;
    // The wide path runs first on whole blocks. The loop below handles the rest, including any
    // tail of fewer than eight vertices.
    const DWORD done = (DWORD)ProcessVerticesWideIfItApplies(g, fvf, vertices, count, wv, wvp, nm, light,
                                                            scene_ambient, light_ambient, lights, nl,
                                                            want_spec_light, guard, out.data());
    for (DWORD i = done; i < count; ++i) {
        const uint8_t *p = base + (size_t)i * stride;
        float pos[4];
        // Reads x, y, z, and rhw as well when the vertex is pre-transformed.
        std::memcpy(pos, p, rhw_in ? 16 : 12);
        ClipVertex &o = out[i];
        o.pretransformed = rhw_in;
        // Without vertex colours, diffuse defaults to opaque white and specular to black with
        // alpha 0.
        D3DCOLORVALUE vd{1, 1, 1, 1}, vs{0, 0, 0, 0};
        if (has_diffuse) {
            DWORD c;
            std::memcpy(&c, p + off_diffuse, 4);
            vd = FromD3DColor(c);
        }
        if (has_specular) {
            DWORD c;
            std::memcpy(&c, p + off_specular, 4);
            vs = FromD3DColor(c);
        }
        if (has_tex) {
            // Only the first texture set is read.
            std::memcpy(&o.u, p + off_tex, 4);
            std::memcpy(&o.v, p + off_tex + 4, 4);
        } else {
            o.u = o.v = 0.0f;
        }

        float eye_z = 0.0f;
        // Pre-transformed vertices already hold screen x, y and z and rhw. Outcode 0 marks them as
        // inside.
        if (rhw_in) {
            o.x = pos[0];
            o.y = pos[1];
            o.z = pos[2];
            o.w = pos[3];
            o.outcode = 0;
            o.offscreen = 0;
            // Pre-transformed vertices carry their fog in the specular alpha.
            o.fog = has_specular ? vs.a : 1.0f;
        } else {
            float x = pos[0], y = pos[1], z = pos[2];
            // Clip position is (x, y, z, 1) times wvp.
            o.x = x * wvp._11 + y * wvp._21 + z * wvp._31 + wvp._41;
            o.y = x * wvp._12 + y * wvp._22 + z * wvp._32 + wvp._42;
            o.z = x * wvp._13 + y * wvp._23 + z * wvp._33 + wvp._43;
            o.w = x * wvp._14 + y * wvp._24 + z * wvp._34 + wvp._44;
            // View-space depth, used for fog.
            eye_z = x * wv._13 + y * wv._23 + z * wv._33 + wv._43;
            o.outcode = Outcode(o, guard);
            o.offscreen = 0;
            // Only vertices inside the guard get screen positions here; the rest get them after
            // clipping. The offscreen bits are 1 left of, 2 right of, 4 above and 8 below the
            // viewport's pixel centres. For example, width 640 at vpx 0 with sx = -1.5 sets bit 1.
            if (o.outcode == 0) {
                float rhw = 1.0f / o.w;
                o.rhw = rhw;
                o.sx = vpx + (1.0f + o.x * rhw) * vhw;
                o.sy = vpy + (1.0f - o.y * rhw) * vhh;
                o.sz = g.viewport.dvMinZ + o.z * rhw * vdz;
                o.offscreen = (o.sx < left) | (o.sx > right) << 1 | (o.sy < top) << 2 | (o.sy > bottom) << 3;
            }
            if (g.fog) {
                float depth = eye_z;
                // Range fog uses the straight-line distance from the eye rather than depth along
                // the view axis.
                if (g.range_fog) {
                    float ex = x * wv._11 + y * wv._21 + z * wv._31 + wv._41;
                    float ey = x * wv._12 + y * wv._22 + z * wv._32 + wv._42;
                    depth = std::sqrt(ex * ex + ey * ey + eye_z * eye_z);
                }
                o.fog = FogFactor(g, depth);
            } else {
                o.fog = 1.0f;
            }
        }

        if (light) {
            const bool cv = g.color_vertex;
            // Source 1 takes the vertex diffuse and source 2 the vertex specular, but only when
            // colour-vertex is on and the vertex has that colour; otherwise the material's value
            // is used.
            auto pick = [&](int source, const D3DCOLORVALUE &mat) -> D3DCOLORVALUE {
                if (cv && source == 1 && has_diffuse)
                    return vd;
                if (cv && source == 2 && has_specular)
                    return vs;
                return mat;
            };
            const D3DCOLORVALUE md = pick(g.diffuse_source, g.material.diffuse);
            const D3DCOLORVALUE ma = pick(g.ambient_source, g.material.ambient);
            const D3DCOLORVALUE me = pick(g.emissive_source, g.material.emissive);
            const D3DCOLORVALUE ms = pick(g.specular_source, g.material.specular);
            // Emissive plus the scene and light ambients, times the ambient colour.
            float r = me.r + (scene_ambient.r + light_ambient.r) * ma.r;
            float gg = me.g + (scene_ambient.g + light_ambient.g) * ma.g;
            float b = me.b + (scene_ambient.b + light_ambient.b) * ma.b;
            float sr = 0, sg = 0, sb = 0;
            // Without a normal or a directional light, only the base colour remains.
            if (has_normal && nl > 0) {
                float n[3];
                std::memcpy(n, p + off_normal, 12);
                // The normal, as a row vector, times the normal matrix.
                D3DVECTOR N(n[0] * nm[0][0] + n[1] * nm[1][0] + n[2] * nm[2][0],
                            n[0] * nm[0][1] + n[1] * nm[1][1] + n[2] * nm[2][1],
                            n[0] * nm[0][2] + n[1] * nm[1][2] + n[2] * nm[2][2]);
                if (g.normalize_normals) {
                    float m = Magnitude(N);
                    if (m > 0.0f)
                        N /= m;
                }
                D3DVECTOR P;
                if (want_spec_light) {
                    P = D3DVECTOR(pos[0] * g.world._11 + pos[1] * g.world._21 + pos[2] * g.world._31 + g.world._41,
                                  pos[0] * g.world._12 + pos[1] * g.world._22 + pos[2] * g.world._32 + g.world._42,
                                  pos[0] * g.world._13 + pos[1] * g.world._23 + pos[2] * g.world._33 + g.world._43);
                }
                for (int k = 0; k < nl; ++k) {
                    // d is the cosine between the normal and the light. Lights behind the surface
                    // add nothing.
                    float d = DotProduct(N, lights[k].dir);
                    if (d <= 0.0f)
                        continue;
                    r += lights[k].diffuse.r * md.r * d;
                    gg += lights[k].diffuse.g * md.g * d;
                    b += lights[k].diffuse.b * md.b * d;
                    if (want_spec_light) {
                        // With a local viewer, V runs from the vertex to the eye. Otherwise it is
                        // the negated third column of the view matrix, the same for every vertex.
                        D3DVECTOR V = g.local_viewer ? eye - P : D3DVECTOR(0, 0, 0);
                        if (!g.local_viewer)
                            V = D3DVECTOR(-g.view._13, -g.view._23, -g.view._33);
                        float vm = Magnitude(V);
                        if (vm > 0.0f)
                            V /= vm;
                        // Half-vector between the view and light directions. Its cosine with the
                        // normal, raised to the material power, gives the highlight.
                        D3DVECTOR H = V + lights[k].dir;
                        float hm = Magnitude(H);
                        if (hm > 0.0f) {
                            float nh = DotProduct(N, H / hm);
                            if (nh > 0.0f) {
                                float s = std::pow(nh, g.material.power);
                                sr += lights[k].specular.r * ms.r * s;
                                sg += lights[k].specular.g * ms.g * s;
                                sb += lights[k].specular.b * ms.b * s;
                            }
                        }
                    }
                }
            }
            // Sums can exceed 1 and are clamped. Alpha comes from the chosen diffuse source alone.
            o.r = Clamp01(r);
            o.g = Clamp01(gg);
            o.b = Clamp01(b);
            o.a = Clamp01(md.a);
            o.sr = Clamp01(sr);
            o.sg = Clamp01(sg);
            o.sb = Clamp01(sb);
        } else {
            // Unlit vertices keep their own colours, or the defaults above.
            o.r = vd.r;
            o.g = vd.g;
            o.b = vd.b;
            o.a = vd.a;
            o.sr = vs.r;
            o.sg = vs.g;
            o.sb = vs.b;
        }
    }
    return true;
}

void EmitTriangle(const GeomState &g, const ClipVertex &a, const ClipVertex &b, const ClipVertex &c,
                  ScreenVertices &out)
{
    // Flat shading gives every vertex the first one's colours; otherwise
    // the vertices are used as they are, without a copy.
    ClipVertex flat[3];
    const ClipVertex *in[3] = {&a, &b, &c};
    // Flat shading copies all three vertices with the first one's colours and points in[] at the
    // copies.
    if (g.flat) {
        for (int i = 0; i < 3; ++i) {
            flat[i] = *in[i];
            flat[i].r = a.r;
            flat[i].g = a.g;
            flat[i].b = a.b;
            flat[i].a = a.a;
            flat[i].sr = a.sr;
            flat[i].sg = a.sg;
            flat[i].sb = a.sb;
            in[i] = &flat[i];
        }
    }
    // Pre-transformed triangles are never clipped, only culled by their area.
    if (a.pretransformed) {
        RasterVertex s[3];
        for (int i = 0; i < 3; ++i)
            ToScreen(g, *in[i], s[i]);
        if (Culled(g, Area(s, 3)))
            return;
        out.insert(out.end(), s, s + 3);
        return;
    }
    unsigned c0 = in[0]->outcode, c1 = in[1]->outcode, c2 = in[2]->outcode;
    // All three vertices outside the same plane: nothing is visible.
    if (c0 & c1 & c2)
        return;
    // All three lie inside the guard: no clipping is needed, and the positions already computed
    // are reused.
    if ((c0 | c1 | c2) == 0) {
        // Wholly beyond one side of the viewport: no pixel to draw.
        if (in[0]->offscreen & in[1]->offscreen & in[2]->offscreen)
            return;
        // Cull on the screen positions before building anything.
        double area = ((double)in[0]->sx * in[1]->sy - (double)in[1]->sx * in[0]->sy) +
                      ((double)in[1]->sx * in[2]->sy - (double)in[2]->sx * in[1]->sy) +
                      ((double)in[2]->sx * in[0]->sy - (double)in[0]->sx * in[2]->sy);
        if (Culled(g, area))
            return;
        PutScreen(g, *in[0], out);
        PutScreen(g, *in[1], out);
        PutScreen(g, *in[2], out);
        return;
    }
    const Guard gd = GuardOf(g);
    // Sutherland-Hodgman against the planes the triangle crosses.
    ClipVertex buf[2][12];
    int n = 3;
    for (int i = 0; i < 3; ++i)
        buf[0][i] = *in[i];
    int cur = 0;
    unsigned planes = c0 | c1 | c2;
    // Only the planes some vertex lies outside of are tested.
    for (int p = 0; p < P_COUNT && n > 0; ++p) {
        if (!(planes & (1u << p)))
            continue;
        ClipVertex *src = buf[cur], *dst = buf[cur ^ 1];
        int m = 0;
        for (int i = 0; i < n; ++i) {
            const ClipVertex &u = src[i], &v = src[(i + 1) % n];
            float du = PlaneDist(p, u, gd), dv = PlaneDist(p, v, gd);
            // Keeps u when it is inside, and adds the crossing point when the edge changes side.
            // Example: du 2 and dv -2 give t = 0.5, the midpoint.
            if (du >= 0.0f)
                dst[m++] = u;
            if ((du >= 0.0f) != (dv >= 0.0f) && m < 12)
                dst[m++] = Lerp(u, v, du / (du - dv));
            if (m >= 12)
                break;
        }
        n = m;
        cur ^= 1;
    }
    // Fewer than three vertices left means the triangle was clipped away.
    if (n < 3)
        return;
    RasterVertex s[12];
    for (int i = 0; i < n; ++i) {
        // Any vertex without a positive w, NaN included, drops the whole polygon.
        if (!(buf[cur][i].w > 0.0f))
            return;
        ToScreen(g, buf[cur][i], s[i]);
    }
    if (Culled(g, Area(s, n)))
        return;
    // Fans the convex polygon from its first vertex. A pentagon gives (0,1,2), (0,2,3) and
    // (0,3,4).
    for (int i = 1; i + 1 < n; ++i) {
        out.push_back(s[0]);
        out.push_back(s[i]);
        out.push_back(s[i + 1]);
    }
}

void EmitLine(const GeomState &g, const ClipVertex &a, const ClipVertex &b, ScreenVertices &out)
{
    // Pre-transformed lines are passed through unclipped.
    if (a.pretransformed) {
        PutScreen(g, a, out);
        PutScreen(g, b, out);
        return;
    }
    const Guard gd = GuardOf(g);
    ClipVertex u = a, v = b;
    // Clips against each plane in turn. Both ends outside one plane drops the line; otherwise the
    // outside end is moved onto the plane.
    for (int p = 0; p < P_COUNT; ++p) {
        float du = PlaneDist(p, u, gd), dv = PlaneDist(p, v, gd);
        if (du < 0.0f && dv < 0.0f)
            return;
        if (du < 0.0f)
            u = Lerp(u, v, du / (du - dv));
        else if (dv < 0.0f)
            v = Lerp(u, v, du / (du - dv));
    }
    if (!(u.w > 0.0f) || !(v.w > 0.0f))
        return;
    PutScreen(g, u, out);
    PutScreen(g, v, out);
}

void EmitPoint(const GeomState &g, const ClipVertex &a, ScreenVertices &out)
{
    // Points are not clipped at the sides. A point is dropped only when it is outside near or far,
    // or when w is not positive.
    if (!a.pretransformed && (a.z < 0.0f || a.z > a.w || !(a.w > 0.0f)))
        return;
    PutScreen(g, a, out);
}

// Vertices a draw gives before clipping. Examples: a list of 7 gives 6, a strip or fan of 5 gives
// 9, and a line strip of 4 gives 6. Points and other types count one each.
size_t ScreenVerticesGiven(D3DPRIMITIVETYPE type, DWORD count)
{
    switch (type) {
    case D3DPT_TRIANGLELIST: return count / 3 * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return count > 2 ? (size_t)(count - 2) * 3 : 0;
    case D3DPT_LINESTRIP: return count > 1 ? (size_t)(count - 1) * 2 : 0;
    case D3DPT_LINELIST: return count / 2 * 2;
    default: return count;
    }
}

bool ProcessDraw(const GeomState &g, D3DPRIMITIVETYPE type, DWORD fvf, const void *vertices, DWORD vertex_count,
                 const WORD *indices, DWORD count, ClipVertices &scratch, ScreenVertices &out)
{
    if (!ProcessVertices(g, fvf, vertices, vertex_count, scratch))
        return false;
    // With indices, each index picks a transformed vertex; without them, vertices are taken in
    // order.
    auto at = [&](DWORD i) -> const ClipVertex & { return scratch[indices ? indices[i] : i]; };
    // Room for what the draw gives unclipped, in one step: a new draw's
    // vertices grown one doubling at a time cost a burst of new draws an
    // allocation each.
    out.reserve(out.size() + ScreenVerticesGiven(type, count));
    switch (type) {
    case D3DPT_TRIANGLELIST:
        for (DWORD i = 0; i + 2 < count; i += 3)
            EmitTriangle(g, at(i), at(i + 1), at(i + 2), out);
        break;
    case D3DPT_TRIANGLESTRIP:
        // Every other triangle of a strip turns round to keep the winding.
        for (DWORD i = 0; i + 2 < count; ++i) {
            if (i & 1)
                EmitTriangle(g, at(i), at(i + 2), at(i + 1), out);
            else
                EmitTriangle(g, at(i), at(i + 1), at(i + 2), out);
        }
        break;
    case D3DPT_TRIANGLEFAN:
        // (i, i+1, 0) is a rotation of (0, i, i+1), so the winding is kept.
        for (DWORD i = 1; i + 1 < count; ++i)
            EmitTriangle(g, at(i), at(i + 1), at(0), out);
        break;
    case D3DPT_LINELIST:
        for (DWORD i = 0; i + 1 < count; i += 2)
            EmitLine(g, at(i), at(i + 1), out);
        break;
    case D3DPT_LINESTRIP:
        for (DWORD i = 0; i + 1 < count; ++i)
            EmitLine(g, at(i), at(i + 1), out);
        break;
    case D3DPT_POINTLIST:
        for (DWORD i = 0; i < count; ++i)
            EmitPoint(g, at(i), out);
        break;
    // Other types emit nothing, yet the draw still succeeds.
    default: break;
    }
    return true;
}

DWORD SphereVisibility(const D3DMATRIX &m, const D3DVECTOR &c, float radius)
{
    // Planes of the view volume in the sphere's own space, taken from the
    // columns of the combined matrix (clip = p x M).
    float col[4][4];
    // col[j] is column j of the matrix, so clip coordinate j is the point dotted with col[j].
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            col[j][i] = m(i, j);
    float planes[6][4];
    // Each plane as a, b, c, d with a point inside when a x + b y + c z + d >= 0.
    for (int i = 0; i < 4; ++i) {
        planes[0][i] = col[3][i] + col[0][i];  // left: x >= -w
        planes[1][i] = col[3][i] - col[0][i];  // right: x <= w
        planes[2][i] = col[3][i] - col[1][i];  // top: y <= w
        planes[3][i] = col[3][i] + col[1][i];  // bottom: y >= -w
        planes[4][i] = col[2][i];              // front: z >= 0
        planes[5][i] = col[3][i] - col[2][i];  // back: z <= w
    }
    static const DWORD union_bits[6] = {D3DCLIP_LEFT, D3DCLIP_RIGHT, D3DCLIP_TOP, D3DCLIP_BOTTOM, D3DCLIP_FRONT,
                                        D3DCLIP_BACK};
    static const DWORD inter_bits[6] = {D3DSTATUS_CLIPINTERSECTIONLEFT,   D3DSTATUS_CLIPINTERSECTIONRIGHT,
                                        D3DSTATUS_CLIPINTERSECTIONTOP,    D3DSTATUS_CLIPINTERSECTIONBOTTOM,
                                        D3DSTATUS_CLIPINTERSECTIONFRONT, D3DSTATUS_CLIPINTERSECTIONBACK};
    DWORD status = 0;
    for (int p = 0; p < 6; ++p) {
        const float *q = planes[p];
        // Dividing by the normal's length makes d a distance in the sphere's units. Degenerate
        // planes are skipped.
        float len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
        if (len <= 0.0f)
            continue;
        float d = (q[0] * c.x + q[1] * c.y + q[2] * c.z + q[3]) / len;
        // Example with radius 2: d = -3 lies wholly outside and sets both bits; d = 1 straddles
        // the plane and sets the union bit only; d = 5 sets nothing.
        if (d < -radius)
            status |= inter_bits[p] | union_bits[p];
        else if (d < radius)
            status |= union_bits[p];
    }
    return status;
}

}  // namespace vxd3d
