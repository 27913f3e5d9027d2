// Text and shapes drawn on the back buffer, presented and written as a PNG
// beside the test program (screenshot_ddraw_<bits>.png) to be looked at.
#include <cstring>
#include <string>

#include "tests/platform/ddraw/ddraw_fixture.h"

using namespace ddraw_test;

namespace {

class Screenshot : public Display {
protected:
    void SetUp() override { Open(GetParam()); }
};

} // namespace

TEST_P(Screenshot, TextAndShapes)
{
    // The seam is alive across the Flip, so GetPresentedFrame below can read back the frame that
    // Flip presented.
    vx::testing::PresentedFrameSeam seam;
    Fill(back, nullptr, Value(0, 0, 48));
    RECT bar{20, 380, 620, 400};
    Fill(back, &bar, Value(0, 160, 0));
    HDC dc = nullptr;
    ASSERT_EQ(back->GetDC(&dc), DD_OK);
    // The status painting: black rectangles, white life-bar lines.
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    SelectObject(dc, GetStockObject(WHITE_PEN));
    Rectangle(dc, 20, 20, 300, 140);
    // Fifty one-pixel vertical lines at even x from 31 to 129. LineTo leaves out its end point, so
    // each line covers rows 103 to 125. The odd columns between them keep the rectangle's black
    // brush.
    for (int i = 0; i < 50; ++i) {
        MoveToEx(dc, 31 + 2 * i, 103, nullptr);
        LineTo(dc, 31 + 2 * i, 126);
    }
    HBRUSH red = CreateSolidBrush(RGB(220, 30, 30));
    RECT box{320, 20, 420, 120};
    FillRect(dc, &box, red);
    HPEN yellow = CreatePen(PS_SOLID, 1, RGB(255, 255, 0));
    HGDIOBJ old_pen = SelectObject(dc, yellow);
    MoveToEx(dc, 320, 20, nullptr);
    LineTo(dc, 420, 120);
    SelectObject(dc, old_pen);

    LOGFONTA lf{};
    // A negative height asks for a character height of 12 pixels rather than a cell height.
    lf.lfHeight = -12;
    lf.lfWeight = FW_BOLD;
    std::strcpy(lf.lfFaceName, "Arial");
    HFONT arial = CreateFontIndirectA(&lf);
    lf.lfHeight = -28;
    lf.lfItalic = 1;
    lf.lfUnderline = 1;
    HFONT big = CreateFontIndirectA(&lf);
    // The frame-rate text in the DC's default colours.
    TextOutA(dc, 0, 0, " FPS:  59.94 ", 13);
    HGDIOBJ old_font = SelectObject(dc, arial);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    TextOutA(dc, 30, 45, "1234", 4);
    SetTextColor(dc, RGB(0, 255, 0));
    TextOutA(dc, 30, 65, "Kestrel (Red) killed Vantor (Blue)", 34);
    SelectObject(dc, big);
    SetTextColor(dc, RGB(255, 200, 0));
    TextOutA(dc, 40, 200, "Vexmoor Minigame", 16);
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, RGB(60, 60, 60));
    SetTextColor(dc, RGB(200, 220, 255));
    TextOutA(dc, 40, 260, "Opaque text", 11);
    // The old font goes back before ReleaseDC and before the fonts are deleted, because GDI will
    // not delete an object that is still selected into a DC.
    SelectObject(dc, old_font);
    back->ReleaseDC(dc);
    DeleteObject(arial);
    DeleteObject(big);
    DeleteObject(red);
    DeleteObject(yellow);

    ASSERT_EQ(primary->Flip(nullptr, 0), DD_OK);
    std::string name = "screenshot_ddraw_" + std::to_string(GetParam()) + ".png";
    ASSERT_TRUE(vx::testing::WritePresentedFramePng(name.c_str()));
    std::vector<uint32_t> frame;
    int w = 0, h = 0;
    ASSERT_TRUE(vx::testing::GetPresentedFrame(&frame, &w, &h));
    // A few pixels that matter: the red box, the fill bar, a life-bar line.
    EXPECT_EQ(frame[size_t(60 * w + 400)] & 0xE0E0E0, 0xC00000u);
    // The bar's green is 160 (0xA0). The 16-bit mode stores green in fewer bits, so the pixel
    // comes back as 0xA2 there.
    EXPECT_EQ(frame[size_t(390 * w + 100)], GetParam() == 16 ? 0x00A200u : 0x00A000u);
    EXPECT_EQ(frame[size_t(110 * w + 31)], 0xFFFFFFu);
    // x = 31 is the first life-bar line; x = 32 lies between lines, inside the black rectangle.
    EXPECT_EQ(frame[size_t(110 * w + 32)], 0x000000u);
}

// Each test runs once at 16 and once at 32 bits, named bits16 and bits32.
INSTANTIATE_TEST_SUITE_P(Depths, Screenshot, ::testing::Values(16, 32),
                         [](const auto &info) { return "bits" + std::to_string(info.param); });
