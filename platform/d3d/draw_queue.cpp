#include "d3d/draw_queue.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>

#include "d3d/band_pool.h"

namespace vxd3d {
namespace {

// Triangles set up per claim, and rows per band: small enough to share a
// frame out evenly over a team and to keep a band's rows in cache, big
// enough to keep claims rare.
constexpr size_t kSetupChunk = 128;
constexpr int kTeamRows = 32;
static_assert(kTeamRows <= kCoverRows, "a band's rows fit a row cover");
// Overwriting draws whose pixels earlier draws may leave out, per frame.
constexpr int kMaxCovers = 4;

// Gives back what `v` holds beyond twice `most`. Kept at the largest they
// ever held, the buffers of a long match would creep up without end, a
// rare large draw at a time.
template <typename Vector>
void KeepRoomFor(Vector &v, size_t most)
{
    if (v.capacity() <= 2 * most)
        return;
    Vector smaller;
    smaller.reserve(most);
    v.swap(smaller);
}

// A recorded buffer that just grew is filled further within the same
// frame: the rest of its new block is made resident at once.
template <typename Vector, typename T>
void KeepGrowthResident(Vector &v, const T *before, size_t used)
{
    if (v.data() != before)
        MakeResident(v.data() + used, (v.capacity() - used) * sizeof(T));
}

template <typename Vector, typename T>
void AppendCopy(Vector &v, const T *from, size_t n)
{
    if (n == 0)
        return;
    const size_t at = v.size();
    const T *const before = v.data();
    v.resize(at + n);
    KeepGrowthResident(v, before, at);
    std::memcpy(v.data() + at, from, n * sizeof(T));
}

template <typename T>
void Append(RoomVector<T> &v, T &&item)
{
    const T *const before = v.data();
    v.push_back(std::move(item));
    KeepGrowthResident(v, before, v.size());
}

// Orders draws by size, largest first; equal sizes keep their call order,
// which is the order of the commands in memory. In place: no frame
// allocates for it, as a stable sort would.
template <typename Draws, typename Size>
void RankLargestFirst(Draws &draws, Size size)
{
    using Command = typename Draws::value_type;
    std::sort(draws.begin(), draws.end(), [&](const Command a, const Command b) {
        const auto sa = size(*a), sb = size(*b);
        return sa != sb ? sa > sb : a < b;
    });
}

}  // namespace

DrawQueue::DrawQueue() = default;
DrawQueue::~DrawQueue() = default;

void DrawQueue::AddClear(const RasterTarget &t, const RasterClip &clip, const Rect *rects, size_t count, bool color,
                         uint32_t argb, bool depth, float z)
{
    Command c;
    c.kind = Kind::Clear;
    c.target = t;
    c.clip = clip;
    c.first_rect = rects_.size();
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
    c.rect_count = rects_.size() - c.first_rect;
    if (c.rect_count > 0 && (c.clear_color || c.clear_depth))
        Append(commands_, std::move(c));
}

void DrawQueue::AddDraw(const RasterTarget &t, const PixelState &s, const RasterClip &clip, const GeomState &g,
                        D3DPRIMITIVETYPE type, DWORD fvf, const void *vertices, DWORD vertex_count,
                        const WORD *indices, DWORD count)
{
    Command c;
    c.kind = type == D3DPT_POINTLIST                              ? Kind::Points
             : (type == D3DPT_LINELIST || type == D3DPT_LINESTRIP) ? Kind::Lines
                                                                    : Kind::Triangles;
    c.target = t;
    c.clip = clip;
    c.state = s;
    c.textured = s.texture != nullptr;
    if (c.textured)
        c.texture = *s.texture;
    c.state.texture = nullptr;  // pointed at c.texture when drawn
    c.geom = g;
    c.type = type;
    c.fvf = fvf;
    c.vertex_count = vertex_count;
    c.count = count;
    const size_t bytes = (size_t)FvfStride(fvf) * vertex_count;
    // Copied whole: a vector with its own allocator inserts a range one
    // element at a time.
    c.vertex_bytes = vertex_data_.size();
    AppendCopy(vertex_data_, (const uint8_t *)vertices, bytes);
    c.indexed = indices != nullptr;
    if (c.indexed) {
        c.first_index = indices_.size();
        AppendCopy(indices_, indices, count);
    }
    const size_t lights = g.light_count;
    c.geom.lights = nullptr;  // pointed into lights_ when transformed
    if (lights > 0) {
        const bool same = last_light_count_ == lights &&
                          std::memcmp(lights_.data() + last_first_light_, g.lights, lights * sizeof(D3DLIGHT7)) == 0;
        if (!same) {
            last_first_light_ = lights_.size();
            last_light_count_ = lights;
            AppendCopy(lights_, g.lights, lights);
        }
        c.first_light = last_first_light_;
    }
    c.row0 = clip.y0;
    c.row1 = clip.y1 - 1;  // narrowed once the draw is on screen
    Append(commands_, std::move(c));
}

void DrawQueue::Transform(Command &c, ClipVertices &scratch, ScreenVertices &out)
{
    out.clear();
    if (c.geom.light_count > 0)
        c.geom.lights = lights_.data() + c.first_light;
    ProcessDraw(c.geom, c.type, c.fvf, vertex_data_.data() + c.vertex_bytes, c.vertex_count,
                c.indexed ? indices_.data() + c.first_index : nullptr, c.count, scratch, out);
    if (out.empty()) {
        c.row1 = c.row0 - 1;
        return;
    }
    if (c.kind == Kind::Triangles)
        return;
    // Points and lines reach the rows of their pixel centres.
    float lo = INFINITY, hi = -INFINITY;
    for (const RasterVertex &v : out) {
        if (std::isfinite(v.y)) {
            lo = std::min(lo, v.y);
            hi = std::max(hi, v.y);
        }
    }
    if (!(lo <= hi)) {
        c.row1 = c.row0 - 1;
        return;
    }
    c.row0 = (int)std::max<float>((float)c.clip.y0, std::floor(lo + 0.5f));
    c.row1 = (int)std::min<float>((float)c.clip.y1 - 1, std::floor(hi + 0.5f));
    if (c.kind == Kind::Points && c.row0 <= c.row1)
        BinPoints(c, out);
}

void DrawQueue::BinPoints(const Command &c, ScreenVertices &points)
{
    std::vector<uint32_t> &starts = point_bands_[c.screen];
    const int first_band = c.row0 / kTeamRows, bands = c.row1 / kTeamRows - first_band + 1;
    starts.assign((size_t)bands + 1, 0);
    // The band of a point's pixel centre, -1 for one that no band draws.
    auto band_of = [&](const RasterVertex &p) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return -1;
        const float y = std::floor(p.y + 0.5f);
        return y < (float)c.row0 || y > (float)c.row1 ? -1 : (int)y / kTeamRows - first_band;
    };
    const size_t n = points.size();
    for (const RasterVertex &p : points) {
        const int b = band_of(p);
        if (b >= 0)
            ++starts[(size_t)b + 1];
    }
    for (int b = 0; b < bands; ++b)
        starts[(size_t)b + 1] += starts[(size_t)b];
    const size_t kept = starts[(size_t)bands];
    // Each band's points after the draw's, in their order, then moved down.
    points.resize(n + kept);
    for (size_t i = 0; i < n; ++i) {
        const int b = band_of(points[i]);
        if (b >= 0)
            points[n + starts[(size_t)b]++] = points[i];
    }
    for (int b = bands; b > 0; --b)
        starts[(size_t)b] = starts[(size_t)b - 1];
    starts[0] = 0;
    std::memmove(points.data(), points.data() + n, kept * sizeof(RasterVertex));
    points.resize(kept);
}

void DrawQueue::DrawBand(const Command &c, const RasterClip &rows, const RowCover *hidden) const
{
    switch (c.kind) {
    case Kind::Clear:
        for (size_t i = c.first_rect; i < c.first_rect + c.rect_count; ++i) {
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
    case Kind::Triangles: lists_[(size_t)c.list]->Draw(rows, hidden); break;
    case Kind::Points: {
        // Only the points of these rows' bands.
        const std::vector<uint32_t> &starts = point_bands_[c.screen];
        const int first_band = c.row0 / kTeamRows;
        const size_t b0 = (size_t)(rows.y0 / kTeamRows - first_band), b1 = (size_t)((rows.y1 - 1) / kTeamRows - first_band);
        if (b1 + 1 < starts.size())
            DrawPoints(c.target, c.state, rows, screens_[c.screen].data() + starts[b0], starts[b1 + 1] - starts[b0]);
        break;
    }
    case Kind::Lines: {
        const ScreenVertices &v = screens_[c.screen];
        for (size_t i = 0; i + 1 < v.size(); i += 2)
            DrawLine(c.target, c.state, rows, v[i], v[i + 1]);
        break;
    }
    }
}

bool DrawQueue::BeginList(Command &c, size_t &lists, const ScreenVertices &v)
{
    if (lists == lists_.size())
        lists_.push_back(std::make_unique<TriangleList>());
    TriangleList &l = *lists_[lists];
    if (!l.Begin(c.target, c.state, c.clip, v.data(), v.size()) || l.triangles() == 0) {
        c.row1 = c.row0 - 1;
        return false;
    }
    c.list = (int)lists++;
    return true;
}

void DrawQueue::SetupList(Command &c, ContentBoundCache &bounds)
{
    TriangleList &l = *lists_[(size_t)c.list];
    // In the chunks a team takes, so that the content bound is sought
    // after the same first triangles.
    for (size_t i = 0; i < l.triangles(); i += kSetupChunk)
        l.SetupRange(i, i + kSetupChunk, &bounds);
}

void DrawQueue::EndList(Command &c, ContentBoundCache &bounds)
{
    TriangleList &l = *lists_[(size_t)c.list];
    if (!l.End(&bounds)) {
        c.row1 = c.row0 - 1;
        return;
    }
    c.row0 = std::max(c.row0, l.first_row());
    c.row1 = std::min(c.row1, l.last_row());
    l.Bin(kTeamRows);
}

size_t DrawQueue::TransformAndSetUpAlone(size_t draws)
{
    RoomVector<Command *> &ranked = ranked_;
    size_t lists = 0;
    // Alone, each draw is transformed and at once set up, ended and
    // binned: the screen vertices are read back from cache, and one
    // buffer holds them for every triangle draw in turn.
    for (size_t k = 0; k < draws; ++k) {
        Command &c = *ranked[k];
        if (c.kind != Kind::Triangles) {
            Transform(c, scratch_[0], screens_[c.screen]);
            continue;
        }
        Transform(c, scratch_[0], setup_screen_);
        room_used_.setup_screen = std::max(room_used_.setup_screen, setup_screen_.size());
        if (c.row0 > c.row1 || !BeginList(c, lists, setup_screen_))
            continue;
        SetupList(c, bounds_[0]);
        EndList(c, bounds_[0]);
    }
    return lists;
}

size_t DrawQueue::TransformAndSetUpOnTeam(BandPool &pool, size_t draws)
{
    RoomVector<Command *> &ranked = ranked_;
    size_t lists = 0;
    // The jobs go to the team by reference: a std::function holding one
    // of these lambdas would allocate every frame. The largest draws are
    // claimed first, so that a large one taken last does not leave the
    // others waiting (a small frame has few draws to even it out).
    std::atomic<size_t> next_command{0};
    const auto transform = [&](int member, int) {
        for (size_t k = next_command.fetch_add(1); k < draws; k = next_command.fetch_add(1))
            Transform(*ranked[k], scratch_[(size_t)member], screens_[ranked[k]->screen]);
    };
    if (draws > 1)
        pool.Run(std::ref(transform));
    else
        transform(0, 1);

    // Set-up: every triangle list begun, then chunks of triangles taken by
    // whoever comes free. Each triangle is set up on its own.
    RoomVector<Chunk> &chunks = chunks_;
    chunks.clear();
    ranked.clear();
    for (Command &c : commands_)
        if (c.kind == Kind::Triangles && c.row0 <= c.row1)
            ranked.push_back(&c);
    // Triangle lists too are kept for their room: largest first.
    RankLargestFirst(ranked, [this](const Command &c) { return screens_[c.screen].size(); });
    for (Command *command : ranked) {
        Command &c = *command;
        if (!BeginList(c, lists, screens_[c.screen]))
            continue;
        TriangleList &l = *lists_[(size_t)c.list];
        for (size_t i = 0; i < l.triangles(); i += kSetupChunk)
            chunks.push_back({&l, i, i + kSetupChunk});
    }
    std::atomic<size_t> next_chunk{0};
    const auto setup = [&](int member, int) {
        for (size_t k = next_chunk.fetch_add(1); k < chunks.size(); k = next_chunk.fetch_add(1))
            chunks[k].list->SetupRange(chunks[k].first, chunks[k].last, &bounds_[(size_t)member]);
    };
    if (chunks.size() > 1)
        pool.Run(std::ref(setup));
    else
        setup(0, 1);

    // Each list is ended and binned by whoever claims it: on a small frame
    // that is a good share of the work that is not pixels.
    std::atomic<size_t> next_list{0};
    const auto end_lists = [&](int member, int) {
        for (size_t k = next_list.fetch_add(1); k < ranked.size(); k = next_list.fetch_add(1))
            if (ranked[k]->list >= 0)
                EndList(*ranked[k], bounds_[(size_t)member]);
    };
    if (lists > 1)
        pool.Run(std::ref(end_lists));
    else
        end_lists(0, 1);
    return lists;
}

void DrawQueue::Finish(BandPool *pool)
{
    if (commands_.empty())
        return;
    const bool team = pool && pool->members() > 1;
    const int members = team ? pool->members() : 1;

    // Geometry: every draw on its own, claimed one at a time. The screen
    // vertex buffers are handed out largest draw first, so that each keeps
    // about the room of its rank in a frame instead of creeping toward the
    // largest draw that ever stood at its place in the scene.
    RoomVector<Command *> &ranked = ranked_;
    ranked.clear();
    for (Command &c : commands_)
        if (c.kind != Kind::Clear)
            ranked.push_back(&c);
    RankLargestFirst(ranked, [](const Command &c) { return c.indexed ? c.count : c.vertex_count; });
    const size_t draws = ranked.size();
    for (size_t i = 0; i < draws; ++i)
        ranked[i]->screen = i;
    if (screens_.size() < draws) {
        // New ranks get their room here, from the caller's heap, not from
        // whichever member transforms them first.
        const size_t old_ranks = screens_.size();
        screens_.resize(draws);
        point_bands_.resize(draws);
        for (size_t i = old_ranks; i < draws; ++i)
            if (team || ranked[i]->kind != Kind::Triangles)
                screens_[i].reserve(ScreenVerticesGiven(ranked[i]->type, ranked[i]->count));
    }
    if (scratch_.size() < (size_t)members)
        scratch_.resize((size_t)members);
    if (bounds_.size() < (size_t)members)
        bounds_.resize((size_t)members);
    for (ContentBoundCache &b : bounds_)
        b.Clear();
    for (Command &c : commands_)
        c.state.texture = c.textured ? &c.texture : nullptr;
    const size_t lists = team ? TransformAndSetUpOnTeam(*pool, draws) : TransformAndSetUpAlone(draws);
    int rows_end = 0;
    for (const Command &c : commands_)
        if (c.row0 <= c.row1)
            rows_end = std::max(rows_end, c.row1 + 1);

    // A draw that overwrites whatever its pixels hold (the planet over the
    // sky) makes the work of the draws before it on those pixels vain, for
    // those that leave the depth buffer alone: nothing in between reads
    // what they leave there but draws whose colour is overwritten too. The
    // last few such draws are kept, in frame order, when a draw before them
    // can leave pixels out.
    size_t overwrites[kMaxCovers];
    int covers = 0;
    auto list_of = [this](const Command &c) -> const TriangleList * {
        return c.kind == Kind::Triangles && c.list >= 0 && c.row0 <= c.row1 ? lists_[(size_t)c.list].get() : nullptr;
    };
    for (size_t i = commands_.size(); i-- > 0 && covers < kMaxCovers;) {
        const TriangleList *l = list_of(commands_[i]);
        if (l && l->Overwrites())
            overwrites[covers++] = i;
    }
    std::reverse(overwrites, overwrites + covers);
    bool leaves_out = false;
    for (size_t i = 0; covers > 0 && i < overwrites[covers - 1] && !leaves_out; ++i) {
        const TriangleList *l = list_of(commands_[i]);
        leaves_out = l && l->LeavesDepth();
    }
    // A draw that reads the target as its texture would see what was left out.
    for (size_t i = 0; i < commands_.size() && leaves_out; ++i) {
        const Command &c = commands_[i];
        if (!c.textured || !c.texture.bits)
            continue;
        const uint8_t *t0 = c.texture.bits, *t1 = t0 + (std::ptrdiff_t)c.texture.pitch * c.texture.height;
        for (int k = 0; k < covers; ++k) {
            const ColorBuffer &b = commands_[overwrites[k]].target.color;
            if (t0 < b.bits + (std::ptrdiff_t)b.pitch * b.height && b.bits < t1)
                leaves_out = false;
        }
    }
    if (!leaves_out)
        covers = 0;

    auto draw_rows = [&](int y0, int y1) {
        // hidden[k]: what the kept overwrites from the k-th on cover in
        // these rows, of one target.
        RowCover hidden[kMaxCovers];
        for (int k = covers - 1; k >= 0; --k) {
            const Command &o = commands_[overwrites[k]];
            const TriangleList &l = *list_of(o);
            if (k + 1 < covers && list_of(commands_[overwrites[k + 1]])->target() == l.target())
                hidden[k] = hidden[k + 1];
            else
                hidden[k].Reset(y0, y1 - y0);
            RasterClip rows = o.clip;
            rows.y0 = std::max({y0, o.row0, o.clip.y0});
            rows.y1 = std::min({y1, o.row1 + 1, o.clip.y1});
            if (rows.y0 < rows.y1)
                l.Cover(rows, hidden[k]);
        }
        int next = 0;  // the first kept overwrite after the command
        for (size_t i = 0; i < commands_.size(); ++i) {
            const Command &c = commands_[i];
            while (next < covers && overwrites[next] <= i)
                ++next;
            RasterClip rows = c.clip;
            rows.y0 = std::max({y0, c.row0, c.clip.y0});
            rows.y1 = std::min({y1, c.row1 + 1, c.clip.y1});
            if (rows.y0 >= rows.y1)
                continue;
            const TriangleList *l = list_of(c);
            const bool hides = next < covers && l && l->LeavesDepth() &&
                               l->target() == list_of(commands_[overwrites[next]])->target();
            DrawBand(c, rows, hides ? &hidden[next] : nullptr);
        }
    };
    if (!team) {
        // The caller alone draws band by band too: a band's rows of the
        // target and depth stay in cache from one command to the next,
        // where whole-frame passes would stream them from memory each time.
        for (int y = 0; y < rows_end; y += kTeamRows)
            draw_rows(y, y + kTeamRows);
    } else {
        // Bands are claimed one at a time, so a member the system holds
        // back never holds the others up.
        const int bands = (rows_end + kTeamRows - 1) / kTeamRows;
        std::atomic<int> next_band{0};
        const auto draw = [&](int, int) {
            for (int b = next_band.fetch_add(1); b < bands; b = next_band.fetch_add(1))
                draw_rows(b * kTeamRows, (b + 1) * kTeamRows);
        };
        pool->Run(std::ref(draw));
    }

    NoteRoomUsed(draws, lists);
    commands_.clear();
    vertex_data_.clear();
    indices_.clear();
    rects_.clear();
    lights_.clear();
    last_light_count_ = 0;
    if (++window_frames_ == kRoomWindow)
        GiveBackRoom();
}

size_t DrawQueue::RoomHeld() const
{
    auto bytes = [](const auto &v) { return v.capacity() * sizeof(v[0]); };
    size_t held = bytes(commands_) + bytes(vertex_data_) + bytes(indices_) + bytes(rects_) + bytes(lights_) +
                  bytes(ranked_) + bytes(chunks_) + bytes(screens_) + bytes(scratch_) + bytes(lists_) +
                  bytes(setup_screen_);
    for (const auto &v : screens_)
        held += bytes(v);
    for (const auto &v : scratch_)
        held += bytes(v);
    held += bytes(point_bands_);
    for (const auto &v : point_bands_)
        held += bytes(v);
    for (const auto &l : lists_)
        held += sizeof(TriangleList) + l->RoomHeld();
    return held;
}

void DrawQueue::NoteRoomUsed(size_t draws, size_t lists)
{
    RoomUsed &u = room_used_;
    auto note = [](size_t &most, size_t used) { most = std::max(most, used); };
    note(u.commands, commands_.size());
    note(u.vertex_bytes, vertex_data_.size());
    note(u.indices, indices_.size());
    note(u.rects, rects_.size());
    note(u.lights, lights_.size());
    note(u.ranked, ranked_.size());
    note(u.chunks, chunks_.size());
    for (const Command &c : commands_)
        if (c.kind != Kind::Clear)
            note(u.scratch, c.vertex_count);
    if (u.screens.size() < draws)
        u.screens.resize(draws, 0);
    for (size_t i = 0; i < draws; ++i)
        note(u.screens[i], screens_[i].size());
    if (u.lists.size() < lists)
        u.lists.resize(lists, 0);
    for (size_t i = 0; i < lists; ++i)
        note(u.lists[i], lists_[i]->triangles());
}

void DrawQueue::GiveBackRoom()
{
    RoomUsed &u = room_used_;
    KeepRoomFor(commands_, u.commands);
    KeepRoomFor(vertex_data_, u.vertex_bytes);
    KeepRoomFor(indices_, u.indices);
    KeepRoomFor(rects_, u.rects);
    KeepRoomFor(lights_, u.lights);
    KeepRoomFor(ranked_, u.ranked);
    KeepRoomFor(chunks_, u.chunks);
    for (ClipVertices &scratch : scratch_)
        KeepRoomFor(scratch, u.scratch);
    KeepRoomFor(setup_screen_, u.setup_screen);
    // Ranks no frame of the window reached go altogether.
    screens_.resize(std::min(screens_.size(), u.screens.size()));
    point_bands_.resize(screens_.size());
    for (size_t i = 0; i < screens_.size(); ++i)
        KeepRoomFor(screens_[i], u.screens[i]);
    lists_.resize(std::min(lists_.size(), u.lists.size()));
    for (size_t i = 0; i < lists_.size(); ++i)
        lists_[i]->KeepRoomFor(u.lists[i]);
    room_used_ = RoomUsed();
    window_frames_ = 0;
}

}  // namespace vxd3d
