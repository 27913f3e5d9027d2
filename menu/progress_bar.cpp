/*
 * Draws a value as a row of cell copies on a surface of its own. The constructor sizes that
 * surface from the cell bitmap, and Repaint clears it to the key colour and blits one cell per
 * started step. Draw stretches the surface from the 800 x 600 layout onto the target. SetValue
 * stores the value and repaints; Draw also repaints each time through SetVisible(true).
 */
#include "menu/progress_bar.h"

#include <cstring>

#include "engine/display.h"
#include "engine/surface_cache.h"
#include "platform/gdi.h"

namespace {

// The layout the bar's position and size are given in.
const float kLayoutWidth = 800.0f;
const float kLayoutHeight = 600.0f;

} // namespace

T3dProgressBar::T3dProgressBar(LPDIRECTDRAW7 dd, int32_t px, int32_t py, int32_t cells, const char *bar_name,
                               const char *cell_bitmap_name)
    : T3dControl(), cell_bitmap_index(-1), value(0), percent_per_cell(0.0f), cell_width(0), cell_height(0)
{
    name = bar_name;
    y = py;
    x = px;
    cell_bitmap_index = BitmapByName(dd, cell_bitmap_name, &cell_width, &cell_height);
    // A bar without cells has nothing to show: it stays empty.
    const int32_t cell_count = cells > 0 ? cells : 0;
    height = cell_count > 0 ? cell_height : 0;
    width = cell_width * cell_count;
    if (width != 0 && height != 0)
        SetUpOwnSurface(dd, width, height);
    value = 0;
    // E.g. 10 cells give 10 percent per cell; 0 cells give 0, which Repaint treats as nothing to
    // draw.
    percent_per_cell = cell_count > 0 ? 100.0f / float(cell_count) : 0.0f;
}

T3dProgressBar::~T3dProgressBar()
{
    ReleaseOwnSurface();
    children.DeleteAll();
}

void T3dProgressBar::SetValue(int32_t new_value)
{
    value = new_value;
    gui_dirty = 1;
    Repaint();
}

void T3dProgressBar::Repaint()
{
    if (!visible || !surface)
        return;
    FillKeyColor();
    if (percent_per_cell <= 0.0f || cell_width <= 0)
        return;
    LPDIRECTDRAWSURFACE7 cell = gui_bitmaps.GetSurface(cell_bitmap_index);
    if (!cell)
        return;
    // E.g. value 35 with 10 percent per cell: n = 3.5, so cells 0 to 3 are drawn, four in all;
    // value 0 draws none.
    const float n = float(value) / percent_per_cell;
    RECT source = {0, 0, cell_width, cell_height};
    // A value above 100 fills the bar and no more.
    for (int32_t i = 0; float(i) < n && (i + 1) * cell_width <= width; ++i)
        surface->BltFast(DWORD(i * cell_width), 0, cell, &source, DDBLTFAST_SRCCOLORKEY);
}

void T3dProgressBar::Draw(LPDIRECTDRAWSURFACE7 target)
{
    if (!visible)
        return;
    // Rebuilt on every draw so the bar always shows its current value.
    SetVisible(true);
    if (target && surface) {
        const float sw = float(screen_width);
        const float sh = float(screen_height);
        // E.g. a 1024 x 768 screen with x 100 and width 200: left is 1024 * 100 / 800 = 128, and
        // right is 128 + 256 = 384.
        const int32_t left = int32_t(sw * float(x) / kLayoutWidth);
        const int32_t right = left + int32_t(sw * float(width) / kLayoutWidth);
        const int32_t top = int32_t(sh * float(y) / kLayoutHeight);
        const int32_t bottom = top + int32_t(sh * float(height) / kLayoutHeight);
        RECT dest = {left, top, right, bottom};
        RECT source = {0, 0, width, height};
        DDBLTFX fx;
        std::memset(&fx, 0, sizeof fx);
        fx.dwSize = sizeof fx;
        fx.ddckSrcColorkey = color_key;
        // The colour key comes from fx rather than from the source surface; or_blend adds an OR
        // raster operation.
        DWORD flags = DDBLT_KEYSRCOVERRIDE;
        if (or_blend) {
            flags |= DDBLT_ROP;
            fx.dwROP = SRCPAINT;
        }
        target->Blt(&dest, surface, &source, flags, &fx);
    }
    children.DrawAll(target);
}

void T3dProgressBar::SetVisible(bool show)
{
    if (ApplyVisibility(show, width, height, {bitmap_index, cell_bitmap_index}))
        Repaint();
}
