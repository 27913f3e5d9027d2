// The Win32 user interface calls the game and its tools make: window
// classes and windows, the message queue, keyboard messages, the cursor,
// system metrics, dialogs from templates and message boxes.
#pragma once

#include "platform/win32.h"

// CALLBACK expands to nothing in win32.h, so this is a plain function pointer taking the window,
// the message and its two parameters.
typedef LRESULT(CALLBACK *WNDPROC)(HWND, UINT, WPARAM, LPARAM);
// Returns nonzero for a message it handled and 0 to leave the message to the default handling.
typedef INT_PTR(CALLBACK *DLGPROC)(HWND, UINT, WPARAM, LPARAM);

// Messages.
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
// GetMessageA returns 0 when it takes this message, which is what ends the usual message loop.
#define WM_QUIT 0x0012
#define WM_ACTIVATEAPP 0x001C
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
// Made by TranslateMessage from a WM_KEYDOWN whose key gives a character.
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
// Sent to the DLGPROC before the dialog shows, with the init_param of DialogBoxParamA as lParam.
#define WM_INITDIALOG 0x0110
// LOWORD(wParam) is the control id and HIWORD(wParam) the notification. A click on control 1006
// gives wParam = MAKELONG(1006, BN_CLICKED) = 1006.
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
// Message numbers from here up are free for the program's own messages.
#define WM_USER 0x0400

// Values of LOWORD(wParam) in WM_ACTIVATE.
#define WA_INACTIVE 0
#define WA_ACTIVE 1

// Virtual-key codes.
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
// The Alt key.
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
// '0'..'9' are 0x30..0x39 and 'A'..'Z' 0x41..0x5A.
#define VK_NUMPAD0 0x60
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
#define VK_F1 0x70
// F1 to F12 are consecutive, so Fn is VK_F1 + n - 1; F5, for example, is 0x74.
#define VK_F12 0x7B

// Window class and window styles.
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define WS_OVERLAPPED 0x00000000u
#define WS_POPUP 0x80000000u
#define WS_CHILD 0x40000000u
#define WS_VISIBLE 0x10000000u
#define WS_DISABLED 0x08000000u
#define WS_CAPTION 0x00C00000u
#define WS_BORDER 0x00800000u
#define WS_SYSMENU 0x00080000u
#define WS_GROUP 0x00020000u
#define WS_TABSTOP 0x00010000u
// 0x00CF0000 is WS_CAPTION | WS_SYSMENU | 0x00040000 (sizing frame) | 0x00020000 | 0x00010000. The
// last two are the bits of WS_GROUP and WS_TABSTOP, which on a top-level window mean the minimise
// and maximise boxes.
#define WS_OVERLAPPEDWINDOW 0x00CF0000u
// A system colour index. Used as hbrBackground, it is written (HBRUSH)(COLOR_WINDOW + 1).
#define COLOR_WINDOW 5

struct WNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
typedef MSG *LPMSG;

// Returns the class atom, or 0 on failure.
WORD RegisterClassA(const WNDCLASSA *window_class);
HWND CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR title, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
BOOL GetWindowRect(HWND window, LPRECT rect);
BOOL GetClientRect(HWND window, LPRECT rect);
BOOL ClientToScreen(HWND window, LPPOINT point);

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_RESTORE 9
BOOL ShowWindow(HWND window, int command);
BOOL UpdateWindow(HWND window);

// HWND_TOPMOST goes through intptr_t so that -1 becomes an all-ones pointer at any pointer width.
#define HWND_TOP ((HWND)0)
#define HWND_TOPMOST ((HWND)(intptr_t)-1)
#define HWND_NOTOPMOST ((HWND)(intptr_t)-2)
// With these flags SetWindowPos ignores cx and cy (SWP_NOSIZE), x and y (SWP_NOMOVE), or
// insert_after (SWP_NOZORDER).
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOACTIVATE 0x0010
#define SWP_SHOWWINDOW 0x0040
BOOL SetWindowPos(HWND window, HWND insert_after, int x, int y, int cx, int cy, UINT flags);
BOOL IsIconic(HWND window);
HWND GetForegroundWindow();
HWND SetFocus(HWND window);
HWND SetActiveWindow(HWND window);

// Moves a display counter up or down by one and returns it; the cursor shows while the counter is
// 0 or more.
int ShowCursor(BOOL show);

#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
int GetSystemMetrics(int index);

#define IDI_APPLICATION MAKEINTRESOURCE(32512)
// Same value as IDI_APPLICATION; whether LoadIconA or LoadCursorA is called decides which kind is
// meant.
#define IDC_ARROW MAKEINTRESOURCE(32512)
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);

// The message queue.
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
// Returns at once: TRUE with the message in msg if one matched, FALSE if none did. PM_REMOVE also
// takes the message off the queue.
BOOL PeekMessageA(LPMSG msg, HWND window, UINT filter_min, UINT filter_max, UINT remove);
BOOL GetMessageA(LPMSG msg, HWND window, UINT filter_min, UINT filter_max);
BOOL TranslateMessage(const MSG *msg);
LRESULT DispatchMessageA(const MSG *msg);
BOOL WaitMessage();
BOOL PostMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// Runs the window procedure and returns its result before coming back, while PostMessageA only
// queues the message.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
void PostQuitMessage(int exit_code);
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Dialogs --------------------------------------------------------------------
#define DS_MODALFRAME 0x0080u
#define DS_SETFONT 0x0040u
#define DS_CENTER 0x0800u
#define BS_PUSHBUTTON 0x0000u
#define BS_DEFPUSHBUTTON 0x0001u
#define SS_LEFT 0x0000u
#define SS_CENTER 0x0001u
#define SS_RIGHT 0x0002u
#define SS_BITMAP 0x000Eu
// Without this style a static control sends no STN_CLICKED.
#define SS_NOTIFY 0x0100u
#define STN_CLICKED 0
#define BN_CLICKED 0

#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

// One control of a dialog template, as a resource script lists it.
// class_name is "BUTTON" or "STATIC"; for an SS_BITMAP static, `text` is
// the bitmap resource's name (MAKEINTRESOURCE id). Places in dialog units.
struct DialogControl {
    LPCSTR class_name;
    LPCSTR text;
    // Sent as LOWORD(wParam) of the WM_COMMAND this control produces.
    WORD id;
    DWORD style;
    short x, y, cx, cy;
};

// A dialog template, the data of an RT_DIALOG resource.
struct DialogTemplate {
    DWORD style;
    short x, y, cx, cy;
    LPCSTR caption;
    // Used together with font_face when style has DS_SETFONT.
    WORD font_points;
    LPCSTR font_face;
    const DialogControl *controls;
    // The number of entries that `controls` points to.
    int control_count;
};

// template_name is looked up as an RT_DIALOG resource. The call returns only after EndDialog,
// giving back the result passed there.
INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR template_name, HWND owner, DLGPROC procedure, LPARAM init_param);
BOOL EndDialog(HWND dialog, INT_PTR result);

#define MB_OK 0x00000000u
// MB_OK returns IDOK, MB_OKCANCEL returns IDOK or IDCANCEL, and MB_YESNO returns IDYES or IDNO.
#define MB_OKCANCEL 0x00000001u
#define MB_YESNO 0x00000004u
#define MB_ICONERROR 0x00000010u
// Second names: MB_ICONHAND equals MB_ICONERROR, and MB_ICONEXCLAMATION equals MB_ICONWARNING.
#define MB_ICONHAND 0x00000010u
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONWARNING 0x00000030u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONINFORMATION 0x00000040u
#define MB_TASKMODAL 0x00002000u
// `type` ORs one button set, one icon and any flags; MB_YESNO | MB_ICONQUESTION, for example, is
// 0x24.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// The program's entry routine; the layer's main() calls it.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command_line, int show_command);
