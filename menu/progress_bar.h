// T3dProgressBar: a value from 0 to 100 shown as a row of cells, each a
// copy of one small bitmap. It is laid out for an 800 x 600 screen and
// stretched to the display mode when drawn.
#pragma once

#include <cstdint>

#include "menu/control.h"

class T3dProgressBar : public T3dControl {
public:
    // cells wide copies of the cell bitmap; fewer than one cell gives an
    // empty bar that shows nothing. Does not repaint.
    T3dProgressBar(LPDIRECTDRAW7 dd, int32_t x, int32_t y, int32_t cells, const char *name,
                   const char *cell_bitmap_name);
    ~T3dProgressBar() override;

    // Recreates and repaints the own surface on every draw, then stretches
    // it from the 800 x 600 layout to the screen.
    void Draw(LPDIRECTDRAWSURFACE7 target) override;
    // One cell for every started step of percent_per_cell.
    void Repaint() override;
    // The cell bitmap's entry goes and comes back with the bar.
    void SetVisible(bool value) override;

    void SetValue(int32_t value);
    int32_t GetValue() const { return value; }
    int32_t GetCellBitmapIndex() const { return cell_bitmap_index; }
    float GetPercentPerCell() const { return percent_per_cell; }
    int32_t GetCellWidth() const { return cell_width; }
    int32_t GetCellHeight() const { return cell_height; }

protected:
    int32_t cell_bitmap_index; // in gui_bitmaps
    int32_t value;
    float percent_per_cell;
    int32_t cell_width;
    int32_t cell_height;
};
