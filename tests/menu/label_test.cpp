// Labels and right labels: their size in cells of the font, the text they
// render, right alignment, and drawing cut at the screen's edges.
#include <gtest/gtest.h>

#include "engine/display.h"
#include "menu/control_list.h"
#include "menu/label.h"
#include "text_support.h"

using cachetest::Describe;
using cachetest::Rgb;
using cachetest::RgbOf;
using texttest::kCellHeight;
using texttest::kCellWidth;

namespace {

class LabelTest : public texttest::TextTest {
protected:
    void SetUp() override
    {
        TextTest::SetUp();
        SetUpText();
    }
    template <class T> T *Make(int x, int y, int cells, const char *caption)
    {
        T *label = new T(direct_draw, x, y, cells, "L", caption, font);
        gui_root.Add(label);
        return label;
    }
    std::string DrawnText(T3dControl *label, int x, int y, int cells, int block = 0)
    {
        ClearTarget();
        label->Draw(target);
        return Read(target, x, y, cells, block);
    }
};

} // namespace

TEST_F(LabelTest, WidthInCellsOrFromTheCaption)
{
    struct {
        int cells;
        const char *caption;
        int width;
    } cases[] = {
        {0, "Next", 5 * kCellWidth}, // the caption's length + 1
        {7, "Next", 7 * kCellWidth},
        {0, nullptr, 1 * kCellWidth}, // no caption: one cell
        {3, "Too long", 3 * kCellWidth},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.cells);
        T3dLabel *label = Make<T3dLabel>(20, 30, c.cells, c.caption);
        EXPECT_EQ(label->width, c.width);
        EXPECT_EQ(label->height, kCellHeight);
        EXPECT_EQ(label->x, 20);
        EXPECT_EQ(label->y, 30);
        EXPECT_STREQ(label->GetName(), "L");
        EXPECT_EQ(label->GetCaption(), c.caption);
    }
}

TEST_F(LabelTest, DrawsItsCaptionLeftAligned)
{
    T3dLabel *label = Make<T3dLabel>(100, 50, 8, "Hello");
    EXPECT_EQ(DrawnText(label, 100, 50, 8), "Hello...");
    // Key-coloured cells stay transparent: the background shows through.
    EXPECT_EQ(Rgb(target, 100 + 7 * kCellWidth, 50), RgbOf(kBackground));
    EXPECT_EQ(Rgb(target, 99, 50), RgbOf(kBackground));
    EXPECT_EQ(Rgb(target, 100, 50 + kCellHeight), RgbOf(kBackground));

    // A new caption replaces the old one, not drawn over it.
    label->SetCaption("Hi");
    EXPECT_EQ(DrawnText(label, 100, 50, 8), "Hi......");
}

TEST_F(LabelTest, DrawsPressedAndDisabledGlyphs)
{
    T3dLabel *label = Make<T3dLabel>(0, 0, 3, "ab");
    label->SetState(1);
    EXPECT_EQ(DrawnText(label, 0, 0, 2, 1), "ab");
    label->SetEnabled(false);
    EXPECT_EQ(DrawnText(label, 0, 0, 2, 2), "ab");
}

TEST_F(LabelTest, RightLabelEndsAtTheGivenX)
{
    T3dRightLabel *label = Make<T3dRightLabel>(400, 80, 10, "ab");
    EXPECT_EQ(label->width, 10 * kCellWidth);
    EXPECT_EQ(label->x, 300);
    EXPECT_TRUE(label->HitTest(300, 80));
    EXPECT_FALSE(label->HitTest(400, 80));
    // The text sits on the right edge from the first paint on.
    EXPECT_EQ(DrawnText(label, 300, 80, 10), "........ab");
    label->SetCaption("xyz");
    EXPECT_EQ(DrawnText(label, 300, 80, 10), ".......xyz");
}

TEST_F(LabelTest, DrawingIsCutAtTheScreenEdges)
{
    struct Point {
        int x, y;
    };
    struct {
        const char *edge;
        int32_t screen_width;
        Point label;
        Point shown;  // the last pixel on the screen: the glyph 'a'
        Point cut[2]; // past the edge: the target's background
    } cases[] = {
        // The target is 620 rows high; the screen ends at 600.
        {"bottom", 800, {100, 590}, {105, 599}, {{105, 600}, {105, 605}}},
        // 30 pixels wide, 10 of them past the screen edge.
        {"right", 700, {690, 100}, {699, 105}, {{700, 105}, {715, 105}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.edge);
        screen_width = c.screen_width;
        T3dLabel *label = Make<T3dLabel>(c.label.x, c.label.y, 3, "abc");
        ClearTarget();
        label->Draw(target);
        EXPECT_EQ(Rgb(target, c.shown.x, c.shown.y), RgbOf(texttest::GlyphColor('a', 0)));
        for (const Point &p : c.cut)
            EXPECT_EQ(Rgb(target, p.x, p.y), RgbOf(kBackground));
    }
}

TEST_F(LabelTest, HiddenLabelDrawsNothingAndHoldsNoSurface)
{
    T3dLabel *label = Make<T3dLabel>(10, 10, 4, "abc");
    label->SetVisible(false);
    EXPECT_EQ(DrawnText(label, 10, 10, 3), "...");
    label->SetVisible(true);
    EXPECT_EQ(DrawnText(label, 10, 10, 3), "abc");
}

TEST_F(LabelTest, DrawsItsChildren)
{
    T3dLabel *label = Make<T3dLabel>(10, 10, 4, "a");
    T3dLabel *child = new T3dLabel(direct_draw, 10, 40, 4, "C", "b", font);
    label->AddChild(child);
    ClearTarget();
    label->Draw(target);
    EXPECT_EQ(Read(target, 10, 40, 1), "b");
}

TEST_F(LabelTest, UnknownFontGivesAnEmptyLabel)
{
    T3dLabel *label = new T3dLabel(direct_draw, 10, 10, 4, "L", "abc", 7);
    gui_root.Add(label);
    EXPECT_EQ(label->width, 0);
    EXPECT_EQ(label->height, 0);
    EXPECT_EQ(DrawnText(label, 10, 10, 3), "...");
}

// A control's name is stored as passed: it points at the caller's text, and
// the root finds the control by that text as it stands.
TEST_F(LabelTest, ItsNamePointsAtTheCallersText)
{
    static char name[] = "LoadProgressLabel";
    T3dLabel *label = new T3dLabel(direct_draw, 10, 10, 4, name, "abc", font);
    gui_root.Add(label);
    EXPECT_EQ(label->GetName(), name);
    EXPECT_EQ(gui_root.FindByName("LoadProgressLabel"), label);
    name[0] = 'R';
    EXPECT_EQ(gui_root.FindByName("LoadProgressLabel"), nullptr);
    EXPECT_EQ(gui_root.FindByName("RoadProgressLabel"), label);
}
