// DibImage: the alpha plane, palette alpha and the selection mask.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/dib_image.h"

namespace {

// The two planes (alpha and selection) are one byte a pixel, laid out as
// the pixel rows; these are the operations both share.

// Frees a plane the image owns (not one shared from another image).
void DropPlane(uint8_t *&plane, bool shared)
{
    // Only an owned plane is freed, because a shared one belongs to the image it came from. The
    // pointer is cleared either way, so the image stops referring to the plane.
    if (plane && !shared)
        free(plane);
    plane = nullptr;
}

// Turns each byte v into 255 - v, so 255 becomes 0 and 128 becomes 127. A missing plane stays
// missing.
void InvertPlane(uint8_t *plane, size_t size)
{
    if (!plane)
        return;
    for (size_t i = 0; i < size; ++i)
        plane[i] = (uint8_t)(255 - plane[i]);
}

// Copies the source image's plane of the same size into plane, which is
// allocated when missing; false when sizes differ or memory runs out.
bool CopyPlane(uint8_t *&plane, const DibImage &image, const uint8_t *source_plane, const DibImage &source,
               size_t size)
{
    // Only the stored width and height are compared. The caller passes its own PlaneSize, which
    // equals the source's whenever both dimensions match.
    if (!source_plane || source.header.biWidth != image.header.biWidth ||
        source.header.biHeight != image.header.biHeight)
        return false;
    // An existing plane is reused in place, since equal dimensions mean equal byte counts.
    if (!plane) {
        plane = static_cast<uint8_t *>(malloc(size));
        if (!plane)
            return false;
    }
    memcpy(plane, source_plane, size);
    return true;
}

// Replaces the plane by a new one that fill(new, old) writes; false
// without a plane or when the new one cannot be allocated.
template <class Fill>
bool RebuildPlane(uint8_t *&plane, size_t size, const Fill &fill)
{
    if (!plane)
        return false;
    // The new plane is filled from the old one before the old one is freed, so fill may read every
    // old byte. If allocation fails, the old plane is left untouched.
    uint8_t *rebuilt = static_cast<uint8_t *>(malloc(size));
    if (!rebuilt)
        return false;
    fill(rebuilt, plane);
    free(plane);
    plane = rebuilt;
    return true;
}

// Keeps v within lo..hi inclusive. For example, Clamp(-3, 0, 10) is 0 and Clamp(12, 0, 10) is 10.
int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// Grows the selection box to take in columns xmin..xmax and rows
// ymin..ymax wherever that enlarges it, each edge clamped to the image.
void GrowSelectionBox(ImageInfo &info, int32_t w, int32_t h, int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax)
{
    // Each edge only moves outward. After ResetSelectionBox (left = width, right = 0), the first
    // shape sets both edges. Example: width 100 and columns 10..20 move sel_left from 100 to 10
    // and sel_right from 0 to 20.
    if (xmin < info.sel_left)
        info.sel_left = Clamp(xmin, 0, w);
    if (xmax > info.sel_right)
        info.sel_right = Clamp(xmax, 0, w);
    if (ymin < info.sel_bottom)
        info.sel_bottom = Clamp(ymin, 0, h);
    if (ymax > info.sel_top)
        info.sel_top = Clamp(ymax, 0, h);
}

} // namespace

// Alpha plane ----------------------------------------------------------------

uint8_t *DibImage::AlphaCreate()
{
    // Any previous plane is dropped first, so repeated calls never stack planes. The new plane is
    // zeroed, which makes every pixel level 0.
    AlphaDelete();
    if (!block)
        return nullptr;
    alpha = static_cast<uint8_t *>(calloc(1, PlaneSize()));
    // Only 24-bit images switch their colour kind to RGBA; indexed images keep their colour kind.
    if (alpha && header.biBitCount == 24)
        info.color_kind = COLOR_KIND_RGBA;
    return alpha;
}

void DibImage::AlphaDelete()
{
    // A shared plane is only forgotten, not freed. A 24-bit image returns to plain RGB.
    DropPlane(alpha, info.shared_from != nullptr);
    if (header.biBitCount == 24)
        info.color_kind = COLOR_KIND_RGB;
}

void DibImage::AlphaClear()
{
    if (alpha)
        memset(alpha, 0, PlaneSize());
}

void DibImage::AlphaSet(uint8_t level)
{
    if (alpha)
        memset(alpha, level, PlaneSize());
}

void DibImage::AlphaSetPixel(int32_t x, int32_t y, uint8_t level)
{
    // The plane is row-major like the pixel rows, with y counted from the bottom row. Coordinates
    // outside the image are ignored.
    if (alpha && IsInside(x, y))
        alpha[(size_t)y * header.biWidth + x] = level;
}

uint8_t DibImage::AlphaGet(int32_t x, int32_t y) const
{
    // Reads as level 0 outside the image or when there is no plane.
    if (!alpha || !IsInside(x, y))
        return 0;
    return alpha[(size_t)y * header.biWidth + x];
}

void DibImage::AlphaInvert()
{
    InvertPlane(alpha, PlaneSize());
}

bool DibImage::AlphaCopy(const DibImage &source)
{
    if (!CopyPlane(alpha, *this, source.alpha, source, PlaneSize()))
        return false;
    // alpha_max travels with the plane, because AlphaStrip scales every level by it.
    info.alpha_max = source.info.alpha_max;
    return true;
}

bool DibImage::AlphaFlip()
{
    const size_t w = (size_t)header.biWidth;
    const int32_t h = header.biHeight;
    // Old row y becomes row h-1-y. With h = 3, rows 0, 1 and 2 land at 2, 1 and 0.
    return RebuildPlane(alpha, PlaneSize(), [&](uint8_t *flipped, const uint8_t *old) {
        for (int32_t y = 0; y < h; ++y)
            memcpy(flipped + (size_t)(h - 1 - y) * w, old + (size_t)y * w, w);
    });
}

bool DibImage::AlphaMirror()
{
    const size_t w = (size_t)header.biWidth;
    const int32_t h = header.biHeight;
    // Column x takes column w-1-x of the same row.
    return RebuildPlane(alpha, PlaneSize(), [&](uint8_t *mirrored, const uint8_t *old) {
        for (int32_t y = 0; y < h; ++y)
            for (size_t x = 0; x < w; ++x)
                mirrored[(size_t)y * w + x] = old[(size_t)y * w + (w - 1 - x)];
    });
}

void DibImage::AlphaPaletteClear()
{
    RGBQUAD *palette = GetPalette();
    if (!palette)
        return;
    // Palette alpha lives in the rgbReserved byte of each of the biClrUsed entries.
    for (uint32_t i = 0; i < header.biClrUsed; ++i)
        palette[i].rgbReserved = 0;
}

bool DibImage::AlphaPaletteIsValid() const
{
    RGBQUAD *palette = GetPalette();
    if (!palette)
        return false;
    // Any non-zero rgbReserved counts as palette alpha. An all-zero palette carries none.
    for (uint32_t i = 0; i < header.biClrUsed; ++i)
        if (palette[i].rgbReserved != 0)
            return true;
    return false;
}

void DibImage::AlphaStrip()
{
    // Nothing happens unless there is pixel data and some alpha to flatten, either per pixel or in
    // the palette.
    bool palette_alpha = AlphaPaletteIsValid();
    if (!block || (!alpha && !palette_alpha))
        return;
    RGBQUAD bg = info.background;
    auto blend = [](uint8_t back, uint8_t pixel, unsigned a) {
        // Mixes linearly by a out of 255. With back 0, pixel 200 and a 64, the result is (0*191 +
        // 200*64)/255 = 50.
        return (uint8_t)((back * (255 - a) + pixel * a) / 255);
    };
    int32_t w = header.biWidth, h = header.biHeight;
    auto level = [&](int32_t x, int32_t y) {
        // Scales the plane's level by alpha_max. Without a plane, every pixel uses alpha_max
        // itself. For example, alpha_max 128 and level 255 give 128.
        return alpha ? (info.alpha_max * (unsigned)alpha[(size_t)y * w + x]) / 255 : info.alpha_max;
    };
    // Indexed pixels cannot hold blended colours. The result is therefore built in a new 24-bit
    // image, which then replaces this one whole.
    if (header.biBitCount < 24) {
        DibImage flat(w, h, 24, FORMAT_BMP);
        if (!flat.IsValid())
            return;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                unsigned a = level(x, y);
                RGBQUAD c = GetPixelColor(x, y);
                // Palette alpha multiplies with the per-pixel level. An entry alpha of 128 and a
                // level of 255 give 128.
                if (palette_alpha)
                    a = (c.rgbReserved * a) / 255;
                RGBQUAD out;
                out.rgbBlue = blend(bg.rgbBlue, c.rgbBlue, a);
                out.rgbGreen = blend(bg.rgbGreen, c.rgbGreen, a);
                out.rgbRed = blend(bg.rgbRed, c.rgbRed, a);
                out.rgbReserved = 0;
                flat.SetPixelColor(x, y, out);
            }
        // TakeOver frees this image's buffers and adopts the flat image's. The old palette and
        // alpha plane go with them, and the image becomes 24-bit.
        TakeOver(flat);
        return;
    }
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            unsigned a = level(x, y);
            // 24-bit pixels are blended in place, with bytes in blue, green, red order.
            uint8_t *p = info.pixels + (size_t)y * info.row_bytes + (size_t)x * 3;
            p[0] = blend(bg.rgbBlue, p[0], a);
            p[1] = blend(bg.rgbGreen, p[1], a);
            p[2] = blend(bg.rgbRed, p[2], a);
        }
    // Once flattened, the pixels no longer need the plane. Deleting it also returns the colour
    // kind to RGB.
    AlphaDelete();
}

// Selection mask ------------------------------------------------------------

void DibImage::ResetSelectionBox()
{
    // Left at width, right at 0, bottom at height and top at 0 form an inverted, empty box.
    // GrowSelectionBox replaces every edge of it on the first shape added.
    info.sel_left = header.biWidth;
    info.sel_top = 0;
    info.sel_right = 0;
    info.sel_bottom = header.biHeight;
}

uint8_t *DibImage::SelectionCreate()
{
    SelectionDelete();
    if (!block)
        return nullptr;
    // A new mask starts all zero, so nothing is selected.
    selection = static_cast<uint8_t *>(calloc(1, PlaneSize()));
    return selection;
}

void DibImage::SelectionDelete()
{
    DropPlane(selection, info.shared_from != nullptr);
    ResetSelectionBox();
}

void DibImage::SelectionClear()
{
    if (!selection)
        return;
    memset(selection, 0, PlaneSize());
    ResetSelectionBox();
}

bool DibImage::SelectionIsInside(int32_t x, int32_t y) const
{
    if (!IsInside(x, y))
        return false;
    // Without a mask, every pixel inside the image counts as selected. With a mask, any non-zero
    // byte counts as selected.
    if (!selection)
        return true;
    return selection[(size_t)y * header.biWidth + x] != 0;
}

void DibImage::SelectionInvert()
{
    InvertPlane(selection, PlaneSize());
}

bool DibImage::SelectionCopy(const DibImage &source)
{
    if (!CopyPlane(selection, *this, source.selection, source, PlaneSize()))
        return false;
    // The box is copied along with the mask so that both keep describing the same selection.
    info.sel_left = source.info.sel_left;
    info.sel_top = source.info.sel_top;
    info.sel_right = source.info.sel_right;
    info.sel_bottom = source.info.sel_bottom;
    return true;
}

void DibImage::SelectionAddRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (!block)
        return;
    // Adding a shape creates the mask on first use.
    if (!selection && !SelectionCreate())
        return;
    int32_t w = header.biWidth, h = header.biHeight;
    int32_t xmin = x1 < x2 ? x1 : x2, xmax = x1 < x2 ? x2 : x1;
    int32_t ymin = y1 < y2 ? y1 : y2, ymax = y1 < y2 ? y2 : y1;
    GrowSelectionBox(info, w, h, xmin, xmax, ymin, ymax);
    // Columns from x0 up to but not including x9 are marked. So x1 = 2 and x2 = 5 mark columns 2,
    // 3 and 4, while the box edge becomes 5.
    int32_t x0 = Clamp(xmin, 0, w), x9 = Clamp(xmax, 0, w);
    int32_t y0 = Clamp(ymin, 0, h), y9 = Clamp(ymax, 0, h);
    for (int32_t y = y0; y < y9; ++y)
        for (int32_t x = x0; x < x9; ++x)
            selection[(size_t)y * w + x] = 255;
}

void DibImage::SelectionAddEllipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (!block)
        return;
    if (!selection && !SelectionCreate())
        return;
    // Radii are half the corner spans. A span under 2 pixels gives a radius of 0, and then nothing
    // is added.
    int32_t rx = abs(x2 - x1) / 2, ry = abs(y1 - y2) / 2;
    if (rx == 0 || ry == 0)
        return;
    // Corners (0,0) and (10,6) give centre (5,3), rx 5 and ry 3.
    int32_t cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    int32_t w = header.biWidth, h = header.biHeight;
    GrowSelectionBox(info, w, h, cx - rx, cx + rx, cy - ry, cy + ry);
    float frx = (float)rx;
    int32_t xa = Clamp(cx - rx, 0, w), xb = Clamp(cx + rx, 0, w);
    int32_t ya = Clamp(cy - ry, 0, h), ym = Clamp(cy, 0, h), yb = Clamp(cy + ry, 0, h);
    for (int32_t x = xa; x < xb; ++x) {
        // root is the ellipse's half height at this column as a fraction of ry. At x = cx, q is 0
        // and root is 1; at x = cx - rx, q is -1 and root is 0.
        double q = (x - cx) / frx;
        double root = sqrt(1.0 - q * q);
        // Rows below the centre are marked where they lie above the lower edge cy - root*ry. The
        // next loop marks rows from the centre up to the upper edge cy + root*ry. Example: centre
        // (5,3) with ry 3 at column 5 marks rows 1 and 2, then rows 3, 4 and 5.
        for (int32_t y = ya; y < ym; ++y)
            if ((int32_t)(cy - root * ry) < y)
                selection[(size_t)y * w + x] = 255;
        for (int32_t y = ym; y < yb; ++y)
            if ((int32_t)(root * ry + cy) > y)
                selection[(size_t)y * w + x] = 255;
    }
}

void DibImage::SelectionAddPolygon(const POINT *points, int32_t count)
{
    if (!block || !points || count < 3)
        return;
    if (!selection && !SelectionCreate())
        return;
    int32_t w = header.biWidth, h = header.biHeight;
    // Edges are traced into a scratch plane, so the fill below sees only this polygon's outline
    // and not earlier selections.
    std::vector<uint8_t> plane((size_t)w * h, 0);
    auto plot = [&](int32_t x, int32_t y) {
        if (x >= 0 && x < w && y >= 0 && y < h)
            plane[(size_t)y * w + x] = 255;
    };
    int32_t bx0 = INT32_MAX, by0 = INT32_MAX, bx1 = INT32_MIN, by1 = INT32_MIN;
    auto edge = [&](POINT a, POINT b) {
        // Each edge is stepped once along x and once along y, so steep and flat edges both leave
        // gapless outlines. A vertical edge skips the x pass, and a horizontal edge skips the y
        // pass.
        if (a.x != b.x) {
            float slope = (float)(b.y - a.y) / (float)(b.x - a.x);
            int32_t step = a.x < b.x ? 1 : -1;
            for (int32_t x = a.x;; x += step) {
                // The cast truncates. Edge (0,0)-(4,2) has slope 0.5 and plots (0,0), (1,0),
                // (2,1), (3,1) and (4,2).
                plot(x, (int32_t)((x - a.x) * slope + a.y));
                if (x == b.x)
                    break;
            }
        }
        if (a.y != b.y) {
            float inv = (float)(b.x - a.x) / (float)(b.y - a.y);
            int32_t step = a.y < b.y ? 1 : -1;
            for (int32_t y = a.y;; y += step) {
                plot((int32_t)((y - a.y) * inv + a.x), y);
                if (y == b.y)
                    break;
            }
        }
        // Both endpoints widen the polygon's bounding box, including endpoints outside the image.
        const POINT *ends[2] = {&a, &b};
        for (const POINT *p : ends) {
            if (p->x < bx0) bx0 = p->x;
            if (p->x > bx1) bx1 = p->x;
            if (p->y < by0) by0 = p->y;
            if (p->y > by1) by1 = p->y;
        }
    };
    int32_t first = 0;
    for (int32_t i = 0; i < count; ++i) {
        // A point with x of -1 separates sub-polygons, and each sub-polygon's last point closes
        // back to its first. Points A, B, C, sep, D, E, F give edges AB, BC, CA, DE, EF and FD.
        bool last_of_sub = (i + 1 == count) || points[i + 1].x == -1;
        if (points[i].x == -1) {
            first = i + 1;
            continue;
        }
        if (last_of_sub) {
            edge(points[i], points[first]);
        } else {
            edge(points[i], points[i + 1]);
        }
    }
    // No real point was seen, for example when every entry is a separator, so nothing is added.
    if (bx0 > bx1)
        return;
    // The box grows by one pixel on each side so that its border lies outside the outline and the
    // fill can pass around the shape. The box is clamped into the image.
    int32_t xmin = Clamp(bx0 - 1, 0, w - 1), xmax = Clamp(bx1 + 1, 0, w - 1);
    int32_t ymin = Clamp(by0 - 1, 0, h - 1), ymax = Clamp(by1 + 1, 0, h - 1);
    int32_t bw = xmax - xmin, bh = ymax - ymin;
    if (bw > 0 && bh > 0) {
        // Span fill of the outside from the box's bottom row and left column.
        size_t queue_size = (size_t)bw * bh;
        // The queue is a ring of bw*bh slots holding offsets from the box corner. push drops
        // points once the ring is full.
        std::vector<POINT> queue(queue_size);
        size_t head = 0, tail = 0, queued = 0;
        auto at = [&](int32_t x, int32_t y) -> uint8_t & { return plane[(size_t)y * w + x]; };
        auto push = [&](int32_t x, int32_t y) {
            if (queued == queue_size)
                return;
            queue[tail].x = x - xmin;
            queue[tail].y = y - ymin;
            tail = (tail + 1) % queue_size;
            ++queued;
        };
        auto fill_from = [&](int32_t sx, int32_t sy) {
            push(sx, sy);
            while (queued) {
                POINT p = queue[head];
                head = (head + 1) % queue_size;
                --queued;
                int32_t x0 = p.x + xmin, y0 = p.y + ymin;
                // A pixel that is outline (255) or already reached (1) is not spanned again.
                if (at(x0, y0) != 0)
                    continue;
                // Each popped point spans rightward from x0, then leftward from x0-1. Every pixel
                // spanned is marked 1, and unvisited pixels above and below it are queued.
                for (int dir = 0; dir < 2; ++dir) {
                    int32_t x = dir == 0 ? x0 : x0 - 1;
                    while (x >= xmin && x < xmax && at(x, y0) == 0) {
                        at(x, y0) = 1;
                        if (y0 + 1 < ymax && at(x, y0 + 1) == 0)
                            push(x, y0 + 1);
                        if (y0 - 1 >= ymin && at(x, y0 - 1) == 0)
                            push(x, y0 - 1);
                        x += dir == 0 ? 1 : -1;
                    }
                }
            }
        };
        // Seeds on the box's bottom row and left column start outside the outline. From there they
        // spread through the outside pixels reachable within the box.
        for (int32_t x = xmin; x < xmax; ++x)
            if (at(x, ymin) == 0)
                fill_from(x, ymin);
        for (int32_t y = ymin; y < ymax; ++y)
            if (at(xmin, y) == 0)
                fill_from(xmin, y);
        // Every pixel the outside fill did not reach joins the selection, whether it is outline or
        // interior. Pixels selected earlier stay set.
        for (int32_t y = ymin; y < ymax; ++y)
            for (int32_t x = xmin; x < xmax; ++x)
                if (at(x, y) != 1)
                    selection[(size_t)y * w + x] = 255;
    }
    // The box grown here includes the one-pixel margin.
    GrowSelectionBox(info, w, h, xmin, xmax, ymin, ymax);
}
