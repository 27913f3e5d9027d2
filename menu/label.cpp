/*
 * Implements the text labels. The constructor sizes the label from the font's cell size and a
 * width in characters, creates its own surface and renders the caption into it. Draw blends that
 * surface onto the target, clipped at the right and bottom screen edges, and then draws the
 * children. Repaint goes through RenderText, which the edit controls also call with their own
 * text.
 */
#include "menu/label.h"

#include <cstring>

#include "engine/display.h"
#include "engine/font_list.h"

T3dLabel::T3dLabel(LPDIRECTDRAW7 dd, int32_t x_pos, int32_t y_pos, int32_t width_chars, const char *label_name,
                   const char *label_caption, int32_t label_font)
{
    x = x_pos;
    y = y_pos;
    name = label_name;
    SetFont(label_font);
    SetCaption(label_caption);
    int32_t cell_width = 0, cell_height = 0;
    if (FontEntry *entry = font_list.GetEntry(label_font)) {
        cell_width = entry->cell_width;
        cell_height = entry->cell_height;
    }
    // Without a width the caption sets it; without a caption too, one cell.
    int32_t cells = width_chars;
    if (cells == 0)
        cells = int32_t(label_caption ? std::strlen(label_caption) : 0) + 1;
    // Width 0 with the caption "Play" gives 5 cells; with 8-pixel cells the label is 40 wide.
    width = cells * cell_width;
    height = cell_height;
    if (width > 0 && height > 0)
        SetUpOwnSurface(dd, width, height);
    Repaint();
}

void T3dLabel::Draw(LPDIRECTDRAWSURFACE7 target)
{
    if (!visible)
        return;
    int32_t w = width;
    // At x = 600, an 80-wide label on a 640-wide screen is cut to 40.
    if (x + width > screen_width)
        w = screen_width - x;
    int32_t h = height;
    if (y + height > screen_height)
        h = screen_height - y;
    // A label wholly past the right or bottom edge shows nothing of its own.
    if (surface && w > 0 && h > 0) {
        RECT source = {0, 0, w, h};
        DrawInBlendMode(target, surface, source, x, y);
    }
    children.DrawAll(target);
}

void T3dLabel::Repaint()
{
    RenderText(caption, FONT_ALIGN_LEFT, 0);
}

void T3dLabel::RenderText(const char *text, int32_t align, int32_t anchor_x)
{
    if (!visible || !surface)
        return;
    // Each render starts with FillKeyColor, then draws the text at the top of the surface, placed
    // from anchor_x.
    FillKeyColor();
    font_list.DrawText(font, state, enabled, align, FONT_ALIGN_TOP, surface, anchor_x, 0, text, text_color);
}

T3dRightLabel::T3dRightLabel(LPDIRECTDRAW7 dd, int32_t x_pos, int32_t y_pos, int32_t width_chars,
                             const char *label_name, const char *label_caption, int32_t label_font)
    : T3dLabel(dd, x_pos, y_pos, width_chars, label_name, label_caption, label_font)
{
    // The given x is the right edge.
    x = x_pos - width;
    // The Repaint in the label's constructor ran the left-aligned version; this call renders
    // right-aligned against the surface's right edge. With x_pos 300 and width 80, the label spans
    // 220 to 299.
    Repaint();
}

void T3dRightLabel::Repaint()
{
    RenderText(caption, FONT_ALIGN_RIGHT, width);
}
