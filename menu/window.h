// T3dWindow: a panel drawn straight from a gui_bitmaps picture, optionally
// draggable with the pointer, that holds other controls as children and
// takes them along when it moves. It keeps no rendered image of its own;
// its pure-green pixels are outside the window. The caption holds the
// bitmap's name and is never drawn.
#pragma once

#include <cstdint>

#include "menu/control.h"

class T3dWindow : public T3dControl {
public:
    // Size is the bitmap's; a missing bitmap gives an empty window.
    T3dWindow(LPDIRECTDRAW7 dd, int32_t x, int32_t y, const char *name, const char *bitmap_name, int32_t draggable,
              T3dCallback drag_start, T3dCallback drag_end, T3dCallback moved);

    // The bitmap at (x, y) in the blend mode, then the children.
    void Draw(LPDIRECTDRAWSURFACE7 target) override;
    // A press on a visible pixel of a draggable window begins a drag.
    int32_t OnMouseDown(int32_t px, int32_t py, int32_t taken) override;
    // The release ends the drag.
    int32_t OnMouseUp(int32_t px, int32_t py, int32_t taken) override;
    // While dragging, follows the pointer, kept inside the screen.
    int32_t OnMouseMove(int32_t px, int32_t py, int32_t hover) override;
    // The rectangle, then the bitmap's pixel: pure green is a miss.
    bool HitTest(int32_t px, int32_t py) override;
    // No own surface: hiding releases the bitmap's entry, showing loads it.
    void SetVisible(bool value) override;

    bool IsDraggable() const { return draggable != 0; }
    int32_t GetBitmapIndex() const { return bitmap_index; }

protected:
    // Hides or shows the window with these extra gui_bitmaps entries
    // released or loaded along with its own bitmap (-1 for none).
    void SetVisibleWith(bool value, int32_t extra_bitmap);

    int32_t draggable;
    int32_t last_x, last_y; // pointer at the previous mouse event
    T3dCallback on_drag_start;
    T3dCallback on_drag_end;
    T3dCallback on_moved;
};
