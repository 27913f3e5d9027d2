/*
 * Draws one frame of whatever the app is showing and hands it to the screen. RenderFrame counts
 * the frame toward the frame rate, then draws a menu transition, the 3D match with its sound
 * update, or a GUI page, and finally writes the FPS text onto the back buffer through GDI.
 * PresentFrame then blits or flips that back buffer to the primary surface. MeasureFrameRate and
 * ResetFrameRate share the frame-rate counters.
 */
#include <cstdio>
#include <cstring>

#include "combat/settings.h"
#include "combat/world.h"
#include "engine/app.h"
#include "engine/display.h"
#include "engine/globals.h"
#include "game/app_shell.h"
#include "game/display_setup.h"
#include "engine/sound_manager_3d.h"
#include "menu/control.h"
#include "menu/control_list.h"
#include "menu/cursor_set.h"
#include "menu/menu_pages.h"
#include "platform/gdi.h"
#include "platform/kernel.h"

// The last measured rate. It stays 0 until the first 25 counted frames have passed.
float frames_per_second = 0.0f;

namespace {

int32_t frame_counter = 0;
DWORD last_measurement_time = 0;
bool measuring = false;

// The rate over every 25 frames. The first measurement starts with the
// first frame, not with the program, and a burst of 25 frames within one
// millisecond counts as one millisecond.
void MeasureFrameRate()
{
    // The first call only stamps the start time, so no work done before the first frame is
    // measured.
    if (!measuring) {
        measuring = true;
        last_measurement_time = GetTickCount();
        return;
    }
    if (++frame_counter < 25)
        return;
    DWORD now = GetTickCount();
    DWORD elapsed = now - last_measurement_time;
    // Example: 25 frames over 500 ms give 25000 / 500 = 50 frames per second.
    frames_per_second = 25000.0f / static_cast<float>(elapsed ? elapsed : 1);
    last_measurement_time = now;
    frame_counter = 0;
}

} // namespace

// After this, the next frame starts a fresh measurement, just as the very first frame did.
void ResetFrameRate()
{
    frames_per_second = 0.0f;
    frame_counter = 0;
    last_measurement_time = 0;
    measuring = false;
}

int RenderFrame(HWND)
{
    MeasureFrameRate();
    if (transition) {
        // A menu page transition draws in place of the page (the match
        // never starts one).
        TransitionFrame();
    } else {
        switch (app_state) {
        // State 3 is the match. The 3D scene is drawn first, then the positional sounds are
        // updated.
        case 3:
            RenderScene(device3d);
            if (sound_ready && sound_enabled)
                sound_manager.Update();
            break;
        case 2: DrawGuiPage(); break;
        default: DrawGuiPageAfterFill(); break;
        }
    }
    HDC dc;
    // The overlay is drawn last so it sits on top of everything. If the back buffer gives no DC,
    // the overlay is skipped.
    if (show_fps && back_buffer && SUCCEEDED(back_buffer->GetDC(&dc))) {
        char text[64];
        snprintf(text, sizeof text, " FPS:  %.2f ", frames_per_second);
        TextOutA(dc, 0, 0, text, static_cast<int>(strlen(text)));
        back_buffer->ReleaseDC(dc);
    }
    return 1;
}

HRESULT RenderScene(IDirect3DDevice7 *device)
{
    const DWORD now = GetTickCount();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    // On failure nothing is drawn, and EndScene is not called for the failed BeginScene.
    if (FAILED(device->BeginScene()))
        return E_FAIL;
    game_world.BuildHud();
    game_world.Frame(static_cast<int32_t>(now), device);
    device->EndScene();
    return S_OK;
}

void DrawGuiPage()
{
    const DWORD now = GetTickCount();
    FillBackBufferBlack();
    gui_root.DrawAll(back_buffer);
    // The whole page is redrawn each frame, so the dirty flag is cleared right after drawing. The
    // cursor goes on top of the page.
    gui_dirty = 0;
    cursor_set.Draw(back_buffer, mouse_x, mouse_y, now);
}

void DrawGuiPageAfterFill()
{
    FillBackBufferBlack();
    gui_root.DrawAll(back_buffer);
    gui_dirty = 0;
    cursor_set.Draw(back_buffer, mouse_x, mouse_y, GetTickCount());
}

void ClearWorldDevice(IDirect3DDevice7 *) { game_world.EndMatch(); }

void SceneEndHook(IDirect3DDevice7 *) {}

int SceneStartHook() { return 0; }

void PresentFrame()
{
    for (;;) {
        HRESULT hr = windowed ? primary_surface->Blt(&screen_rect, back_buffer, &view_rect, DDBLT_WAIT, nullptr)
                              : primary_surface->Flip(nullptr, 0);
        // The call is retried while the surface is still busy. A lost surface is restored, and
        // this frame is not shown.
        if (hr == DDERR_WASSTILLDRAWING)
            continue;
        if (hr == DDERR_SURFACELOST)
            RecoverLostSurfaces();
        return;
    }
}
