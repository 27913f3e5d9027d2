// The label controls: one line of text in a font of font_list, rendered
// into the control's own surface and blitted to the target, cut at the
// screen's right and bottom edges.
#pragma once

#include <cstdint>

#include "menu/control.h"

// A left-aligned line of text. Its width is a number of character cells,
// its height one cell of its font.
class T3dLabel : public T3dControl {
public:
    // width_chars 0: the caption's length + 1 cells (one cell without a
    // caption). The caption is kept as a pointer, as by SetCaption.
    T3dLabel(LPDIRECTDRAW7 dd, int32_t x, int32_t y, int32_t width_chars, const char *name, const char *caption,
             int32_t font);

    // The own surface, cut to the screen, then the children.
    void Draw(LPDIRECTDRAWSURFACE7 target) override;
    void Repaint() override;

protected:
    // Makes the own surface transparent and draws text into it at
    // (anchor_x, 0) with that horizontal alignment (0 left, 2 right), top
    // aligned. Nothing when hidden or without a surface.
    void RenderText(const char *text, int32_t align, int32_t anchor_x);
};

// A label whose given x is its right edge.
class T3dRightLabel : public T3dLabel {
public:
    T3dRightLabel(LPDIRECTDRAW7 dd, int32_t x, int32_t y, int32_t width_chars, const char *name,
                  const char *caption, int32_t font);

    // The caption right-aligned on the right edge.
    void Repaint() override;
};
