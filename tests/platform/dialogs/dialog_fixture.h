// A dialog template like the game's About dialog, declared as the
// program's resources, and a procedure that records what it receives.
#pragma once

#include "platform/kernel.h"
#include "platform/user.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace dialog_test {

constexpr WORD kPlay = 1008, kClose = 1007, kConfigure = 1006, kMailLink = 106, kText = 104, kMarked = 105, kPicture = 2007;
constexpr int kDialogId = 2003;
constexpr int kBitmapId = 111;
constexpr INT_PTR kPlayResult = 77;

inline const DialogControl kControls[] = {
    {"STATIC", MAKEINTRESOURCE(kBitmapId), kPicture, SS_BITMAP, 5, 5, 51, 50},
    {"STATIC", "Vexmoor Minigame. v 1.2. ", kText, SS_LEFT, 85, 5, 169, 10},
    {"STATIC", "&Name && <b>more</b>", kMarked, SS_LEFT, 85, 20, 169, 10},
    {"STATIC", "mail@example.org", kMailLink, SS_RIGHT | SS_NOTIFY, 151, 95, 99, 8},
    {"BUTTON", "Play", kPlay, BS_PUSHBUTTON, 4, 122, 70, 14},
    {"BUTTON", "Close", kClose, BS_PUSHBUTTON, 4, 139, 70, 14},
    {"BUTTON", "Configure minigame", kConfigure, BS_PUSHBUTTON, 80, 139, 170, 14},
};

inline const DialogTemplate kTemplate = {
    DS_MODALFRAME | DS_CENTER | DS_SETFONT | WS_POPUP | WS_CAPTION,
    0, 0, 255, 158,
    "About Vexmoor Minigame",
    8, "MS Shell Dlg",
    kControls, (int)(sizeof kControls / sizeof kControls[0]),
};

// The same dialog with a system menu.
constexpr int kSysMenuDialogId = 2004;
inline const DialogTemplate kSysMenuTemplate = {
    kTemplate.style | WS_SYSMENU, 0, 0, 255, 158, "With a system menu", 8, "MS Shell Dlg",
    kControls, (int)(sizeof kControls / sizeof kControls[0]),
};

// A 4 x 3 24-bit bitmap, rows bottom-up as stored: the top row red,
// green, blue, white; the rows below black.
inline std::vector<uint8_t> MakeBitmap()
{
    std::vector<uint8_t> b(40 + 3 * 12, 0);
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
    auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&b[at], &v, 2); };
    put32(0, 40);
    put32(4, 4);
    put32(8, 3);
    put16(12, 1);
    put16(14, 24);
    const uint8_t top[12] = {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255}; // blue, green, red order
    std::memcpy(&b[40 + 2 * 12], top, 12);
    return b;
}

inline const std::vector<uint8_t> &Bitmap()
{
    static const std::vector<uint8_t> bitmap = MakeBitmap();
    return bitmap;
}

struct Received {
    UINT message;
    WORD id;
    WORD code;
    bool operator==(const Received &o) const { return message == o.message && id == o.id && code == o.code; }
};

inline std::vector<Received> received;
inline HWND dialog_handle = nullptr;
inline bool same_handle = true;
inline int message_box_answer = 0;

// Play ends the dialog; Configure asks a question first; everything else
// (Cancel included, as the About dialog does) is recorded and ignored.
inline INT_PTR CALLBACK RecordingProc(HWND dialog, UINT message, WPARAM wparam, LPARAM)
{
    if (message == WM_INITDIALOG) {
        dialog_handle = dialog;
        received.push_back({message, 0, 0});
        return TRUE;
    }
    if (message != WM_COMMAND)
        return FALSE;
    same_handle = same_handle && dialog == dialog_handle;
    received.push_back({message, LOWORD(wparam), HIWORD(wparam)});
    if (LOWORD(wparam) == kPlay)
        EndDialog(dialog, kPlayResult);
    if (LOWORD(wparam) == kConfigure)
        message_box_answer = MessageBoxA(dialog, "Start the setup tool?", "Configure", MB_YESNO | MB_ICONQUESTION);
    return TRUE;
}

inline void Reset()
{
    received.clear();
    dialog_handle = nullptr;
    same_handle = true;
    message_box_answer = 0;
}

inline Received Init() { return {WM_INITDIALOG, 0, 0}; }
inline Received Command(WORD id, WORD code = BN_CLICKED) { return {WM_COMMAND, id, code}; }

} // namespace dialog_test
