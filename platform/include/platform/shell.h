// The shell's ShellExecuteA with the verb "open": starts a program, or
// opens a mailto:, http: or https: link with the desktop's handler.
#pragma once

#include "platform/win32.h"

// Results at or below 32 are errors.
#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_NOASSOC 31

// `file` is a program path (backslashes are taken as slashes) or a link;
// `parameters` are split into arguments as the platform's run-time splits
// a command line, and never pass through a shell. The child is not waited
// for. Success gives a value above 32.
HINSTANCE ShellExecuteA(HWND window, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                        INT show_command);
