/*
 * Keeps the list of fonts the GUI draws with, each a FontEntry of one of two kinds. A GDI font is
 * created from a face name and point size, and its cell size is measured from the letter W on a
 * surface's device context. A bitmap font is a sheet in gui_bitmaps with 32 columns of cells and 9
 * rows: codes 32 to 127 in three rows, repeated in blocks for normal, pressed and disabled text.
 * DrawText and the width queries choose the path from the entry's gdi flag. Clear frees every
 * entry's GDI font, name and record.
 */
#include "engine/font_list.h"

#include <cstring>

#include "engine/numeric.h"
#include "engine/surface_cache.h"

namespace {

// A null name gives an empty string. The caller frees the copy with delete[].
char *CopyName(const char *name)
{
    size_t n = name ? std::strlen(name) : 0;
    char *copy = new char[n + 1];
    if (n)
        std::memcpy(copy, name, n);
    copy[n] = 0;
    return copy;
}

// Left or top edge of a run of the given extent at the anchor.
int32_t AnchorStart(int32_t anchor, int32_t extent, int32_t alignment)
{
    switch (alignment) {
    case FONT_ALIGN_CENTER:
        return anchor - extent / 2;
    case FONT_ALIGN_RIGHT:
        return anchor - extent;
    default:
        return anchor;
    }
}

// Disabled text halves each channel. Pressed text adds half the largest channel to each, capped at
// 255, so (200, 100, 0) becomes (255, 200, 100).
COLORREF ShadeColor(COLORREF color, int32_t pressed, int32_t enabled)
{
    int32_t r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
    if (!enabled) {
        r /= 2;
        g /= 2;
        b /= 2;
    } else if (pressed) {
        int32_t m = MaxInt(r, MaxInt(g, b)) / 2;
        r = MinInt(r + m, 255);
        g = MinInt(g + m, 255);
        b = MinInt(b + m, 255);
    }
    return RGB(r, g, b);
}

} // namespace

FontList::FontList() {}

FontList::~FontList()
{
    Clear();
}

int32_t FontList::AddGdiFont(LPDIRECTDRAWSURFACE7 surface, const char *face, int32_t points, int32_t style)
{
    LOGFONTA lf;
    std::memset(&lf, 0, sizeof lf);
    // A negative height asks GDI for that character height; for example, 12 points at 96 dpi gives
    // -(12 * 96) / 72 = -16.
    lf.lfHeight = -(points * screen_dpi) / 72;
    lf.lfWeight = (style & FONT_BOLD) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (style & FONT_ITALIC) ? 1 : 0;
    lf.lfUnderline = (style & FONT_UNDERLINE) ? 1 : 0;
    lf.lfStrikeOut = 0;
    lf.lfCharSet = ANSI_CHARSET;
    lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    lf.lfQuality = DEFAULT_QUALITY;
    lf.lfPitchAndFamily = DEFAULT_PITCH;
    // lf was zeroed and at most LF_FACESIZE - 1 bytes are copied, so the face name always ends
    // with a zero.
    if (face)
        std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);

    FontEntry *entry = new FontEntry;
    entry->name = CopyName(face);
    entry->sheet = -1;
    entry->cell_width = 0;
    entry->cell_height = 0;
    entry->gdi = 1;
    entry->font = CreateFontIndirectA(&lf);

    HDC dc = nullptr;
    if (surface && SUCCEEDED(surface->GetDC(&dc))) {
        HGDIOBJ old = SelectObject(dc, entry->font);
        SIZE size = {0, 0};
        // The cell size comes from the extent of one W; it stays 0 when there is no surface or
        // GetDC fails.
        if (GetTextExtentPoint32A(dc, "W", 1, &size)) {
            entry->cell_width = size.cx;
            entry->cell_height = size.cy;
        }
        SelectObject(dc, old);
        surface->ReleaseDC(dc);
    }

    // If Add fails, the font, name and record are freed and the negative index is returned.
    int32_t index = Add(entry);
    if (index < 0) {
        if (entry->font)
            DeleteObject(entry->font);
        delete[] entry->name;
        delete entry;
    }
    return index;
}

int32_t FontList::AddBitmapFont(LPDIRECTDRAW7 dd, const char *image)
{
    // A sheet already loaded under the same name is reused instead of being loaded again.
    int32_t sheet = gui_bitmaps.IndexOf(image);
    if (sheet < 0)
        sheet = gui_bitmaps.Load(dd, image, 1);

    FontEntry *entry = new FontEntry;
    entry->name = CopyName(image);
    entry->sheet = sheet;
    entry->cell_width = 0;
    entry->cell_height = 0;
    entry->gdi = 0;
    entry->font = nullptr;

    LPDIRECTDRAWSURFACE7 surface = gui_bitmaps.GetSurface(sheet);
    if (surface) {
        DDSURFACEDESC2 desc;
        std::memset(&desc, 0, sizeof desc);
        desc.dwSize = sizeof desc;
        if (SUCCEEDED(surface->GetSurfaceDesc(&desc))) {
            // For example, a 512 by 288 sheet gives cells of 16 by 32 pixels.
            entry->cell_width = (int32_t)(desc.dwWidth / 32u);
            entry->cell_height = (int32_t)(desc.dwHeight / 9u);
        }
    }

    int32_t index = Add(entry);
    if (index < 0) {
        delete[] entry->name;
        delete entry;
    }
    return index;
}

void FontList::DrawText(int32_t font, int32_t pressed, int32_t enabled, int32_t horizontal, int32_t vertical,
                        LPDIRECTDRAWSURFACE7 target, int32_t x, int32_t y, const char *text, COLORREF color,
                        const RECT *clip)
{
    FontEntry *entry = GetEntry(font);
    if (!entry || !target || !text)
        return;
    const int32_t length = (int32_t)std::strlen(text);

    if (entry->gdi) {
        HDC dc = nullptr;
        if (FAILED(target->GetDC(&dc)))
            return;
        HGDIOBJ old = SelectObject(dc, entry->font);
        // The text is measured first, so that alignment uses its real extent.
        int32_t w = TextExtentWidth(dc, text);
        int32_t h = TextExtentHeight(dc, text);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, ShadeColor(color, pressed, enabled));
        ExtTextOutA(dc, AnchorStart(x, w, horizontal), AnchorStart(y, h, vertical), clip ? ETO_CLIPPED : 0, clip,
                    text, (UINT)length, nullptr);
        SelectObject(dc, old);
        target->ReleaseDC(dc);
        return;
    }

    const int32_t cw = entry->cell_width, ch = entry->cell_height;
    // Bitmap text advances one cell per byte. Bytes outside the sheet still advance x0 in the
    // loop, leaving a gap.
    int32_t x0 = AnchorStart(x, cw * length, horizontal);
    int32_t y0 = AnchorStart(y, ch, vertical);
    // Disabled text reads the block starting 6 rows down; pressed text reads the block starting 3
    // rows down.
    int32_t block = !enabled ? 6 * ch : pressed ? 3 * ch : 0;
    LPDIRECTDRAWSURFACE7 sheet = gui_bitmaps.GetSurface(entry->sheet);
    if (!sheet)
        return;
    for (int32_t i = 0; i < length; ++i, x0 += cw) {
        int32_t code = (unsigned char)text[i];
        // The sheet holds the codes 32 to 127 only.
        if (code < 32 || code > 127)
            continue;
        RECT cell;
        // Example: A (65) is code 33 past 32, which puts it in column 1 and row 1 of its block.
        cell.left = ((code - 32) % 32) * cw;
        cell.top = ((code - 32) / 32) * ch + block;
        cell.right = cell.left + cw;
        cell.bottom = cell.top + ch;
        int32_t dx = x0, dy = y0;
        if (clip) {
            // Only the part of the cell inside the clip.
            const int32_t cut_left = clip->left > dx ? clip->left - dx : 0;
            const int32_t cut_top = clip->top > dy ? clip->top - dy : 0;
            const int32_t cut_right = dx + cw > clip->right ? dx + cw - clip->right : 0;
            const int32_t cut_bottom = dy + ch > clip->bottom ? dy + ch - clip->bottom : 0;
            if (cut_left + cut_right >= cw || cut_top + cut_bottom >= ch)
                continue;
            cell.left += cut_left, cell.top += cut_top, cell.right -= cut_right, cell.bottom -= cut_bottom;
            dx += cut_left, dy += cut_top;
        }
        // The color-key flag makes the blit use the sheet's source color key.
        target->BltFast((DWORD)dx, (DWORD)dy, sheet, &cell, DDBLTFAST_SRCCOLORKEY);
    }
}

int32_t FontList::GetTextWidth(int32_t font, const char *text, LPDIRECTDRAWSURFACE7 surface)
{
    FontEntry *entry = GetEntry(font);
    // An empty string, or no surface, gives width 0, even for a bitmap font.
    if (!entry || !surface || !text || !*text)
        return 0;
    if (!entry->gdi)
        return GetBitmapTextWidth(font, text);
    HDC dc = nullptr;
    if (FAILED(surface->GetDC(&dc)))
        return 0;
    HGDIOBJ old = SelectObject(dc, entry->font);
    int32_t width = TextExtentWidth(dc, text);
    SelectObject(dc, old);
    surface->ReleaseDC(dc);
    return width;
}

int32_t FontList::GetBitmapTextWidth(int32_t font, const char *text)
{
    FontEntry *entry = GetEntry(font);
    if (!entry || !text)
        return 0;
    // Counts one cell more than the string's length; for example, 3 characters in 8-pixel cells
    // give 32.
    return entry->cell_width * ((int32_t)std::strlen(text) + 1);
}

int32_t FontList::GetCellHeight(int32_t font)
{
    FontEntry *entry = GetEntry(font);
    return entry ? entry->cell_height : 0;
}

// Frees each entry's GDI font, name and record before emptying the base list; the destructor calls
// this.
void FontList::Clear()
{
    for (int32_t i = 0; i < count; ++i) {
        FontEntry *entry = GetEntry(i);
        if (!entry)
            continue;
        if (entry->font)
            DeleteObject(entry->font);
        delete[] entry->name;
        delete entry;
    }
    TListMy::Clear();
}
