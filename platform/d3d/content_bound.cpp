#include "d3d/content_bound.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace vxd3d {

namespace {

// First and last texel of a row with a bit of `mask`; first > last when none.
// Margins are long, so they are crossed a block at a time.
void LiveSpan(const uint32_t *row, int w, uint32_t mask, int &first, int &last)
{
    constexpr int kBlock = 16;
    auto block_clear = [&](int i) {
        uint32_t any = 0;
        for (int k = 0; k < kBlock; ++k)
            any |= row[i + k];
        return (any & mask) == 0;
    };
    int i = 0;
    while (i + kBlock <= w && block_clear(i))
        i += kBlock;
    while (i < w && !(row[i] & mask))
        ++i;
    first = i;
    if (i == w) {
        last = -1;
        return;
    }
    int j = w;  // one past the last texel still to look at
    while (j - kBlock > i && block_clear(j - kBlock))
        j -= kBlock;
    do
        --j;
    while (!(row[j] & mask));
    last = j;
}

}  // namespace

ContentBound FindContentBound(const uint32_t *texels, int pitch, int w, int h, uint32_t live_mask, bool clamp_u,
                              bool clamp_v)
{
    ContentBound b;
    if (!texels || w <= 0 || h <= 0)
        return b;
    b.u0 = b.v0 = b.s0 = b.d0 = INT_MAX;
    b.u1 = b.v1 = b.s1 = b.d1 = INT_MIN;
    // The texels a filter reads past each edge.
    const int left = clamp_u ? 0 : w - 1, right = clamp_u ? w - 1 : 0;
    const int above = clamp_v ? 0 : h - 1, below = clamp_v ? h - 1 : 0;
    // A row's live texels run from `first` to `last`, which are live
    // themselves; `left` and `right` are the row's ends, so they are live
    // just when they are one of those.
    auto add_row = [&](int r, int first, int last) {
        if (first > last)
            return;
        const int lo = left == first || left == last ? -1 : first;
        const int hi = right == first || right == last ? w : last;
        b.empty = false;
        b.u0 = std::min(b.u0, lo);
        b.u1 = std::max(b.u1, hi);
        b.v0 = std::min(b.v0, r);
        b.v1 = std::max(b.v1, r);
        b.s0 = std::min(b.s0, lo + r);
        b.s1 = std::max(b.s1, hi + r);
        b.d0 = std::min(b.d0, lo - r);
        b.d1 = std::max(b.d1, hi - r);
    };
    int above_first = 0, above_last = -1, below_first = 0, below_last = -1;
    for (int r = 0; r < h; ++r) {
        int first, last;
        LiveSpan(texels + (std::ptrdiff_t)r * pitch, w, live_mask, first, last);
        add_row(r, first, last);
        if (r == above) {
            above_first = first;
            above_last = last;
        }
        if (r == below) {
            below_first = first;
            below_last = last;
        }
    }
    // Rows -1 and h read the rows `above` and `below`.
    add_row(-1, above_first, above_last);
    add_row(h, below_first, below_last);
    if (b.empty)
        return ContentBound{};
    return b;
}

void ContentCells::Reset(const uint32_t *texels, int pitch, int w, int h, uint32_t live_mask)
{
    texels_ = texels;
    pitch_ = pitch;
    w_ = texels ? std::max(w, 0) : 0;
    h_ = texels ? std::max(h, 0) : 0;
    mask_ = live_mask;
    cols_ = (w_ + kCell - 1) / kCell;
    state_.assign((size_t)cols_ * ((h_ + kCell - 1) / kCell), kUnseen);
}

bool ContentCells::Live(int col, int row)
{
    uint8_t &state = state_[(size_t)row * cols_ + col];
    if (state == kUnseen) {
        state = kClear;
        const int x0 = col * kCell, x1 = std::min(x0 + kCell, w_);
        const int y0 = row * kCell, y1 = std::min(y0 + kCell, h_);
        for (int y = y0; y < y1 && state == kClear; ++y) {
            const uint32_t *texel = texels_ + (std::ptrdiff_t)y * pitch_;
            uint32_t any = 0;
            for (int x = x0; x < x1; ++x)
                any |= texel[x];
            if (any & mask_)
                state = kLive;
        }
    }
    return state == kLive;
}

bool ContentCells::AnyIn(int u0, int u1, int v0, int v1, bool clamp_u, bool clamp_v)
{
    if (w_ == 0 || h_ == 0)
        return false;
    // Indices a .. b on an axis of n texels as at most two ranges within it.
    struct Ranges {
        int lo[2], hi[2], count;
    };
    auto on_axis = [](int a, int b, int n, bool clamp) {
        Ranges r{};
        if (clamp || (int64_t)b - a + 1 >= n) {
            r.lo[0] = clamp ? std::clamp(a, 0, n - 1) : 0;
            r.hi[0] = clamp ? std::clamp(b, 0, n - 1) : n - 1;
            r.count = 1;
            return r;
        }
        const int from = (a % n + n) % n, to = from + (b - a);
        r.lo[0] = from;
        r.hi[0] = std::min(to, n - 1);
        r.count = 1;
        if (to >= n) {
            r.lo[1] = 0;
            r.hi[1] = to - n;
            r.count = 2;
        }
        return r;
    };
    const Ranges us = on_axis(u0, u1, w_, clamp_u), vs = on_axis(v0, v1, h_, clamp_v);
    for (int i = 0; i < us.count; ++i)
        for (int j = 0; j < vs.count; ++j)
            for (int row = vs.lo[j] / kCell; row <= vs.hi[j] / kCell; ++row)
                for (int col = us.lo[i] / kCell; col <= us.hi[i] / kCell; ++col)
                    if (Live(col, row))
                        return true;
    return false;
}

double ContentBoundShare(const ContentBound &b, int w, int h)
{
    if (b.empty)
        return 0.0;
    // The rectangle less the corners the diagonals cut off.
    auto corner = [](double cut) { return cut > 0.0 ? cut * cut / 2.0 : 0.0; };
    const double area = (double)(b.u1 - b.u0 + 1) * (b.v1 - b.v0 + 1) - corner(b.s0 - (b.u0 + b.v0)) -
                        corner((b.u1 + b.v1) - b.s1) - corner((b.u1 - b.v0) - b.d1) - corner(b.d0 - (b.u0 - b.v1));
    return std::max(0.0, area) / ((double)(w + 2) * (h + 2));
}

ContentBound ContentBoundCache::Find(const uint32_t *texels, int pitch, int w, int h, uint32_t live_mask,
                                     bool clamp_u, bool clamp_v)
{
    for (const Entry &e : entries_)
        if (e.texels == texels && e.pitch == pitch && e.w == w && e.h == h && e.live_mask == live_mask &&
            e.clamp_u == clamp_u && e.clamp_v == clamp_v)
            return e.bound;
    const ContentBound b = FindContentBound(texels, pitch, w, h, live_mask, clamp_u, clamp_v);
    // A scene of very many textures is looked up no further than this.
    constexpr size_t kMostEntries = 256;
    if (entries_.size() < kMostEntries)
        entries_.push_back({texels, pitch, w, h, live_mask, clamp_u, clamp_v, b});
    return b;
}

ContentCells &ContentBoundCache::FindCells(const uint32_t *texels, int pitch, int w, int h, uint32_t live_mask)
{
    for (size_t i = 0; i < cells_used_; ++i) {
        CellsEntry &e = cells_[i];
        if (e.texels == texels && e.pitch == pitch && e.w == w && e.h == h && e.live_mask == live_mask)
            return e.cells;
    }
    // In a scene of very many textures, the last entry serves each new one.
    constexpr size_t kMostEntries = 64;
    if (cells_used_ == cells_.size() && cells_used_ < kMostEntries)
        cells_.emplace_back();
    if (cells_used_ < cells_.size())
        ++cells_used_;
    CellsEntry &e = cells_[cells_used_ - 1];
    e.texels = texels;
    e.pitch = pitch;
    e.w = w;
    e.h = h;
    e.live_mask = live_mask;
    e.cells.Reset(texels, pitch, w, h, live_mask);
    return e.cells;
}

ContentClip::ContentClip(const ContentBound &b, float fw, float fh, const ScreenPlane &u, const ScreenPlane &v,
                         const ScreenPlane &q)
    : empty_(b.empty)
{
    // a s + b t + k >= 0 for every pixel that may read the bound, where
    // (s, t) = (u fw, v fh): bilinear taps lie within half a texel and one
    // more of the sample, a point's within one; a texel more is spared.
    // Multiplied by Q > 0 each is a plane over the screen.
    const double limits[8][3] = {
        {1, 0, -(b.u0 - 1.5)}, {-1, 0, b.u1 + 2.5}, {0, 1, -(b.v0 - 1.5)}, {0, -1, b.v1 + 2.5},
        {1, 1, -(b.s0 - 2.0)}, {-1, -1, b.s1 + 4.0}, {1, -1, -(b.d0 - 3.0)}, {-1, 1, b.d1 + 3.0},
    };
    for (const auto &limit : limits) {
        const double ka = limit[0] * fw, kb = limit[1] * fh, kc = limit[2];
        const ScreenPlane p = {ka * u.c + kb * v.c + kc * q.c, ka * u.dx + kb * v.dx + kc * q.dx,
                               ka * u.dy + kb * v.dy + kc * q.dy};
        if (p.dx == 0.0) {
            flat_[flats_++] = p;
            continue;
        }
        const Crossing x = {-p.c / p.dx, -p.dy / p.dx};
        // A plane all but flat across rows gives no usable crossing; leaving
        // it out keeps more pixels, never fewer.
        if (!std::isfinite(x.a) || !std::isfinite(x.b))
            continue;
        if (p.dx > 0.0)
            lower_[lowers_++] = x;
        else
            upper_[uppers_++] = x;
    }
}

void ContentClip::NarrowRow(int y, int64_t &lo, int64_t &hi) const
{
    if (empty_) {
        hi = lo - 1;
        return;
    }
    for (int i = 0; i < flats_; ++i)
        if (flat_[i].c + flat_[i].dy * y < 0.0) {
            hi = lo - 1;
            return;
        }
    // The kept pixels lie between the crossings, with a pixel to spare.
    double from = -HUGE_VAL, to = HUGE_VAL;
    for (int i = 0; i < lowers_; ++i)
        from = std::max(from, lower_[i].a + lower_[i].b * y);
    for (int i = 0; i < uppers_; ++i)
        to = std::min(to, upper_[i].a + upper_[i].b * y);
    if (from > (double)hi + 1.0 || to < (double)lo - 1.0) {
        hi = lo - 1;
        return;
    }
    if (from > (double)lo + 1.0)
        lo = (int64_t)std::ceil(from) - 1;
    if (to < (double)hi - 1.0)
        hi = (int64_t)std::floor(to) + 1;
}

}  // namespace vxd3d
