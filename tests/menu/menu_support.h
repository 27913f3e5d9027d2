// What the menu tests share: a recording control and a fixture with a
// real DirectDraw object, the screen globals and a clean gui_root.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/caches_support.h"
#include "menu/control.h"

namespace menutest {

// A control that logs its handler calls as "<event>:<label>" and answers
// with configurable results; it passes events on to its children as the
// base does.
class Probe : public T3dControl {
public:
    explicit Probe(const char *label, std::vector<std::string> *log = nullptr, bool *destroyed = nullptr);
    ~Probe() override;

    void Draw(LPDIRECTDRAWSURFACE7 target) override;
    void Repaint() override;
    int32_t OnMouseDown(int32_t px, int32_t py, int32_t taken) override;
    int32_t OnMouseUp(int32_t px, int32_t py, int32_t taken) override;
    int32_t OnMouseMove(int32_t px, int32_t py, int32_t hover) override;
    int32_t OnKeyDown(WORD key) override;
    int32_t OnKeyUp(WORD key) override;
    int32_t OnChar(char character) override;

    // The protected members the tests look at.
    LPDIRECTDRAWSURFACE7 OwnSurface() const { return surface; }
    DDCOLORKEY ColorKey() const { return color_key; }
    void SetBitmapIndex(int32_t index) { bitmap_index = index; }
    void SetName(const char *value) { name = value; }
    using T3dControl::BitmapByName;
    using T3dControl::DrawInBlendMode;
    using T3dControl::FillKeyColor;
    using T3dControl::PixelHitTest;

    std::string label;
    std::vector<std::string> *log;
    bool *destroyed;
    int32_t result = 0; // own result of every mouse, key and char handler
    int32_t repaints = 0;
    // Argument seen by the last mouse handler (taken or hover).
    int32_t last_flag = -1;
    std::function<void()> on_repaint;

private:
    void Record(const char *event);
};

// direct_draw, screen 800 x 600, color_key_value of the display format;
// gui_root emptied and cursor_set hidden around every test.
class MenuTest : public cachetest::DisplayTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A 32-bit surface filled with one colour.
    IDirectDrawSurface7 *Filled(int width, int height, COLORREF color);
    // The raw pixel value of a colour on that surface.
    static DWORD Raw(IDirectDrawSurface7 *surface, COLORREF color);
};

} // namespace menutest
