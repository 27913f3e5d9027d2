/*
 * Handles the about dialog's commands: Play sets play_requested and closes, Close and Cancel only
 * close, and the other buttons open the configuration program or a contact link in the shell.
 */
#include "engine/app.h"
#include "game/app_shell.h"
#include "game/contact_links.h"
#include "engine/windows_path.h"
#include "platform/kernel.h"
#include "platform/shell.h"

namespace {

void OpenInShell(const char *target) { ShellExecuteA(nullptr, "open", target, nullptr, nullptr, SW_SHOW); }

} // namespace

INT_PTR CALLBACK AboutDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM)
{
    if (message == WM_INITDIALOG) {
        // Cleared at each opening, so only a Play press in this dialog leaves it set.
        play_requested = 0;
        return TRUE;
    }
    if (message != WM_COMMAND)
        return FALSE;
    switch (LOWORD(wparam)) {
    case IDC_PLAY:
        play_requested = 1;
        EndDialog(dialog, 1);
        return TRUE;
    case IDC_CLOSE:
    // Escape and the close box end the dialog like Close.
    case IDCANCEL:
        EndDialog(dialog, 1);
        return TRUE;
    case IDC_CONFIGURE: {
        // The program is looked for in the Windows directory; with no such directory the path is
        // empty.
        OpenInShell(WindowsFilePath("\\vx_mg_config.exe").c_str());
        return TRUE;
    }
    case IDC_MAIL_LINK: OpenInShell(kContactMailUrl); return TRUE;
    case IDC_WEB_LINK: OpenInShell(kContactWeb); return TRUE;
    default: return FALSE;
    }
}
