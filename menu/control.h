// T3dControl: the base of every 2D control of the menu toolkit. A control
// is a rectangle in screen pixels that may own an off-screen surface with
// its rendered image, may refer to a bitmap of gui_bitmaps, carries a
// caption, font and text colour, and holds its child controls. Controls
// are retained: repainted into their own surface when they change and
// blitted onto the target on every frame. Events travel down the tree
// through the virtual handlers.
//
// Mouse handlers take screen pixels. OnMouseDown/OnMouseUp take `taken`:
// nonzero when another control already took the event (a control then
// does nothing itself; its children still see the event). OnMouseMove
// takes `hover`: nonzero when the pointer may hover over controls. Results
// are 0 not handled, 1 handled, and from OnMouseUp 2 for a completed click;
// a handler that also passes the event on returns its own result OR its
// children's. Key and character handlers return nonzero when consumed.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "menu/control_list.h"
#include "platform/ddraw.h"
#include "platform/win32.h"

class T3dControl;

// Callbacks of the toolkit receive the control that fires them.
typedef void (*T3dCallback)(T3dControl *sender);

// Set to 1 by every change of what a control shows; the GUI page frames
// clear it after drawing gui_root.
extern int32_t gui_dirty;
// Source of the controls' ids; the first control gets 0.
extern int32_t next_control_id;
// The pointer position the page frames and the message box read.
extern int32_t mouse_x;
extern int32_t mouse_y;
// 1 while a message box is shown.
extern int32_t modal_active;

class T3dControl {
public:
    T3dControl();
    // Releases the own surface and deletes every child.
    virtual ~T3dControl();

    T3dControl(const T3dControl &) = delete;
    T3dControl &operator=(const T3dControl &) = delete;

    // The base has no image of its own: it draws its children only.
    virtual void Draw(LPDIRECTDRAWSURFACE7 target);
    // Renders the control's image into its own surface; empty here.
    virtual void Repaint();
    virtual int32_t OnMouseDown(int32_t px, int32_t py, int32_t taken);
    virtual int32_t OnMouseUp(int32_t px, int32_t py, int32_t taken);
    // Selects the hover cursor when hovered (or while captured).
    virtual int32_t OnMouseMove(int32_t px, int32_t py, int32_t hover);
    virtual int32_t OnKeyDown(WORD key);
    virtual int32_t OnKeyUp(WORD key);
    virtual int32_t OnChar(char character);
    // After a display loss: recreates the own surface (when visible and
    // sized), restores the children and repaints.
    virtual void RestoreSurfaces(LPDIRECTDRAW7 dd);
    virtual void ReleaseSurfaces();
    // The rectangle [x, x + width) x [y, y + height).
    virtual bool HitTest(int32_t px, int32_t py);
    // A control cannot be shown under a hidden parent. Hidden controls hold
    // no surfaces: hiding releases them, showing recreates them.
    virtual void SetVisible(bool value);

    // Makes this control the child's parent and appends the child.
    void AddChild(T3dControl *child);

    int32_t GetOrBlend() const { return or_blend; }
    int32_t GetState() const { return state; }
    COLORREF GetTextColor() const { return text_color; }
    const char *GetCaption() const { return caption; }
    int32_t GetFont() const { return font; }
    bool IsEnabled() const { return enabled != 0; }
    bool IsVisible() const { return visible != 0; }
    bool IsFocused() const { return focused != 0; }
    const char *GetName() const { return name; }
    int32_t GetId() const { return id; }
    T3dControl *GetParent() const { return parent; }
    T3dControlList &GetChildren() { return children; }

    // Each stores the value, sets gui_dirty and repaints. The caption is
    // kept as a pointer: the caller keeps the text alive.
    void SetOrBlend(int32_t value);
    void SetState(int32_t value);
    void SetTextColor(COLORREF value);
    void SetCaption(const char *value);
    void SetFont(int32_t value);

    // A control cannot be enabled under a disabled parent; disabling drops
    // the focus of the control and its descendants.
    void SetEnabled(bool value);
    // Focusing takes the focus from every control of gui_root; it does not
    // test enabled or visible (the callers do).
    void SetFocus(bool value);
    // Moves the control with all its descendants.
    void Move(int32_t dx, int32_t dy);
    void MoveTo(int32_t new_x, int32_t new_y);
    // This control or one of its descendants holds the pointer.
    bool IsCaptured();

protected:
    // What every setter does: store the value, set gui_dirty, repaint.
    template <class T>
    void Store(T &field, T value)
    {
        field = value;
        gui_dirty = 1;
        Repaint();
    }
    // Replaces the own surface by a new off-screen surface of that size
    // whose source colour key is pure green, read back into color_key.
    void SetUpOwnSurface(LPDIRECTDRAW7 dd, int32_t surface_width, int32_t surface_height);
    void ReleaseOwnSurface();
    // The steps every SetVisible shares. Showing under a hidden parent is
    // refused: false, nothing done. Otherwise the flag is stored and passed
    // to the children; hiding drops the focus, the own surface and the
    // bitmap entries; showing (when direct_draw exists) sets up an own
    // surface of the given size when neither side is 0, then loads the
    // entries. Entries below 0 are skipped. The caller repaints.
    bool ApplyVisibility(bool value, int32_t surface_width, int32_t surface_height,
                         std::initializer_list<int32_t> bitmap_entries);
    // Draws the source rectangle at (dest_x, dest_y) in the blend mode:
    // 0 a colour-keyed copy, 1 source OR destination through color_key.
    void DrawInBlendMode(LPDIRECTDRAWSURFACE7 target, LPDIRECTDRAWSURFACE7 source, const RECT &source_rect,
                         int32_t dest_x, int32_t dest_y);
    // Makes the whole own surface key-coloured (transparent).
    void FillKeyColor();
    // The rectangle test, then the surface's pixel under the point: pure
    // green is a miss. Without a surface nothing is shown there: a miss.
    bool PixelHitTest(LPDIRECTDRAWSURFACE7 image, int32_t px, int32_t py);
    // Index of the bitmap in gui_bitmaps, loaded (keep 0) when absent;
    // its size into the optional outputs (0 when it has no surface).
    static int32_t BitmapByName(LPDIRECTDRAW7 dd, const char *bitmap_name, int32_t *bitmap_width,
                                int32_t *bitmap_height);

    int32_t or_blend;
    int32_t font;
    int32_t state;
    COLORREF text_color;
    const char *caption;
    int32_t enabled;
    int32_t visible;
    int32_t focused;
    const char *name; // stored as passed, not copied
    int32_t id;
    int32_t bitmap_index; // in gui_bitmaps, -1 none

public:
    // Read and written directly by the toolkit's classes and the pages.
    int32_t y, x;
    int32_t width, height;
    int32_t tag;

protected:
    DDCOLORKEY color_key;
    LPDIRECTDRAWSURFACE7 surface; // own rendered image, or null

public:
    int32_t captured;
    int32_t hover_cursor; // shape in cursor_set

protected:
    T3dControl *parent;
    T3dControlList children; // owned
};
