// Where a texture can change what it is drawn over. Added (ONE/ONE), a
// black texel adds nothing; blended by its alpha, a clear texel covers
// nothing; and the span leaves a pixel whose filter reads only such texels
// as it is. A sprite's frame is mostly such a margin round its picture, so
// knowing where the picture lies lets a row skip the rest before any work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vxd3d {

// An octagon round the texels that count: bounds of u, v, u + v and u - v
// in texel indices, over the texture widened by one texel on each side as
// wrapping or clamping reads it (columns -1 and w, rows -1 and h), since a
// filter reads those at the edges.
struct ContentBound {
    bool empty = true;
    int u0 = 0, u1 = -1, v0 = 0, v1 = -1;
    int s0 = 0, s1 = -1;  // u + v
    int d0 = 0, d1 = -1;  // u - v
};

// The bound of the texels of a w x h texture (`pitch` in texels) that have
// any bit of `live_mask`.
ContentBound FindContentBound(const uint32_t *texels, int pitch, int w, int h, uint32_t live_mask, bool clamp_u,
                              bool clamp_v);

// Which square cells of a texture hold a texel that counts. A cloud layer
// wrapped round a planet is clear in patches all over, so its octagon holds
// all of it, while many of its small triangles read clear texels only and
// leave every pixel as it is. A cell is looked at the first time it is
// asked about, so a texture costs what its triangles read of it.
class ContentCells {
public:
    static constexpr int kCell = 8;  // texels a side

    // Starts on a w x h texture (`pitch` in texels) under `live_mask`,
    // nothing looked at yet. The texels must stay as they are while asked.
    void Reset(const uint32_t *texels, int pitch, int w, int h, uint32_t live_mask);
    // Whether a cell that columns u0..u1 and rows v0..v1 reach holds a
    // texel that counts: false only when none of them does. The indices
    // may run past the edges, wrapped or clamped as a filter reads them
    // (u0 <= u1, v0 <= v1).
    bool AnyIn(int u0, int u1, int v0, int v1, bool clamp_u, bool clamp_v);

private:
    bool Live(int col, int row);

    const uint32_t *texels_ = nullptr;
    int pitch_ = 0, w_ = 0, h_ = 0, cols_ = 0;
    uint32_t mask_ = 0;
    enum : uint8_t { kUnseen, kClear, kLive };
    std::vector<uint8_t> state_;  // per cell, row by row
};

// Bounds and cells found while one recorded scene is carried out, by
// texture: no texture changes meanwhile, and many draws share one. Cleared
// before each scene; kept for its room.
class ContentBoundCache {
public:
    void Clear()
    {
        entries_.clear();
        cells_used_ = 0;
    }
    ContentBound Find(const uint32_t *texels, int pitch, int w, int h, uint32_t live_mask, bool clamp_u,
                      bool clamp_v);
    // Valid until the next call.
    ContentCells &FindCells(const uint32_t *texels, int pitch, int w, int h, uint32_t live_mask);

private:
    struct CellsEntry {
        const uint32_t *texels;
        int pitch, w, h;
        uint32_t live_mask;
        ContentCells cells;
    };
    std::vector<CellsEntry> cells_;  // the first cells_used_ hold this scene's
    size_t cells_used_ = 0;

    struct Entry {
        const uint32_t *texels;
        int pitch, w, h;
        uint32_t live_mask;
        bool clamp_u, clamp_v;
        ContentBound bound;
    };
    std::vector<Entry> entries_;
};

// About the share of the widened texture a bound covers: 0 for an empty
// one, near 1 when it leaves nothing out.
double ContentBoundShare(const ContentBound &b, int w, int h);

// A value over the screen: c + dx x + dy y at pixel centre (x, y).
struct ScreenPlane {
    double c, dx, dy;
};

// A bound seen from a triangle on the screen. U, V and Q are the planes of
// u, v and the perspective divisor (u = U / Q; Q = 1 without perspective),
// and Q > 0 over the triangle; the texture is fw x fh texels. Every pixel
// whose filter, bilinear or point, may read a texel of the bound is kept,
// with a texel and a pixel to spare against rounding.
class ContentClip {
public:
    ContentClip(const ContentBound &b, float fw, float fh, const ScreenPlane &u, const ScreenPlane &v,
                const ScreenPlane &q);
    // Keeps every pixel, until one made from a bound is put in its place.
    ContentClip() = default;
    // Narrows pixels lo .. hi of row y to those kept (lo > hi: none).
    void NarrowRow(int y, int64_t &lo, int64_t &hi) const;

private:
    // Each plane keeps the pixels on one side of where it crosses 0, at
    // x = a + b y on row y; planes that do not change across a row keep a
    // whole row or none.
    struct Crossing {
        double a, b;
    };
    bool empty_ = false;
    int lowers_ = 0, uppers_ = 0, flats_ = 0;
    Crossing lower_[8], upper_[8];
    ScreenPlane flat_[8];
};

}  // namespace vxd3d
