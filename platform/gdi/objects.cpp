// The handle table, stock objects, brushes, pens and the generic object calls.
#include "gdi/objects.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>

namespace vx::gdi {

namespace {

// Guards the handle table; Register, Destroy and Lookup each hold it only for the table operation
// itself.
std::mutex &TableMutex()
{
    // Never destroyed: destructors of globals still come here at exit.
    static auto &m = *new std::mutex;
    return m;
}

// Addresses of every live object. A handle is the object's own address, so a value is a valid
// handle only while it is in this set.
std::unordered_set<const void *> &Table()
{
    // Never destroyed: destructors of globals still come here at exit.
    static auto &t = *new std::unordered_set<const void *>;
    return t;
}

} // namespace

// The pixel memory came from calloc in NewBitmap, so free releases it.
BitmapObject::~BitmapObject() { std::free(storage); }

// The object's address becomes its handle; inserting the same address twice leaves one entry.
void Register(GdiObject *object)
{
    std::lock_guard<std::mutex> lock(TableMutex());
    Table().insert(object);
}

// Null is ignored. The entry goes before the object is deleted, so Lookup stops accepting the
// handle before its memory is freed, and the destructor runs after the lock is released.
void Destroy(GdiObject *object)
{
    if (!object)
        return;
    {
        std::lock_guard<std::mutex> lock(TableMutex());
        Table().erase(object);
    }
    delete object;
}

// Accepts only addresses still in the table and casts them back to the object; null, stale or
// unknown handles give null. The kind is not checked here; LookupAs does that.
GdiObject *Lookup(const void *handle)
{
    if (!handle)
        return nullptr;
    std::lock_guard<std::mutex> lock(TableMutex());
    if (Table().count(handle) == 0)
        return nullptr;
    return static_cast<GdiObject *>(const_cast<void *>(handle));
}

// Rows are rounded up to whole multiples of align bytes: 3 pixels at 24 bits with align 4 is 72
// bits, (72 + 31) / 32 = 3 units, 12 bytes. Each side is capped at 32768 and the total at 1 GiB,
// computed in 64 bits so the product cannot overflow before the check.
BitmapObject *NewBitmap(int width, int height, int bpp, uint32_t red_mask, uint32_t green_mask, uint32_t blue_mask,
                        bool top_down, int align)
{
    if (width <= 0 || height <= 0 || width > 32768 || height > 32768)
        return nullptr;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return nullptr;
    uint64_t row_bits = uint64_t(width) * uint64_t(bpp);
    uint64_t row_bytes = ((row_bits + 8 * align - 1) / (8 * align)) * align;
    uint64_t total = row_bytes * uint64_t(height);
    if (total > (uint64_t(1) << 30))
        return nullptr;
    uint8_t *memory = static_cast<uint8_t *>(std::calloc(size_t(total), 1));
    if (!memory)
        return nullptr;
    auto *b = new BitmapObject;
    b->storage = memory;
    b->width_bytes = int(row_bytes);
    b->canvas.width = width;
    b->canvas.height = height;
    SetFormat(&b->canvas, bpp, red_mask, green_mask, blue_mask);
    // A bottom-up bitmap stores its rows last first, so top points at the final row in memory and
    // pitch is negative.
    if (top_down) {
        b->canvas.top = memory;
        b->canvas.pitch = ptrdiff_t(row_bytes);
    } else {
        b->canvas.top = memory + row_bytes * (height - 1);
        b->canvas.pitch = -ptrdiff_t(row_bytes);
    }
    Register(b);
    return b;
}

// Made once, on the first call, and marked stock so DeleteObject leaves it alone.
BitmapObject *StockBitmap()
{
    static BitmapObject *bitmap = [] {
        BitmapObject *b = NewBitmap(1, 1, 1, 0, 0, 0, false, 2);
        b->stock = true;
        return b;
    }();
    return bitmap;
}

// Indexed by the stock constant itself: entries 0 to 4 are solid brushes from white through greys
// to black, and 5 is the null brush. All six are made together on the first call; other indexes
// give null.
BrushObject *StockBrush(int index)
{
    static BrushObject *brushes[6] = {};
    static std::once_flag once;
    std::call_once(once, [] {
        const COLORREF colors[5] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128), RGB(64, 64, 64),
                                    RGB(0, 0, 0)};
        for (int i = 0; i < 6; ++i) {
            auto *b = new BrushObject;
            b->stock = true;
            if (i < 5)
                b->color = colors[i];
            else
                b->null_brush = true;
            Register(b);
            brushes[i] = b;
        }
    });
    return (index >= 0 && index < 6) ? brushes[index] : nullptr;
}

// Three pens from WHITE_PEN on: a white and a black solid one, then a null pen; the width stays at
// its default of 1.
PenObject *StockPen(int index)
{
    static PenObject *pens[3] = {};
    static std::once_flag once;
    std::call_once(once, [] {
        for (int i = 0; i < 3; ++i) {
            auto *p = new PenObject;
            p->stock = true;
            p->color = i == 0 ? RGB(255, 255, 255) : RGB(0, 0, 0);
            p->style = i == 2 ? PS_NULL : PS_SOLID;
            Register(p);
            pens[i] = p;
        }
    });
    return (index >= WHITE_PEN && index <= NULL_PEN) ? pens[index - WHITE_PEN] : nullptr;
}

FontObject *StockFont(int index)
{
    // The system font and its relatives: the desktop's sans at the size of
    // the platform's system font (16 pixels high, bold).
    static FontObject *fonts[8] = {};
    static std::once_flag once;
    std::call_once(once, [] {
        for (int i = 0; i < 8; ++i) {
            auto *f = new FontObject;
            f->stock = true;
            // Fixed-pitch stock fonts get the Courier face and the modern family, the rest System
            // and the Swiss family; the negative height of -11 for the GUI and ANSI variable fonts
            // asks for a character height rather than a cell height.
            int stock = OEM_FIXED_FONT + i;
            bool fixed = stock == OEM_FIXED_FONT || stock == ANSI_FIXED_FONT || stock == SYSTEM_FIXED_FONT;
            f->logfont.lfHeight = 16;
            f->logfont.lfWeight = (stock == SYSTEM_FONT || stock == DEVICE_DEFAULT_FONT) ? FW_BOLD : FW_NORMAL;
            if (stock == DEFAULT_GUI_FONT || stock == ANSI_VAR_FONT) {
                f->logfont.lfHeight = -11;
                f->logfont.lfWeight = FW_NORMAL;
            }
            f->logfont.lfPitchAndFamily = fixed ? (FIXED_PITCH | FF_MODERN) : (VARIABLE_PITCH | FF_SWISS);
            std::strcpy(f->logfont.lfFaceName, fixed ? "Courier" : "System");
            Register(f);
            fonts[i] = f;
        }
    });
    return (index >= OEM_FIXED_FONT && index <= DEFAULT_GUI_FONT) ? fonts[index - OEM_FIXED_FONT] : nullptr;
}

// Clip rectangles always start at the origin; window DCs use the client size they store, since
// they have no canvas.
RECT ClipRect(const DcObject *dc)
{
    if (dc->dc_kind == DcKind::Window)
        return RECT{0, 0, dc->window_width, dc->window_height};
    return RECT{0, 0, dc->canvas.width, dc->canvas.height};
}

} // namespace vx::gdi

using namespace vx::gdi;

// Dispatches by the range of the stock constant; index 15 inside the font range gives null, as
// does any index no range covers.
HGDIOBJ GetStockObject(int index)
{
    if (index >= WHITE_BRUSH && index <= NULL_BRUSH)
        return StockBrush(index);
    if (index >= WHITE_PEN && index <= NULL_PEN)
        return StockPen(index);
    if (index >= OEM_FIXED_FONT && index <= DEFAULT_GUI_FONT && index != 15)
        return StockFont(index);
    return nullptr;
}

// The top byte of the COLORREF is dropped so only red, green and blue are kept.
HBRUSH CreateSolidBrush(COLORREF color)
{
    auto *b = new BrushObject;
    b->color = color & 0x00FFFFFF;
    Register(b);
    return reinterpret_cast<HBRUSH>(b);
}

// Styles outside PS_SOLID to PS_NULL fail; widths below 1, including 0, become 1.
HPEN CreatePen(int style, int width, COLORREF color)
{
    if (style < PS_SOLID || style > PS_NULL)
        return nullptr;
    auto *p = new PenObject;
    p->style = style;
    p->width = width < 1 ? 1 : width;
    p->color = color & 0x00FFFFFF;
    Register(p);
    return reinterpret_cast<HPEN>(p);
}

// Checks run in order: DCs are refused, stock objects report success untouched, a bitmap selected
// into a DC is refused, and any other object still selected is only marked, to be destroyed when
// deselected.
BOOL DeleteObject(HGDIOBJ handle)
{
    GdiObject *o = Lookup(handle);
    if (!o || o->kind == Kind::Dc)
        return FALSE;
    if (o->stock)
        return TRUE; // stock objects are never deleted
    if (o->kind == Kind::Bitmap && static_cast<BitmapObject *>(o)->selected_in)
        return FALSE; // a bitmap selected into a DC stays
    if (o->select_count > 0) {
        o->delete_pending = true;
        return TRUE;
    }
    Destroy(o);
    return TRUE;
}

// Unknown handles give 0; memory DCs are told apart from other DCs.
DWORD GetObjectType(HGDIOBJ handle)
{
    GdiObject *o = Lookup(handle);
    if (!o)
        return 0;
    switch (o->kind) {
    case Kind::Bitmap:
        return OBJ_BITMAP;
    case Kind::Brush:
        return OBJ_BRUSH;
    case Kind::Pen:
        return OBJ_PEN;
    case Kind::Font:
        return OBJ_FONT;
    case Kind::Dc:
        return static_cast<DcObject *>(o)->dc_kind == DcKind::Memory ? OBJ_MEMDC : OBJ_DC;
    }
    return 0;
}

// With a null out the size the kind needs is returned. Bitmaps, pens and brushes need room for the
// whole structure or give 0, while fonts copy as many bytes of the LOGFONTA as fit and return that
// count.
int GetObjectA(HGDIOBJ handle, int size, LPVOID out)
{
    GdiObject *o = Lookup(handle);
    if (!o)
        return 0;
    switch (o->kind) {
    case Kind::Bitmap: {
        if (!out)
            return int(sizeof(BITMAP));
        if (size < int(sizeof(BITMAP)))
            return 0;
        auto *b = static_cast<BitmapObject *>(o);
        BITMAP bm{};
        bm.bmType = 0;
        bm.bmWidth = b->canvas.width;
        bm.bmHeight = b->canvas.height;
        bm.bmPlanes = 1;
        bm.bmBitsPixel = WORD(b->canvas.bpp);
        // DIB sections report their stored row size and pixel pointer; other bitmaps, e.g. 10
        // pixels at 1 bit, report (10 + 15) / 16 * 2 = 2 bytes and no bits pointer.
        if (b->dib_section) {
            bm.bmWidthBytes = b->width_bytes;
            bm.bmBits = b->storage;
        } else {
            // Device-dependent bitmaps report rows padded to 16 bits.
            bm.bmWidthBytes = ((b->canvas.width * b->canvas.bpp + 15) / 16) * 2;
            bm.bmBits = nullptr;
        }
        std::memcpy(out, &bm, sizeof bm);
        return int(sizeof(BITMAP));
    }
    case Kind::Font: {
        if (!out)
            return int(sizeof(LOGFONTA));
        int n = size < int(sizeof(LOGFONTA)) ? size : int(sizeof(LOGFONTA));
        std::memcpy(out, &static_cast<FontObject *>(o)->logfont, size_t(n));
        return n;
    }
    case Kind::Pen: {
        if (!out)
            return int(sizeof(LOGPEN));
        if (size < int(sizeof(LOGPEN)))
            return 0;
        auto *p = static_cast<PenObject *>(o);
        // The pen width goes in the x of lopnWidth; y stays 0.
        LOGPEN lp{UINT(p->style), POINT{p->width, 0}, p->color};
        std::memcpy(out, &lp, sizeof lp);
        return int(sizeof(LOGPEN));
    }
    case Kind::Brush: {
        if (!out)
            return int(sizeof(LOGBRUSH));
        if (size < int(sizeof(LOGBRUSH)))
            return 0;
        auto *b = static_cast<BrushObject *>(o);
        // Style 1 (BS_NULL) for a null brush, otherwise 0 (BS_SOLID); the hatch is always 0.
        LOGBRUSH lb{b->null_brush ? 1u : 0u, b->color, 0};
        std::memcpy(out, &lb, sizeof lb);
        return int(sizeof(LOGBRUSH));
    }
    case Kind::Dc:
        return 0;
    }
    return 0;
}
