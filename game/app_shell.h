// The game program's frame: the window procedure, the About dialog, the
// per-frame routines and the scene hooks.
#pragma once

#include "platform/d3d.h"
#include "platform/user.h"

// The last measured frame rate.
extern float frames_per_second;
// Starts the measurement again as at program start (for tests).
void ResetFrameRate();

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK AboutDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// Draws one frame into back_buffer (not presented). Returns 1.
int RenderFrame(HWND window);
HRESULT RenderScene(IDirect3DDevice7 *device);
void DrawGuiPage();
void DrawGuiPageAfterFill();

// At 3D-device release: the match ends.
void ClearWorldDevice(IDirect3DDevice7 *device);
void SceneEndHook(IDirect3DDevice7 *device);
int SceneStartHook();

// The idle pass of the message loop: whether the window may draw, and the
// match's pause when that changes.
void UpdateActivity(HWND window);

// Presents back_buffer: Flip in full screen, a blit when windowed; a lost
// surface is recovered and the frame not presented again.
void PresentFrame();

// The About dialog (a dialog resource of the program).
#define IDD_ABOUT 2003
#define IDB_ABOUT_PICTURE 111
#define IDI_PROGRAM 101
#define IDC_ABOUT_PICTURE 2007
#define IDC_PRODUCT_LINE 104
#define IDC_CONTACT_TEXT 108
#define IDC_MAIL_LINK 106
#define IDC_WEB_LINK 107
#define IDC_PLAY 1008
#define IDC_CLOSE 1007
#define IDC_CONFIGURE 1006
