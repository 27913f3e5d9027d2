// Pixels a later draw of the same scene overwrites are left out of the
// draws before it. Whatever a scene holds, its pixels and depth must be
// those of carrying out each draw in a scene of its own, where nothing can
// be left out: for the cases where leaving out is right, and for those
// where a later draw only seems to overwrite, or something reads what was
// left out.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "d3d/band_pool.h"
#include "d3d/draw_queue.h"

using namespace vxd3d;

namespace {

// Rows of several 64-pixel words.
constexpr int kWidth = 256, kHeight = 64;

struct Vertex {
    float x, y, z, rhw;
    DWORD color;
    float u, v;
};
constexpr DWORD kFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// A rectangle as a mesh of small triangles, each cell cut the other way
// from its neighbour, so that rows are joined from many runs.
std::vector<Vertex> Mesh(float x0, float y0, float x1, float y1, float z, DWORD color, int cells)
{
    std::vector<Vertex> v;
    const float w = (x1 - x0) / cells, h = (y1 - y0) / cells;
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            const float ax = x0 + i * w, ay = y0 + j * h, bx = ax + w, by = ay + h;
            auto at = [&](float x, float y) { return Vertex{x, y, z, 1.0f, color, x / kWidth, y / kHeight}; };
            if ((i + j) & 1) {
                v.insert(v.end(), {at(ax, ay), at(bx, ay), at(ax, by), at(bx, ay), at(bx, by), at(ax, by)});
            } else {
                v.insert(v.end(), {at(ax, ay), at(bx, ay), at(bx, by), at(ax, ay), at(bx, by), at(ax, by)});
            }
        }
    return v;
}

struct Buffers {
    std::vector<uint32_t> color, other;
    std::vector<uint16_t> depth;
    Buffers() : color(kWidth * kHeight), other(kWidth * kHeight, 0x00102030), depth(kWidth * kHeight)
    {
        // Something to blend over and to test against.
        for (int i = 0; i < kWidth * kHeight; ++i) {
            color[i] = 0x00010203u * (uint32_t)(i % 61);
            depth[i] = (uint16_t)(i % 7 < 3 ? 0x2000 : 0xF000);
        }
    }
    RasterTarget Target() { return Target(color); }
    RasterTarget Other() { return Target(other); }
    RasterTarget Target(std::vector<uint32_t> &c)
    {
        RasterTarget t;
        t.color = {(uint8_t *)c.data(), kWidth * 4, kWidth, kHeight, PixelFmt::XRGB8888};
        t.depth = {(uint8_t *)depth.data(), kWidth * 2, kWidth, kHeight, 2};
        return t;
    }
    TextureView AsTexture()
    {
        return {(const uint8_t *)color.data(), kWidth * 4, kWidth, kHeight, PixelFmt::XRGB8888, false, 0, 0};
    }
};

struct Draw {
    PixelState state;
    std::vector<Vertex> vertices;
    bool into_other = false;    // into the second target
    bool reads_target = false;  // textured from the first target
};

PixelState Opaque()
{
    PixelState s;
    s.z_enable = false;
    s.z_write = false;
    s.color_op = 3;  // SELECTARG2: the diffuse colour
    s.alpha_op = 3;
    return s;
}
PixelState Added()
{
    PixelState s = Opaque();
    s.alpha_blend = true;
    s.src_blend = s.dst_blend = 2;  // ONE, ONE
    return s;
}

void Record(DrawQueue &q, Buffers &b, Draw &d, TextureView &texture)
{
    RasterClip clip;
    clip.x1 = kWidth;
    clip.y1 = kHeight;
    GeomState g;
    g.cull = 1;  // none
    g.lighting = false;
    g.viewport = {0, 0, kWidth, kHeight, 0.0f, 1.0f};
    PixelState s = d.state;
    if (d.reads_target) {
        texture = b.AsTexture();
        s.texture = &texture;
        s.color_op = 4;  // MODULATE(TEXTURE, DIFFUSE)
        s.alpha_op = 2;
    }
    q.AddDraw(d.into_other ? b.Other() : b.Target(), s, clip, g, D3DPT_TRIANGLELIST, kFvf, d.vertices.data(),
              (DWORD)d.vertices.size(), nullptr, (DWORD)d.vertices.size());
}

// The buffers after the draws in one scene and after each in a scene of its
// own, on the caller alone and on a team.
void ExpectSameAsDrawByDraw(std::vector<Draw> draws)
{
    for (int members : {1, 3}) {
        BandPool pool(members);
        Buffers together, apart;
        std::vector<TextureView> textures(draws.size());
        DrawQueue q;
        for (size_t i = 0; i < draws.size(); ++i)
            Record(q, together, draws[i], textures[i]);
        q.Finish(members > 1 ? &pool : nullptr);
        for (size_t i = 0; i < draws.size(); ++i) {
            Record(q, apart, draws[i], textures[i]);
            q.Finish(members > 1 ? &pool : nullptr);
        }
        EXPECT_EQ(together.color, apart.color) << members << " member(s)";
        EXPECT_EQ(together.depth, apart.depth) << members << " member(s)";
        EXPECT_EQ(together.other, apart.other) << members << " member(s)";
    }
}

struct Case {
    std::string name;
    std::function<std::vector<Draw>()> draws;
};

class HiddenPixels : public ::testing::TestWithParam<Case> {};

TEST_P(HiddenPixels, LeaveTheSceneAsDrawnDrawByDraw) { ExpectSameAsDrawByDraw(GetParam().draws()); }

// The sky added over the whole target, then a planet of small triangles
// over much of it, in the other cases with a state that writes only some
// of its pixels.
Draw Sky() { return {Added(), Mesh(0, 0, kWidth, kHeight, 0.5f, 0x00203040, 3)}; }
Draw Planet(PixelState s, DWORD color = 0x80C08040)
{
    return {s, Mesh(10.3f, 7.6f, 200.2f, 45.1f, 0.4f, color, 9)};
}

const Case kCases[] = {
    {"AnOpaqueMeshOverAnAddedOne", [] { return std::vector<Draw>{Sky(), Planet(Opaque())}; }},
    {"TwoOverwritesApartInARow",
     [] {
         Draw left{Opaque(), Mesh(2, 3, 70, 60, 0.4f, 0x00FF0000, 4)};
         Draw right{Opaque(), Mesh(130, 0, 250, 40, 0.4f, 0x0000FF00, 5)};
         return std::vector<Draw>{Sky(), left, right};
     }},
    {"TwoOverwritesAPixelApart",
     [] {
         // Pixel 80 of each row lies between them.
         Draw left{Opaque(), Mesh(2, 3, 80, 60, 0.4f, 0x00FF0000, 4)};
         Draw right{Opaque(), Mesh(81, 0, 250, 40, 0.4f, 0x0000FF00, 5)};
         return std::vector<Draw>{Sky(), left, right};
     }},
    {"AnOverwriteThenAnEarlierDrawsNeighbour",
     [] {
         Draw strip{Added(), Mesh(0, 20, kWidth, 30, 0.5f, 0x00101010, 2)};
         return std::vector<Draw>{Sky(), Planet(Opaque()), strip, Planet(Opaque(), 0x00FFFFFF)};
     }},
    {"ABlendedPlanetIsNoOverwrite", [] { return std::vector<Draw>{Sky(), Planet(Added())}; }},
    {"AnAlphaTestedPlanetIsNoOverwrite",
     [] {
         PixelState s = Opaque();
         s.alpha_test = true;
         s.alpha_func = 5;  // GREATER
         s.alpha_ref = 0x90;
         return std::vector<Draw>{Sky(), Planet(s, 0x80C08040)};
     }},
    {"ADepthTestedPlanetIsNoOverwrite",
     [] {
         PixelState s = Opaque();
         s.z_enable = true;
         return std::vector<Draw>{Sky(), Planet(s)};
     }},
    {"ASkyThatWritesDepthKeepsItsDepth",
     [] {
         Draw sky = Sky();
         sky.state.z_enable = sky.state.z_write = true;
         sky.state.z_func = 8;  // ALWAYS
         return std::vector<Draw>{sky, Planet(Opaque())};
     }},
    {"ADrawBetweenThatReadsTheTargetAsATexture",
     [] {
         // Added, so that it is no overwrite of its own target.
         Draw copy{Added(), Mesh(0, 0, kWidth, kHeight, 0.5f, 0xFFFFFFFF, 2), true, true};
         return std::vector<Draw>{Sky(), copy, Planet(Opaque())};
     }},
    {"AnotherTargetsOverwrite",
     [] {
         Draw other = Planet(Opaque());
         other.into_other = true;
         return std::vector<Draw>{Sky(), other};
     }},
};

INSTANTIATE_TEST_SUITE_P(Scenes, HiddenPixels, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &i) { return i.param.name; });

// What a list covers is, row by row, the longest run of the pixels it
// draws: runs of many triangles joined across words, gaps kept.
TEST(RowCover, IsTheLongestRunTheListDraws)
{
    std::vector<RasterVertex> v;
    auto mesh = [&](float x0, float y0, float x1, float y1, int cells) {
        for (const Vertex &m : Mesh(x0, y0, x1, y1, 0.5f, 0, cells))
            v.push_back({m.x, m.y, m.z, m.rhw, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0});
    };
    mesh(3.5f, 2.2f, 190.7f, 40.3f, 11);  // over three words
    mesh(200.0f, 20.0f, 230.0f, 60.0f, 3);  // apart, shorter
    mesh(120.0f, 45.0f, 250.0f, 63.0f, 1);  // apart, longer, of triangles over three words
    Buffers b;
    std::fill(b.color.begin(), b.color.end(), 0);
    RasterTarget t = b.Target();
    RasterClip clip;
    clip.x1 = kWidth;
    clip.y1 = kHeight;
    PixelState s = Opaque();
    TriangleList list;
    ASSERT_TRUE(list.Prepare(t, s, clip, v.data(), v.size()));
    list.Draw(clip);
    for (int y0 = 0; y0 < kHeight; y0 += kCoverRows) {
        RowCover cover;
        cover.Reset(y0, kCoverRows);
        list.Cover(clip, cover);
        for (int y = y0; y < y0 + kCoverRows; ++y) {
            int best_lo = 1, best_hi = 0;
            for (int x = 0; x < kWidth;) {
                if (!b.color[(size_t)y * kWidth + x]) {
                    ++x;
                    continue;
                }
                int end = x;
                while (end < kWidth && b.color[(size_t)y * kWidth + end])
                    ++end;
                if (end - 1 - x > best_hi - best_lo) {
                    best_lo = x;
                    best_hi = end - 1;
                }
                x = end;
            }
            int lo, hi;
            cover.Run(y, lo, hi);
            if (best_lo > best_hi)
                EXPECT_GT(lo, hi) << "row " << y;
            else
                EXPECT_TRUE(lo == best_lo && hi == best_hi)
                    << "row " << y << ": " << lo << ".." << hi << ", drawn " << best_lo << ".." << best_hi;
        }
    }
}

}  // namespace

namespace {

// Two draws' runs in one row: those that touch or overlap join, of two
// apart the longer stays.
TEST(RowCover, JoinsRunsThatTouchAndKeepsTheLongerOfTwoApart)
{
    struct {
        int lo, hi, then_lo, then_hi, lo_after, hi_after;
    } const cases[] = {
        {10, 20, 21, 30, 10, 30},  // touching on the right
        {10, 20, 0, 9, 0, 20},     // touching on the left
        {10, 20, 15, 40, 10, 40},  // overlapping
        {10, 20, 22, 40, 22, 40},  // a pixel apart, the second longer
        {10, 40, 42, 50, 10, 40},  // a pixel apart, the first longer
        {10, 20, 30, 29, 10, 20},  // an empty run changes nothing
    };
    for (const auto &c : cases) {
        RowCover cover;
        cover.Reset(100, 4);
        cover.Add(102, c.lo, c.hi);
        cover.Add(102, c.then_lo, c.then_hi);
        cover.Add(104, 0, 99);  // below the rows: ignored
        int lo, hi;
        cover.Run(102, lo, hi);
        EXPECT_EQ(lo, c.lo_after) << c.lo << ".." << c.hi << " then " << c.then_lo << ".." << c.then_hi;
        EXPECT_EQ(hi, c.hi_after) << c.lo << ".." << c.hi << " then " << c.then_lo << ".." << c.then_hi;
        cover.Run(103, lo, hi);
        EXPECT_GT(lo, hi);
        cover.Run(104, lo, hi);
        EXPECT_GT(lo, hi);
    }
}

}  // namespace
