// Fonts and text on a 32-bit memory DC.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/gdi.h"
#include "tests/platform/gdi/gdi_helpers.h"

using namespace gdi_test;

namespace {

// Builds a font from a LOGFONTA. A negative height asks GDI for that character height in pixels,
// not the cell height. The struct is zero-initialised and at most LF_FACESIZE - 1 bytes are
// copied, so a long face name still ends in a terminator. The caller owns the returned HFONT and
// deletes it once it is no longer selected.
HFONT MakeFont(const char *face, LONG height, LONG weight, bool italic = false, bool underline = false)
{
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    lf.lfUnderline = underline;
    lf.lfCharSet = ANSI_CHARSET;
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirectA(&lf);
}

struct Box {
    // The edges start inverted (left and top huge, right and bottom -1), so the first inked pixel
    // sets all four at once. While count is 0 the edges keep these sentinels, so check count
    // before reading them.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    int count = 0;
};

// Bounding box of the pixels that differ from `background`.
Box Ink(const Canvas32 &c, uint32_t background)
{
    // At() masks off the top byte, so whatever drawing leaves in the alpha byte never counts as
    // ink.
    Box b;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            if (c.At(x, y) != background) {
                ++b.count;
                b.left = std::min(b.left, x);
                b.top = std::min(b.top, y);
                // Right and bottom are exclusive. A single inked pixel at (3, 5) gives left 3,
                // right 4, top 5 and bottom 6, so right - left is the width.
                b.right = std::max(b.right, x + 1);
                b.bottom = std::max(b.bottom, y + 1);
            }
    return b;
}

} // namespace

TEST(GdiText, ArialNinePointBoldHasAPlausibleCell)
{
    // 9 points at 96 dpi: a character height of 12 pixels.
    HFONT font = MakeFont("Arial", -12, FW_BOLD);
    // The canvas is only 8x8 because this test measures text and never draws it.
    ASSERT_NE(font, nullptr);
    Canvas32 c(8, 8);
    HGDIOBJ old = SelectObject(c.dc, font);
    SIZE w{}, ww{}, empty{};
    ASSERT_TRUE(GetTextExtentPoint32A(c.dc, "W", 1, &w));
    ASSERT_TRUE(GetTextExtentPoint32A(c.dc, "WW", 2, &ww));
    ASSERT_TRUE(GetTextExtentPoint32A(c.dc, "", 0, &empty));
    // The cell height is the character height plus internal leading.
    EXPECT_GE(w.cy, 13);
    EXPECT_LE(w.cy, 16);
    EXPECT_GE(w.cx, 9);
    EXPECT_LE(w.cx, 14);
    // Two of the same glyph measure exactly twice one, so the extent is a plain sum of advances
    // with nothing added between them.
    EXPECT_EQ(ww.cx, 2 * w.cx);
    EXPECT_EQ(empty.cx, 0);
    // An empty string has zero width but still reports the full cell height.
    EXPECT_EQ(empty.cy, w.cy);
    // A larger font measures larger.
    HFONT big = MakeFont("Arial", -24, FW_BOLD);
    SelectObject(c.dc, big);
    SIZE big_w{};
    GetTextExtentPoint32A(c.dc, "W", 1, &big_w);
    EXPECT_GT(big_w.cx, w.cx + 6);
    EXPECT_GT(big_w.cy, w.cy + 8);
    // The original font is put back first, so that neither of the two fonts is selected when it is
    // deleted.
    SelectObject(c.dc, old);
    DeleteObject(font);
    DeleteObject(big);
}

TEST(GdiText, TransparentTextStaysInsideItsExtentInTheTextColour)
{
    Canvas32 c(120, 40);
    // A black background makes any pixel that is not zero count as ink.
    c.Fill(0);
    HFONT font = MakeFont("Arial", -12, FW_BOLD);
    HGDIOBJ old = SelectObject(c.dc, font);
    SetBkMode(c.dc, TRANSPARENT);
    SetTextColor(c.dc, RGB(255, 255, 0));
    const char *text = "Score 1234";
    SIZE extent{};
    GetTextExtentPoint32A(c.dc, text, int(std::strlen(text)), &extent);
    ASSERT_TRUE(TextOutA(c.dc, 10, 12, text, int(std::strlen(text))));
    Box ink = Ink(c, 0);
    ASSERT_GT(ink.count, 40);
    EXPECT_GE(ink.left, 10);
    EXPECT_GE(ink.top, 12);
    // The ink may reach one column past the measured extent, but the text may not start left of or
    // above its origin.
    EXPECT_LE(ink.right, 10 + extent.cx + 1);
    EXPECT_LE(ink.bottom, 12 + extent.cy);
    // Fully covered pixels have the text colour exactly; partly covered ones
    // are blends of it with black (no blue, red equal to green).
    int exact = 0;
    // Every pixel is checked, not only the inked ones. Untouched black pixels also pass, because
    // they have no blue and red equals green (both 0).
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            uint32_t p = c.At(x, y);
            if (p == 0xFFFF00u)
                ++exact;
            ASSERT_EQ(p & 0xFF, 0u);
            ASSERT_EQ(p >> 16, (p >> 8) & 0xFF);
        }
    EXPECT_GT(exact, 10);
    SelectObject(c.dc, old);
    DeleteObject(font);
}

TEST(GdiText, OpaqueTextFillsItsCellWithTheBackground)
{
    Canvas32 c(100, 30);
    // The fill differs from both black and white, so the opaque cell can be told apart from what
    // lies outside it.
    c.Fill(0x00123456);
    HFONT font = MakeFont("Arial", -12, FW_NORMAL);
    HGDIOBJ old = SelectObject(c.dc, font);
    SIZE extent{};
    GetTextExtentPoint32A(c.dc, "FPS", 3, &extent);
    // Default colours: black text on an opaque white background.
    TextOutA(c.dc, 5, 4, "FPS", 3);
    // The cell's top-left and bottom-right pixels lie inside the white background box. The three
    // checks after them look one pixel past its right, left and bottom edges.
    EXPECT_EQ(c.At(5, 4), 0xFFFFFFu);
    EXPECT_EQ(c.At(5 + extent.cx - 1, 4 + extent.cy - 1), 0xFFFFFFu);
    EXPECT_EQ(c.At(5 + extent.cx, 4), 0x123456u);
    EXPECT_EQ(c.At(4, 4), 0x123456u);
    EXPECT_EQ(c.At(5, 4 + extent.cy), 0x123456u);
    Box ink = Ink(c, 0xFFFFFF);
    EXPECT_GT(ink.count, 0); // besides the white box
    SelectObject(c.dc, old);
    DeleteObject(font);
}

TEST(GdiText, TextAtTheEdgesIsClipped)
{
    Canvas32 c(20, 10);
    c.Fill(0);
    // The canvas is 20x10 with a 20-pixel font. The first string starts above and left of the
    // canvas, and the second runs off its right and bottom. Both calls must still succeed and
    // leave some ink.
    HFONT font = MakeFont("Arial", -20, FW_BOLD);
    HGDIOBJ old = SelectObject(c.dc, font);
    SetTextColor(c.dc, RGB(255, 255, 255));
    SetBkMode(c.dc, TRANSPARENT);
    EXPECT_TRUE(TextOutA(c.dc, -7, -6, "WWWWWWWWWW", 10));
    EXPECT_TRUE(TextOutA(c.dc, 15, 5, "WWWWWWWWWW", 10));
    EXPECT_GT(Ink(c, 0).count, 0);
    SelectObject(c.dc, old);
    DeleteObject(font);
}

TEST(GdiText, StockAndDialogFacesResolve)
{
    Canvas32 c(8, 8);
    // The last face exists nowhere, yet it must still resolve to some font that measures
    // plausibly.
    const char *faces[] = {"MS Sans Serif", "MS Shell Dlg", "Times New Roman", "No Such Face At All"};
    for (const char *face : faces) {
        HFONT f = MakeFont(face, -11, FW_NORMAL);
        HGDIOBJ old = SelectObject(c.dc, f);
        SIZE s{};
        EXPECT_TRUE(GetTextExtentPoint32A(c.dc, "Abc", 3, &s)) << face;
        EXPECT_GT(s.cx, 5) << face;
        EXPECT_GT(s.cy, 8) << face;
        SelectObject(c.dc, old);
        DeleteObject(f);
    }
    // The DC's default font is the system font.
    SIZE s{};
    // Every created font has been deselected by now, so this measures with whatever the DC held
    // from the start.
    EXPECT_TRUE(GetTextExtentPoint32A(c.dc, "Abc", 3, &s));
    EXPECT_GT(s.cy, 10);
}

TEST(GdiText, UnderlineAndItalicChangeThePixels)
{
    // The three canvases are set up alike, so only the font's underline or italic flag differs
    // between them.
    Canvas32 plain(60, 24), under(60, 24), italic(60, 24);
    for (Canvas32 *c : {&plain, &under, &italic}) {
        c->Fill(0);
        SetBkMode(c->dc, TRANSPARENT);
        SetTextColor(c->dc, RGB(255, 255, 255));
    }
    HFONT f1 = MakeFont("Arial", -14, FW_NORMAL);
    HFONT f2 = MakeFont("Arial", -14, FW_NORMAL, false, true);
    HFONT f3 = MakeFont("Arial", -14, FW_NORMAL, true, false);
    SelectObject(plain.dc, f1);
    SelectObject(under.dc, f2);
    SelectObject(italic.dc, f3);
    TextOutA(plain.dc, 2, 2, "lili", 4);
    TextOutA(under.dc, 2, 2, "lili", 4);
    TextOutA(italic.dc, 2, 2, "lili", 4);
    // The underline adds pixels and lowers the lowest inked row.
    EXPECT_GT(Ink(under, 0).count, Ink(plain, 0).count);
    EXPECT_GT(Ink(under, 0).bottom, Ink(plain, 0).bottom);
    int differ = 0;
    // The italic canvas is compared pixel by pixel, because slanting can leave the ink count close
    // to the plain one.
    for (int i = 0; i < 60 * 24; ++i)
        differ += plain.pixels[i] != italic.pixels[i];
    EXPECT_GT(differ, 5);
    for (Canvas32 *c : {&plain, &under, &italic})
        SelectObject(c->dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(f1);
    DeleteObject(f2);
    DeleteObject(f3);
}

TEST(GdiText, DeletingASelectedFontWaitsUntilItIsDeselected)
{
    Canvas32 c(40, 20);
    HFONT f = MakeFont("Arial", -12, FW_NORMAL);
    HGDIOBJ old = SelectObject(c.dc, f);
    // DeleteObject reports success while the font is still selected. The handle only becomes
    // invalid once it is deselected, which the GetObjectType check of 0 confirms.
    EXPECT_TRUE(DeleteObject(f));
    SIZE s{};
    EXPECT_TRUE(GetTextExtentPoint32A(c.dc, "x", 1, &s)); // still usable while selected
    SelectObject(c.dc, old);
    EXPECT_EQ(GetObjectType(f), 0u);
}

// Where fontconfig finds no font, text draws nothing, and the program says
// so once on stderr, however many fonts and strings ask. The font search
// is made once per program, so the case runs in a child of its own with a
// fontconfig configuration that names no font directory.
TEST(GdiText, WithoutAnyFontTextIsNotDrawnAndThatIsSaidOnce)
{
    // This is the child branch. Only the spawned copy of the test has the variable set, and it
    // just draws, checking that no pixel changes.
    if (getenv("VX_TEST_NO_FONTS")) {
        for (const char *face : {"Arial", "Courier New"}) {
            Canvas32 c(120, 40);
            c.Fill(0);
            HFONT font = MakeFont(face, -12, FW_BOLD);
            HGDIOBJ old = SelectObject(c.dc, font);
            SetTextColor(c.dc, RGB(255, 255, 0));
            // Each of the two faces draws twice, so the message is asked for four times but may
            // appear only once.
            for (int i = 0; i < 2; ++i)
                TextOutA(c.dc, 10, 12, "Score 1234", 10);
            EXPECT_EQ(Ink(c, 0).count, 0) << face;
            SelectObject(c.dc, old);
            DeleteObject(font);
        }
        return;
    }
    // This is the parent branch. It makes a temporary directory that holds the configuration, the
    // cache and the child's stderr.
    char dir[] = "/tmp/vx_nofont_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string config = std::string(dir) + "/fonts.conf", log = std::string(dir) + "/stderr.txt";
    // The configuration names only a cache directory and no font directory, so fontconfig there
    // has no font to find.
    std::ofstream(config) << "<?xml version=\"1.0\"?>\n<fontconfig><cachedir>" << dir << "</cachedir></fontconfig>\n";
    char self[4096] = {};
    // The running test binary re-runs itself, filtered down to this one test.
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const std::string filter = "--gtest_filter=GdiText.WithoutAnyFontTextIsNotDrawnAndThatIsSaidOnce";
    // This list becomes the child's whole environment, so only these three variables reach it. The
    // strings must outlive posix_spawn, because envp points into them.
    std::vector<std::string> env = {"VX_TEST_NO_FONTS=1", "FONTCONFIG_FILE=" + config, "HOME=" + std::string(dir)};
    std::vector<char *> envp;
    for (std::string &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    char *argv[] = {self, const_cast<char *>(filter.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's descriptor 2 is opened onto the log file, so everything it writes to stderr can
    // be read back once it exits.
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, self, &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    std::ifstream in(log);
    const std::string errors((std::istreambuf_iterator<char>(in)), {});
    // The directory is removed before the expectations. A failing EXPECT does not return, so the
    // cleanup still happens.
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
    // The exit status is the child's own gtest result, which is 0 only if its empty-canvas
    // expectations held.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << errors;
    const size_t first = errors.find("text is not drawn");
    ASSERT_NE(first, std::string::npos) << errors;
    // A second search starting after the first match must find nothing, which proves the message
    // was written once.
    EXPECT_EQ(errors.find("text is not drawn", first + 1), std::string::npos) << "said more than once:\n" << errors;
    EXPECT_NE(errors.find("fontconfig finds no font"), std::string::npos) << errors;
}
