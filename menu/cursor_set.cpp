/*
 * Keeps the cursor shapes and draws the selected one. AddShape loads a shape's bitmap into
 * gui_bitmaps and works out how many frames fit across it. Select picks a shape by its number and
 * restarts its animation. Draw first advances the frame by the elapsed ticks, then cuts that frame
 * from the bitmap, clips it to the screen and puts it on the target. The set owns the shape
 * records and frees them in its destructor.
 */
#include "menu/cursor_set.h"

#include <cstring>

#include "engine/display.h"
#include "engine/numeric.h"
#include "engine/surface_cache.h"

namespace {

const DWORD kFirstFrameHold = 1000; // ms frame 0 stays before the animation runs
const DWORD kFrameTime = 50;        // ms per further frame

} // namespace

CursorSet::CursorSet() : current(-1), frame(0), last_change(0) {}

CursorSet::~CursorSet()
{
    // Each record is freed before Clear, so the list never holds a pointer to a freed record.
    for (int32_t i = 0; i < shapes.GetCount(); ++i)
        delete static_cast<CursorShape *>(shapes.GetItem(i));
    shapes.Clear();
}

void CursorSet::AddShape(LPDIRECTDRAW7 dd, const char *bitmap_name, int32_t frame_width, int32_t frame_height,
                         int32_t last_frame, int32_t hot_x, int32_t hot_y)
{
    CursorShape *shape = new CursorShape;
    shape->bitmap_index = gui_bitmaps.Load(dd, bitmap_name, 1);
    DWORD bitmap_width = 0;
    if (LPDIRECTDRAWSURFACE7 bitmap = gui_bitmaps.GetSurface(shape->bitmap_index)) {
        DDSURFACEDESC2 desc;
        std::memset(&desc, 0, sizeof desc);
        desc.dwSize = sizeof desc;
        if (SUCCEEDED(bitmap->GetSurfaceDesc(&desc)))
            bitmap_width = desc.dwWidth;
    }
    shape->frame_width = frame_width;
    shape->frame_height = frame_height;
    // A missing bitmap or a zero frame width leaves no frame to draw; the
    // shape still takes its number so the later shapes keep theirs.
    shape->frames_per_row = frame_width != 0 ? int32_t(bitmap_width / DWORD(frame_width)) : 0;
    shape->last_frame = last_frame;
    shape->hot_x = hot_x;
    shape->hot_y = hot_y;
    // A failed Add leaves the record owned by no one, so it is freed here.
    if (shapes.Add(shape) < 0)
        delete shape;
}

void CursorSet::Select(int32_t shape)
{
    if (shape == current)
        return;
    current = shape;
    frame = 0;
    last_change = 0;
}

void CursorSet::Draw(LPDIRECTDRAWSURFACE7 target, int32_t x, int32_t y, DWORD now)
{
    if (current < 0)
        return;
    CursorShape *shape = static_cast<CursorShape *>(shapes.GetItem(current));
    if (!shape)
        return;
    LPDIRECTDRAWSURFACE7 bitmap = gui_bitmaps.GetSurface(shape->bitmap_index);

    if (shape->last_frame != 0) {
        // Unsigned differences keep working across the tick counter's wrap.
        if (frame == 0) {
            if (now - last_change > kFirstFrameHold) {
                frame = 1;
                last_change = now;
            }
        } else if (now - last_change > kFrameTime) {
            ++frame;
            // After the last frame the shape wraps to frame 0, which is then held again for the
            // full second before stepping on.
            if (frame > shape->last_frame)
                frame = 0;
            last_change = now;
        }
    }

    // The frame has already advanced even when nothing can be drawn, so GetFrame keeps counting
    // for a shape without a usable bitmap.
    if (!bitmap || !target || shape->frames_per_row <= 0 || shape->frame_width <= 0 || shape->frame_height <= 0)
        return;
    // With 4 frames per row, frame 5 sits in row 1, column 1.
    const int32_t row = frame / shape->frames_per_row;
    const int32_t column = frame % shape->frames_per_row;

    const int32_t left = x - shape->hot_x;
    const int32_t top = y - shape->hot_y;
    const int32_t dest_x = MaxInt(0, left);
    const int32_t dest_y = MaxInt(0, top);
    const int32_t right = MinInt(screen_width, left + shape->frame_width);
    const int32_t bottom = MinInt(screen_height, top + shape->frame_height);
    if (right <= dest_x || bottom <= dest_y)
        return; // wholly off the screen

    RECT source;
    // Clipping on the left shifts the source start by the part cut off. Hot_x 4 at x = 2 gives
    // left -2 and dest_x 0, so with 16-wide frames column 1 starts at 16 + 2 = 18 and still ends
    // at 32.
    source.left = column * shape->frame_width + (dest_x - left);
    source.top = row * shape->frame_height + (dest_y - top);
    source.right = (column + 1) * shape->frame_width - (left + shape->frame_width - right);
    source.bottom = (row + 1) * shape->frame_height - (top + shape->frame_height - bottom);
    target->BltFast(DWORD(dest_x), DWORD(dest_y), bitmap, &source, DDBLTFAST_SRCCOLORKEY);
}
