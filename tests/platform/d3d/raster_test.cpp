// The rasterizer on plain memory: fill convention, perspective-correct
// interpolation, band independence and 16-bit output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "d3d/content_bound.h"
#include "d3d/raster.h"
#include "d3d/span.h"

using namespace vxd3d;

namespace {

struct Buffers {
    int w, h;
    std::vector<uint32_t> color;
    std::vector<uint16_t> depth;
    RasterTarget target;

    Buffers(int width, int height) : w(width), h(height), color(width * height, 0), depth(width * height, 0xFFFF)
    {
        target.color = {(uint8_t *)color.data(), width * 4, width, height, PixelFmt::XRGB8888};
        target.depth = {(uint8_t *)depth.data(), width * 2, width, height, 2};
    }
    uint32_t at(int x, int y) const { return color[y * w + x] & 0x00FFFFFF; }
    RasterClip clip() const
    {
        RasterClip c;
        c.x1 = w;
        c.y1 = h;
        return c;
    }
};

RasterVertex V(float x, float y, float r = 1, float g = 1, float b = 1, float rhw = 1, float z = 0.5f)
{
    RasterVertex v{};
    v.x = x;
    v.y = y;
    v.z = z;
    v.rhw = rhw;
    v.r = r;
    v.g = g;
    v.b = b;
    v.a = 1;
    v.fog = 1;
    return v;
}

// A tightly packed 32-bit texture.
TextureView ViewOf(const std::vector<uint32_t> &texels, int w, int h, PixelFmt fmt)
{
    TextureView view;
    view.bits = (const uint8_t *)texels.data();
    view.pitch = w * 4;
    view.width = w;
    view.height = h;
    view.fmt = fmt;
    return view;
}

// Numbers of a fixed sequence for randomised cases.
struct Lcg {
    uint32_t s;
    uint32_t Next() { return s = s * 1664525u + 1013904223u; }
    float Unit() { return (float)(Next() >> 8) / 16777216.0f; }
    int Below(int n) { return (int)((Next() >> 8) % (uint32_t)n); }
};

PixelState Additive()
{
    PixelState s;
    s.z_enable = false;
    s.alpha_blend = true;
    s.src_blend = 2;  // ONE
    s.dst_blend = 2;  // ONE
    return s;
}

// A textured state blended as sprites and effects are: added (ONE, ONE)
// or by the texel's alpha, wrapped or clamped, filtered or not.
PixelState TexturedBlend(const TextureView *texture, bool additive, bool clamp, bool bilinear)
{
    PixelState s;
    s.alpha_blend = true;
    s.src_blend = additive ? 2 : 5;  // ONE or SRCALPHA
    s.dst_blend = additive ? 2 : 6;  // ONE or INVSRCALPHA
    s.texture = texture;
    s.address_u = s.address_v = clamp ? 3 : 1;
    s.mag_filter = s.min_filter = bilinear ? 2 : 1;
    return s;
}

}  // namespace

// A rectangle whose edges run through pixel centres, drawn as two
// triangles: the left and top edges are inside, the right and bottom edges
// outside, and the shared diagonal is drawn once (additive blending would
// show a second hit).
TEST(Raster, TopLeftRuleCoversEachPixelOnce)
{
    Buffers b(10, 10);
    PixelState s = Additive();
    float c = 64.0f / 255.0f;
    RasterVertex p0 = V(2, 3, c, c, c), p1 = V(6, 3, c, c, c), p2 = V(6, 7, c, c, c), p3 = V(2, 7, c, c, c);
    DrawTriangle(b.target, s, b.clip(), p0, p1, p2);
    DrawTriangle(b.target, s, b.clip(), p0, p2, p3);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            bool inside = x >= 2 && x <= 5 && y >= 3 && y <= 6;
            EXPECT_EQ(b.at(x, y), inside ? 0x404040u : 0u) << x << "," << y;
        }
}

// Both windings fill the same pixels: the rasterizer itself never culls.
TEST(Raster, WindingDoesNotChangeCoverage)
{
    Buffers a(8, 8), b(8, 8);
    PixelState s = Additive();
    RasterVertex p0 = V(0.5f, 0.5f), p1 = V(7.2f, 1.5f), p2 = V(2.5f, 6.8f);
    DrawTriangle(a.target, s, a.clip(), p0, p1, p2);
    DrawTriangle(b.target, s, b.clip(), p0, p2, p1);
    EXPECT_EQ(a.color, b.color);
    EXPECT_EQ(a.at(2, 2), 0xFFFFFFu);
    EXPECT_EQ(a.at(7, 7), 0u);
}

// Colour from 0 at w = 1 to 1 at w = 4 along a span: halfway across the
// screen the perspective-correct parameter is 0.125 / 0.625 = 0.2 (51 of
// 255), where screen-linear interpolation would give 128.
TEST(Raster, ColoursArePerspectiveCorrect)
{
    Buffers b(101, 3);
    PixelState s;
    s.z_enable = false;
    RasterVertex l0 = V(0, 0, 0, 0, 0, 1.0f), r0 = V(100, 0, 1, 1, 1, 0.25f);
    RasterVertex r1 = V(100, 3, 1, 1, 1, 0.25f), l1 = V(0, 3, 0, 0, 0, 1.0f);
    DrawTriangle(b.target, s, b.clip(), l0, r0, r1);
    DrawTriangle(b.target, s, b.clip(), l0, r1, l1);
    uint32_t mid = b.at(50, 1);
    EXPECT_NEAR((int)(mid & 255), 51, 1);
    EXPECT_EQ(b.at(0, 1) & 255, 0u);
}

// Flat shading fills the triangle with its first vertex's colour, also when
// the vertices lie at different depths (colours are still divided by w).
TEST(Raster, FlatShadingTakesTheFirstVertex)
{
    Buffers b(16, 16);
    PixelState s;
    s.z_enable = false;
    s.flat = true;
    const RasterVertex v0 = V(1, 1, 0.2f, 0.4f, 0.6f, 1.0f), v1 = V(15, 2, 1, 0, 0, 0.25f), v2 = V(2, 15, 0, 1, 1, 0.5f);
    DrawTriangle(b.target, s, b.clip(), v0, v1, v2);
    int drawn = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            if (b.at(x, y) != 0) {
                ++drawn;
                EXPECT_EQ(b.at(x, y), 0x336699u) << x << "," << y;  // 0.2, 0.4, 0.6 of 255
            }
    EXPECT_GT(drawn, 50);
}

// Drawing in three bands on three "threads" gives exactly the pixels of one
// pass over all rows.
TEST(Raster, BandsGiveTheSamePixels)
{
    Buffers one(64, 64), three(64, 64);
    PixelState s;
    s.z_enable = true;
    std::vector<RasterVertex> tris;
    unsigned seed = 12345;
    auto rnd = [&] {
        seed = seed * 1103515245u + 12345u;
        return (float)((seed >> 8) & 0xFFFF) / 65535.0f;
    };
    for (int i = 0; i < 60; ++i)
        tris.push_back(V(rnd() * 70 - 3, rnd() * 70 - 3, rnd(), rnd(), rnd(), 0.5f + rnd(), rnd()));
    for (size_t i = 0; i + 2 < tris.size(); i += 3)
        DrawTriangle(one.target, s, one.clip(), tris[i], tris[i + 1], tris[i + 2]);
    for (int band = 0; band < 3; ++band) {
        RasterClip c = three.clip();
        c.band_index = band;
        c.band_count = 3;
        for (size_t i = 0; i + 2 < tris.size(); i += 3)
            DrawTriangle(three.target, s, c, tris[i], tris[i + 1], tris[i + 2]);
    }
    EXPECT_EQ(one.color, three.color);
    EXPECT_EQ(one.depth, three.depth);
    int drawn = 0;
    for (uint32_t v : one.color)
        drawn += v != 0;
    EXPECT_GT(drawn, 1000);
}

// 16-bit 5-6-5 output keeps the high bits of each 8-bit channel; with
// dithering on, the ordered dither adds at most one step.
TEST(Raster, Rgb565OutputCutsChannels)
{
    std::vector<uint16_t> px(4 * 4, 0);
    RasterTarget t;
    t.color = {(uint8_t *)px.data(), 8, 4, 4, PixelFmt::RGB565};
    PixelState s;
    s.z_enable = false;
    RasterClip c;
    c.x1 = c.y1 = 4;
    // (1.0, 0.5, 0.25) -> 8-bit (255, 128, 64) -> (31, 32, 8).
    RasterVertex a = V(-1, -1, 1, 0.5f, 0.25f), b = V(9, -1, 1, 0.5f, 0.25f), d = V(-1, 9, 1, 0.5f, 0.25f);
    DrawTriangle(t, s, c, a, b, d);
    EXPECT_EQ(px[0], (31 << 11) | (32 << 5) | 8);
    s.dither = true;
    DrawTriangle(t, s, c, a, b, d);
    for (uint16_t v : px) {
        EXPECT_EQ(v >> 11, 31);
        EXPECT_GE((v >> 5) & 63, 32);
        EXPECT_LE((v >> 5) & 63, 33);
        EXPECT_GE(v & 31, 8);
        EXPECT_LE(v & 31, 9);
    }
}

// A clear fills its rectangle and nothing else, whether the value is one
// byte repeated (a memset, over whole rows of the buffer at once when the
// rectangle spans them) or not, in buffers whose rows are padded or not.
TEST(Raster, ClearsFillTheirRectangleOnly)
{
    struct Case {
        int pitch_pixels, x0, y0, x1, y1;
        uint32_t argb;
        float z;
    } cases[] = {
        {8, 0, 0, 8, 6, 0x00000000, 1.0f}, {8, 0, 2, 8, 5, 0x00000000, 1.0f}, {8, 1, 1, 7, 5, 0x00000000, 1.0f},
        {10, 0, 0, 8, 6, 0x00000000, 1.0f}, {8, 0, 0, 8, 6, 0x004080C0, 0.5f}, {10, 2, 1, 8, 6, 0xFFFFFFFF, 0.0f},
        {8, -3, -2, 20, 3, 0x00000000, 1.0f},
    };
    constexpr int kW = 8, kH = 6;
    for (const Case &c : cases) {
        const uint32_t before = 0x5A5A5A5Au;
        std::vector<uint32_t> color((size_t)c.pitch_pixels * kH, before);
        std::vector<uint16_t> depth((size_t)c.pitch_pixels * kH, 0x5A5A);
        const ColorBuffer cb{(uint8_t *)color.data(), c.pitch_pixels * 4, kW, kH, PixelFmt::XRGB8888};
        const DepthBuffer db{(uint8_t *)depth.data(), c.pitch_pixels * 2, kW, kH, 2};
        ClearColor(cb, c.x0, c.y0, c.x1, c.y1, c.argb);
        ClearDepth(db, c.x0, c.y0, c.x1, c.y1, c.z);
        const uint32_t pixel = EncodePixel(PixelFmt::XRGB8888, c.argb);
        const uint16_t z = (uint16_t)(c.z * 65535.0f);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < c.pitch_pixels; ++x) {
                const bool inside = x < kW && x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
                const size_t i = (size_t)y * c.pitch_pixels + x;
                EXPECT_EQ(color[i], inside ? pixel : before) << "pixel " << x << "," << y << " pitch " << c.pitch_pixels;
                EXPECT_EQ(depth[i], inside ? z : 0x5A5A) << "depth " << x << "," << y << " pitch " << c.pitch_pixels;
            }
    }
}

// A pixel format round trip for each layout the device draws or samples.
TEST(Raster, PixelFormatsDecodeWhatTheyEncode)
{
    struct Case {
        PixelFmt f;
        uint32_t argb, raw;
    } cases[] = {
        {PixelFmt::XRGB8888, 0xFF123456, 0x00123456}, {PixelFmt::ARGB8888, 0x80123456, 0x80123456},
        {PixelFmt::RGB565, 0xFFFF0000, 0xF800},       {PixelFmt::RGB565, 0xFF00FF00, 0x07E0},
        {PixelFmt::ARGB1555, 0xFF0000FF, 0x801F},     {PixelFmt::ARGB4444, 0x44FF0000, 0x4F00},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(EncodePixel(c.f, c.argb), c.raw);
        EXPECT_EQ(DecodePixel(c.f, c.raw), c.argb);
    }
}

// A texture coordinate far outside the texture (a damaged model had one of
// -2.7e6) must not overflow the integer texel set-up, nor read outside the
// texture: clamped, such pixels show the edge texel. Drawn on the vector
// path and, with specular on, on the per-pixel one; CTest runs this again
// with each narrower instruction set, and the sanitizer build fails on any
// overflow.
TEST(Raster, HugeTextureCoordinatesStayOnTheTexture)
{
    const int tw = 16, th = 16;
    std::vector<uint32_t> texels((size_t)tw * th);
    for (int y = 0; y < th; ++y)
        for (int x = 0; x < tw; ++x)
            texels[(size_t)y * tw + x] = 0xFF000000u | (uint32_t)(x * 16) << 16 | (uint32_t)(y * 16) << 8 | 0x40u;
    auto texel = [&](int x, int y) { return texels[(size_t)y * tw + x] & 0x00FFFFFFu; };
    const TextureView view = ViewOf(texels, tw, th, PixelFmt::XRGB8888);

    // Texel column 3 and row 0 at their centres everywhere but at one
    // corner, whose coordinate on one axis is huge: every pixel but those of
    // the first column (the corner across the row) or the first row (the
    // corner below) then lies far past an edge of the texture. Across the
    // row, the lanes of one group hold both small and huge coordinates.
    const float cu = 3.5f / tw, cv = 0.5f / th;
    // The corner across the row first, on v: there one group's lanes differ most.
    for (int shape = 0; shape < 4; ++shape)
        for (float huge : {-2702590.5f, 2702590.5f, -3.0e38f, 3.0e38f})
            for (bool bilinear : {true, false})
                for (bool clamp : {true, false})
                    for (bool per_pixel : {false, true}) {
                        const bool across = shape < 2, on_u = (shape & 1) != 0;
                        SCOPED_TRACE(::testing::Message()
                                     << (across ? "across, " : "down, ") << (on_u ? "u " : "v ") << huge
                                     << (bilinear ? " linear" : " point") << (clamp ? " clamp" : " wrap")
                                     << (per_pixel ? " per pixel" : " vector"));
                        Buffers b(40, 40);
                        PixelState s;
                        s.z_enable = false;
                        s.specular = per_pixel;
                        s.texture = &view;
                        s.address_u = s.address_v = clamp ? 3 : 1;
                        s.mag_filter = s.min_filter = bilinear ? 2 : 1;
                        RasterVertex p0 = V(0, 0), p1 = V(40, 0), p2 = V(0, 40);
                        for (RasterVertex *p : {&p0, &p1, &p2}) {
                            p->u = cu;
                            p->v = cv;
                        }
                        RasterVertex &corner = across ? p1 : p2;
                        (on_u ? corner.u : corner.v) = huge;
                        DrawTriangle(b.target, s, b.clip(), p0, p1, p2);
                        for (int y = 0; y < 38; ++y)
                            for (int x = 0; x + y < 38; ++x) {
                                const uint32_t got = b.at(x, y);
                                if ((across ? x : y) == 0) {
                                    ASSERT_EQ(got, texel(3, 0)) << x << "," << y;
                                } else if (clamp) {
                                    const int edge = huge > 0 ? 15 : 0;
                                    ASSERT_EQ(got, on_u ? texel(edge, 0) : texel(3, edge)) << x << "," << y;
                                } else if (!bilinear) {
                                    // Wrapped: some texel of the column or row the other axis keeps.
                                    bool found = false;
                                    for (int i = 0; i < 16; ++i)
                                        found = found || got == (on_u ? texel(i, 0) : texel(3, i));
                                    ASSERT_TRUE(found) << std::hex << got << " at " << std::dec << x << "," << y;
                                }
                            }
                    }
}

// A line with one end far outside is drawn where it crosses the target,
// from its near end on (which is left out, as every line's last pixel);
// coordinates as large as a float holds must not wrap the pixel loop.
TEST(Raster, ALineToAFarPointIsDrawnWhereItCrosses)
{
    PixelState s;
    s.z_enable = false;
    for (float far : {3.0e30f, -3.0e30f, 1.0e9f, -1.0e9f}) {
        for (bool x_major : {true, false}) {
            SCOPED_TRACE(::testing::Message() << far << (x_major ? " across" : " down"));
            Buffers b(8, 8);
            // Between (3, 3) and `far` along one axis: from the far end, the
            // near end is left out; from the near end, the far one.
            const RasterVertex near_end = V(3, 3), far_end = x_major ? V(far, 3) : V(3, far);
            DrawLine(b.target, s, b.clip(), far_end, near_end);
            for (int i = 0; i < 8; ++i) {
                const bool on = far > 0 ? i > 3 : i < 3;
                EXPECT_EQ(x_major ? b.at(i, 3) : b.at(3, i), on ? 0xFFFFFFu : 0u) << "towards the near end " << i;
            }
            Buffers c(8, 8);
            DrawLine(c.target, s, c.clip(), near_end, far_end);
            for (int i = 0; i < 8; ++i) {
                const bool on = far > 0 ? i >= 3 : i <= 3;
                EXPECT_EQ(x_major ? c.at(i, 3) : c.at(3, i), on ? 0xFFFFFFu : 0u) << "away from it " << i;
            }
        }
    }
}

// Depth is clamped to [0, 1] before it becomes an integer, NaN to 0, on the
// vector path and on the per-pixel one alike: a triangle beyond the far
// plane is drawn at it, one with no depth at the near plane.
TEST(Raster, DepthOutsideZeroToOneIsClampedOnBothPaths)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float z;
        uint16_t stored;
    } cases[] = {{1.5f, 0xFFFF}, {-0.5f, 0}, {nan, 0}};
    for (const auto &c : cases)
        for (bool per_pixel : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "z " << c.z << (per_pixel ? " per pixel" : " vector"));
            Buffers b(8, 8);
            PixelState s;
            s.specular = per_pixel;
            const RasterVertex p0 = V(-1, -1, 1, 1, 1, 1, c.z), p1 = V(20, -1, 1, 1, 1, 1, c.z),
                               p2 = V(-1, 20, 1, 1, 1, 1, c.z);
            DrawTriangle(b.target, s, b.clip(), p0, p1, p2);
            EXPECT_EQ(b.at(2, 2), 0xFFFFFFu);
            EXPECT_EQ(b.depth[2 * 8 + 2], c.stored);
        }
}

// A sprite of corners 0 to 3, drawn as its two triangles into b, writing
// depth or not.
void DrawSprite(Buffers &b, PixelState st, bool z_write, const RasterVertex (&corner)[4])
{
    st.z_write = z_write;
    DrawTriangle(b.target, st, b.clip(), corner[0], corner[1], corner[2]);
    DrawTriangle(b.target, st, b.clip(), corner[0], corner[2], corner[3]);
}

// Turned additive and alpha-blended sprites whose textures are clear but
// for a blob, anywhere up to the edges: drawn without writing depth, which
// lets the rows skip what the texture cannot change, they give the colours
// of the same draw writing depth, which visits every pixel it covers. Some
// textures have no alpha (their alpha bits are noise that must not count),
// and some sprites repeat their texture past 0..1.
TEST(Raster, SpritesSkipOnlyPixelsTheirTextureLeavesAsTheyAre)
{
    Lcg rng{777u};
    const int tw = 32, th = 32, size = 96;
    std::vector<uint32_t> texels((size_t)tw * th);
    const TextureView with_alpha = ViewOf(texels, tw, th, PixelFmt::ARGB8888);
    const TextureView without_alpha = ViewOf(texels, tw, th, PixelFmt::XRGB8888);
    std::vector<uint32_t> start((size_t)size * size);
    std::vector<uint16_t> start_depth((size_t)size * size);
    for (int k = 0; k < 300; ++k) {
        const bool additive = rng.Below(2), bilinear = rng.Below(2), clamp = rng.Below(2);
        const bool no_alpha = rng.Below(4) == 0, repeats = !clamp && rng.Below(3) == 0;
        const int fog = rng.Below(3);  // off, black, grey
        // A blob of texels that count, anywhere, up to and across the edges.
        const float bx = rng.Unit() * tw, by = rng.Unit() * th, br = 1.0f + rng.Unit() * 12.0f;
        for (int y = 0; y < th; ++y)
            for (int x = 0; x < tw; ++x) {
                const bool in = (x - bx) * (x - bx) + (y - by) * (y - by) < br * br;
                const uint32_t c = rng.Next();
                texels[(size_t)y * tw + x] = in ? c | 0x01010101u : (additive ? c & 0xFF000000u : c & 0x00FFFFFFu);
            }
        for (uint32_t &c : start)
            c = rng.Next();
        for (uint16_t &z : start_depth)
            z = (uint16_t)rng.Next();

        PixelState s = TexturedBlend(no_alpha ? &without_alpha : &with_alpha, additive, clamp, bilinear);
        s.fog = fog != 0;
        s.fog_color = fog == 2 ? 0x00404040u : 0;
        // A square turned about its centre, nearer at one side.
        const float cx = rng.Unit() * size, cy = rng.Unit() * size, half = 20.0f + rng.Unit() * 40.0f;
        const float turn = rng.Unit() * 6.2831853f, near_rhw = 0.5f + rng.Unit();
        RasterVertex corner[4];
        for (int i = 0; i < 4; ++i) {
            const float a = turn + (float)i * 1.5707963f;
            corner[i] = V(cx + half * std::cos(a), cy + half * std::sin(a), 1, 1, 1, i < 2 ? near_rhw : 1.0f,
                          rng.Unit());
            const float from = repeats ? -0.75f : 0.0f, across = repeats ? 2.5f : 1.0f;
            corner[i].u = from + across * (float[]){0, 1, 1, 0}[i];
            corner[i].v = from + across * (float[]){0, 0, 1, 1}[i];
            corner[i].fog = fog == 2 && rng.Below(2) ? rng.Unit() : 1.0f;
        }
        auto draw = [&](bool z_write) {
            Buffers b(size, size);
            b.color = start;
            b.depth = start_depth;
            DrawSprite(b, s, z_write, corner);
            return b;
        };
        const Buffers skipping = draw(false), every = draw(true);
        // Writing depth, the whole sprite is written, clear texels too: as
        // the same draw of a texture that counts everywhere.
        const std::vector<uint32_t> kept = texels;
        for (uint32_t &c : texels)
            c |= 0x01010101u;
        const Buffers opaque = draw(true);
        texels = kept;
        ASSERT_EQ(every.depth, opaque.depth) << "case " << k;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                ASSERT_EQ(skipping.at(x, y), every.at(x, y))
                    << "case " << k << " pixel " << x << "," << y << (additive ? " added" : " blended")
                    << (bilinear ? " linear" : " point") << (clamp ? " clamp" : " wrap") << " fog " << fog
                    << (no_alpha ? " no alpha" : "") << (repeats ? " repeated" : "");
    }
}

// A sprite whose texture coordinates run along one axis from 0.5 past 1 to
// 1.5 reads, wrapped, the texture's first texels on that axis, or, clamped,
// its last; one whose coordinates run from -0.5 below 0 to 0.5 reads,
// wrapped, the last texels, or, clamped, the first. Where only those count
// and all else is clear, the pixels outside 0..1 are drawn, with the
// colours of the same draw writing depth, which visits every pixel.
TEST(Raster, CoordinatesOutsideZeroToOneReachTheTexelsTheyWrapOrClampTo)
{
    const int tw = 32, th = 32, size = 64;
    std::vector<uint32_t> texels((size_t)tw * th);
    const TextureView view = ViewOf(texels, tw, th, PixelFmt::ARGB8888);
    for (const bool below : {false, true})
        for (const bool along_v : {false, true})
            for (const bool clamp : {false, true})
                for (const bool additive : {false, true})
                    for (const bool bilinear : {false, true}) {
                        SCOPED_TRACE(std::string(below ? "below 0" : "past 1") + (along_v ? " v" : " u") +
                                     (clamp ? " clamp" : " wrap") + (additive ? " added" : " blended") +
                                     (bilinear ? " linear" : " point"));
                        for (int y = 0; y < th; ++y)
                            for (int x = 0; x < tw; ++x) {
                                const int at = below ? (along_v ? th - 1 - y : tw - 1 - x) : (along_v ? y : x);
                                const int n = along_v ? th : tw;
                                const bool live = clamp ? at == n - 1 : at < n / 4;
                                texels[(size_t)y * tw + x] = live ? 0xFFC08040u : 0u;
                            }
                        PixelState s = TexturedBlend(&view, additive, clamp, bilinear);
                        RasterVertex corner[4];
                        for (int i = 0; i < 4; ++i) {
                            const bool right = i == 1 || i == 2, low = i >= 2;
                            corner[i] = V(right ? size - 4.0f : 4.0f, low ? size - 4.0f : 4.0f);
                            const float from = below ? -0.5f : 0.5f;
                            corner[i].u = along_v ? (right ? 1.0f : 0.0f) : from + (right ? 1.0f : 0.0f);
                            corner[i].v = along_v ? from + (low ? 1.0f : 0.0f) : (low ? 1.0f : 0.0f);
                        }
                        auto draw = [&](bool z_write) {
                            Buffers b(size, size);
                            DrawSprite(b, s, z_write, corner);
                            return b;
                        };
                        const Buffers skipping = draw(false), every = draw(true);
                        int drawn = 0;
                        for (int y = 0; y < size; ++y)
                            for (int x = 0; x < size; ++x) {
                                drawn += every.at(x, y) != 0;
                                ASSERT_EQ(skipping.at(x, y), every.at(x, y)) << "pixel " << x << "," << y;
                            }
                        EXPECT_GT(drawn, 0) << "no pixel reads a texel that counts";
                    }
}

// Triangles with one corner far off in depth, its 1/w a ten-thousandth of
// the others' down to next to nothing, as a ground reaching to the horizon
// gives, and the other corners far off the screen: a pixel's 1/w may
// round to nothing, and the texel it reads is then no blend of the
// corners'. Drawn without writing depth, each changes the
// same pixels as the same draw writing depth, which visits every pixel,
// however clear the texels between the corners' coordinates are.
TEST(Raster, ATriangleWithACornerAtTheHorizonLeavesOutNoPixelItChanges)
{
    Lcg rng{4242u};
    const int tw = 32, th = 32, size = 96;
    // Only the first columns count.
    std::vector<uint32_t> texels((size_t)tw * th);
    for (int y = 0; y < th; ++y)
        for (int x = 0; x < tw; ++x)
            texels[(size_t)y * tw + x] = x < 4 ? 0xFFC08040u : 0u;
    const TextureView view = ViewOf(texels, tw, th, PixelFmt::ARGB8888);
    for (int k = 0; k < 3000; ++k) {
        const bool additive = rng.Below(2), bilinear = rng.Below(2), clamp = rng.Below(2);
        PixelState s = TexturedBlend(&view, additive, clamp, bilinear);
        const float far_rhw = std::pow(10.0f, -4.0f - rng.Unit() * 11.0f);
        const int far = rng.Below(3);
        RasterVertex c[3];
        for (int i = 0; i < 3; ++i) {
            const float spread = std::pow(10.0f, 2.0f + rng.Unit() * 4.0f);
            c[i] = i == far ? V(rng.Unit() * size, rng.Unit() * size, 1, 1, 1, far_rhw, rng.Unit())
                            : V(size / 2 + (rng.Unit() - 0.5f) * spread, size / 2 + (rng.Unit() - 0.5f) * spread, 1,
                                1, 1, 0.5f + rng.Unit(), rng.Unit());
            c[i].u = 0.3f + 0.4f * rng.Unit();
            c[i].v = 0.3f + 0.4f * rng.Unit();
        }
        auto draw = [&](bool z_write) {
            Buffers b(size, size);
            PixelState st = s;
            st.z_write = z_write;
            DrawTriangle(b.target, st, b.clip(), c[0], c[1], c[2]);
            return b;
        };
        const Buffers skipping = draw(false), every = draw(true);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                ASSERT_EQ(skipping.at(x, y), every.at(x, y))
                    << "case " << k << " pixel " << x << "," << y << " far 1/w " << far_rhw
                    << (additive ? " added" : " blended") << (bilinear ? " linear" : " point")
                    << (clamp ? " clamp" : " wrap");
    }
}

// A mesh of triangles down to a fraction of a pixel covers every pixel
// centre inside it exactly once: the many small ones that lie between
// centres are found out before their set-up, and none that covers a
// centre is taken for one of them. Meshes on whole and half pixels put
// their edges through the centres, where the top-left rule decides.
TEST(Raster, MeshesOfTinyTrianglesCoverEachPixelOnce)
{
    struct Case {
        float cell, jitter, x0, y0;
    } cases[] = {
        {1.0f, 0.0f, 2.0f, 3.0f},   {0.5f, 0.0f, 2.5f, 2.0f},   {0.37f, 0.3f, 2.21f, 3.43f},
        {0.9f, 0.3f, 1.63f, 2.07f}, {1.7f, 0.35f, 2.9f, 2.55f}, {0.25f, 0.2f, 3.13f, 2.81f},
    };
    Lcg rng{5u};
    for (const Case &c : cases) {
        const int n = (int)(20.0f / c.cell);
        const float x1 = c.x0 + n * c.cell, y1 = c.y0 + n * c.cell;
        // Grid points, those inside moved by up to `jitter` of a cell.
        std::vector<float> px((size_t)(n + 1) * (n + 1)), py(px.size());
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) {
                const bool inner = i > 0 && j > 0 && i < n && j < n;
                px[(size_t)j * (n + 1) + i] = c.x0 + (i + (inner ? (rng.Unit() * 2 - 1) * c.jitter : 0.0f)) * c.cell;
                py[(size_t)j * (n + 1) + i] = c.y0 + (j + (inner ? (rng.Unit() * 2 - 1) * c.jitter : 0.0f)) * c.cell;
            }
        const float one = 1.0f / 255.0f;
        auto at = [&](int i, int j) {
            return V(px[(size_t)j * (n + 1) + i], py[(size_t)j * (n + 1) + i], one, one, one);
        };
        Buffers b(32, 32);
        PixelState s = Additive();
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const bool flip = (i + j) & 1;
                DrawTriangle(b.target, s, b.clip(), at(i, j), at(i + 1, j), flip ? at(i, j + 1) : at(i + 1, j + 1));
                DrawTriangle(b.target, s, b.clip(), flip ? at(i + 1, j) : at(i, j), at(i + 1, j + 1), at(i, j + 1));
            }
        // Centres on the outer edge follow the top-left rule too: in on
        // the left and top, out on the right and bottom.
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const bool inside = x >= c.x0 && x < x1 && y >= c.y0 && y < y1;
                ASSERT_EQ(b.at(x, y), inside ? 0x010101u : 0u)
                    << "cell " << c.cell << " jitter " << c.jitter << " pixel " << x << "," << y;
            }
    }
}

// A draw of many small triangles over a texture that is clear in patches,
// as a cloud layer is: the triangles whose filters read only clear texels
// are dropped whole, and every pixel is what drawing all of them gives.
TEST(Raster, TrianglesThatReadOnlyClearTexelsLeaveThePixelsAsTheyAre)
{
    if (CurrentSpanKernel() == SpanKernel::None)
        GTEST_SKIP() << "only the vector path leaves triangles out";
    Lcg rng{31u};
    const int tw = 64, th = 32, size = 96, cells = 12;
    std::vector<uint32_t> texels((size_t)tw * th);
    const TextureView with_alpha = ViewOf(texels, tw, th, PixelFmt::ARGB8888);
    const TextureView without_alpha = ViewOf(texels, tw, th, PixelFmt::XRGB8888);
    std::vector<uint32_t> start((size_t)size * size);
    double dropped = 0.0;
    for (int k = 0; k < 120; ++k) {
        const bool additive = rng.Below(2), bilinear = rng.Below(2), clamp = rng.Below(2);
        const bool no_alpha = rng.Below(4) == 0, cached = rng.Below(2);
        const int fog = rng.Below(3);  // off, black, grey
        // A few blobs of texels that count, some across the edges.
        float bx[3], by[3], br[3];
        for (int i = 0; i < 3; ++i) {
            bx[i] = rng.Unit() * tw;
            by[i] = rng.Unit() * th;
            br[i] = 1.0f + rng.Unit() * 5.0f;
        }
        for (int y = 0; y < th; ++y)
            for (int x = 0; x < tw; ++x) {
                bool in = false;
                for (int i = 0; i < 3; ++i)
                    in = in || (x - bx[i]) * (x - bx[i]) + (y - by[i]) * (y - by[i]) < br[i] * br[i];
                const uint32_t c = rng.Next();
                texels[(size_t)y * tw + x] = in ? c | 0x01010101u : (additive ? c & 0xFF000000u : c & 0x00FFFFFFu);
            }
        for (uint32_t &c : start)
            c = rng.Next();

        PixelState s = TexturedBlend(no_alpha ? &without_alpha : &with_alpha, additive, clamp, bilinear);
        s.z_enable = false;
        s.fog = fog != 0;
        s.fog_color = fog == 2 ? 0x00404040u : 0;
        // The whole texture over a turned grid, nearer at one side.
        const float cx = size / 2.0f, cy = size / 2.0f, half = 30.0f + rng.Unit() * 15.0f;
        const float turn = rng.Unit() * 6.2831853f, far_rhw = 0.3f + rng.Unit() * 0.7f;
        auto corner = [&](int i, int j) {
            const float a = (float)i / cells * 2 - 1, b = (float)j / cells * 2 - 1;
            RasterVertex v = V(cx + half * (a * std::cos(turn) - b * std::sin(turn)),
                               cy + half * (a * std::sin(turn) + b * std::cos(turn)), 1, 1, 1,
                               1.0f + (far_rhw - 1.0f) * (float)i / cells);
            v.u = (float)i / cells;
            v.v = (float)j / cells;
            v.fog = fog == 2 && (i + j) % 5 == 0 ? 0.5f : 1.0f;
            return v;
        };
        std::vector<RasterVertex> mesh;
        for (int j = 0; j < cells; ++j)
            for (int i = 0; i < cells; ++i)
                for (RasterVertex v : {corner(i, j), corner(i + 1, j), corner(i + 1, j + 1), corner(i, j),
                                       corner(i + 1, j + 1), corner(i, j + 1)})
                    mesh.push_back(v);
        ContentBoundCache cache;
        auto draw = [&](bool z_write, double &pixels) {
            Buffers b(size, size);
            b.color = start;
            PixelState st = s;
            st.z_enable = z_write;
            st.z_write = z_write;
            st.z_func = 8;  // ALWAYS
            TriangleList list;
            if (list.Begin(b.target, st, b.clip(), mesh.data(), mesh.size())) {
                list.SetupRange(0, list.triangles(), cached ? &cache : nullptr);
                if (list.End(cached ? &cache : nullptr))
                    list.Draw(b.clip());
            }
            pixels = list.pixels();
            return b;
        };
        double skipping_pixels, every_pixels;
        const Buffers skipping = draw(false, skipping_pixels), every = draw(true, every_pixels);
        dropped += every_pixels - skipping_pixels;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                ASSERT_EQ(skipping.at(x, y), every.at(x, y))
                    << "case " << k << " pixel " << x << "," << y << (additive ? " added" : " blended")
                    << (bilinear ? " linear" : " point") << (clamp ? " clamp" : " wrap") << " fog " << fog
                    << (no_alpha ? " no alpha" : "") << (cached ? " cached" : "");
    }
    EXPECT_GT(dropped, 0.0) << "no triangle was found to read only clear texels";
}

// Triangles over whole cells of the texture, magnified: a bilinear filter
// at a triangle's edge reads the texel beyond it, so a triangle whose
// neighbouring cell has a texel that counts right at their border stays.
TEST(Raster, ATriangleThatReadsAcrossItsTexelsEdgeStays)
{
    if (CurrentSpanKernel() == SpanKernel::None)
        GTEST_SKIP() << "only the vector path leaves triangles out";
    const int tw = 128, th = 64, cols = tw / ContentCells::kCell, rows = th / ContentCells::kCell, cell_px = 12;
    // Texels that count on the last column of cells 3 and the first of
    // cells 10 in rows 24 to 39, and on the last row of the cells' row 1
    // and the first of their row 6 in columns 48 to 63; all else clear.
    std::vector<uint32_t> texels((size_t)tw * th);
    for (int y = 0; y < th; ++y)
        for (int x = 0; x < tw; ++x) {
            const bool live = ((x == 31 || x == 80) && y >= 24 && y < 40) || ((y == 15 || y == 48) && x >= 48 && x < 64);
            texels[(size_t)y * tw + x] = live ? 0xFFC08040u : 0x00000000u;
        }
    const TextureView view = ViewOf(texels, tw, th, PixelFmt::ARGB8888);
    for (const bool additive : {false, true})
        for (const bool clamp : {false, true}) {
            PixelState s;
            s.z_enable = false;
            s.alpha_blend = true;
            s.src_blend = additive ? 2 : 5;
            s.dst_blend = additive ? 2 : 6;
            s.texture = &view;
            s.address_u = s.address_v = clamp ? 3 : 1;
            s.mag_filter = s.min_filter = 2;
            auto corner = [&](int i, int j) {
                RasterVertex v = V(2.0f + (float)(i * cell_px), 2.0f + (float)(j * cell_px));
                v.u = (float)i / cols;
                v.v = (float)j / rows;
                return v;
            };
            std::vector<RasterVertex> mesh;
            for (int j = 0; j < rows; ++j)
                for (int i = 0; i < cols; ++i)
                    for (RasterVertex v : {corner(i, j), corner(i + 1, j), corner(i + 1, j + 1), corner(i, j),
                                           corner(i + 1, j + 1), corner(i, j + 1)})
                        mesh.push_back(v);
            auto draw = [&](bool z_write, double &pixels) {
                Buffers b(cols * cell_px + 4, rows * cell_px + 4);
                PixelState st = s;
                st.z_enable = st.z_write = z_write;
                st.z_func = 8;
                TriangleList list;
                if (list.Prepare(b.target, st, b.clip(), mesh.data(), mesh.size()))
                    list.Draw(b.clip());
                pixels = list.pixels();
                return b;
            };
            double skipping_pixels, every_pixels;
            const Buffers skipping = draw(false, skipping_pixels), every = draw(true, every_pixels);
            EXPECT_LT(skipping_pixels, every_pixels) << "the clear cells' triangles go";
            EXPECT_EQ(skipping.color, every.color) << (additive ? "added" : "blended") << (clamp ? " clamp" : " wrap");
        }
}
