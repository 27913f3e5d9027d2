// Device contexts: memory DCs, DCs over DirectDraw surfaces, their state
// and the objects selected into them.
#include "gdi/gdi_internal.h"
#include "gdi/objects.h"

namespace vx::gdi {

namespace {

// select_count counts how many DCs have the object selected; every Take needs a matching Drop.
void Take(GdiObject *o)
{
    if (o)
        ++o->select_count;
}

// An object deleted while selected is only marked delete_pending. It is freed here when its last
// selection ends. Stock objects are never freed.
void Drop(GdiObject *o)
{
    if (!o)
        return;
    --o->select_count;
    if (o->select_count <= 0 && o->delete_pending && !o->stock)
        Destroy(o);
}

// Bitmaps are not counted. selected_in records the owning DC instead, and stock bitmaps record
// none, so a stock bitmap can sit in any number of DCs. The DC's palette pointer points into
// bitmap->palette, so it depends on that vector staying unresized and the bitmap staying alive.
void SetBitmap(DcObject *dc, BitmapObject *bitmap)
{
    if (dc->bitmap)
        dc->bitmap->selected_in = nullptr;
    dc->bitmap = bitmap;
    bitmap->selected_in = bitmap->stock ? nullptr : dc;
    dc->canvas = bitmap->canvas;
    // An empty palette gives a null pointer and size 0.
    dc->canvas.palette = bitmap->palette.empty() ? nullptr : bitmap->palette.data();
    dc->canvas.palette_size = int(bitmap->palette.size());
}

} // namespace

// The stock objects are counted through Take, so the Drop done by a later SelectObject or
// ReleaseSelections is balanced.
void InitDcDefaults(DcObject *dc)
{
    dc->text_color = RGB(0, 0, 0);
    dc->bk_color = RGB(255, 255, 255);
    dc->bk_mode = OPAQUE;
    dc->stretch_mode = BLACKONWHITE;
    dc->position = POINT{0, 0};
    dc->brush = StockBrush(WHITE_BRUSH);
    dc->pen = StockPen(BLACK_PEN);
    dc->font = StockFont(SYSTEM_FONT);
    Take(dc->brush);
    Take(dc->pen);
    Take(dc->font);
}

// Unlinks the bitmap without counting and drops brush, pen and font. This may free objects whose
// deletion was pending.
static void ReleaseSelections(DcObject *dc)
{
    if (dc->bitmap) {
        dc->bitmap->selected_in = nullptr;
        dc->bitmap = nullptr;
    }
    Drop(dc->brush);
    Drop(dc->pen);
    Drop(dc->font);
    dc->brush = nullptr;
    dc->pen = nullptr;
    dc->font = nullptr;
}

// Draws into an existing canvas with no bitmap selected, so pixels land in memory the DC does not
// own. Only DestroyCanvasDC frees it.
HDC CreateCanvasDC(const Canvas &canvas)
{
    auto *dc = new DcObject;
    dc->dc_kind = DcKind::Surface;
    dc->canvas = canvas;
    InitDcDefaults(dc);
    Register(dc);
    return reinterpret_cast<HDC>(dc);
}

bool DestroyCanvasDC(HDC handle)
{
    DcObject *dc = LookupDc(handle);
    // The kind check keeps DeleteDC and DestroyCanvasDC from freeing each other's DCs.
    if (!dc || dc->dc_kind != DcKind::Surface)
        return false;
    ReleaseSelections(dc);
    Destroy(dc);
    return true;
}

void DestroyWindowDC(DcObject *dc)
{
    ReleaseSelections(dc);
    Destroy(dc);
}

} // namespace vx::gdi

using namespace vx::gdi;

// The reference is only validated. Every new DC starts with the stock bitmap, whatever the
// reference's format.
HDC CreateCompatibleDC(HDC reference)
{
    if (reference && !LookupDc(reference))
        return nullptr;
    auto *dc = new DcObject;
    dc->dc_kind = DcKind::Memory;
    InitDcDefaults(dc);
    SetBitmap(dc, StockBitmap());
    Register(dc);
    return reinterpret_cast<HDC>(dc);
}

BOOL DeleteDC(HDC handle)
{
    DcObject *dc = LookupDc(handle);
    if (!dc || dc->dc_kind != DcKind::Memory)
        return FALSE;
    ReleaseSelections(dc);
    Destroy(dc);
    return TRUE;
}

// Returns the previously selected object, or null on failure. Objects awaiting deletion are
// refused.
HGDIOBJ SelectObject(HDC handle, HGDIOBJ object)
{
    DcObject *dc = LookupDc(handle);
    GdiObject *o = Lookup(object);
    if (!dc || !o || o->delete_pending)
        return nullptr;
    switch (o->kind) {
    case Kind::Bitmap: {
        auto *b = static_cast<BitmapObject *>(o);
        if (dc->dc_kind != DcKind::Memory)
            return nullptr;
        // Reselecting a bitmap into the DC that already holds it is allowed.
        if (b->selected_in && b->selected_in != dc)
            return nullptr; // a bitmap lives in one DC at a time
        BitmapObject *old = dc->bitmap;
        SetBitmap(dc, b);
        return old;
    }
    case Kind::Brush: {
        BrushObject *old = dc->brush;
        dc->brush = static_cast<BrushObject *>(o);
        // Counting the new object before dropping the old one keeps a reselected object's count
        // from passing through zero.
        Take(dc->brush);
        Drop(old);
        return old;
    }
    case Kind::Pen: {
        PenObject *old = dc->pen;
        dc->pen = static_cast<PenObject *>(o);
        Take(dc->pen);
        Drop(old);
        return old;
    }
    case Kind::Font: {
        FontObject *old = dc->font;
        dc->font = static_cast<FontObject *>(o);
        Take(dc->font);
        Drop(old);
        return old;
    }
    // A DC cannot be selected into a DC.
    case Kind::Dc:
        return nullptr;
    }
    return nullptr;
}

COLORREF SetTextColor(HDC handle, COLORREF color)
{
    DcObject *dc = LookupDc(handle);
    if (!dc)
        return CLR_INVALID;
    COLORREF old = dc->text_color;
    // The top byte is cleared, so stored colours are plain RGB.
    dc->text_color = color & 0x00FFFFFF;
    return old;
}

COLORREF GetTextColor(HDC handle)
{
    DcObject *dc = LookupDc(handle);
    return dc ? dc->text_color : CLR_INVALID;
}

COLORREF SetBkColor(HDC handle, COLORREF color)
{
    DcObject *dc = LookupDc(handle);
    if (!dc)
        return CLR_INVALID;
    COLORREF old = dc->bk_color;
    dc->bk_color = color & 0x00FFFFFF;
    return old;
}

COLORREF GetBkColor(HDC handle)
{
    DcObject *dc = LookupDc(handle);
    return dc ? dc->bk_color : CLR_INVALID;
}

int SetBkMode(HDC handle, int mode)
{
    DcObject *dc = LookupDc(handle);
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE))
        return 0;
    int old = dc->bk_mode;
    dc->bk_mode = mode;
    return old;
}

int GetBkMode(HDC handle)
{
    DcObject *dc = LookupDc(handle);
    return dc ? dc->bk_mode : 0;
}

int SetStretchBltMode(HDC handle, int mode)
{
    DcObject *dc = LookupDc(handle);
    // Any value between the two constants, inclusive, is accepted.
    if (!dc || mode < BLACKONWHITE || mode > HALFTONE)
        return 0;
    int old = dc->stretch_mode;
    dc->stretch_mode = mode;
    return old;
}

int GetStretchBltMode(HDC handle)
{
    DcObject *dc = LookupDc(handle);
    return dc ? dc->stretch_mode : 0;
}

int GetDeviceCaps(HDC handle, int index)
{
    DcObject *dc = LookupDc(handle);
    if (!dc)
        return 0;
    // Memory and window DCs belong to the 32-bit display; a surface's DC
    // to the surface.
    int bits = dc->dc_kind == DcKind::Surface ? dc->canvas.bpp : 32;
    // HORZRES and VERTRES follow the DC's clip rectangle rather than a fixed display size.
    RECT clip = ClipRect(dc);
    switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY:
        return 96;
    case BITSPIXEL:
        return bits;
    case PLANES:
        return 1;
    case HORZRES:
        return clip.right;
    case VERTRES:
        return clip.bottom;
    case NUMCOLORS:
        // For example, 8 bits gives 256; depths above 8 report -1.
        return bits <= 8 ? (1 << bits) : -1;
    }
    return 0;
}

int GetClipBox(HDC handle, LPRECT rect)
{
    DcObject *dc = LookupDc(handle);
    if (!dc || !rect)
        return ERROR;
    *rect = ClipRect(dc);
    // An empty clip still fills rect but reports NULLREGION.
    return (rect->right > rect->left && rect->bottom > rect->top) ? SIMPLEREGION : NULLREGION;
}

BOOL RectVisible(HDC handle, const RECT *rect)
{
    DcObject *dc = LookupDc(handle);
    if (!dc || !rect)
        return FALSE;
    RECT r = *rect;
    // Reversed edges are swapped first, so (10,0,0,5) is tested as (0,0,10,5).
    if (r.left > r.right) {
        LONG t = r.left;
        r.left = r.right;
        r.right = t;
    }
    if (r.top > r.bottom) {
        LONG t = r.top;
        r.top = r.bottom;
        r.bottom = t;
    }
    RECT out;
    return IntersectRects(&out, r, ClipRect(dc)) ? TRUE : FALSE;
}
