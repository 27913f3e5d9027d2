#include "d3d/draw_queue.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>

#include "d3d/band_pool.h"

namespace vxd3d {
namespace {

// Triangles set up per claim, and rows per band when a team draws: small
// enough to share a frame out evenly, big enough to keep claims rare.
constexpr size_t kSetupChunk = 128;
constexpr int kTeamRows = 32;

}  // namespace

void DrawQueue::AddClear(const RasterTarget &t, const RasterClip &clip, const Rect *rects, size_t count, bool color,
                         uint32_t argb, bool depth, float z)
{
    Command c;
    c.kind = Kind::Clear;
    c.target = t;
    c.clip = clip;
    c.first = rects_.size();
    c.clear_color = color;
    c.clear_depth = depth && t.depth.bits;
    c.argb = argb;
    c.z = z;
    const Rect whole{clip.x0, clip.y0, clip.x1, clip.y1};
    if (!rects || count == 0) {
        rects = &whole;
        count = 1;
    }
    c.row0 = clip.y1;
    c.row1 = clip.y0 - 1;
    for (size_t i = 0; i < count; ++i) {
        Rect r{std::max(rects[i].x0, clip.x0), std::max(rects[i].y0, clip.y0), std::min(rects[i].x1, clip.x1),
               std::min(rects[i].y1, clip.y1)};
        if (r.x0 >= r.x1 || r.y0 >= r.y1)
            continue;
        rects_.push_back(r);
        c.row0 = std::min(c.row0, r.y0);
        c.row1 = std::max(c.row1, r.y1 - 1);
    }
    c.count = rects_.size() - c.first;
    if (c.count > 0 && (c.clear_color || c.clear_depth))
        commands_.push_back(c);
}

void DrawQueue::Add(Kind kind, const RasterTarget &t, const PixelState &s, const RasterClip &clip, size_t first)
{
    Command c;
    c.kind = kind;
    c.target = t;
    c.clip = clip;
    c.state = s;
    c.textured = s.texture != nullptr;
    if (c.textured)
        c.texture = *s.texture;
    c.state.texture = nullptr;  // pointed at c.texture when drawn
    c.first = first;
    c.count = vertices_.size() - first;
    if (c.count == 0)
        return;
    if (kind == Kind::Triangles) {
        c.row0 = clip.y0;
        c.row1 = clip.y1 - 1;  // narrowed by the set-up
    } else {
        // Points and lines reach the rows of their pixel centres.
        float lo = INFINITY, hi = -INFINITY;
        for (size_t i = first; i < vertices_.size(); ++i) {
            const float y = vertices_[i].y;
            if (std::isfinite(y)) {
                lo = std::min(lo, y);
                hi = std::max(hi, y);
            }
        }
        if (!(lo <= hi))
            return;
        c.row0 = (int)std::max<float>((float)clip.y0, std::floor(lo + 0.5f));
        c.row1 = (int)std::min<float>((float)clip.y1 - 1, std::floor(hi + 0.5f));
    }
    commands_.push_back(c);
}

void DrawQueue::DrawBand(const Command &c, const RasterClip &rows) const
{
    switch (c.kind) {
    case Kind::Clear:
        for (size_t i = c.first; i < c.first + c.count; ++i) {
            const Rect &r = rects_[i];
            const int y0 = std::max(r.y0, rows.y0), y1 = std::min(r.y1, rows.y1);
            if (y0 >= y1)
                continue;
            if (c.clear_color)
                ClearColor(c.target.color, r.x0, y0, r.x1, y1, c.argb);
            if (c.clear_depth)
                ClearDepth(c.target.depth, r.x0, y0, r.x1, y1, c.z);
        }
        break;
    case Kind::Triangles: lists_[(size_t)c.list]->Draw(rows); break;
    case Kind::Points: DrawPoints(c.target, c.state, rows, &vertices_[c.first], c.count); break;
    case Kind::Lines:
        for (size_t i = c.first; i + 1 < c.first + c.count; i += 2)
            DrawLine(c.target, c.state, rows, vertices_[i], vertices_[i + 1]);
        break;
    }
}

void DrawQueue::Finish(BandPool *pool)
{
    if (commands_.empty())
        return;
    const bool team = pool && pool->members() > 1;

    // Set-up: every triangle list begun, then chunks of triangles taken by
    // whoever comes free. Each triangle is set up on its own.
    struct Chunk {
        TriangleList *list;
        size_t first, last;
    };
    std::vector<Chunk> chunks;
    size_t lists = 0;
    for (Command &c : commands_) {
        c.state.texture = c.textured ? &c.texture : nullptr;
        if (c.kind != Kind::Triangles)
            continue;
        if (lists == lists_.size())
            lists_.push_back(std::make_unique<TriangleList>());
        TriangleList &l = *lists_[lists];
        if (!l.Begin(c.target, c.state, c.clip, &vertices_[c.first], c.count) || l.triangles() == 0) {
            c.row1 = c.row0 - 1;
            continue;
        }
        c.list = (int)lists++;
        for (size_t i = 0; i < l.triangles(); i += kSetupChunk)
            chunks.push_back({&l, i, i + kSetupChunk});
    }
    std::atomic<size_t> next_chunk{0};
    const std::function<void(int, int)> setup = [&](int, int) {
        for (size_t k = next_chunk.fetch_add(1); k < chunks.size(); k = next_chunk.fetch_add(1))
            chunks[k].list->SetupRange(chunks[k].first, chunks[k].last);
    };
    if (team && chunks.size() > 1)
        pool->Run(setup);
    else
        setup(0, 1);

    int rows_end = 0;
    for (Command &c : commands_) {
        if (c.kind == Kind::Triangles && c.list >= 0) {
            TriangleList &l = *lists_[(size_t)c.list];
            if (!l.End()) {
                c.row1 = c.row0 - 1;
                continue;
            }
            c.row0 = std::max(c.row0, l.first_row());
            c.row1 = std::min(c.row1, l.last_row());
            if (team)
                l.Bin(kTeamRows);
        }
        rows_end = std::max(rows_end, c.row1 + 1);
    }

    auto draw_rows = [&](int y0, int y1) {
        for (const Command &c : commands_) {
            RasterClip rows = c.clip;
            rows.y0 = std::max({y0, c.row0, c.clip.y0});
            rows.y1 = std::min({y1, c.row1 + 1, c.clip.y1});
            if (rows.y0 < rows.y1)
                DrawBand(c, rows);
        }
    };
    if (!team) {
        draw_rows(0, rows_end);
    } else {
        // Bands are claimed one at a time, so a member the system holds
        // back never holds the others up.
        const int bands = (rows_end + kTeamRows - 1) / kTeamRows;
        std::atomic<int> next_band{0};
        const std::function<void(int, int)> draw = [&](int, int) {
            for (int b = next_band.fetch_add(1); b < bands; b = next_band.fetch_add(1))
                draw_rows(b * kTeamRows, (b + 1) * kTeamRows);
        };
        pool->Run(draw);
    }

    commands_.clear();
    vertices_.clear();
    rects_.clear();
}

}  // namespace vxd3d
