/*
 * Holds the drag handling that a thumb owner builds for each event. It keeps references to the
 * owner, to the owner's last pointer fields and to two callbacks, and stores no state of its own,
 * so a drag lives in owner.captured between events. MouseDown sets captured, MouseMove follows the
 * pointer while it is set, and MouseUp clears it.
 */
#include "menu/thumb_drag.h"

#include <utility>

#include "menu/control.h"
#include "menu/cursor_set.h"

ThumbDrag::ThumbDrag(T3dControl &drag_owner, int32_t &owner_last_x, int32_t &owner_last_y, HitPart hit,
                     Follow follow_pointer)
    : owner(drag_owner), last_x(owner_last_x), last_y(owner_last_y), hit_part(std::move(hit)),
      follow(std::move(follow_pointer))
{
}

void ThumbDrag::Remember(int32_t px, int32_t py) const
{
    last_x = px;
    last_y = py;
}

void ThumbDrag::FollowPointer(int32_t px, int32_t py) const
{
    // gui_dirty and the owner's Repaint come after follow, so the new position is what gets shown.
    follow(px, py);
    gui_dirty = 1;
    owner.Repaint();
    cursor_set.Select(owner.hover_cursor);
}

int32_t ThumbDrag::MouseDown(int32_t px, int32_t py, int32_t taken) const
{
    Remember(px, py);
    int32_t result = owner.GetChildren().MouseDownAll(px, py, taken);
    if (result == 0 && taken == 0 && owner.IsVisible() && owner.IsEnabled()) {
        switch (hit_part(px, py)) {
        case 1: // the thumb: a drag begins
            owner.captured = 1;
            result = 1;
            break;
        case 2: // the track: jump there, and drag on from there
            owner.captured = 1;
            FollowPointer(px, py);
            result = 1;
            break;
        default:
            break;
        }
    }
    return result;
}

int32_t ThumbDrag::MouseMove(int32_t px, int32_t py, int32_t hover) const
{
    int32_t own = 0;
    if (owner.IsVisible() && owner.IsEnabled()) {
        if (!owner.captured) {
            if (hover && owner.HitTest(px, py)) {
                cursor_set.Select(owner.hover_cursor);
                own = 1;
            }
        } else {
            FollowPointer(px, py);
            own = 1;
        }
    }
    Remember(px, py);
    // Children get every move, captured or not.
    return own | owner.GetChildren().MouseMoveAll(px, py, hover);
}

int32_t ReleaseOnArrow(T3dControl *arrow, int32_t px, int32_t py, int32_t taken, const std::function<void()> &step)
{
    if (!arrow)
        return 0;
    const int32_t result = arrow->OnMouseUp(px, py, taken);
    // Bit 2 of an arrow's release marks a completed click; any other answer is returned without
    // stepping.
    if (result & 2)
        step();
    return result;
}

int32_t ThumbDrag::MouseUp(int32_t px, int32_t py, int32_t taken) const
{
    // The pointer is recorded before the checks, so it is kept even for a release that ends no
    // drag.
    Remember(px, py);
    if (taken == 0 && owner.IsVisible() && owner.IsEnabled() && owner.captured) {
        owner.captured = 0;
        return 1;
    }
    return 0;
}
