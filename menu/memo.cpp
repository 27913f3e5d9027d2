/*
 * Implements a scrolling text memo and a list box built on it whose lines can be selected. The
 * constructor measures the background, scroll-bar and arrow bitmaps, creates the two arrow
 * children, and derives V, the track geometry and the own text surface. The owner then fills the
 * line list and calls ContentChanged, which recomputes positions and step and keeps the position
 * within the end. Mouse events go through a ThumbDrag for the thumb and track, and through
 * ReleaseOnArrow for the arrows. Scrolling changes top_line and half_offset and then calls
 * UpdateScroll; Draw blits the own surface shifted by the half offset.
 */
#include "menu/memo.h"

#include <cstring>

#include "engine/font_list.h"
#include "engine/numeric.h"
#include "engine/surface_cache.h"
#include "menu/image_button.h"

// The arrows must already be children 0 and 1 when UpdateScroll runs, because it looks them up by
// index. The line list is empty here, so positions is 1 - V or less and step is 0 until
// ContentChanged.
T3dMemo::T3dMemo(LPDIRECTDRAW7 dd, int32_t x_pos, int32_t y_pos, const char *memo_name,
                 const char *background_bitmap, const char *bar_bitmap, const char *up_bitmap,
                 const char *down_bitmap, int32_t memo_font, int32_t memo_margin)
    : last_x(0), last_y(0), margin(memo_margin), text_width(0), bar_x(0), up_height(0), bar_width(0),
      track_length(0), thumb_top(0), thumb_source_top(0), thumb_height(0), positions(0), step(0.0f),
      bar_bitmap_index(-1), top_line(0), line_height(0), half_offset(0), visible_halves(1)
{
    lines.Clear();
    x = x_pos;
    y = y_pos;
    name = memo_name;
    SetFont(memo_font);

    int32_t background_width = 0, background_height = 0;
    bitmap_index = BitmapByName(dd, background_bitmap, &background_width, &background_height);
    height = background_height;
    text_width = background_width;

    // V counts the half lines that fit in the inset height, plus one: height 100, margin 10 and
    // line height 16 give 2 x 80 / 16 + 1 = 11.
    line_height = font_list.GetCellHeight(memo_font);
    top_line = 0;
    half_offset = 0;
    // Without a font there is no line height to divide by: one half line.
    if (line_height > 0)
        visible_halves = int32_t(2.0f * float(height - 2 * margin) / float(line_height)) + 1;
    else
        visible_halves = 1;

    int32_t bar_bitmap_width = 0, bar_bitmap_height = 0;
    bar_bitmap_index = BitmapByName(dd, bar_bitmap, &bar_bitmap_width, &bar_bitmap_height);
    width = text_width + bar_bitmap_width;
    bar_width = bar_bitmap_width;
    bar_x = text_width;

    T3dImageButton *up =
        new T3dImageButton(dd, x + text_width, y, "T3dMemoBtnUp", nullptr, 0, up_bitmap, nullptr, nullptr);
    up_height = up->height;
    T3dImageButton *down =
        new T3dImageButton(dd, x + text_width, y, "T3dMemoBtnDown", nullptr, 0, down_bitmap, nullptr, nullptr);
    // The track is the height left between the two arrows, and the down arrow is moved to the
    // track's bottom end.
    track_length = height - up_height - down->height;
    down->y = y + up_height + track_length;

    // The thumb starts at the top of the track. Its source rows are the bitmap rows below the
    // track rows, so its height is the bitmap height minus the track length.
    thumb_top = up_height;
    thumb_source_top = track_length;
    thumb_height = bar_bitmap_height - track_length;

    AddChild(up);
    AddChild(down);

    UpdateScroll();
    const int32_t count = lines.GetCount();
    positions = 2 * count - visible_halves + 1;
    step = positions > 0 ? float(track_length - thumb_height) / float(positions) : 0.0f;

    SetUpTextSurface(dd);
    Repaint();
}

T3dMemo::~T3dMemo()
{
    lines.Clear();
}

// With V 11 and line height 16 the surface is (6 + 1) x 16 = 112 rows high: the shown lines plus
// one, so text remains below a half-line offset.
void T3dMemo::TextSurfaceSize(int32_t *surface_width, int32_t *surface_height) const
{
    *surface_width = text_width - margin;
    *surface_height = ((visible_halves + 1) / 2 + 1) * line_height;
    if (*surface_width <= 0 || *surface_height <= 0)
        *surface_width = *surface_height = 0;
}

void T3dMemo::SetUpTextSurface(LPDIRECTDRAW7 dd)
{
    int32_t surface_width = 0, surface_height = 0;
    TextSurfaceSize(&surface_width, &surface_height);
    if (surface_width != 0)
        SetUpOwnSurface(dd, surface_width, surface_height);
    else
        ReleaseOwnSurface();
}

int32_t T3dMemo::ShownEnd() const
{
    return MinInt(top_line + 1 + (visible_halves + 1) / 2, lines.GetCount());
}

void T3dMemo::ScrollToEnd()
{
    // An even V leaves a half line over at the bottom, so the text is shifted by half a line. With
    // 20 lines and V 11 the top line is 20 - 5 = 15 with no offset, which is position 30. With few
    // lines the top line goes negative, and ContentChanged resets it.
    half_offset = (visible_halves % 2 == 0) ? line_height / 2 : 0;
    top_line = lines.GetCount() - visible_halves / 2;
}

void T3dMemo::Draw(LPDIRECTDRAWSURFACE7 target)
{
    if (!visible)
        return;
    LPDIRECTDRAWSURFACE7 background = gui_bitmaps.GetSurface(bitmap_index);
    LPDIRECTDRAWSURFACE7 bar = gui_bitmaps.GetSurface(bar_bitmap_index);
    // The text is painted over the background and the thumb over the track, with the arrow
    // children last. The text rectangle starts half_offset rows down the own surface; this is what
    // shows the half-line scroll.
    RECT background_rect = {0, 0, text_width, height};
    DrawInBlendMode(target, background, background_rect, x, y);
    RECT text_rect = {0, half_offset, text_width - margin, half_offset + height - 2 * margin};
    DrawInBlendMode(target, surface, text_rect, x + margin, y + margin);
    RECT track_rect = {0, 0, bar_width, track_length};
    DrawInBlendMode(target, bar, track_rect, x + bar_x, y + up_height);
    RECT thumb_rect = {0, thumb_source_top, bar_width, thumb_source_top + thumb_height};
    DrawInBlendMode(target, bar, thumb_rect, x + bar_x, y + thumb_top);
    children.DrawAll(target);
}

void T3dMemo::PaintLines(
    const std::function<void(int32_t line, int32_t row, int32_t middle_y, const char *text)> &paint)
{
    if (!visible || !surface)
        return;
    // The fill comes before the empty check, so an emptied list leaves a blank surface instead of
    // stale lines.
    FillKeyColor();
    if (lines.GetCount() == 0)
        return;
    const int32_t end = ShownEnd();
    for (int32_t i = top_line; i < end; ++i) {
        const int32_t row = i - top_line;
        // Rows are counted from the top line; at line height 16 the middle of row 2 is 2 x 16 + 8
        // = 40.
        paint(i, row, row * line_height + line_height / 2, static_cast<const char *>(lines.GetItem(i)));
    }
}

void T3dMemo::Repaint()
{
    PaintLines([this](int32_t, int32_t, int32_t middle_y, const char *text) {
        // The memo draws at x 0 of its own surface, which Draw already places at the margin, and
        // uses the control's own state.
        font_list.DrawText(font, state, enabled, FONT_ALIGN_LEFT, FONT_ALIGN_MIDDLE, surface, 0, middle_y, text,
                           text_color);
    });
}

ThumbDrag T3dMemo::Drag()
{
    // A new ThumbDrag is built for each event. It gets last_x and last_y, HitPart as its hit test,
    // and ScrollToY for a moved pointer, which ignores x.
    return ThumbDrag(*this, last_x, last_y, [this](int32_t px, int32_t py) { return HitPart(px, py); },
                     [this](int32_t, int32_t py) { ScrollToY(py); });
}

int32_t T3dMemo::OnMouseDown(int32_t px, int32_t py, int32_t taken)
{
    return Drag().MouseDown(px, py, taken);
}

int32_t T3dMemo::OnMouseMove(int32_t px, int32_t py, int32_t hover)
{
    return Drag().MouseMove(px, py, hover);
}

int32_t T3dMemo::OnMouseUp(int32_t px, int32_t py, int32_t taken)
{
    if (Drag().MouseUp(px, py, taken))
        return 1;
    // Only a click stops the release; anything else goes on to the down arrow.
    const int32_t up = ReleaseOnArrow(children.GetControl(0), px, py, taken, [this] {
        // Scrolls one half line up. From an even position the top line steps back and the half
        // offset is set; otherwise the offset clears. Top 3 without an offset (position 6) becomes
        // top 2 with an offset (position 5).
        if (half_offset == 0) {
            top_line -= 1;
            half_offset = line_height / 2;
        } else {
            half_offset = 0;
        }
        UpdateScroll();
        Repaint();
    });
    if (up & 2)
        return up;
    const int32_t down = ReleaseOnArrow(children.GetControl(1), px, py, taken, [this] {
        // Scrolls one half line down, mirroring the up arrow: position 6 becomes 7, and 7 becomes
        // 8 (top line + 1, offset cleared).
        if (half_offset == 0) {
            half_offset = line_height / 2;
        } else {
            top_line += 1;
            half_offset = 0;
        }
        UpdateScroll();
        Repaint();
    });
    return (down & 2) ? down : 0;
}

void T3dMemo::RestoreSurfaces(LPDIRECTDRAW7 dd)
{
    // Only a shown memo gets its surface back; for a hidden one the Repaint below does nothing.
    if (visible)
        SetUpTextSurface(dd);
    children.RestoreAll(dd);
    Repaint();
}

void T3dMemo::ShowMemo(bool value, int32_t extra)
{
    int32_t surface_width = 0, surface_height = 0;
    TextSurfaceSize(&surface_width, &surface_height);
    // The memo's two bitmaps plus the extra one are passed along, and the memo repaints only when
    // ApplyVisibility returns true.
    if (ApplyVisibility(value, surface_width, surface_height, {bitmap_index, bar_bitmap_index, extra}))
        Repaint();
}

void T3dMemo::SetVisible(bool value)
{
    ShowMemo(value, -1);
}

void T3dMemo::UpdateScroll()
{
    T3dControl *up = children.GetControl(0);
    T3dControl *down = children.GetControl(1);
    const int32_t count = lines.GetCount();
    // Without lines both arrows are disabled and the thumb sits at the top of the track.
    if (count == 0) {
        if (up)
            up->SetEnabled(false);
        if (down)
            down->SetEnabled(false);
        thumb_top = up_height;
        return;
    }
    if (up)
        up->SetEnabled(true);
    if (down)
        down->SetEnabled(true);
    const int32_t p = 2 * top_line + (half_offset != 0 ? 1 : 0);
    if (p == 0) {
        if (up)
            up->SetEnabled(false);
        thumb_top = up_height;
    } else if (visible_halves + p > 2 * count) {
        if (down)
            down->SetEnabled(false);
        thumb_top = up_height + track_length - thumb_height;
    } else {
        thumb_top = up_height + int32_t(float(p) * step);
    }
    // Everything fits: nothing to scroll down to.
    if (2 * count < visible_halves) {
        if (down)
            down->SetEnabled(false);
        thumb_top = up_height;
    }
}

int32_t T3dMemo::HitPart(int32_t px, int32_t py)
{
    // The edges are exclusive. The thumb is tested before the track it lies on, so a press on the
    // thumb reports 1.
    if (px > x + bar_x && px < x + bar_x + bar_width) {
        if (py > y + thumb_top && py < y + thumb_top + thumb_height)
            return 1;
        if (py > y + up_height && py < y + up_height + track_length)
            return 2;
    }
    return 0;
}

void T3dMemo::ScrollToY(int32_t py)
{
    if (2 * lines.GetCount() < visible_halves)
        return;
    const int32_t d = py - y - up_height;
    if (float(d) < step) {
        top_line = 0;
        half_offset = 0;
    } else if (float(d) >= float(positions) * step) {
        ScrollToEnd();
    } else {
        const int32_t q = int32_t(float(d) / step);
        top_line = q / 2;
        half_offset = (q - 2 * top_line > 0) ? line_height / 2 : 0;
    }
    UpdateScroll();
}

void T3dMemo::ScrollToLine(int32_t line)
{
    if (2 * lines.GetCount() < visible_halves)
        return;
    if (2 * lines.GetCount() - 2 * line < visible_halves) {
        ScrollToEnd();
    } else {
        top_line = line;
        half_offset = 0;
    }
    UpdateScroll();
}

void T3dMemo::ContentChanged()
{
    const int32_t count = lines.GetCount();
    // P counts the scroll positions past the start: 20 lines and V 11 give 30.
    positions = 2 * count - visible_halves + 1;
    // With nothing to scroll there is no step; it is not used then.
    step = positions > 0 ? float(track_length - thumb_height) / float(positions) : 0.0f;
    // If lines were removed and the position now lies beyond the last one, the view moves to the
    // end. When everything fits, ScrollToEnd can leave a negative top line (3 lines, V 11: 3 - 5 =
    // -2), which the next check resets to 0.
    if (visible_halves + 2 * top_line + (half_offset != 0 ? 1 : 0) > 2 * count)
        ScrollToEnd();
    if (top_line < 0) {
        top_line = 0;
        half_offset = 0;
    }
    UpdateScroll();
    Repaint();
}

T3dListBox::T3dListBox(LPDIRECTDRAW7 dd, int32_t x_pos, int32_t y_pos, const char *box_name,
                       const char *background_bitmap, const char *bar_bitmap, const char *up_bitmap,
                       const char *down_bitmap, const char *selection_bitmap, int32_t box_font, int32_t box_margin,
                       T3dCallback on_select)
    : T3dMemo(dd, x_pos, y_pos, box_name, background_bitmap, bar_bitmap, up_bitmap, down_bitmap, box_font,
              box_margin),
      selection_bitmap_index(-1), selected(0), select_callback(on_select)
{
    selection_bitmap_index = BitmapByName(dd, selection_bitmap, nullptr, nullptr);
    selected = 0;
    // The memo constructor's Repaint ran as T3dMemo::Repaint, because a virtual call made in a
    // base constructor does not reach the derived class. This repaint draws the list box's way.
    Repaint();
}

void T3dListBox::Repaint()
{
    PaintLines([this](int32_t line, int32_t row, int32_t middle_y, const char *text) {
        int32_t pressed = 0;
        if (line == selected) {
            // The selection bitmap is blitted behind the selected line's text with its own source
            // colour key, one line high and as wide as the text surface. Rows are not shifted here
            // because Draw applies the half offset.
            if (LPDIRECTDRAWSURFACE7 selection = gui_bitmaps.GetSurface(selection_bitmap_index)) {
                DDBLTFX fx;
                std::memset(&fx, 0, sizeof fx);
                fx.dwSize = sizeof fx;
                selection->GetColorKey(DDCKEY_SRCBLT, &fx.ddckSrcColorkey);
                RECT source = {0, 0, text_width - margin, line_height};
                RECT dest = {0, row * line_height, text_width - margin, (row + 1) * line_height};
                surface->Blt(&dest, selection, &source, DDBLT_KEYSRCOVERRIDE, &fx);
            }
            pressed = 1;
        }
        // List-box text starts at x margin on the own surface, unlike the memo's x 0. The selected
        // line is drawn pressed.
        font_list.DrawText(font, pressed, enabled, FONT_ALIGN_LEFT, FONT_ALIGN_MIDDLE, surface, margin, middle_y,
                           text, text_color);
    });
}

bool T3dListBox::HitItems(int32_t px, int32_t py)
{
    // The left and top edges count as inside; the right and bottom edges do not.
    return px >= x + margin && px < x + text_width - margin && py >= y + margin && py < y + height - margin;
}

int32_t T3dListBox::OnMouseDown(int32_t px, int32_t py, int32_t taken)
{
    // The arrows, the thumb and the track are the memo's.
    const int32_t result = T3dMemo::OnMouseDown(px, py, taken);
    // The result is returned unchanged for a press the scroll column handled, a press already
    // taken, or a hidden or disabled box.
    if (result != 0 || taken != 0 || !visible || !enabled)
        return result;
    if (!HitItems(px, py))
        return result;
    if (line_height > 0) {
        const int32_t line = top_line + (half_offset + py - y - margin) / line_height;
        if (line >= 0 && line < lines.GetCount() && line != selected) {
            selected = line;
            if (select_callback)
                select_callback(this);
            Repaint();
            gui_dirty = 1;
        }
    }
    return 1;
}

void T3dListBox::SetVisible(bool value)
{
    ShowMemo(value, selection_bitmap_index);
}

void T3dListBox::ContentChanged()
{
    const int32_t count = lines.GetCount();
    // When the list is emptied the selection becomes count - 1, that is -1. A selection past the
    // end moves to the last line. Either change calls the callback. This runs before the memo's
    // ContentChanged so that its repaint shows the corrected selection.
    if (selected < 0 && count >= 1) {
        selected = 0;
        if (select_callback)
            select_callback(this);
    } else if (selected >= count) {
        selected = count - 1;
        if (select_callback)
            select_callback(this);
    }
    T3dMemo::ContentChanged();
}
