/*
 * Draws a window straight from its cached bitmap and, when draggable, moves it with the pointer. A
 * press that no child takes and that lands on the window per HitTest sets captured and calls
 * on_drag_start. Each move while captured shifts the window and its children by the pointer's
 * travel since the last event, kept on screen. The release clears captured and calls on_drag_end.
 * A window that is not draggable passes its releases and moves straight to its children.
 */
#include "menu/window.h"

#include "engine/display.h"
#include "engine/surface_cache.h"
#include "menu/cursor_set.h"

T3dWindow::T3dWindow(LPDIRECTDRAW7 dd, int32_t px, int32_t py, const char *window_name, const char *bitmap_name,
                     int32_t is_draggable, T3dCallback drag_start, T3dCallback drag_end, T3dCallback moved)
    : T3dControl(), draggable(is_draggable), last_x(0), last_y(0), on_drag_start(drag_start),
      on_drag_end(drag_end), on_moved(moved)
{
    captured = 0;
    y = py;
    x = px;
    name = window_name;
    // The window takes its size from the bitmap.
    bitmap_index = BitmapByName(dd, bitmap_name, &width, &height);
    // The caption names the bitmap; point it at the cache's own copy so it
    // outlives the caller's text.
    SurfaceCacheEntry *entry = gui_bitmaps.GetEntry(bitmap_index);
    SetCaption(entry && entry->name ? entry->name : bitmap_name);
    // Kept for drawing in blend mode 1, which keys the bitmap's green out.
    if (LPDIRECTDRAWSURFACE7 bitmap = gui_bitmaps.GetSurface(bitmap_index))
        bitmap->GetColorKey(DDCKEY_SRCBLT, &color_key);
}

void T3dWindow::Draw(LPDIRECTDRAWSURFACE7 target)
{
    if (visible) {
        if (LPDIRECTDRAWSURFACE7 bitmap = gui_bitmaps.GetSurface(bitmap_index)) {
            RECT full = {0, 0, width, height};
            DrawInBlendMode(target, bitmap, full, x, y);
        }
    }
    children.DrawAll(target);
}

bool T3dWindow::HitTest(int32_t px, int32_t py)
{
    if (!T3dControl::HitTest(px, py))
        return false;
    // Past the rectangle test, the bitmap's pixels decide the hit.
    return PixelHitTest(gui_bitmaps.GetSurface(bitmap_index), px, py);
}

void T3dWindow::SetVisibleWith(bool value, int32_t extra_bitmap)
{
    // Drawn straight from the bitmap: showing makes no own surface.
    if (ApplyVisibility(value, 0, 0, {bitmap_index, extra_bitmap}))
        Repaint();
}

void T3dWindow::SetVisible(bool value)
{
    // Passes -1 as the extra bitmap; subclasses may pass a second index of their own.
    SetVisibleWith(value, -1);
}

int32_t T3dWindow::OnMouseDown(int32_t px, int32_t py, int32_t taken)
{
    last_x = px;
    last_y = py;
    int32_t result = children.MouseDownAll(px, py, taken);
    if (draggable && result == 0 && taken == 0 && visible && enabled && HitTest(px, py)) {
        captured = 1;
        if (on_drag_start)
            on_drag_start(this);
        result = 1;
    }
    return result;
}

int32_t T3dWindow::OnMouseUp(int32_t px, int32_t py, int32_t taken)
{
    // Not draggable: the release goes to the children, and last_x and last_y are left as they
    // were.
    if (!draggable)
        return children.MouseUpAll(px, py, taken);
    last_x = px;
    last_y = py;
    int32_t own = 0;
    if (taken == 0 && visible && enabled && captured) {
        captured = 0;
        if (on_drag_end)
            on_drag_end(this);
        own = 1;
    }
    // The children get the release even when it ended a drag.
    return children.MouseUpAll(px, py, taken) | own;
}

int32_t T3dWindow::OnMouseMove(int32_t px, int32_t py, int32_t hover)
{
    if (!draggable)
        return children.MouseMoveAll(px, py, hover);
    int32_t result = 0;
    if (visible && enabled) {
        if (!captured) {
            if (hover == 0) {
                result = children.MouseMoveAll(px, py, 0);
            } else if (!HitTest(px, py)) {
                result = children.MouseMoveAll(px, py, hover);
            } else {
                cursor_set.Select(hover_cursor);
                result = 1;
                children.MouseMoveAll(px, py, hover);
            }
        } else {
            // E.g. x 100, last_x 50 and px 60 give new_x 110. On a screen 800 wide, a window 300
            // wide asked to go to 520 stops at 500.
            int32_t new_x = x + (px - last_x);
            if (new_x < 0)
                new_x = 0;
            else if (new_x + width > screen_width)
                new_x = screen_width - width;
            int32_t new_y = y + (py - last_y);
            if (new_y < 0)
                new_y = 0;
            else if (new_y + height > screen_height)
                new_y = screen_height - height;
            const int32_t dx = new_x - x;
            const int32_t dy = new_y - y;
            x = new_x;
            y = new_y;
            // Children move by the clamped shift, so they keep their place inside the window.
            children.MoveAll(dx, dy);
            if (on_moved)
                on_moved(this);
            gui_dirty = 1;
            Repaint();
            cursor_set.Select(hover_cursor);
            result = 1;
        }
    }
    // Recorded after the move, as the base for the next event's travel.
    last_x = px;
    last_y = py;
    return result;
}
