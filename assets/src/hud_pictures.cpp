// The status display's pictures. The display shows only their green share,
// added over the scene, so they are drawn in greens on black, and the
// rectangles that the match paints its texts into are left black.
#include <cmath>

#include "canvas.h"
#include "pictures.h"

namespace {

const Rgb line_green{0.25f, 0.85f, 0.35f};
const Rgb title_green{0.55f, 1.0f, 0.6f};
const Rgb dim_green{0.05f, 0.22f, 0.08f};

// A board with a title bar and a faint frame with cut corners.
void Board(Canvas &c, const std::string &title)
{
    const int w = c.width(), h = c.height();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Faint scan lines give the panel a body without covering the text rows.
            c.At(x, y) = (y % 3 == 0) ? dim_green * 0.35f : Rgb{0, 0, 0};
        }
    const int cut = 8;
    c.AddLine(cut, 1, w - 1 - cut, 1, 1.5f, line_green);
    c.AddLine(cut, h - 2, w - 1 - cut, h - 2, 1.5f, line_green);
    c.AddLine(1, cut, 1, h - 1 - cut, 1.5f, line_green);
    c.AddLine(w - 2, cut, w - 2, h - 1 - cut, 1.5f, line_green);
    c.AddLine(1, cut, cut, 1, 1.5f, line_green);
    c.AddLine(w - 1 - cut, 1, w - 2, cut, 1.5f, line_green);
    c.AddLine(1, h - 1 - cut, cut, h - 2, 1.5f, line_green);
    c.AddLine(w - 1 - cut, h - 2, w - 2, h - 1 - cut, 1.5f, line_green);
    c.FillRect(6, 5, w - 6, 20, dim_green);
    c.Text(10, 9, title, 1, title_green);
}

// Clears the rows the match writes names and scores into.
void ClearRows(Canvas &c, int rows)
{
    for (int r = 0; r < rows; ++r) {
        c.FillRect(10, 21 * r + 24, 183, 40 + 21 * r, {0, 0, 0});
        c.FillRect(190, 21 * r + 24, 245, 40 + 21 * r, {0, 0, 0});
        // A thin underline per row.
        c.AddLine(10, 21 * r + 41.5f, 244, 21 * r + 41.5f, 1.0f, dim_green * 1.5f);
    }
}

} // namespace

void PaintHudPictures(PictureSink &sink)
{
    Emit(sink, "black.jpg", Canvas(64, 64));

    Canvas top(256, 128);
    Board(top, "TOP SCORERS");
    top.Text(196, 9, "SCORE", 1, title_green);
    ClearRows(top, 5);
    Emit(sink, "topscorers.jpg", top);

    Canvas team(256, 128);
    Board(team, "TEAM SCORES");
    team.Text(196, 9, "SCORE", 1, title_green);
    ClearRows(team, 2);
    Emit(sink, "teamscore.jpg", team);

    // Player status: score at (10, 25), life bar in (11, 83)-(110, 106).
    Canvas life(128, 128);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            const float dx = x - 63.5f, dy = y - 63.5f;
            const float d = std::sqrt(dx * dx + dy * dy);
            life.At(x, y) = dim_green * (0.5f * SmoothStep(64.0f, 58.0f, d) * (y % 3 == 0 ? 0.6f : 0.25f));
        }
    life.AddLine(4, 4, 123, 4, 1.5f, line_green);
    life.AddLine(4, 4, 4, 24, 1.5f, line_green);
    life.AddLine(123, 4, 123, 24, 1.5f, line_green);
    life.AddLine(4, 123, 123, 123, 1.5f, line_green);
    life.AddLine(4, 103, 4, 123, 1.5f, line_green);
    life.AddLine(123, 103, 123, 123, 1.5f, line_green);
    life.Text(10, 12, "SCORE", 1, title_green);
    life.FillRect(9, 24, 112, 41, {0, 0, 0});
    life.Text(10, 70, "LIFE", 1, title_green);
    life.FrameRect(8, 80, 114, 110, line_green);
    life.FillRect(10, 82, 112, 108, {0, 0, 0});
    // Tick marks every tenth of the bar.
    for (int i = 0; i <= 10; ++i)
        life.AddLine(11 + i * 10.0f, 110.5f, 11 + i * 10.0f, 114.5f, 1.0f, line_green);
    Emit(sink, "life.jpg", life);

    // One element of a life bar.
    Canvas cell(16, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 16; ++x) {
            const float edge = std::fmin(std::fmin(x + 0.5f, 15.5f - x), std::fmin(y + 0.5f, 31.5f - y));
            cell.At(x, y) = Mix(line_green, title_green, Clamp01(edge / 5.0f)) * SmoothStep(0.0f, 2.0f, edge);
        }
    Emit(sink, "lifeel.jpg", cell);
}
