/*
 * Lays out a left arrow at x, the track at x + left_width and the right arrow after it. It keeps a
 * position from 0 to range_value, and UpdateThumb derives the thumb's place from it through step.
 * Presses and moves go to a ThumbDrag made for each call. A release that ends no drag is offered
 * to the left arrow and then to the right, which step the position by one. SetPos and SetRange
 * both end in UpdateThumb and the change callback.
 */
#include "menu/scroll_bar.h"

#include "engine/surface_cache.h"
#include "menu/image_button.h"

namespace {

// Pixels per position while the bar has nothing to scroll.
const float kEmptyStep = 1000.0f;

} // namespace

T3dScrollBar::T3dScrollBar(LPDIRECTDRAW7 dd, int32_t px, int32_t py, const char *bar_name,
                           const char *track_bitmap_name, const char *thumb_bitmap_name,
                           const char *left_bitmap_name, const char *right_bitmap_name, int32_t range,
                           T3dCallback change)
    : T3dControl(), on_change(nullptr), last_x(0), last_y(0), left_width(0), thumb_x(0), track_width(0),
      thumb_width(0), step(kEmptyStep), thumb_bitmap_index(-1), range_value(0), position(0)
{
    x = px;
    y = py;
    name = bar_name;
    bitmap_index = BitmapByName(dd, track_bitmap_name, &track_width, &height);
    // Only the thumb's width is read; the thumb is drawn as high as the track.
    thumb_bitmap_index = BitmapByName(dd, thumb_bitmap_name, &thumb_width, nullptr);
    // Without a surface of its own the bar takes the track's key (pure
    // green) for drawing in blend mode 1.
    if (LPDIRECTDRAWSURFACE7 track = gui_bitmaps.GetSurface(bitmap_index))
        track->GetColorKey(DDCKEY_SRCBLT, &color_key);
    T3dImageButton *left =
        new T3dImageButton(dd, x, y, "T3dScrollBarBtnLeft", nullptr, 0, left_bitmap_name, nullptr, nullptr);
    left_width = left->width;
    T3dImageButton *right = new T3dImageButton(dd, x + left_width + track_width, y, "T3dScrollBarBtnRight",
                                               nullptr, 0, right_bitmap_name, nullptr, nullptr);
    width = track_width + left_width + right->width;
    AddChild(left);
    AddChild(right);
    SetRange(range);
    SetPos(0);
    // Set only now: SetRange and SetPos above call on_change while it is still null, so
    // construction fires no change.
    on_change = change;
    Repaint();
}

void T3dScrollBar::Repaint() {}

// E.g. track 200, thumb 20, range 9 give step 20. Position 3 puts the thumb at left_width + 60.
// Position 9 or more clamps to 9, with the thumb at left_width + 180, flush with the end of the
// track.
void T3dScrollBar::UpdateThumb()
{
    T3dControl *left = children.GetControl(0);
    T3dControl *right = children.GetControl(1);
    if (range_value < 1) {
        position = 0;
        if (left)
            left->SetEnabled(false);
        if (right)
            right->SetEnabled(false);
        thumb_x = left_width;
        return;
    }
    if (left)
        left->SetEnabled(true);
    if (right)
        right->SetEnabled(true);
    if (position < 1) {
        position = 0;
        if (left)
            left->SetEnabled(false);
        thumb_x = left_width;
    } else if (position < range_value) {
        thumb_x = left_width + int32_t(float(position) * step);
    } else {
        position = range_value;
        if (right)
            right->SetEnabled(false);
        thumb_x = left_width + track_width - thumb_width;
    }
}

int32_t T3dScrollBar::HitPart(int32_t px, int32_t py)
{
    // The bounds are strict, so edge pixels miss; the thumb is tested first because it lies on the
    // track.
    if (py > y && py < y + height) {
        if (px > x + thumb_x && px < x + thumb_x + thumb_width)
            return 1;
        if (px > x + left_width && px < x + left_width + track_width)
            return 2;
    }
    return 0;
}

void T3dScrollBar::SetFromX(int32_t px)
{
    if (range_value <= 0)
        return;
    // d is the pointer's distance into the track. With step 20 and range 9, d 15 gives 0, d 45
    // gives 2, and d 180 or more gives 9.
    const int32_t d = px - x - left_width;
    if (float(d) < step)
        SetPos(0);
    else if (float(d) < float(range_value) * step)
        SetPos(int32_t(float(d) / step));
    else
        SetPos(range_value);
}

int32_t T3dScrollBar::GetPos()
{
    return position;
}

void T3dScrollBar::SetPos(int32_t new_position)
{
    // The value is stored unclamped; UpdateThumb clamps it before the callback sees it.
    position = new_position;
    UpdateThumb();
    if (on_change)
        on_change(this);
}

int32_t T3dScrollBar::GetRange()
{
    return range_value;
}

void T3dScrollBar::SetRange(int32_t new_range)
{
    // Below 1 there is nothing to scroll: UpdateThumb then pins the position to 0 and disables
    // both arrows.
    range_value = new_range;
    if (new_range < 1)
        step = kEmptyStep;
    else
        step = float(track_width - thumb_width) / float(new_range);
    UpdateThumb();
    if (on_change)
        on_change(this);
}

void T3dScrollBar::Draw(LPDIRECTDRAWSURFACE7 target)
{
    if (visible) {
        if (LPDIRECTDRAWSURFACE7 track = gui_bitmaps.GetSurface(bitmap_index)) {
            RECT source = {0, 0, track_width, height};
            DrawInBlendMode(target, track, source, x + left_width, y);
        }
        if (LPDIRECTDRAWSURFACE7 thumb = gui_bitmaps.GetSurface(thumb_bitmap_index)) {
            RECT source = {0, 0, thumb_width, height};
            DrawInBlendMode(target, thumb, source, x + thumb_x, y);
        }
    }
    children.DrawAll(target);
}

ThumbDrag T3dScrollBar::Drag()
{
    return ThumbDrag(*this, last_x, last_y, [this](int32_t px, int32_t py) { return HitPart(px, py); },
                     [this](int32_t px, int32_t) { SetFromX(px); });
}

int32_t T3dScrollBar::OnMouseDown(int32_t px, int32_t py, int32_t taken)
{
    return Drag().MouseDown(px, py, taken);
}

int32_t T3dScrollBar::OnMouseMove(int32_t px, int32_t py, int32_t hover)
{
    return Drag().MouseMove(px, py, hover);
}

int32_t T3dScrollBar::OnMouseUp(int32_t px, int32_t py, int32_t taken)
{
    // A release that ends a drag goes no further. Otherwise a nonzero answer from the left arrow
    // is returned before the right arrow is asked.
    if (Drag().MouseUp(px, py, taken))
        return 1;
    // The first arrow that answers at all takes the release.
    const int32_t left = ReleaseOnArrow(children.GetControl(0), px, py, taken, [this] {
        if (position > 0)
            SetPos(position - 1);
        Repaint();
    });
    if (left != 0)
        return left;
    return ReleaseOnArrow(children.GetControl(1), px, py, taken, [this] {
        if (position < range_value)
            SetPos(position + 1);
        Repaint();
    });
}

void T3dScrollBar::RestoreSurfaces(LPDIRECTDRAW7 dd)
{
    children.RestoreAll(dd);
    Repaint();
}

void T3dScrollBar::SetVisible(bool value)
{
    if (!ApplyVisibility(value, 0, 0, {bitmap_index, thumb_bitmap_index}))
        return;
    // The bar draws from its bitmaps; it never holds a surface of its own.
    ReleaseOwnSurface();
    Repaint();
}
