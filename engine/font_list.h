// The fonts text is drawn with on DirectDraw surfaces. A font is a GDI
// font (TextOutA on the surface's DC) or a bitmap font: a glyph sheet of
// 32 columns and 9 rows of equal cells, rows 0-2 the normal glyphs of the
// codes 32 to 127, rows 3-5 the pressed and rows 6-8 the disabled ones,
// drawn with the sheet's green colour key. Callers keep a font's index.
#pragma once

#include <cstdint>

#include "engine/tlistmy.h"
#include "platform/ddraw.h"
#include "platform/gdi.h"

struct FontEntry {
    char *name;          // face name, or the glyph sheet's image name; owned
    int32_t sheet;       // the sheet's index in gui_bitmaps (bitmap fonts)
    int32_t cell_width;  // GDI: width of "W"; bitmap: sheet width / 32
    int32_t cell_height; // GDI: height of "W"; bitmap: sheet height / 9
    int32_t gdi;         // 1 GDI font, 0 bitmap font
    HFONT font;          // GDI fonts; owned
};

// Style bits of AddGdiFont.
enum : int32_t {
    FONT_BOLD = 1,
    FONT_ITALIC = 2,
    FONT_UNDERLINE = 4,
};

// Alignments: (x, y) is the anchor.
enum : int32_t {
    FONT_ALIGN_LEFT = 0,
    FONT_ALIGN_CENTER = 1,
    FONT_ALIGN_RIGHT = 2,
    FONT_ALIGN_TOP = 0,
    FONT_ALIGN_MIDDLE = 1,
    FONT_ALIGN_BOTTOM = 2,
};

// Owns its entries.
class FontList : public TListMy {
public:
    FontList();
    virtual ~FontList();

    // A GDI font of that size at screen_dpi, measured on the surface.
    // Returns its index (-1 when the list is full).
    int32_t AddGdiFont(LPDIRECTDRAWSURFACE7 surface, const char *face, int32_t points, int32_t style);
    // A bitmap font whose sheet is the gui_bitmaps entry of that name,
    // loaded (keep 1) when there is none.
    int32_t AddBitmapFont(LPDIRECTDRAW7 dd, const char *image);

    // Not enabled: halved colour or the disabled glyphs; pressed: brighter
    // colour or the pressed glyphs. Bitmap fonts ignore the colour. With a
    // clip, no pixel is drawn outside it (the text itself is not cut short).
    void DrawText(int32_t font, int32_t pressed, int32_t enabled, int32_t horizontal, int32_t vertical,
                  LPDIRECTDRAWSURFACE7 target, int32_t x, int32_t y, const char *text, COLORREF color,
                  const RECT *clip = nullptr);
    // Width in pixels; bitmap fonts count one cell more than they draw.
    // 0 for a bad index, a null surface or an empty text.
    int32_t GetTextWidth(int32_t font, const char *text, LPDIRECTDRAWSURFACE7 surface);
    // Bitmap fonts: cell width x (length + 1); 0 for a bad index.
    int32_t GetBitmapTextWidth(int32_t font, const char *text);
    int32_t GetCellHeight(int32_t font);
    // Deletes every GDI font and entry; no storage afterwards.
    void Clear();

    FontEntry *GetEntry(int32_t index) const { return static_cast<FontEntry *>(GetItem(index)); }
};

extern FontList font_list;
