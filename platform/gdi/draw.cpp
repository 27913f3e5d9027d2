// Rectangles, lines and filled areas with the DC's pen and brush.
#include <cstdlib>
#include <utility>

#include "gdi/objects.h"

namespace vx::gdi {

namespace {

void FillSpan(DcObject *dc, RECT r, COLORREF color)
{
    RECT clipped;
    if (!dc->canvas.valid() || !IntersectRects(&clipped, r, ClipRect(dc)))
        return;
    uint32_t raw = ColorToRaw(dc->canvas, color);
    for (int y = clipped.top; y < clipped.bottom; ++y)
        for (int x = clipped.left; x < clipped.right; ++x)
            WriteRaw(dc->canvas, x, y, raw);
}

// Pixel of a pen of the given width centred on (x, y).
void PenDot(DcObject *dc, int x, int y, int width, COLORREF color)
{
    if (width <= 1) {
        FillSpan(dc, RECT{x, y, x + 1, y + 1}, color);
        return;
    }
    int half = width / 2;
    FillSpan(dc, RECT{x - half, y - half, x - half + width, y - half + width}, color);
}

bool PenVisible(const DcObject *dc) { return dc->pen && dc->pen->style != PS_NULL; }

} // namespace

} // namespace vx::gdi

using namespace vx::gdi;

BOOL Rectangle(HDC handle, int left, int top, int right, int bottom)
{
    DcObject *dc = LookupDc(handle);
    if (!dc)
        return FALSE;
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    bool pen = PenVisible(dc);
    bool brush = dc->brush && !dc->brush->null_brush;
    if (!pen) {
        // Without a pen the filled area is one pixel smaller each way.
        if (brush)
            FillSpan(dc, RECT{left, top, right - 1, bottom - 1}, dc->brush->color);
        return TRUE;
    }
    int w = dc->pen->width < 1 ? 1 : dc->pen->width;
    if (right - left <= 0 || bottom - top <= 0)
        return TRUE;
    if (brush)
        FillSpan(dc, RECT{left + w, top + w, right - w, bottom - w}, dc->brush->color);
    // The outline lies inside the rectangle, whose right and bottom edges are
    // not inside it.
    COLORREF c = dc->pen->color;
    FillSpan(dc, RECT{left, top, right, top + w}, c);
    FillSpan(dc, RECT{left, bottom - w, right, bottom}, c);
    FillSpan(dc, RECT{left, top, left + w, bottom}, c);
    FillSpan(dc, RECT{right - w, top, right, bottom}, c);
    return TRUE;
}

BOOL MoveToEx(HDC handle, int x, int y, LPPOINT previous)
{
    DcObject *dc = LookupDc(handle);
    if (!dc)
        return FALSE;
    if (previous)
        *previous = dc->position;
    dc->position = POINT{x, y};
    return TRUE;
}

BOOL LineTo(HDC handle, int x, int y)
{
    DcObject *dc = LookupDc(handle);
    if (!dc)
        return FALSE;
    int x0 = dc->position.x, y0 = dc->position.y;
    dc->position = POINT{x, y};
    if (!PenVisible(dc))
        return TRUE;
    // Bresenham; the end point itself is not drawn.
    int dx = std::abs(x - x0), sx = x0 < x ? 1 : -1;
    int dy = -std::abs(y - y0), sy = y0 < y ? 1 : -1;
    int err = dx + dy;
    int w = dc->pen->width;
    COLORREF c = dc->pen->color;
    while (!(x0 == x && y0 == y)) {
        PenDot(dc, x0, y0, w, c);
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
    return TRUE;
}

int FillRect(HDC handle, const RECT *rect, HBRUSH brush_handle)
{
    DcObject *dc = LookupDc(handle);
    if (!dc || !rect)
        return 0;
    COLORREF color;
    auto system_index = reinterpret_cast<uintptr_t>(brush_handle);
    if (system_index > 0 && system_index <= 31) {
        // A system colour index + 1 in place of a brush: window colours are white.
        color = RGB(255, 255, 255);
        if (system_index == 1 || system_index == 8) // COLOR_SCROLLBAR + 1, COLOR_WINDOWFRAME + 1
            color = RGB(192, 192, 192);
    } else {
        BrushObject *b = LookupAs<BrushObject>(brush_handle, Kind::Brush);
        if (!b)
            return 0;
        if (b->null_brush)
            return 1;
        color = b->color;
    }
    RECT r = *rect;
    if (r.right <= r.left || r.bottom <= r.top)
        return 1;
    FillSpan(dc, r, color);
    return 1;
}
