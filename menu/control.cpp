/*
 * Implements the base control: every event handler and the visibility, enable, focus, move and
 * surface calls pass on to the child list, so a call on one control reaches its whole subtree. The
 * plain setters go through Store, which marks gui_dirty and calls the virtual Repaint. Visibility
 * and enabling refuse to turn a child on under a parent that is off. Own surfaces are created with
 * a pure-green source colour key, dropped on hide or release, and rebuilt on show or restore;
 * bitmaps live in the shared gui_bitmaps cache and are referred to by index.
 */
#include "menu/control.h"

#include <cstring>

#include "engine/display.h"
#include "engine/surface_cache.h"
#include "engine/surface_loader.h"
#include "menu/cursor_set.h"
#include "platform/gdi.h"

int32_t gui_dirty = 0;
int32_t next_control_id = 0;
int32_t mouse_x = 0;
int32_t mouse_y = 0;
int32_t modal_active = 0;

namespace {

const COLORREF kKeyColor = 0x00FF00; // pure green: transparent
const COLORREF kDefaultTextColor = 0x969696;

} // namespace

// Every field is set in the initialiser list, then the setters run again, so each constructed
// control sets gui_dirty; during construction Repaint resolves to the base's empty one.
T3dControl::T3dControl()
    : or_blend(0), font(0), state(0), text_color(kDefaultTextColor), caption(nullptr), enabled(1), visible(1),
      focused(0), name(nullptr), id(next_control_id++), bitmap_index(-1), y(0), x(0), width(0), height(0), tag(0),
      color_key{0, 0}, surface(nullptr), captured(0), hover_cursor(0), parent(nullptr)
{
    or_blend = 0;
    children.Clear();
    parent = nullptr;
    // parent is still null here, so neither SetEnabled nor SetVisible can be refused.
    SetEnabled(true);
    // The base's own, not the virtual slot: with no size it makes no surface.
    T3dControl::SetVisible(true);
    SetCaption(nullptr);
    SetFont(0);
    SetState(0);
    SetTextColor(kDefaultTextColor);
    SetFocus(false);
}

// The own surface goes first; DeleteAll then deletes each child, whose destructor frees its own
// surface and children, so the whole subtree is freed.
T3dControl::~T3dControl()
{
    ReleaseOwnSurface();
    children.DeleteAll();
    children.Clear();
}

void T3dControl::Draw(LPDIRECTDRAWSURFACE7 target)
{
    children.DrawAll(target);
}

void T3dControl::Repaint() {}

int32_t T3dControl::OnMouseDown(int32_t px, int32_t py, int32_t taken)
{
    return children.MouseDownAll(px, py, taken);
}

int32_t T3dControl::OnMouseUp(int32_t px, int32_t py, int32_t taken)
{
    return children.MouseUpAll(px, py, taken);
}

int32_t T3dControl::OnMouseMove(int32_t px, int32_t py, int32_t hover)
{
    int32_t result = 0;
    if (visible && enabled) {
        // With hover the pointer must be inside the rectangle; without it only a captured control
        // reacts, keeping its cursor even with the pointer outside it.
        if (hover ? HitTest(px, py) : captured != 0) {
            cursor_set.Select(hover_cursor);
            result = 1;
        }
    }
    // The children are asked even when this control answered; the result is 1 if either side took
    // the move.
    return result | children.MouseMoveAll(px, py, hover);
}

int32_t T3dControl::OnKeyDown(WORD key)
{
    return children.KeyDownAll(key);
}

int32_t T3dControl::OnKeyUp(WORD key)
{
    return children.KeyUpAll(key);
}

int32_t T3dControl::OnChar(char character)
{
    return children.CharAll(character);
}

void T3dControl::RestoreSurfaces(LPDIRECTDRAW7 dd)
{
    // Hidden or zero-sized controls get no surface back, the same rule ApplyVisibility uses when
    // showing.
    if (visible && width != 0 && height != 0)
        SetUpOwnSurface(dd, width, height);
    // The bitmap entry is the surface cache's to restore.
    children.RestoreAll(dd);
    // Repaint comes after the surface exists again, so the image is rendered into the new surface.
    Repaint();
}

void T3dControl::ReleaseSurfaces()
{
    ReleaseOwnSurface();
    children.ReleaseAll();
}

bool T3dControl::HitTest(int32_t px, int32_t py)
{
    // Half-open: with x 10 and width 5, px 10 to 14 hit and 15 misses.
    return px >= x && px < x + width && py >= y && py < y + height;
}

void T3dControl::SetVisible(bool value)
{
    if (ApplyVisibility(value, width, height, {bitmap_index}))
        Repaint();
}

bool T3dControl::ApplyVisibility(bool value, int32_t surface_width, int32_t surface_height,
                                 std::initializer_list<int32_t> bitmap_entries)
{
    // Hiding is never refused. visible is stored before ShowAll, so children testing this parent
    // see the new value; otherwise showing would refuse every child.
    if (parent && !parent->visible && value)
        return false;
    visible = value ? 1 : 0;
    gui_dirty = 1;
    children.ShowAll(value);
    if (!value) {
        focused = 0;
        ReleaseOwnSurface();
        // Entries are released from the shared cache on hide and loaded again on show, so a hidden
        // control holds nothing from gui_bitmaps.
        for (int32_t entry : bitmap_entries)
            if (entry >= 0)
                gui_bitmaps.ReleaseEntry(entry);
    } else if (direct_draw) {
        if (surface_width != 0 && surface_height != 0)
            SetUpOwnSurface(direct_draw, surface_width, surface_height);
        for (int32_t entry : bitmap_entries)
            if (entry >= 0)
                gui_bitmaps.LoadEntry(direct_draw, entry);
    }
    return true;
}

void T3dControl::AddChild(T3dControl *child)
{
    if (!child)
        return;
    child->parent = this;
    children.Add(child);
}

void T3dControl::SetOrBlend(int32_t value)
{
    Store(or_blend, value);
}

void T3dControl::SetState(int32_t value)
{
    Store(state, value);
}

void T3dControl::SetTextColor(COLORREF value)
{
    Store(text_color, value);
}

void T3dControl::SetCaption(const char *value)
{
    Store(caption, value);
}

void T3dControl::SetFont(int32_t value)
{
    Store(font, value);
}

void T3dControl::SetEnabled(bool value)
{
    // The same refusal rule as visibility, applied to the enabled flag.
    if (parent && !parent->enabled && value)
        return;
    enabled = value ? 1 : 0;
    gui_dirty = 1;
    children.EnableAll(value);
    if (!value) {
        focused = 0;
        children.UnfocusAll();
    }
    Repaint();
}

void T3dControl::SetFocus(bool value)
{
    // Focusing first clears the focus across the whole gui_root tree, since each SetFocus(false)
    // clears its own children, and only then sets the flag, so the sweep cannot clear this
    // control's own focus.
    if (value)
        gui_root.UnfocusAll();
    else
        children.UnfocusAll();
    focused = value ? 1 : 0;
    gui_dirty = 1;
    Repaint();
}

// Children get the same delta, so their positions relative to this control are kept.
void T3dControl::Move(int32_t dx, int32_t dy)
{
    x += dx;
    y += dy;
    gui_dirty = 1;
    Repaint();
    children.MoveAll(dx, dy);
}

void T3dControl::MoveTo(int32_t new_x, int32_t new_y)
{
    // For a control at (10, 20), MoveTo(40, 5) is Move(30, -15), and every descendant shifts by
    // the same amount.
    Move(new_x - x, new_y - y);
}

bool T3dControl::IsCaptured()
{
    return captured != 0 || children.AnyCaptured();
}

void T3dControl::SetUpOwnSurface(LPDIRECTDRAW7 dd, int32_t surface_width, int32_t surface_height)
{
    // Released first so repeated setups never keep two surfaces; when dd is null or creation
    // fails, surface stays null.
    ReleaseOwnSurface();
    if (!dd)
        return;
    surface = CreateOffscreen(dd, surface_width, surface_height);
    if (!surface)
        return;
    SetSurfaceColorKey(surface, kKeyColor);
    // Read back into color_key for the OR blit in DrawInBlendMode.
    surface->GetColorKey(DDCKEY_SRCBLT, &color_key);
}

void T3dControl::ReleaseOwnSurface()
{
    if (surface) {
        surface->Release();
        surface = nullptr;
    }
}

void T3dControl::DrawInBlendMode(LPDIRECTDRAWSURFACE7 target, LPDIRECTDRAWSURFACE7 source, const RECT &source_rect,
                                 int32_t dest_x, int32_t dest_y)
{
    if (!target || !source)
        return;
    RECT src = source_rect;
    if (or_blend == 0) {
        target->BltFast(DWORD(dest_x), DWORD(dest_y), source, &src, DDBLTFAST_SRCCOLORKEY);
        return;
    }
    // Blt needs a destination of the source's size: source {10, 20, 50, 60} drawn at (100, 200)
    // gives {100, 200, 140, 240}.
    RECT dest = {dest_x, dest_y, dest_x + (src.right - src.left), dest_y + (src.bottom - src.top)};
    DDBLTFX fx;
    std::memset(&fx, 0, sizeof fx);
    fx.dwSize = sizeof fx;
    fx.dwROP = SRCPAINT;
    // The source key is overridden with this control's color_key, so pure green stays transparent
    // under the OR too.
    fx.ddckSrcColorkey = color_key;
    target->Blt(&dest, source, &src, DDBLT_ROP | DDBLT_KEYSRCOVERRIDE, &fx);
}

void T3dControl::FillKeyColor()
{
    if (!surface)
        return;
    DDBLTFX fx;
    std::memset(&fx, 0, sizeof fx);
    fx.dwSize = sizeof fx;
    fx.dwFillColor = color_key_value;
    surface->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
}

bool T3dControl::PixelHitTest(LPDIRECTDRAWSURFACE7 image, int32_t px, int32_t py)
{
    if (!T3dControl::HitTest(px, py))
        return false;
    if (!image)
        return false;
    HDC dc = nullptr;
    if (FAILED(image->GetDC(&dc)) || !dc)
        return false;
    // GetPixel takes surface coordinates, so the point is made relative to the control's corner.
    COLORREF pixel = GetPixel(dc, px - x, py - y);
    image->ReleaseDC(dc);
    return !(GetRValue(pixel) == 0 && GetGValue(pixel) == 255 && GetBValue(pixel) == 0);
}

int32_t T3dControl::BitmapByName(LPDIRECTDRAW7 dd, const char *bitmap_name, int32_t *bitmap_width,
                                 int32_t *bitmap_height)
{
    // A name already in the cache reuses its index; otherwise the bitmap is loaded.
    int32_t index = gui_bitmaps.IndexOf(bitmap_name);
    if (index < 0)
        index = gui_bitmaps.Load(dd, bitmap_name, 0);
    int32_t w = 0, h = 0;
    // Outputs stay 0 when the index has no surface or its description cannot be read.
    if (LPDIRECTDRAWSURFACE7 bitmap = gui_bitmaps.GetSurface(index)) {
        DDSURFACEDESC2 desc;
        std::memset(&desc, 0, sizeof desc);
        desc.dwSize = sizeof desc;
        if (SUCCEEDED(bitmap->GetSurfaceDesc(&desc))) {
            w = int32_t(desc.dwWidth);
            h = int32_t(desc.dwHeight);
        }
    }
    if (bitmap_width)
        *bitmap_width = w;
    if (bitmap_height)
        *bitmap_height = h;
    return index;
}
