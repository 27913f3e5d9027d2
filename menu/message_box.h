// T3dMessageBox: a modal window with a caption label, a scrolling text and
// five image buttons of which Show picks a subset. Shown, it sits in the
// middle of the screen, takes every press and every key, and a click on
// one of its buttons closes it and reports the button's tag.
#pragma once

#include <cstdint>

#include "engine/tlistmy.h"
#include "menu/window.h"

// The bits of Show's button mask; each child carries its bit as its tag.
enum : int32_t {
    MSGBOX_CAPTION = 1,
    MSGBOX_TEXT = 2,
    MSGBOX_OK = 4,
    MSGBOX_OK_PAUSE = 8,
    MSGBOX_ATTACK = 16,
    MSGBOX_ENTER = 32,
    MSGBOX_CANCEL = 64,
};

class T3dMessageBox : public T3dWindow {
public:
    // A draggable window with its seven children (the five buttons, the
    // caption label "MessageBoxCaption" and the text memo
    // "MessageBoxText01"), placed from (x, y); constructed hidden.
    T3dMessageBox(LPDIRECTDRAW7 dd, int32_t x, int32_t y, const char *name, const char *bitmap_name,
                  T3dCallback result_callback);

    // Centres the box and shows it with the buttons of `mask` in a row,
    // the caption when one is given and the lines (appended to the memo,
    // which keeps the pointers) when there are any; sets modal_active.
    void Show(const char *caption_text, TListMy *lines, int32_t mask);

    // A shown box takes every press.
    int32_t OnMouseDown(int32_t px, int32_t py, int32_t taken) override;
    // A click on a button closes the box: modal_active cleared, the result
    // callback called, the box hidden; returns the button's tag then.
    int32_t OnMouseUp(int32_t px, int32_t py, int32_t taken) override;
    int32_t OnMouseMove(int32_t px, int32_t py, int32_t hover) override;
    // A shown box swallows the keyboard; keys reach no child.
    int32_t OnKeyDown(WORD key) override;
    int32_t OnKeyUp(WORD key) override;
    int32_t OnChar(char character) override;

    // The tag of the button that closed the box; 0 while it is open.
    int32_t GetResult() const { return result; }

protected:
    T3dCallback result_callback;
    int32_t result;
};
