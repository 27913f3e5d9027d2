// The pixel half of the software device: screen-space triangles, lines and
// points drawn into a colour buffer and a depth buffer with the fixed-function
// stage-0 texturing, fog and blending of the platform. Knows nothing of COM
// or DirectDraw, so it can be driven and tested on plain memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vxd3d {

// Pixel layouts of targets and textures.
enum class PixelFmt : uint8_t {
    Unknown,
    XRGB8888,
    ARGB8888,
    RGB565,
    XRGB1555,
    ARGB1555,
    ARGB4444,
};

int BytesPerPixel(PixelFmt f);
bool HasAlpha(PixelFmt f);
// The layout described by bit count and masks, Unknown when we do not draw it.
PixelFmt FmtFromMasks(unsigned bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a);
// ARGB 8-8-8-8 of a pixel value in that layout (alpha 255 for layouts without).
uint32_t DecodePixel(PixelFmt f, uint32_t v);
// Pixel value of an ARGB colour, channels cut to the layout's bits.
uint32_t EncodePixel(PixelFmt f, uint32_t argb);

struct ColorBuffer {
    uint8_t *bits = nullptr;
    int pitch = 0;
    int width = 0, height = 0;
    PixelFmt fmt = PixelFmt::Unknown;
};

// bytes 2 (16-bit z) or 4 (32-bit z); null bits = no depth buffer.
struct DepthBuffer {
    uint8_t *bits = nullptr;
    int pitch = 0;
    int width = 0, height = 0;
    int bytes = 0;
};

struct TextureView {
    const uint8_t *bits = nullptr;
    int pitch = 0;
    int width = 0, height = 0;
    PixelFmt fmt = PixelFmt::Unknown;
    bool has_key = false;       // a source colour key is set on the surface
    uint32_t key_lo = 0, key_hi = 0;  // raw pixel values
};

// Numeric values are the platform's (see d3dtypes.h); kept as ints here so
// that this unit does not depend on the COM headers.
struct PixelState {
    bool z_enable = true;
    bool z_write = true;
    int z_func = 4;  // LESSEQUAL
    bool flat = false;
    bool alpha_blend = false;
    int src_blend = 2, dst_blend = 1;  // ONE, ZERO
    bool alpha_test = false;
    int alpha_func = 8;  // ALWAYS
    int alpha_ref = 0;
    bool fog = false;
    uint32_t fog_color = 0;
    bool specular = false;
    bool dither = false;
    bool color_key = false;
    // Stage 0.
    int color_op = 4, color_arg1 = 2, color_arg2 = 1;  // MODULATE(TEXTURE, CURRENT)
    int alpha_op = 2, alpha_arg1 = 2, alpha_arg2 = 1;  // SELECTARG1(TEXTURE)
    uint32_t tfactor = 0xFFFFFFFF;
    int address_u = 1, address_v = 1;  // WRAP
    int mag_filter = 1, min_filter = 1;  // POINT
    const TextureView *texture = nullptr;
};

// A vertex after transform, lighting and clipping: screen position with
// pixel centres at integer coordinates, z in [0, 1], 1/w, colours 0..1.
struct RasterVertex {
    float x, y, z, rhw;
    float r, g, b, a;
    float sr, sg, sb;
    float fog;  // 1 = no fog, 0 = fog colour
    float u, v;
};

// Rows [y0, y1) of the scissor rectangle, and of those only the 16-row
// bands b with b % band_count == band_index. Every pixel's value is computed
// from the primitive alone, never from its neighbours, so that drawing in
// bands on several threads gives the same pixels as drawing in one.
struct RasterClip {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int band_index = 0, band_count = 1;
};
constexpr int kBandRows = 16;

struct RasterTarget {
    ColorBuffer color;
    DepthBuffer depth;
};

struct TriangleListImpl;
class ContentBoundCache;

// For each row of a band of at most kCoverRows rows, one run of pixels
// lo..hi (none when lo > hi): what later draws overwrite, so that earlier
// draws that nothing else reads there may leave it out. Runs that touch
// join; of two apart, the longer stays.
constexpr int kCoverRows = 32;
struct RowCover {
    int y0 = 0, rows = 0;
    int lo[kCoverRows], hi[kCoverRows];

    void Reset(int first_row, int count);
    void Add(int y, int run_lo, int run_hi);
    // The run of row y (lo > hi when none, also outside the band).
    void Run(int y, int &run_lo, int &run_hi) const;
};

// Triangles (three vertices each, culling already done) set up once and
// then drawn, possibly by several threads at once, each with its own bands
// of the same clip rectangle.
class TriangleList {
public:
    TriangleList();
    ~TriangleList();
    TriangleList(const TriangleList &) = delete;
    TriangleList &operator=(const TriangleList &) = delete;

    // False when nothing is left to draw.
    bool Prepare(const RasterTarget &t, const PixelState &s, const RasterClip &clip, const RasterVertex *v,
                 size_t count);
    // The same in steps: Begin, then SetupRange over disjoint ranges of
    // triangles (several threads may run ranges at once), then End, which
    // is false when nothing is left to draw. The vertices and the state
    // must stay alive until End. `bounds`, if given, serves the texture's
    // content to both; one cache per thread.
    bool Begin(const RasterTarget &t, const PixelState &s, const RasterClip &clip, const RasterVertex *v,
               size_t count);
    size_t triangles() const;
    void SetupRange(size_t first, size_t last, ContentBoundCache *bounds = nullptr);
    bool End(ContentBoundCache *bounds = nullptr);
    // Pixels the triangles may cover (half their bounding boxes).
    double pixels() const;
    // Rows the triangles left by End reach; first > last when none.
    int first_row() const;
    int last_row() const;
    // Sorts the triangles (after End) into bins of `rows` rows, in their
    // order, so that a Draw within one bin looks only at the triangles that
    // reach it.
    void Bin(int rows);
    // `hidden`, if given, holds pixels left out of every row.
    void Draw(const RasterClip &clip, const RowCover *hidden = nullptr) const;
    // Whether every pixel its triangles reach is written whatever the
    // target and the depth buffer hold (no blending, depth test, alpha test
    // or colour key); whether it leaves the depth buffer as it is; and the
    // colour bits it draws into.
    bool Overwrites() const;
    bool LeavesDepth() const;
    const uint8_t *target() const;
    // Adds to `cover` the pixels its triangles draw within the clip and the
    // cover's rows (after End and Bin).
    void Cover(const RasterClip &clip, RowCover &cover) const;
    // Between frames: gives back the room held beyond twice `triangles`.
    void KeepRoomFor(size_t triangles);
    // Bytes held for the triangles, whether used or not.
    size_t RoomHeld() const;

private:
    std::unique_ptr<TriangleListImpl> impl_;
};

void DrawTriangle(const RasterTarget &t, const PixelState &s, const RasterClip &c, const RasterVertex &v0,
                  const RasterVertex &v1, const RasterVertex &v2);
void DrawPoint(const RasterTarget &t, const PixelState &s, const RasterClip &c, const RasterVertex &v);
void DrawPoints(const RasterTarget &t, const PixelState &s, const RasterClip &c, const RasterVertex *v, size_t count);
void DrawLine(const RasterTarget &t, const PixelState &s, const RasterClip &c, const RasterVertex &v0,
              const RasterVertex &v1);

// Fills of the colour buffer (with a D3DCOLOR) and the depth buffer (0..1).
void ClearColor(const ColorBuffer &b, int x0, int y0, int x1, int y1, uint32_t argb);
void ClearDepth(const DepthBuffer &b, int x0, int y0, int x1, int y1, float z);

}  // namespace vxd3d
