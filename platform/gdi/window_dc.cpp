// The DCs of windows and of the screen. The game uses them as reference
// DCs (the format of new bitmaps) and for their size; drawing on them
// reaches no pixels, as everything the game shows goes through DirectDraw.
#include "gdi/objects.h"
#include "platform/testing/display.h"
#include "platform/user.h"

namespace vx::gdi {
void DestroyWindowDC(DcObject *dc);
}

using namespace vx::gdi;

HDC GetDC(HWND window)
{
    auto *dc = new DcObject;
    dc->dc_kind = DcKind::Window;
    dc->window = window;
    SetFormat(&dc->canvas, 32);
    if (window) {
        RECT client{0, 0, 0, 0};
        if (!GetClientRect(window, &client)) {
            delete dc;
            return nullptr;
        }
        dc->window_width = client.right - client.left;
        dc->window_height = client.bottom - client.top;
    } else {
        SIZE desktop = vx::testing::DesktopSize();
        dc->window_width = desktop.cx;
        dc->window_height = desktop.cy;
    }
    InitDcDefaults(dc);
    Register(dc);
    return reinterpret_cast<HDC>(dc);
}

int ReleaseDC(HWND window, HDC handle)
{
    DcObject *dc = LookupDc(handle);
    if (!dc || dc->dc_kind != DcKind::Window || dc->window != window)
        return 0;
    DestroyWindowDC(dc);
    return 1;
}
