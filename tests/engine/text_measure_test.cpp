/*
 * Checks the text-measuring helpers and ScreenDpi against a memory device context with a 12-pixel
 * Arial font selected. SetUp creates the context and font and selects the font, keeping the object
 * it replaced. TearDown puts that object back before deleting the context and then the font.
 */
#include "engine/numeric.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A memory context with a 12-pixel "Arial" selected.
class TextMeasure : public ::testing::Test {
protected:
    void SetUp() override
    {
        dc_ = CreateCompatibleDC(nullptr);
        ASSERT_NE(dc_, nullptr);
        LOGFONTA lf;
        memset(&lf, 0, sizeof lf);
        // A negative height asks GDI for a character height of 12 pixels rather than a cell
        // height, so the measured line height may exceed 12.
        lf.lfHeight = -12;
        lf.lfWeight = 400;
        strcpy(lf.lfFaceName, "Arial");
        font_ = CreateFontIndirectA(&lf);
        ASSERT_NE(font_, nullptr);
        old_ = SelectObject(dc_, font_);
    }
    void TearDown() override
    {
        if (dc_) {
            SelectObject(dc_, old_);
            DeleteDC(dc_);
        }
        if (font_)
            DeleteObject(font_);
    }
    HDC dc_ = nullptr;
    HFONT font_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

TEST_F(TextMeasure, NullTextMeasuresZero)
{
    EXPECT_EQ(TextExtentWidth(dc_, nullptr), 0);
    EXPECT_EQ(TextExtentHeight(dc_, nullptr), 0);
    // Without a text the context is not even looked at.
    EXPECT_EQ(TextExtentWidth(nullptr, nullptr), 0);
    EXPECT_EQ(TextExtentHeight(nullptr, nullptr), 0);
}

TEST_F(TextMeasure, MeasuresTheWholeTextInTheCurrentFont)
{
    int w = TextExtentWidth(dc_, "W");
    int h = TextExtentHeight(dc_, "W");
    ASSERT_GT(w, 0);
    EXPECT_GE(h, 12);
    EXPECT_LT(h, 24);
    // Width adds up: four W glyphs measure exactly four times one, while the height does not
    // depend on the length.
    EXPECT_EQ(TextExtentWidth(dc_, "WWWW"), 4 * w);
    EXPECT_LT(TextExtentWidth(dc_, "iiii"), TextExtentWidth(dc_, "WWWW"));
    EXPECT_EQ(TextExtentHeight(dc_, "WWWW"), h);
    EXPECT_EQ(TextExtentWidth(dc_, ""), 0);
}

TEST_F(TextMeasure, AFailedMeasureReadsAsZero)
{
    // No context: the platform call fails.
    EXPECT_EQ(TextExtentWidth(nullptr, "W"), 0);
    EXPECT_EQ(TextExtentHeight(nullptr, "W"), 0);
}

TEST_F(TextMeasure, ScreenDpiStoresTheVerticalResolution)
{
    // Zeroed first so the last check proves ScreenDpi wrote the global.
    screen_dpi = 0;
    int dpi = ScreenDpi(dc_);
    EXPECT_EQ(dpi, GetDeviceCaps(dc_, LOGPIXELSY));
    EXPECT_GT(dpi, 0);
    EXPECT_EQ(screen_dpi, dpi);
}

} // namespace
