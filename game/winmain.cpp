// The entry routine: start-up, the message loop and shutdown.
#include <ctime>

#include "combat/settings.h"
#include "combat/world.h"
#include "engine/app.h"
#include "engine/d3d_enum.h"
#include "engine/font_list.h"
#include "engine/globals.h"
#include "engine/resource_pack.h"
#include "game/app_shell.h"
#include "game/display_setup.h"
#include "game/pack_report.h"
#include "game/startup_assets.h"
#include "engine/sound_manager_3d.h"
#include "engine/wave_sound.h"
#include "engine/surface_cache.h"
#include "engine/windows_path.h"
#include "menu/control_list.h"
#include "menu/menu_pages.h"
#include "platform/kernel.h"

namespace {

// Starts at -1, which app_active never equals, so the first call always sets the pause.
int32_t was_active = -1;

} // namespace

void UpdateActivity(HWND window)
{
    // The window is active only when it is not minimized and is the foreground window.
    app_active = (!IsIconic(window) && GetForegroundWindow() == window) ? 1 : 0;
    // Only a change of activity moves the pause, so the Pause key's choice
    // stays while the window keeps its activity.
    if (app_active != was_active) {
        game_world.paused = app_active ? 0 : 1;
        was_active = app_active;
    }
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR, int show_command)
{
    // The menu pages lie below the shell and reach its display routines
    // through these.
    setup_display_hook = SetupDisplay;
    create_device3d_hook = CreateDevice3D;
    release_device3d_hook = ReleaseDevice3D;
    // The class is registered only when there is no previous instance.
    if (!previous) {
        WNDCLASSA window_class{};
        window_class.style = CS_HREDRAW | CS_VREDRAW;
        window_class.lpfnWndProc = MainWndProc;
        window_class.hInstance = instance;
        window_class.hIcon = LoadIconA(instance, MAKEINTRESOURCE(IDI_PROGRAM));
        window_class.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        window_class.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_WINDOW + 1));
        window_class.lpszClassName = "Brixel";
        RegisterClassA(&window_class);
    }
    HWND window = CreateWindowExA(0, "Brixel", "Vexmoor Minigame", WS_POPUP, 100, 100, 800, 600, nullptr, nullptr,
                                  instance, nullptr);
    if (!window)
        return 0;
    GetWindowRect(window, &window_rect);
    main_window = window;

    // The modal dialog returns only when it closes. If play_requested is not set by then, the
    // window is destroyed and nothing else starts.
    DialogBoxParamA(instance, MAKEINTRESOURCE(IDD_ABOUT), window, AboutDlgProc, 0);
    if (!play_requested) {
        DestroyWindow(window);
        return 0;
    }

    game_world.LoadSettings();
    // The system cursor is hidden. cursor_set draws its own cursor on each GUI page.
    ShowCursor(FALSE);
    identity_matrix = D3DMATRIX{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    resource_pack = new ResourcePack(WindowsFilePath(kPackFileName).c_str(), 0);
    const bool pack_reported = ReportUnusablePack(*resource_pack);

    app_state = 3;
    D3DEnum_BuildDeviceList();
    // With no video mode chosen, the desktop's mode is used.
    if (!video_chosen)
        D3DEnum_PickDesktopMode();

    if (FAILED(DirectDrawCreateEx(nullptr, reinterpret_cast<void **>(&direct_draw), IID_IDirectDraw7, nullptr)))
        return 0;
    // Cleared before SetupDisplay so the display is set up full-screen. PresentFrame then flips
    // instead of blitting.
    windowed = 0;
    if (FAILED(SetupDisplay(window)))
        return 0;

    crt_srand(static_cast<unsigned>(time(nullptr)));
    // Texture and model names are registered after the display exists and before the font is added
    // to the back buffer.
    RegisterStartupAssets();
    font_list.AddGdiFont(back_buffer, "Arial", 9, 1);

    app_state = 3;
    // If the device fails, the display is shut down before the window goes.
    if (FAILED(CreateDevice3D())) {
        ShutdownAll(window);
        DestroyWindow(window);
        return 0;
    }
    // With the device in place, the GUI, texture and HUD surfaces are made from the names
    // registered earlier.
    gui_bitmaps.ReloadAll(direct_draw);
    gui_root.RestoreAll(direct_draw);
    texture_cache.ReloadAll(direct_draw);
    hud_images.ReloadAll(direct_draw);

    sound_ready = 0;
    if (sound_enabled && SUCCEEDED(InitSound(window))) {
        sound_ready = 1;
        sound_manager.SetListenerFactors(5.0f);
        sound_manager.SetVolume(100);
    }
    // Samples are loaded only if the sound system started and sound is enabled.
    if (sound_ready && sound_enabled)
        LoadStartupSamples();
    // A pack said to give nothing says nothing more.
    if (!pack_reported) {
        ReportPackLosses(*resource_pack);
        SayLossesAsTheyHappen(*resource_pack);
    }

    app_state = 3;
    app_active = 1;

    MSG msg{};
    for (;;) {
        // The message is only peeked first, so idle frames render without blocking. GetMessage
        // then takes it and returns 0 on WM_QUIT, which ends the loop.
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!GetMessageA(&msg, nullptr, 0, 0))
                break;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
            continue;
        }
        UpdateActivity(window);
        if (!app_active) {
            // While inactive, the thread sleeps until a message arrives instead of rendering.
            WaitMessage();
            continue;
        }
        RenderFrame(window);
        // Called every frame, after the frame is drawn, so the window first shows with content.
        ShowWindow(window, show_command);
        UpdateWindow(window);
        PresentFrame();
    }

    ShutdownAll(window);
    if (direct_draw) {
        direct_draw->Release();
        direct_draw = nullptr;
    }
    // Returns the exit code that the quit message carried.
    return static_cast<int>(msg.wParam);
}
