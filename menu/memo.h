// The text-list controls: a memo shows text lines in a framed area with a
// vertical scroll column beside it (up arrow, track with a draggable thumb,
// down arrow) and scrolls in half lines; a list box is a memo whose lines
// can be selected.
//
// The arrows are image-button children named "T3dMemoBtnUp" (child 0) and
// "T3dMemoBtnDown" (child 1). The owner appends text pointers to the line
// list and then calls ContentChanged; the memo neither copies nor frees
// the texts. A scroll position counts half lines: 2 x top line, + 1 while
// the half offset is set (the text then moves up by half a line).
#pragma once

#include <cstdint>
#include <functional>

#include "engine/tlistmy.h"
#include "menu/control.h"
#include "menu/thumb_drag.h"

class T3dMemo : public T3dControl {
public:
    // The memo is as high as the background and as wide as the background
    // and the scroll-bar bitmap side by side. The scroll-bar bitmap holds
    // the track in its top rows (as many as the track is long) and the
    // thumb below them. The text is inset by `margin` on all sides.
    T3dMemo(LPDIRECTDRAW7 dd, int32_t x, int32_t y, const char *name, const char *background_bitmap,
            const char *bar_bitmap, const char *up_bitmap, const char *down_bitmap, int32_t font, int32_t margin);
    // Empties the line list; the texts stay the owner's.
    ~T3dMemo() override;

    void Draw(LPDIRECTDRAWSURFACE7 target) override;
    void Repaint() override;
    // Presses an arrow, grabs the thumb, or jumps to a press on the track
    // and starts a drag.
    int32_t OnMouseDown(int32_t px, int32_t py, int32_t taken) override;
    // Ends a drag, or scrolls half a line on an arrow click.
    int32_t OnMouseUp(int32_t px, int32_t py, int32_t taken) override;
    // Scrolls while dragging.
    int32_t OnMouseMove(int32_t px, int32_t py, int32_t hover) override;
    void RestoreSurfaces(LPDIRECTDRAW7 dd) override;
    void SetVisible(bool value) override;

    // Places the thumb for the scroll position and enables the arrows that
    // can still scroll.
    virtual void UpdateScroll();
    // 1 on the thumb, 2 on the track, 0 elsewhere.
    virtual int32_t HitPart(int32_t px, int32_t py);
    // Scrolls to the position under a pointer height on the track.
    virtual void ScrollToY(int32_t py);
    // Shows `line` at the top, or the end when it is that near the end.
    // The caller repaints.
    virtual void ScrollToLine(int32_t line);
    // After lines were added or removed: new scroll steps, the position
    // kept within the end, thumb and repaint.
    virtual void ContentChanged();

    TListMy &GetLines() { return lines; }
    int32_t GetTopLine() const { return top_line; }
    // Stores the top line as it is (the message box restarts at 0); call
    // ContentChanged afterwards.
    void SetTopLine(int32_t line) { top_line = line; }
    int32_t GetHalfOffset() const { return half_offset; }
    int32_t GetLineHeight() const { return line_height; }
    int32_t GetVisibleHalves() const { return visible_halves; }
    int32_t GetPositions() const { return positions; }
    float GetStep() const { return step; }
    int32_t GetThumbTop() const { return thumb_top; }
    int32_t GetThumbHeight() const { return thumb_height; }
    int32_t GetTrackLength() const { return track_length; }
    int32_t GetUpHeight() const { return up_height; }
    int32_t GetTextWidth() const { return text_width; }
    int32_t GetMargin() const { return margin; }

protected:
    // Shows the last line at the bottom of the text area.
    void ScrollToEnd();
    // The own surface's size, for the shown lines: text width - margin
    // wide, ((V + 1) / 2 + 1) lines high; 0 x 0 when that leaves nothing.
    void TextSurfaceSize(int32_t *surface_width, int32_t *surface_height) const;
    // The own surface of TextSurfaceSize (none for 0 x 0).
    void SetUpTextSurface(LPDIRECTDRAW7 dd);
    // First line past the shown range.
    int32_t ShownEnd() const;
    // The memo's shape of hiding and showing; `extra` is one more bitmap
    // entry (or -1) released and loaded together with the memo's.
    void ShowMemo(bool value, int32_t extra);
    // The thumb and track of the scroll column, dragged along y.
    ThumbDrag Drag();
    // The repaint of both text lists: when shown with an own surface, makes
    // it key-coloured and paints each shown line, given its row from the
    // top, the middle height of that row and its text.
    void PaintLines(const std::function<void(int32_t line, int32_t row, int32_t middle_y, const char *text)> &paint);

    int32_t last_x, last_y;
    int32_t margin;
    int32_t text_width;
    int32_t bar_x;
    int32_t up_height;
    int32_t bar_width;
    int32_t track_length;
    int32_t thumb_top;        // from y
    int32_t thumb_source_top; // first thumb row in the scroll-bar bitmap
    int32_t thumb_height;
    int32_t positions; // P = 2N - V + 1
    float step;        // S = (track length - thumb height) / P
    int32_t bar_bitmap_index;
    int32_t top_line;
    int32_t line_height;
    int32_t half_offset;    // 0 or line height / 2
    int32_t visible_halves; // V
    TListMy lines;          // text pointers, not owned
};

// A memo whose lines can be selected by a press; the selected line is
// drawn pressed over a selection bitmap.
class T3dListBox : public T3dMemo {
public:
    T3dListBox(LPDIRECTDRAW7 dd, int32_t x, int32_t y, const char *name, const char *background_bitmap,
               const char *bar_bitmap, const char *up_bitmap, const char *down_bitmap,
               const char *selection_bitmap, int32_t font, int32_t margin, T3dCallback select_callback);

    void Repaint() override;
    // As the memo's on the scroll column; a press on the text area selects
    // the line under it.
    int32_t OnMouseDown(int32_t px, int32_t py, int32_t taken) override;
    void SetVisible(bool value) override;
    // Keeps the selection on a line (or -1 for no lines) first.
    void ContentChanged() override;

    // Inside the text area, margins excluded.
    virtual bool HitItems(int32_t px, int32_t py);

    int32_t GetSelected() const { return selected; }

protected:
    int32_t selection_bitmap_index;
    int32_t selected; // -1 when the list is empty
    T3dCallback select_callback;
};
