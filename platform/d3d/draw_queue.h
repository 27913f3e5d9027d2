// A scene's clears and draws, recorded in call order and carried out later
// in one pass. The device's team first transforms, lights and clips the
// draws (each one on its own), then shares out the triangle set-up, then
// claims bands of rows, and each band draws every recorded command over its
// rows, in order. A pixel is written only by the thread that owns its band,
// in call order, so the pixels are those of drawing each call at once.
// Pixels that a later draw overwrites whatever they hold are left out of
// the draws before it that leave the depth buffer alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "d3d/content_bound.h"
#include "d3d/geometry.h"
#include "d3d/raster.h"
#include "d3d/room_memory.h"

namespace vxd3d {

class BandPool;

class DrawQueue {
public:
    DrawQueue();
    ~DrawQueue();
    DrawQueue(const DrawQueue &) = delete;
    DrawQueue &operator=(const DrawQueue &) = delete;

    bool empty() const { return commands_.empty(); }

    // Fills rectangles (x0, y0, x1, y1; none = the whole clip) of the
    // colour buffer and, when asked, of the depth buffer.
    struct Rect {
        int x0, y0, x1, y1;
    };
    void AddClear(const RasterTarget &t, const RasterClip &clip, const Rect *rects, size_t count, bool color,
                  uint32_t argb, bool depth, float z);

    // A draw call as given (indices checked against vertex_count, a vertex
    // format with a stride); the vertices, indices and states are copied.
    void AddDraw(const RasterTarget &t, const PixelState &s, const RasterClip &clip, const GeomState &g,
                 D3DPRIMITIVETYPE type, DWORD fvf, const void *vertices, DWORD vertex_count, const WORD *indices,
                 DWORD count);

    // Draws everything recorded, on the team when there is one (null: on
    // the caller alone), and empties the queue.
    void Finish(BandPool *pool);

    // Buffers are kept from one drawing to the next; every kRoomWindow
    // drawings, each gives back what it held beyond twice the most those
    // drawings used, and buffers none of them used go. RoomHeld is the
    // bytes kept.
    static constexpr int kRoomWindow = 512;
    size_t RoomHeld() const;

private:
    enum class Kind : uint8_t { Clear, Triangles, Points, Lines };
    struct Command {
        Kind kind = Kind::Clear;
        RasterTarget target;
        RasterClip clip;
        PixelState state;
        TextureView texture;
        bool textured = false;
        // A draw: its call, and the screen vertices it gives.
        GeomState geom;
        D3DPRIMITIVETYPE type = D3DPT_TRIANGLELIST;
        DWORD fvf = 0, vertex_count = 0, count = 0;
        size_t vertex_bytes = 0, first_index = 0;
        size_t first_light = 0;  // in lights_, geom.light_count of them
        bool indexed = false;
        size_t screen = 0;  // slot in screens_
        // A clear: its rectangles in rects_, and what it fills.
        size_t first_rect = 0, rect_count = 0;
        bool clear_color = false, clear_depth = false;
        uint32_t argb = 0;
        float z = 0.0f;
        int list = -1;            // triangle list of a Triangles command
        int row0 = 0, row1 = -1;  // rows it may touch
    };
    // Triangles of one list that one claim sets up.
    struct Chunk {
        TriangleList *list;
        size_t first, last;
    };
    // Transforms a draw into `out`: its own screens_[c.screen], or for a
    // triangle draw set up right after, the shared setup_screen_.
    void Transform(Command &c, ClipVertices &scratch, ScreenVertices &out);
    // The triangle list of a transformed draw: begun on the next free list
    // (false when it draws nothing), set up whole on one member, ended and
    // binned. A team sets lists up in chunks instead.
    bool BeginList(Command &c, size_t &lists, const ScreenVertices &v);
    void SetupList(Command &c, ContentBoundCache &bounds);
    void EndList(Command &c, ContentBoundCache &bounds);
    // Every draw of ranked_ (the first `draws`) transformed, and its
    // triangle list set up, ended and binned, by the caller alone or by
    // the team; gives the lists used.
    size_t TransformAndSetUpAlone(size_t draws);
    size_t TransformAndSetUpOnTeam(BandPool &pool, size_t draws);
    // Puts a point draw's screen vertices in the order of the bands their
    // pixels lie in (each band's in call order), dropping those no band
    // draws, and notes where each band's begin.
    void BinPoints(const Command &c, ScreenVertices &points);
    void DrawBand(const Command &c, const RasterClip &rows, const RowCover *hidden) const;
    // Notes what this drawing's buffers held; at the end of a window of
    // drawings, gives back the room none of them needed.
    void NoteRoomUsed(size_t draws, size_t lists);
    void GiveBackRoom();

    // Large buffers live in mappings of their own (room_memory.h), so that
    // what GiveBackRoom lets go of leaves the process at once.
    RoomVector<Command> commands_;
    CopiedRoomVector<uint8_t> vertex_data_;
    CopiedRoomVector<WORD> indices_;
    RoomVector<Rect> rects_;
    // The draws' lights, once for each run of draws that share them.
    CopiedRoomVector<D3DLIGHT7> lights_;
    size_t last_first_light_ = 0, last_light_count_ = 0;
    std::vector<ScreenVertices> screens_;  // one per draw, kept for their capacity
    // A drawing on one member sets each triangle draw up as soon as it is
    // transformed, from this one buffer: its vertices are still in cache.
    ScreenVertices setup_screen_;
    std::vector<std::vector<uint32_t>> point_bands_;  // per draw of points: where each band's begin
    std::vector<ClipVertices> scratch_;    // one per team member
    std::vector<ContentBoundCache> bounds_;  // one per team member
    std::vector<std::unique_ptr<TriangleList>> lists_;
    // A frame's working lists, kept so that no frame allocates them anew.
    RoomVector<Command *> ranked_;
    RoomVector<Chunk> chunks_;
    // The most each kept buffer held in this window, and its drawings so far.
    struct RoomUsed {
        size_t commands = 0, vertex_bytes = 0, indices = 0, rects = 0, lights = 0, ranked = 0, chunks = 0;
        size_t scratch = 0;  // the most vertices of one draw
        size_t setup_screen = 0;  // the most vertices setup_screen_ held
        std::vector<size_t> screens, lists;  // per rank
    } room_used_;
    int window_frames_ = 0;
};

}  // namespace vxd3d
