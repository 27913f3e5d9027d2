// T3dScrollBar: a horizontal slider holding a position from 0 to a range:
// a left arrow button, a track with a thumb, a right arrow button. The
// arrows step by one, a press on the track jumps to the pointer, and the
// thumb or track can be dragged. The arrows are T3dImageButton children
// "T3dScrollBarBtnLeft" (child 0) and "T3dScrollBarBtnRight" (child 1).
// The bar draws straight from its bitmaps and has no surface of its own.
#pragma once

#include <cstdint>

#include "menu/control.h"
#include "menu/thumb_drag.h"

class T3dScrollBar : public T3dControl {
public:
    // The track picture is the bar's bitmap; the bar is as high as the
    // track. The change callback is not called during construction.
    T3dScrollBar(LPDIRECTDRAW7 dd, int32_t x, int32_t y, const char *name, const char *track_bitmap_name,
                 const char *thumb_bitmap_name, const char *left_bitmap_name, const char *right_bitmap_name,
                 int32_t range, T3dCallback change);

    // Track, thumb, then the arrows.
    void Draw(LPDIRECTDRAWSURFACE7 target) override;
    // Nothing to render.
    void Repaint() override;
    int32_t OnMouseDown(int32_t px, int32_t py, int32_t taken) override;
    int32_t OnMouseUp(int32_t px, int32_t py, int32_t taken) override;
    int32_t OnMouseMove(int32_t px, int32_t py, int32_t hover) override;
    // The arrows only; the bar has no own surface.
    void RestoreSurfaces(LPDIRECTDRAW7 dd) override;
    // No own surface; the thumb's entry goes and comes with the track's.
    void SetVisible(bool value) override;

    // Clamps the position, places the thumb and enables the arrows that
    // can still move it.
    virtual void UpdateThumb();
    // 1 on the thumb, 2 on the rest of the track, 0 elsewhere.
    virtual int32_t HitPart(int32_t px, int32_t py);
    // The position under the pointer's x.
    virtual void SetFromX(int32_t px);
    virtual int32_t GetPos();
    // Each calls the change callback.
    virtual void SetPos(int32_t position);
    virtual int32_t GetRange();
    virtual void SetRange(int32_t range);

    int32_t GetThumbX() const { return thumb_x; }
    float GetStep() const { return step; }
    int32_t GetLeftWidth() const { return left_width; }
    int32_t GetTrackWidth() const { return track_width; }
    int32_t GetThumbWidth() const { return thumb_width; }
    int32_t GetThumbBitmapIndex() const { return thumb_bitmap_index; }
    int32_t GetBitmapIndex() const { return bitmap_index; }

protected:
    // The thumb and track, dragged along x.
    ThumbDrag Drag();

    T3dCallback on_change;
    int32_t last_x, last_y;
    int32_t left_width;
    int32_t thumb_x; // from the bar's x
    int32_t track_width;
    int32_t thumb_width;
    float step; // track pixels per position
    int32_t thumb_bitmap_index; // in gui_bitmaps
    int32_t range_value;
    int32_t position;
};
