// CursorSet: the pointer of the menu pages, drawn as a sprite onto the
// back buffer because the game hides the system cursor. Each shape is cut
// from a frame-grid bitmap of gui_bitmaps; a shape with several frames
// holds frame 0 for a second and then steps every 50 ms.
#pragma once

#include <cstdint>

#include "engine/tlistmy.h"
#include "platform/ddraw.h"
#include "platform/win32.h"

// Frame n lies in row n / frames_per_row, column n % frames_per_row.
struct CursorShape {
    int32_t frame_width;
    int32_t frame_height;
    int32_t frames_per_row; // 0: the bitmap holds no whole frame; not drawn
    int32_t last_frame;     // 0: not animated
    int32_t hot_x;
    int32_t hot_y;
    int32_t bitmap_index; // in gui_bitmaps
};

class CursorSet {
public:
    CursorSet();
    // Frees the shapes; their bitmaps stay in gui_bitmaps.
    ~CursorSet();

    CursorSet(const CursorSet &) = delete;
    CursorSet &operator=(const CursorSet &) = delete;

    // Loads the bitmap as a new keep entry of gui_bitmaps and appends the
    // shape; shapes are numbered 0, 1, 2 ... in the order of adding.
    void AddShape(LPDIRECTDRAW7 dd, const char *bitmap_name, int32_t frame_width, int32_t frame_height,
                  int32_t last_frame, int32_t hot_x, int32_t hot_y);
    // A new shape starts at frame 0; the current one again changes nothing.
    // -1 hides the cursor.
    void Select(int32_t shape);
    // Draws the current shape with its hot spot at (x, y), cut at the
    // screen's edges, advancing its animation by the tick count now.
    void Draw(LPDIRECTDRAWSURFACE7 target, int32_t x, int32_t y, DWORD now);

    int32_t GetCurrent() const { return current; }
    int32_t GetFrame() const { return frame; }
    int32_t GetShapeCount() const { return shapes.GetCount(); }
    const CursorShape *GetShape(int32_t index) const { return static_cast<CursorShape *>(shapes.GetItem(index)); }

private:
    int32_t current;
    int32_t frame;
    DWORD last_change;
    TListMy shapes; // CursorShape records, owned
};

extern CursorSet cursor_set;
