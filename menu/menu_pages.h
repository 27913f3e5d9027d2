// The 2D menu pages and their staged loading. app_state picks the page:
// 0 the main page, 1 and 2 two further pages, 3 the match. The controls
// of every page live together in gui_root; a page is set up by hiding them
// all and showing its own by name. Moving to a page that needs other
// resources runs a transition: the loading picture with the progress bar
// "LoadProgressBar" over it while a staged loader does one step a frame.
// Also here: the release and re-creation of the display objects for a
// change of display mode, and the loader that builds the menu.
#pragma once

#include <cstdint>

#include "platform/ddraw.h"
#include "platform/win32.h"

class T3dControl;

// The transition in progress.
enum : int32_t {
    TRANSITION_NONE = 0,
    TRANSITION_BUILD_MENU = 1,
    TRANSITION_RELOAD = 2, // after a display change
    TRANSITION_NEW_GAME = 3,
    TRANSITION_PAGE_CHANGE = 4,
};

extern int32_t transition;
// Progress of the running loader, 0 to 100; also the loader's next step.
extern int32_t load_progress;
// The page being left; 0 for none.
extern int32_t previous_page;
// Set by the New game button, consumed by NewGameStep.
extern int32_t new_game_requested;
// Consumed by NewGameStep: the new-game transition then ends on page 2
// (unless a new game is requested as well).
extern int32_t page2_requested;
// The loading picture while a transition runs; null otherwise.
extern IDirectDrawSurface7 *loading_surface;
// 0: BuildMenuStep pauses between its steps.
extern int32_t skip_load_delays;

// The program's shell stands above the toolkit: it installs its display
// routines here at start-up. A routine left null is skipped, and a
// missing display set-up reports E_FAIL.
extern HRESULT (*setup_display_hook)(HWND window);
extern HRESULT (*create_device3d_hook)();
extern void (*release_device3d_hook)();
// The loaders' pauses go through here (Sleep); tests put a recorder in.
extern void (*load_pause)(DWORD milliseconds);

// Button callbacks; the firing control is not used.
void PageNextClick(T3dControl *sender);
void PagePrevClick(T3dControl *sender);
// Straight to page 0, without loading.
void PageHomeClick(T3dControl *sender);
// Back to the page that was left, without loading; nothing when none was.
void PageReturnClick(T3dControl *sender);
void NewGameClick(T3dControl *sender);
// Closes the program (WM_CLOSE to main_window).
void ExitClick(T3dControl *sender);

// Page set-up: every control hidden, then the page's own shown.
void SetUpMainPage();
void SetUpPage1();
void SetUpPage2();
void SetUpGamePage();

// Frees every line text of the message box memo "MessageBoxText01" and
// empties its line list. The memo keeps no copies, so the texts handed to
// a message box are new char[] blocks and are freed here.
void ClearMessageText();

// The surfaces (and for pages 1 and 3 the 3D device) a page uses.
void ReleasePageResources(int32_t page);
void LoadPageResources(int32_t page);

// Takes the display objects down for a change of display mode.
void ReleaseDisplay();
// ReleaseDisplay, then the display set up again on the window; returns the
// set-up's result (a failure has already shut everything down).
HRESULT RecreateDisplay(HWND window);

// Loading picture up, pointer hidden, every control hidden but the
// progress bar, which starts at 0.
void BeginTransition();
// Loading picture released, the arrow pointer, the page of app_state.
void EndTransition();
// One frame of a transition, drawn in place of the page frame while
// transition is not 0.
void TransitionFrame();

// The staged loaders: each call does the step numbered load_progress and
// sets the next; 1 when the step was the final one (100), else 0. A value
// that is no step of the loader does nothing.
int32_t BuildMenuStep();
int32_t ReloadStep();
int32_t NewGameStep();
int32_t PageChangeStep();
