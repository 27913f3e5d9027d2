// A scene's clears and draws, recorded in call order and drawn later in one
// pass. The device's team first shares out the triangle set-up, then claims
// bands of rows, and each band draws every recorded command over its rows,
// in order. A pixel is written only by the thread that owns its band, in
// call order, so the pixels are those of drawing each call at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "d3d/raster.h"

namespace vxd3d {

class BandPool;

class DrawQueue {
public:
    bool empty() const { return commands_.empty(); }

    // Fills rectangles (x0, y0, x1, y1; none = the whole clip) of the
    // colour buffer and, when asked, of the depth buffer.
    struct Rect {
        int x0, y0, x1, y1;
    };
    void AddClear(const RasterTarget &t, const RasterClip &clip, const Rect *rects, size_t count, bool color,
                  uint32_t argb, bool depth, float z);

    // Primitives take the vertices appended to vertices() since `first`.
    // The state is copied, its texture view with it.
    enum class Kind : uint8_t { Clear, Triangles, Points, Lines };
    std::vector<RasterVertex> &vertices() { return vertices_; }
    void Add(Kind kind, const RasterTarget &t, const PixelState &s, const RasterClip &clip, size_t first);

    // Draws everything recorded, on the team when there is one (null: on
    // the caller alone), and empties the queue.
    void Finish(BandPool *pool);

private:
    struct Command {
        Kind kind;
        RasterTarget target;
        RasterClip clip;
        PixelState state;
        TextureView texture;
        bool textured = false;
        size_t first = 0, count = 0;  // vertices, or clear rectangles
        bool clear_color = false, clear_depth = false;
        uint32_t argb = 0;
        float z = 0.0f;
        int list = -1;  // triangle list of a Triangles command
        int row0 = 0, row1 = -1;  // rows it may touch
    };
    void DrawBand(const Command &c, const RasterClip &rows) const;

    std::vector<Command> commands_;
    std::vector<RasterVertex> vertices_;
    std::vector<Rect> rects_;
    std::vector<std::unique_ptr<TriangleList>> lists_;
};

}  // namespace vxd3d
