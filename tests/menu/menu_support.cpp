/*
 * Provides the shared pieces of the menu tests: Probe, a control that writes "event:label" entries
 * to an optional log, raises an optional destroyed flag from its destructor, counts repaints, and
 * ORs its own result with whatever its children answer. MenuTest sets up the screen globals,
 * learns the display-format colour key and empties gui_root and the cursor before each test. After
 * each test it clears them again before the base display fixture tears down.
 */
#include "menu/menu_support.h"

#include <cstring>

#include "engine/display.h"
#include "engine/surface_loader.h"
#include "menu/control_list.h"
#include "menu/cursor_set.h"

namespace menutest {

Probe::Probe(const char *label_text, std::vector<std::string> *record, bool *destroyed_flag)
    : label(label_text), log(record), destroyed(destroyed_flag)
{
    name = label_text;
    // Reset on construction, so a test can pass one flag and later see it turn true only when this
    // probe is deleted.
    if (destroyed)
        *destroyed = false;
}

Probe::~Probe()
{
    if (destroyed)
        *destroyed = true;
}

void Probe::Record(const char *event)
{
    // With no log the events are dropped, while results and children still work as usual.
    if (log)
        log->push_back(std::string(event) + ":" + label);
}

void Probe::Draw(LPDIRECTDRAWSURFACE7 target)
{
    Record("draw");
    // The entry is written before the base draw runs, so it records the order in which controls
    // are drawn.
    T3dControl::Draw(target);
}

void Probe::Repaint()
{
    ++repaints;
    if (on_repaint)
        on_repaint();
}

int32_t Probe::OnMouseDown(int32_t px, int32_t py, int32_t taken)
{
    Record("down");
    last_flag = taken;
    // Children always get the event, whatever result is. For example, result 0 with a child
    // answering 1 returns 1, and result 1 returns non-zero whatever the children say.
    return result | children.MouseDownAll(px, py, taken);
}

int32_t Probe::OnMouseUp(int32_t px, int32_t py, int32_t taken)
{
    Record("up");
    last_flag = taken;
    return result | children.MouseUpAll(px, py, taken);
}

int32_t Probe::OnMouseMove(int32_t px, int32_t py, int32_t hover)
{
    Record("move");
    last_flag = hover;
    return result | children.MouseMoveAll(px, py, hover);
}

int32_t Probe::OnKeyDown(WORD key)
{
    Record("keydown");
    return result | children.KeyDownAll(key);
}

int32_t Probe::OnKeyUp(WORD key)
{
    Record("keyup");
    return result | children.KeyUpAll(key);
}

int32_t Probe::OnChar(char character)
{
    Record("char");
    return result | children.CharAll(character);
}

void MenuTest::SetUp()
{
    DisplayTest::SetUp();
    screen_width = 800;
    screen_height = 600;
    // The 1 x 1 surface only shows how 0x00FF00 maps into the display format and is released at
    // once.
    LPDIRECTDRAWSURFACE7 probe = CreateOffscreen(direct_draw, 1, 1);
    ASSERT_NE(probe, nullptr);
    color_key_value = MatchColor(probe, 0x00FF00);
    probe->Release();
    gui_root.DeleteAll();
    cursor_set.Select(-1);
    gui_dirty = 0;
}

void MenuTest::TearDown()
{
    // The controls are deleted while the base fixture's display still exists.
    gui_root.DeleteAll();
    cursor_set.Select(-1);
    screen_width = 0;
    screen_height = 0;
    color_key_value = 0;
    DisplayTest::TearDown();
}

IDirectDrawSurface7 *MenuTest::Filled(int width, int height, COLORREF color)
{
    IDirectDrawSurface7 *s = Offscreen(width, height, cachetest::Xrgb8888());
    if (!s)
        return nullptr;
    DDBLTFX fx;
    std::memset(&fx, 0, sizeof fx);
    fx.dwSize = sizeof fx;
    // The colour is converted to this surface's own pixel format before the fill.
    fx.dwFillColor = Raw(s, color);
    EXPECT_TRUE(SUCCEEDED(s->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx)));
    return s;
}

DWORD MenuTest::Raw(IDirectDrawSurface7 *surface, COLORREF color)
{
    return MatchColor(surface, color);
}

} // namespace menutest
