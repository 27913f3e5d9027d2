/*
 * Implements the three push buttons. Each routes a press through PressButton, which offers it to
 * the children first and then captures the pointer for the button. The matching OnMouseUp releases
 * the capture, completes a click when the release lands on the button, and passes the release on
 * to the children. T3dImageButton renders a frame of its stacked bitmap into its own surface and
 * blends that onto the target. T3dHoverButton blends one of its two bitmaps directly, chosen by
 * the hovering flag that OnMouseMove keeps.
 */
#include "menu/image_button.h"

#include "engine/display.h"
#include "engine/font_list.h"
#include "engine/surface_cache.h"
#include "menu/cursor_set.h"

namespace {

// The press of every push button: the children first; a press none of
// them took, not taken and on a shown, enabled button calls the press
// callback, shows the pressed frame when asked, and captures the pointer.
int32_t PressButton(T3dControl &button, int32_t px, int32_t py, int32_t taken, T3dCallback press,
                    bool show_pressed)
{
    int32_t result = button.GetChildren().MouseDownAll(px, py, taken);
    // A nonzero taken means an earlier control already has the press, so the button leaves it
    // alone.
    if (result == 0 && taken == 0 && button.IsVisible() && button.IsEnabled() && button.HitTest(px, py)) {
        if (press)
            press(&button);
        if (show_pressed)
            button.SetState(1);
        // This capture is what the OnMouseUp of the toggle and hover buttons checks before
        // handling a release.
        button.captured = 1;
        result = 1;
    }
    return result;
}

} // namespace

// ---- T3dImageButton

T3dImageButton::T3dImageButton(LPDIRECTDRAW7 dd, int32_t px, int32_t py, const char *button_name,
                               const char *button_caption, int32_t font_index, const char *bitmap_name,
                               T3dCallback press, T3dCallback click)
    : T3dControl(), on_press(nullptr), on_click(nullptr)
{
    x = px;
    y = py;
    state = 0;
    name = button_name;
    SetFont(font_index);
    int32_t bitmap_width = 0, bitmap_height = 0;
    bitmap_index = BitmapByName(dd, bitmap_name, &bitmap_width, &bitmap_height);
    width = bitmap_width;
    // The bitmap stacks the three frames, so a 90-pixel-high bitmap gives 30-pixel frames.
    height = bitmap_height / 3;
    // A missing bitmap leaves the button without a surface, so Repaint and Draw skip its own
    // picture.
    if (width != 0 && height != 0)
        SetUpOwnSurface(dd, width, height);
    on_press = press;
    on_click = click;
    SetCaption(button_caption);
}

void T3dImageButton::Repaint()
{
    if (!visible || !surface)
        return;
    int32_t frame = 0;
    // Disabled wins over pressed: a disabled button in state 1 still shows frame 2.
    if (!enabled)
        frame = 2;
    else if (state == 1)
        frame = 1;
    if (LPDIRECTDRAWSURFACE7 bitmap = gui_bitmaps.GetSurface(bitmap_index)) {
        // Frame 1 of a 30-high button takes source rows 30 to 59.
        RECT source = {0, frame * height, width, (frame + 1) * height};
        surface->BltFast(0, 0, bitmap, &source, DDBLTFAST_NOCOLORKEY);
    }
    font_list.DrawText(font, state, enabled, FONT_ALIGN_CENTER, FONT_ALIGN_MIDDLE, surface, width / 2, height / 2,
                       caption, text_color);
}

void T3dImageButton::Draw(LPDIRECTDRAWSURFACE7 target)
{
    if (visible && surface) {
        RECT full = {0, 0, width, height};
        DrawInBlendMode(target, surface, full, x, y);
    }
    children.DrawAll(target);
}

bool T3dImageButton::HitTest(int32_t px, int32_t py)
{
    return PixelHitTest(surface, px, py);
}

int32_t T3dImageButton::OnMouseDown(int32_t px, int32_t py, int32_t taken)
{
    return PressButton(*this, px, py, taken, on_press, true);
}

int32_t T3dImageButton::OnMouseUp(int32_t px, int32_t py, int32_t taken)
{
    int32_t own = 0;
    // The pressed look (state 1) marks the press here. A release anywhere ends it, but only a
    // release over the button calls on_click.
    if (taken == 0 && visible && enabled && state == 1) {
        own = 1;
        SetState(0);
        captured = 0;
        if (HitTest(px, py)) {
            if (on_click)
                on_click(this);
            own = 2;
        }
    }
    // The button's own handling comes first, then the children see the release with the same
    // taken. The results are or-ed, so a click (2) beside a child's 1 returns 3.
    return own | children.MouseUpAll(px, py, taken);
}

// ---- T3dToggleButton

T3dToggleButton::T3dToggleButton(LPDIRECTDRAW7 dd, int32_t px, int32_t py, const char *button_name,
                                 const char *button_caption, int32_t font_index, const char *bitmap_name,
                                 T3dCallback press, T3dCallback click)
    : T3dImageButton(dd, px, py, button_name, button_caption, font_index, bitmap_name, press, click)
{
    on_press = press;
    on_click = click;
}

int32_t T3dToggleButton::OnMouseDown(int32_t px, int32_t py, int32_t taken)
{
    // The look changes on the release.
    return PressButton(*this, px, py, taken, on_press, false);
}

int32_t T3dToggleButton::OnMouseUp(int32_t px, int32_t py, int32_t taken)
{
    int32_t own = 0;
    // Here the state means on or off, so captured, not state, marks a press in progress.
    if (taken == 0 && visible && enabled && captured) {
        own = 1;
        captured = 0;
        if (HitTest(px, py)) {
            // Each completed click flips the state: 0 to 1, then back to 0 on the next click.
            SetState(state == 0 ? 1 : 0);
            if (on_click)
                on_click(this);
            own = 2;
        }
    }
    return own | children.MouseUpAll(px, py, taken);
}

// ---- T3dHoverButton

T3dHoverButton::T3dHoverButton(LPDIRECTDRAW7 dd, int32_t px, int32_t py, const char *button_name,
                               const char *bitmap_name, const char *hover_bitmap_name, int32_t use_pixel_hit,
                               T3dCallback press, T3dCallback click, T3dCallback third)
    : T3dWindow(dd, px, py, button_name, bitmap_name, 1, press, click, third), pixel_hit(use_pixel_hit),
      hovering(0), hover_bitmap_index(-1)
{
    // The hover picture's size is not asked for, because Draw reads each picture's size from its
    // surface.
    hover_bitmap_index = BitmapByName(dd, hover_bitmap_name, nullptr, nullptr);
    hovering = 0;
}

void T3dHoverButton::Draw(LPDIRECTDRAWSURFACE7 target)
{
    if (visible) {
        // A missing picture draws nothing of its own; the children are still drawn.
        const int32_t shown = hovering ? hover_bitmap_index : bitmap_index;
        if (LPDIRECTDRAWSURFACE7 picture = gui_bitmaps.GetSurface(shown)) {
            DDSURFACEDESC2 desc = {};
            desc.dwSize = sizeof desc;
            if (SUCCEEDED(picture->GetSurfaceDesc(&desc))) {
                RECT full = {0, 0, int32_t(desc.dwWidth), int32_t(desc.dwHeight)};
                DrawInBlendMode(target, picture, full, x, y);
            }
        }
    }
    children.DrawAll(target);
}

bool T3dHoverButton::HitTest(int32_t px, int32_t py)
{
    // The rectangle test applies when pixel_hit is 0.
    if (pixel_hit)
        return T3dWindow::HitTest(px, py);
    return T3dControl::HitTest(px, py);
}

void T3dHoverButton::SetVisible(bool value)
{
    SetVisibleWith(value, hover_bitmap_index);
}

int32_t T3dHoverButton::OnMouseDown(int32_t px, int32_t py, int32_t taken)
{
    // The press callback sits in the drag-start slot.
    return PressButton(*this, px, py, taken, on_drag_start, false);
}

int32_t T3dHoverButton::OnMouseMove(int32_t px, int32_t py, int32_t hover)
{
    const int32_t was_hovering = hovering;
    // Hovering is worked out anew on each move, so a move while hidden or disabled clears it.
    hovering = 0;
    int32_t own = 0;
    if (visible && enabled) {
        // With hover 0, only a held button hovers, and it then reports the move as taken.
        // Otherwise the hit test decides, and the move is left for later controls.
        if (hover == 0) {
            if (captured) {
                hovering = 1;
                cursor_set.Select(hover_cursor);
                own = 1;
            }
        } else if (HitTest(px, py)) {
            // Not taken: the controls after this one still see the move.
            hovering = 1;
            cursor_set.Select(hover_cursor);
        }
    }
    if (hovering != was_hovering)
        gui_dirty = 1; // the other picture shows now
    return own | children.MouseMoveAll(px, py, hover);
}

int32_t T3dHoverButton::OnMouseUp(int32_t px, int32_t py, int32_t taken)
{
    int32_t own = 0;
    if (taken == 0 && visible && enabled && captured) {
        own = 1;
        captured = 0;
        // Hovering stays on only when the release lands on the button.
        hovering = 0;
        if (HitTest(px, py)) {
            hovering = 1;
            if (on_drag_end)
                on_drag_end(this);
            own = 2;
        }
        // Each handled release marks the screen for redrawing, whether or not the picture changed.
        gui_dirty = 1;
    }
    return own | children.MouseUpAll(px, py, taken);
}
