// Push buttons of the menu toolkit. T3dImageButton draws one of three
// frames stacked in its bitmap (0 normal, 1 pressed, 2 disabled) with a
// centred caption; T3dToggleButton stays pressed after one click and is
// released by the next; T3dHoverButton is a picture that shows a second
// picture while the pointer is over it. All report a completed click as
// OnMouseUp result 2 and call their optional callbacks.
#pragma once

#include <cstdint>

#include "menu/control.h"
#include "menu/window.h"

class T3dImageButton : public T3dControl {
public:
    // Width is the bitmap's, height a third of it. Callbacks may be null.
    T3dImageButton(LPDIRECTDRAW7 dd, int32_t x, int32_t y, const char *name, const char *caption, int32_t font,
                   const char *bitmap_name, T3dCallback press, T3dCallback click);

    void Draw(LPDIRECTDRAWSURFACE7 target) override;
    // The frame for the state into the own surface, then the caption.
    void Repaint() override;
    int32_t OnMouseDown(int32_t px, int32_t py, int32_t taken) override;
    int32_t OnMouseUp(int32_t px, int32_t py, int32_t taken) override;
    // On the frame showing: its pure-green pixels are a miss.
    bool HitTest(int32_t px, int32_t py) override;

    int32_t GetBitmapIndex() const { return bitmap_index; }

protected:
    T3dCallback on_press;
    T3dCallback on_click;
};

// State 1 is on. A press captures without changing the look; a release
// over the button flips the state and completes a click.
class T3dToggleButton : public T3dImageButton {
public:
    T3dToggleButton(LPDIRECTDRAW7 dd, int32_t x, int32_t y, const char *name, const char *caption, int32_t font,
                    const char *bitmap_name, T3dCallback press, T3dCallback click);

    int32_t OnMouseDown(int32_t px, int32_t py, int32_t taken) override;
    int32_t OnMouseUp(int32_t px, int32_t py, int32_t taken) override;
};

// A window that is never dragged: its press callback sits in the drag-start
// slot, its click callback in the drag-end slot; the third callback is kept
// in the moved slot and never called. It draws straight from its bitmaps.
class T3dHoverButton : public T3dWindow {
public:
    // pixel_hit 1: pure-green pixels of the normal picture are a miss.
    T3dHoverButton(LPDIRECTDRAW7 dd, int32_t x, int32_t y, const char *name, const char *bitmap_name,
                   const char *hover_bitmap_name, int32_t pixel_hit, T3dCallback press, T3dCallback click,
                   T3dCallback third);

    // The hover picture while hovering, else the normal one.
    void Draw(LPDIRECTDRAWSURFACE7 target) override;
    int32_t OnMouseDown(int32_t px, int32_t py, int32_t taken) override;
    int32_t OnMouseUp(int32_t px, int32_t py, int32_t taken) override;
    // Hovering follows the pointer; the move still goes on to the controls
    // after this one unless the button is held.
    int32_t OnMouseMove(int32_t px, int32_t py, int32_t hover) override;
    bool HitTest(int32_t px, int32_t py) override;
    // The window's, with the hover picture released and loaded as well.
    void SetVisible(bool value) override;

    bool IsHovering() const { return hovering != 0; }
    int32_t GetHoverBitmapIndex() const { return hover_bitmap_index; }

protected:
    int32_t pixel_hit;
    int32_t hovering;
    int32_t hover_bitmap_index; // in gui_bitmaps
};
