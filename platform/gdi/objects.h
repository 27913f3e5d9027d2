// GDI's objects behind the handles: bitmaps, brushes, pens, fonts and
// device contexts, with the lookup that tells live handles from others.
#pragma once

#include <memory>
#include <vector>

#include "gdi/pixels.h"

namespace vx::gdi {

enum class Kind { Bitmap, Brush, Pen, Font, Dc };

struct GdiObject {
    explicit GdiObject(Kind k) : kind(k) {}
    virtual ~GdiObject() = default;
    Kind kind;
    bool stock = false;
    int select_count = 0;        // DCs that have it selected
    bool delete_pending = false; // deleted while selected: goes when deselected
};

struct BitmapObject : GdiObject {
    BitmapObject() : GdiObject(Kind::Bitmap) {}
    ~BitmapObject() override;
    Canvas canvas;
    uint8_t *storage = nullptr;     // owned pixel memory
    std::vector<RGBQUAD> palette;   // indexed bitmaps with a colour table
    bool dib_section = false;
    int width_bytes = 0;            // bytes of one row as stored
    struct DcObject *selected_in = nullptr;
};

struct BrushObject : GdiObject {
    BrushObject() : GdiObject(Kind::Brush) {}
    COLORREF color = 0;
    bool null_brush = false;
};

struct PenObject : GdiObject {
    PenObject() : GdiObject(Kind::Pen) {}
    int style = PS_SOLID;
    int width = 1;
    COLORREF color = 0;
};

struct FontFace; // FreeType face at one size (text.cpp)

struct FontObject : GdiObject {
    FontObject() : GdiObject(Kind::Font) {}
    ~FontObject() override;
    LOGFONTA logfont{};
    FontFace *face = nullptr; // resolved on first use
    bool resolved = false;
};

enum class DcKind { Memory, Surface, Window };

struct DcObject : GdiObject {
    DcObject() : GdiObject(Kind::Dc) {}
    DcKind dc_kind = DcKind::Memory;
    Canvas canvas;                  // pixels drawn on (none for a window DC)
    BitmapObject *bitmap = nullptr; // memory DCs: the selected bitmap
    HWND window = nullptr;
    int window_width = 0, window_height = 0;
    COLORREF text_color = RGB(0, 0, 0);
    COLORREF bk_color = RGB(255, 255, 255);
    int bk_mode = OPAQUE;
    int stretch_mode = BLACKONWHITE;
    POINT position{0, 0};
    BrushObject *brush = nullptr;
    PenObject *pen = nullptr;
    FontObject *font = nullptr;
};

// Registers a new object and hands out its handle.
void Register(GdiObject *object);
// Forgets and deletes an object.
void Destroy(GdiObject *object);
GdiObject *Lookup(const void *handle);

template <class T> T *LookupAs(const void *handle, Kind kind)
{
    GdiObject *o = Lookup(handle);
    return (o && o->kind == kind) ? static_cast<T *>(o) : nullptr;
}
inline DcObject *LookupDc(HDC dc) { return LookupAs<DcObject>(dc, Kind::Dc); }
inline BitmapObject *LookupBitmap(const void *h) { return LookupAs<BitmapObject>(h, Kind::Bitmap); }

// Stock objects.
BitmapObject *StockBitmap(); // the 1 x 1 monochrome bitmap of a new memory DC
BrushObject *StockBrush(int index);
PenObject *StockPen(int index);
FontObject *StockFont(int index);

// A new bitmap with its own zeroed memory, rows padded to `align` bytes;
// null when the size is unusable or memory runs out.
BitmapObject *NewBitmap(int width, int height, int bpp, uint32_t red_mask, uint32_t green_mask, uint32_t blue_mask,
                        bool top_down, int align);

// Puts a DC on a new canvas and returns it (surface DCs of DirectDraw).
void InitDcDefaults(DcObject *dc);

// The clip rectangle of a DC: its canvas, or the window's client area.
RECT ClipRect(const DcObject *dc);

} // namespace vx::gdi
