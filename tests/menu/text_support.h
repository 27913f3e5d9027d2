// What the text-control tests share: a bitmap font whose glyph cells are
// solid colours that name their character and state, so a drawn text can
// be read back from the pixels.
#pragma once

#include <string>

#include "engine/font_list.h"
#include "menu/menu_support.h"

namespace texttest {

// 10 x 16 cells: a sheet of 320 x 144.
const int kCellWidth = 10;
const int kCellHeight = 16;

// Glyph blocks of the sheet: 0 normal, 1 pressed, 2 disabled.
inline COLORREF GlyphColor(int code, int block)
{
    return RGB(code, 40 + block * 80, 100);
}

inline COLORREF SheetPixel(int x, int y)
{
    int row = y / kCellHeight;
    return GlyphColor(32 + (row % 3) * 32 + x / kCellWidth, row / 3);
}

// A fixture with the glyph sheet "glyphs.bmp" in the pack (plus the
// caller's pictures) and an 800 x 620 target filled with the background.
class TextTest : public menutest::MenuTest {
protected:
    void SetUpText(std::vector<std::pair<std::string, std::vector<uint8_t>>> pictures = {})
    {
        pictures.push_back({"glyphs.bmp", cachetest::BmpBytes(32 * kCellWidth, 9 * kCellHeight, SheetPixel)});
        MakePack(pictures);
        font = font_list.AddBitmapFont(direct_draw, "glyphs.bmp");
        ASSERT_GE(font, 0);
        ASSERT_EQ(font_list.GetCellHeight(font), kCellHeight);
        target = Filled(800, 620, kBackground);
        ASSERT_NE(target, nullptr);
    }

    void ClearTarget()
    {
        DDBLTFX fx = {};
        fx.dwSize = sizeof fx;
        fx.dwFillColor = Raw(target, kBackground);
        target->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
    }

    // The characters of `cells` glyph cells from (x, y) of the surface:
    // '.' where a cell shows no glyph of the block, '?' for another block.
    static std::string Read(IDirectDrawSurface7 *surface, int x, int y, int cells, int block = 0)
    {
        std::string text;
        for (int i = 0; i < cells; ++i) {
            DWORD rgb = cachetest::Rgb(surface, x + i * kCellWidth + kCellWidth / 2, y + kCellHeight / 2);
            int code = int(rgb >> 16 & 0xFF), g = int(rgb >> 8 & 0xFF), b = int(rgb & 0xFF);
            if (b != 100 || code < 32 || code > 127)
                text += '.';
            else if (g != 40 + block * 80)
                text += '?';
            else
                text += char(code);
        }
        return text;
    }

    static constexpr COLORREF kBackground = RGB(1, 2, 3);
    int32_t font = -1;
    IDirectDrawSurface7 *target = nullptr;
};

} // namespace texttest
