/*
 * Drives the menu's pages and the loading screen shown between them. Click handlers store the page
 * left in previous_page and set app_state. For Next, Prev and New Game they also pick a transition
 * kind and call BeginTransition, which shows the loading picture and the progress bar. Each call
 * of TransitionFrame then runs one stage of that kind's step function, keyed by load_progress; the
 * stages release the old page's resources and load the new one's. When a step function reports
 * done, EndTransition shows the new page's controls; Home and Back call only EndTransition.
 */
#include "menu/menu_pages.h"

#include <ctime>

#include "engine/app.h"
#include "engine/display.h"
#include "engine/font_list.h"
#include "engine/surface_cache.h"
#include "engine/surface_loader.h"
#include "menu/control.h"
#include "menu/control_list.h"
#include "menu/cursor_set.h"
#include "menu/edit_box.h"
#include "menu/image_button.h"
#include "menu/memo.h"
#include "menu/progress_bar.h"
#include "platform/kernel.h"
#include "platform/user.h"

// Selects the step function that TransitionFrame runs; TRANSITION_NONE runs none.
int32_t transition = TRANSITION_NONE;
// Serves both as the stage reached by the current step function and as the progress bar's value,
// from 0 to 100.
int32_t load_progress = 0;
// The page left by the last switch. A value of 0 means none, so Back does nothing and
// ReleaseDisplay releases no page resources.
int32_t previous_page = 0;
// These requests are read and cleared by NewGameStep: page 2 at progress 20 and a new game at 60.
int32_t new_game_requested = 0;
int32_t page2_requested = 0;
IDirectDrawSurface7 *loading_surface = nullptr;
// Only BuildMenuStep reads this flag; the other step functions always pause through load_pause.
int32_t skip_load_delays = 1;

// A null hook is skipped, except that RecreateDisplay fails with E_FAIL when setup_display_hook is
// null. Pauses go to Sleep unless load_pause is replaced or set to null.
HRESULT (*setup_display_hook)(HWND window) = nullptr;
HRESULT (*create_device3d_hook)() = nullptr;
void (*release_device3d_hook)() = nullptr;
void (*load_pause)(DWORD milliseconds) = Sleep;

namespace {

// The loading picture is laid out for an 800 x 600 screen.
const RECT kLoadingRect = {0, 0, 800, 600};

// The pointer is set to null after the release, so a second call on the same pointer does nothing.
template <class T> void ReleaseAndClear(T *&object)
{
    if (object) {
        object->Release();
        object = nullptr;
    }
}

void Pause(DWORD milliseconds)
{
    if (load_pause)
        load_pause(milliseconds);
}

void CreateDevice3DHooked()
{
    if (create_device3d_hook)
        create_device3d_hook();
}

void ReleaseDevice3DHooked()
{
    if (release_device3d_hook)
        release_device3d_hook();
}

// Hides every control of gui_root.
void HideAll() { gui_root.ShowAll(false); }

void ShowByName(const char *name)
{
    // Names that are not found are ignored.
    if (T3dControl *control = gui_root.FindByName(name))
        control->SetVisible(true);
}

// A control of that name that is not a progress bar is skipped like a
// missing one.
void SetProgressBar(int32_t value, bool show)
{
    T3dProgressBar *bar = dynamic_cast<T3dProgressBar *>(gui_root.FindByName("LoadProgressBar"));
    if (!bar)
        return;
    bar->SetValue(value);
    if (show)
        bar->SetVisible(true);
}

void ReloadMenuSurfaces()
{
    // The bitmap cache is reloaded before the controls restore, because restored controls repaint
    // and the list box's repaint reads that cache.
    gui_bitmaps.ReloadAll(direct_draw);
    gui_root.RestoreAll(direct_draw);
}

const COLORREF kEditTextColor = 0xFFFFFF;

void AddHidden(T3dControl *control)
{
    // Controls start hidden; each page shows its own controls by name.
    control->SetVisible(false);
    gui_root.Add(control);
}

void AddPageButton(const char *name, const char *caption, int32_t x, int32_t y, T3dCallback click)
{
    AddHidden(new T3dImageButton(direct_draw, x, y, name, caption, 0, "but1.jpg", nullptr, click));
}

void AddEdit(const char *name, const char *text, int32_t x, int32_t y)
{
    T3dEdit *edit = new T3dEdit(direct_draw, x, y, 50, name, text, 0, nullptr);
    edit->SetTextColor(kEditTextColor);
    AddHidden(edit);
}

// The page buttons and the two edit boxes, straight into gui_root.
void BuildMenuControls()
{
    // Each button carries its click handler. Button02 (Next) is shown on pages 1 and 2, and the
    // other buttons on the main page.
    AddPageButton("Button02", "Next", 450, 100, PageNextClick);
    AddPageButton("Button04", "Back", 600, 100, PageReturnClick);
    AddPageButton("Button05", "New G", 200, 100, NewGameClick);
    AddPageButton("Button06", "Exit", 700, 500, ExitClick);
    AddEdit("Edit01", "Pilot", 50, 300);
    AddEdit("Edit02", "Wingman", 50, 350);
}

} // namespace

void PageNextClick(T3dControl *)
{
    previous_page = app_state;
    app_state = app_state + 1;
    transition = TRANSITION_PAGE_CHANGE;
    BeginTransition();
}

void PagePrevClick(T3dControl *)
{
    previous_page = app_state;
    app_state = app_state - 1;
    transition = TRANSITION_PAGE_CHANGE;
    BeginTransition();
}

void PageHomeClick(T3dControl *)
{
    // Goes straight to the main page, with no loading screen and no resource release or load.
    // previous_page keeps the page left, for Back.
    previous_page = app_state;
    app_state = 0;
    EndTransition();
}

void PageReturnClick(T3dControl *)
{
    // Back goes only one step: previous_page is cleared, so a second press does nothing.
    if (previous_page == 0)
        return;
    app_state = previous_page;
    previous_page = 0;
    EndTransition();
}

void NewGameClick(T3dControl *)
{
    // NewGameStep turns this flag into a switch to page 1.
    new_game_requested = 1;
    transition = TRANSITION_NEW_GAME;
    BeginTransition();
}

void ExitClick(T3dControl *) { PostMessageA(main_window, WM_CLOSE, 0, 0); }

void SetUpMainPage()
{
    // The main page shows Back, New G, Exit and the two edit boxes, but not Next.
    HideAll();
    ShowByName("Button04");
    ShowByName("Button05");
    ShowByName("Button06");
    ShowByName("Edit01");
    ShowByName("Edit02");
}

void SetUpPage1()
{
    HideAll();
    page_images_a.ReleaseAll();
    ShowByName("Button02");
}

void SetUpPage2()
{
    HideAll();
    page_images_b.ReleaseAll();
    ShowByName("Button02");
}

void SetUpGamePage()
{
    HideAll();
    hud_images.ReleaseAll();
}

void ClearMessageText()
{
    T3dMemo *memo = dynamic_cast<T3dMemo *>(gui_root.FindByName("MessageBoxText01"));
    if (!memo)
        return;
    TListMy &lines = memo->GetLines();
    // The lines are freed with delete[], so the texts must have been allocated with new[]; the
    // memo itself frees none.
    for (int32_t i = 0; i < lines.GetCount(); ++i)
        delete[] static_cast<char *>(lines.GetItem(i));
    lines.Clear();
}

void ReleasePageResources(int32_t page)
{
    // The menu bitmaps and controls are released for every page. Pages 1 and 3 also drop the 3D
    // device and the texture cache, page 2 only its own images, and page 0 nothing more.
    gui_bitmaps.ReleaseAll();
    gui_root.ReleaseAll();
    switch (page) {
    case 1:
        ReleaseDevice3DHooked();
        page_images_a.ReleaseAll();
        texture_cache.ReleaseAll();
        break;
    case 2: page_images_b.ReleaseAll(); break;
    case 3:
        ReleaseDevice3DHooked();
        hud_images.ReleaseAll();
        texture_cache.ReleaseAll();
        break;
    default: break;
    }
}

void LoadPageResources(int32_t page)
{
    // Mirrors ReleasePageResources: for pages 1 and 3 the 3D device is created first, followed by
    // the menu surfaces and then the page's images and textures.
    switch (page) {
    case 0: ReloadMenuSurfaces(); break;
    case 1:
        CreateDevice3DHooked();
        ReloadMenuSurfaces();
        page_images_a.ReloadAll(direct_draw);
        texture_cache.ReloadAll(direct_draw);
        break;
    case 2:
        ReloadMenuSurfaces();
        page_images_b.ReloadAll(direct_draw);
        break;
    case 3:
        CreateDevice3DHooked();
        ReloadMenuSurfaces();
        texture_cache.ReloadAll(direct_draw);
        hud_images.ReloadAll(direct_draw);
        break;
    default: break;
    }
}

void ReleaseDisplay()
{
    // The cooperative level returns to normal first. The menu and page resources are released
    // before the surfaces and the Direct3D objects.
    if (direct_draw)
        direct_draw->SetCooperativeLevel(main_window, DDSCL_NORMAL);
    gui_root.ReleaseAll();
    gui_bitmaps.ReleaseAll();
    if (previous_page != 0)
        ReleasePageResources(previous_page);
    // The back buffer is the 3D render target as well; it goes first.
    ReleaseAndClear(back_buffer);
    ReleaseAndClear(primary_surface);
    ReleaseAndClear(zbuffer_surface);
    ReleaseAndClear(loading_surface);
    ReleaseAndClear(device3d);
    ReleaseAndClear(direct3d);
}

HRESULT RecreateDisplay(HWND window)
{
    ReleaseDisplay();
    // In windowed mode the window is moved back to window_rect's position and size, not topmost,
    // before the display is set up again.
    if (windowed)
        SetWindowPos(window, HWND_NOTOPMOST, window_rect.left, window_rect.top, window_rect.right - window_rect.left,
                     window_rect.bottom - window_rect.top, SWP_SHOWWINDOW);
    if (!setup_display_hook)
        return E_FAIL;
    return setup_display_hook(window);
}

void BeginTransition()
{
    // A new transition starts at progress 0 with a freshly loaded loading picture. Every control
    // is hidden, and then only the progress bar is shown, at 0.
    load_progress = 0;
    ReleaseAndClear(loading_surface);
    loading_surface = LoadSurface(direct_draw, "loading.jpg");
    cursor_set.Select(-1);
    HideAll();
    SetProgressBar(0, true);
}

void EndTransition()
{
    ReleaseAndClear(loading_surface);
    cursor_set.Select(0);
    // Controls are set up for app_state 0 to 3; any other state leaves them as they are.
    switch (app_state) {
    case 0: SetUpMainPage(); break;
    case 1: SetUpPage1(); break;
    case 2: SetUpPage2(); break;
    case 3: SetUpGamePage(); break;
    default: break;
    }
}

void TransitionFrame()
{
    int32_t done = 0;
    // One stage runs per call, so each frame advances the loading by one stage.
    switch (transition) {
    case TRANSITION_BUILD_MENU: done = BuildMenuStep(); break;
    case TRANSITION_RELOAD: done = ReloadStep(); break;
    case TRANSITION_NEW_GAME: done = NewGameStep(); break;
    case TRANSITION_PAGE_CHANGE: done = PageChangeStep(); break;
    default: break;
    }
    if (done)
        transition = TRANSITION_NONE;
    // The bar shows the progress after this frame's stage. The loading picture, laid out for 800 x
    // 600, is stretched to the screen before the controls are drawn over it.
    SetProgressBar(load_progress, false);
    if (back_buffer && loading_surface) {
        RECT source = kLoadingRect;
        RECT dest = {0, 0, screen_width, screen_height};
        back_buffer->Blt(&dest, loading_surface, &source, DDBLT_WAIT, nullptr);
    }
    if (back_buffer)
        gui_root.DrawAll(back_buffer);
    // Once a step function reports done, the new page's controls are set up right after this frame
    // has been drawn.
    if (transition == TRANSITION_NONE)
        EndTransition();
}

int32_t BuildMenuStep()
{
    // The stages run 0, 10, 20, 30, 40, 90, 100. The random generator is seeded from the clock at
    // 0, the cursor shapes and the bitmap font load at 10, and the menu controls are built at 20.
    // At 100 the main page becomes current.
    switch (load_progress) {
    case 0:
        crt_srand(static_cast<unsigned>(time(nullptr)));
        if (!skip_load_delays)
            Pause(500);
        load_progress = 10;
        break;
    case 10:
        if (!skip_load_delays)
            Pause(500);
        cursor_set.AddShape(direct_draw, "m_01.jpg", 32, 32, 5, 0, 0);
        cursor_set.AddShape(direct_draw, "m_02.jpg", 32, 32, 0, 13, 13);
        cursor_set.AddShape(direct_draw, "m_03.jpg", 32, 32, 0, 0, 16);
        cursor_set.AddShape(direct_draw, "m_04.jpg", 32, 32, 0, 0, 0);
        cursor_set.AddShape(direct_draw, "m_05.jpg", 32, 32, 0, 16, 0);
        cursor_set.AddShape(direct_draw, "m_06.jpg", 32, 32, 0, 32, 0);
        cursor_set.AddShape(direct_draw, "m_07.jpg", 32, 32, 0, 32, 16);
        cursor_set.AddShape(direct_draw, "m_08.jpg", 32, 32, 0, 32, 32);
        cursor_set.AddShape(direct_draw, "m_09.jpg", 32, 32, 0, 16, 32);
        cursor_set.AddShape(direct_draw, "m_10.jpg", 32, 32, 0, 0, 32);
        cursor_set.AddShape(direct_draw, "m_11.jpg", 32, 32, 0, 0, 0);
        font_list.AddBitmapFont(direct_draw, "font4.jpg");
        load_progress = 20;
        break;
    case 20:
        if (!skip_load_delays)
            Pause(500);
        BuildMenuControls();
        load_progress = 30;
        break;
    case 30:
        if (!skip_load_delays)
            Pause(500);
        load_progress = 40;
        break;
    case 40:
        if (!skip_load_delays)
            Pause(200);
        load_progress = 90;
        break;
    case 90: load_progress = 100; break;
    case 100:
        app_state = 0;
        previous_page = 0;
        return 1;
    default: break;
    }
    return 0;
}

int32_t ReloadStep()
{
    switch (load_progress) {
    case 0:
        Pause(500);
        load_progress = 10;
        break;
    case 10: load_progress = 20; break;
    case 20:
        Pause(500);
        load_progress = 30;
        break;
    case 30:
        Pause(500);
        load_progress = 40;
        break;
    case 40:
        Pause(500);
        // Stage 40 restores the menu surfaces, or the resources of the page left if there is one;
        // the transition still ends on the main page.
        if (previous_page == 0)
            ReloadMenuSurfaces();
        else
            LoadPageResources(previous_page);
        load_progress = 90;
        break;
    case 90:
        Pause(500);
        load_progress = 100;
        break;
    case 100: app_state = 0; return 1;
    default: break;
    }
    return 0;
}

int32_t NewGameStep()
{
    switch (load_progress) {
    case 0:
        Pause(200);
        load_progress = 10;
        break;
    case 10:
        ReleasePageResources(previous_page);
        load_progress = 20;
        break;
    case 20:
        Pause(200);
        // If both requests are set, the new game request, checked later at 60, wins, and page 1 is
        // loaded at 90.
        if (page2_requested) {
            previous_page = 0;
            app_state = 2;
            page2_requested = 0;
        }
        load_progress = 60;
        break;
    case 60:
        Pause(200);
        if (new_game_requested) {
            previous_page = 0;
            app_state = 1;
            new_game_requested = 0;
        }
        load_progress = 90;
        break;
    case 90:
        Pause(500);
        LoadPageResources(app_state);
        load_progress = 100;
        break;
    case 100: return 1;
    default: break;
    }
    return 0;
}

int32_t PageChangeStep()
{
    switch (load_progress) {
    case 0:
        Pause(200);
        load_progress = 10;
        break;
    case 10: load_progress = 20; break;
    case 20: load_progress = 40; break;
    case 40:
        // The old page is released and the new one loaded in a single stage, between the delay
        // stages.
        ReleasePageResources(previous_page);
        LoadPageResources(app_state);
        load_progress = 60;
        break;
    case 60:
        Pause(200);
        load_progress = 90;
        break;
    case 90:
        Pause(500);
        // Clearing previous_page here leaves nothing for Back to return to after a page change.
        previous_page = 0;
        load_progress = 100;
        break;
    case 100: return 1;
    default: break;
    }
    return 0;
}
