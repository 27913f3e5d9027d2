/*
 * Builds a modal box on a draggable window. The constructor adds the five image buttons from
 * kButtons, then the caption label and the text memo, each tagged with its mask bit, and hides the
 * box. Show centres the box, shows the children whose tag is in the mask, lines the shown buttons
 * up from the right and fills the label and memo before setting modal_active. OnMouseUp closes the
 * box on the first button that reports a completed click. While the box is shown, it claims
 * presses, moves and keys.
 */
#include "menu/message_box.h"

#include "engine/display.h"
#include "menu/control_list.h"
#include "menu/cursor_set.h"
#include "menu/image_button.h"
#include "menu/label.h"
#include "menu/memo.h"

namespace {

// One button: dx is its x from the box's x at construction (Show places it again), and tag is the
// mask bit that selects it.
struct ButtonPlace {
    const char *name;
    const char *bitmap;
    int32_t dx;
    int32_t tag;
};

// In child order; Show lines the chosen ones up from the right.
const ButtonPlace kButtons[] = {
    {"ButtonOk", "ok_btn.bmp", 230, MSGBOX_OK},
    {"ButtonOkPause", "stoptime_btn.bmp", 300, MSGBOX_OK_PAUSE},
    {"ButtonCancel", "cancel_btn.bmp", 300, MSGBOX_CANCEL},
    {"ButtonAttack", "atack_btn.bmp", 300, MSGBOX_ATTACK},
    {"ButtonEnter", "enterPort_btn.bmp", 300, MSGBOX_ENTER},
};
const int32_t kButtonRow = 200;  // y of the buttons inside the box
const int32_t kButtonsEnd = 270; // the row ends 5 pixels left of this
const int32_t kButtonGap = 5;
const int32_t kCaptionChars = 40;
const COLORREF kCaptionColor = 0x141414;
const COLORREF kTextColor = 0x0060C4;

const char kCaptionName[] = "MessageBoxCaption";
const char kTextName[] = "MessageBoxText01";

} // namespace

T3dMessageBox::T3dMessageBox(LPDIRECTDRAW7 dd, int32_t box_x, int32_t box_y, const char *box_name,
                             const char *bitmap_name, T3dCallback on_result)
    : T3dWindow(dd, box_x, box_y, box_name, bitmap_name, 1, nullptr, nullptr, nullptr), result_callback(on_result),
      result(0)
{
    for (const ButtonPlace &place : kButtons) {
        T3dImageButton *button =
            new T3dImageButton(dd, x + place.dx, y + kButtonRow, place.name, nullptr, 0, place.bitmap, nullptr, nullptr);
        button->tag = place.tag;
        AddChild(button);
    }
    T3dLabel *label = new T3dLabel(dd, x + 6, y + 6, kCaptionChars, kCaptionName, nullptr, 0);
    label->tag = MSGBOX_CAPTION;
    label->SetTextColor(kCaptionColor);
    AddChild(label);
    T3dMemo *memo =
        new T3dMemo(dd, x + 49, y + 30, kTextName, "warea3.bmp", "bar3.bmp", "up_btn.bmp", "down_btn.bmp", 0, 0);
    memo->tag = MSGBOX_TEXT;
    memo->SetTextColor(kTextColor);
    AddChild(memo);
    SetVisible(false);
}

void T3dMessageBox::Show(const char *caption_text, TListMy *lines, int32_t mask)
{
    // The press that opened the box ends here.
    gui_root.MouseUpAll(mouse_x, mouse_y, 0);
    // Moves by the difference between the centred corner and the current one; e.g. a screen 800
    // wide and a box 300 wide at x 100 give (800 - 300) / 2 - 100 = 150.
    Move((screen_width - width) / 2 - x, (screen_height - height) / 2 - y);
    tag = 0;
    SetEnabled(true);
    SetVisible(true);

    // The caption and text bits are only added, never cleared, so a mask that already carries them
    // shows the label or memo even when nothing is given.
    const bool has_lines = lines && lines->GetCount() > 0;
    if (caption_text)
        mask |= MSGBOX_CAPTION;
    if (has_lines)
        mask |= MSGBOX_TEXT;

    // Buttons go leftward from x + 270 in child order, each 5 pixels left of the one before. E.g.
    // OK and Cancel, both 60 wide: OK lands at x + 205 and Cancel at x + 140, so OK ends up
    // rightmost.
    int32_t edge = x + kButtonsEnd;
    for (int32_t i = 0; i < children.GetCount(); ++i) {
        T3dControl *child = children.GetControl(i);
        if (!child)
            continue;
        if (!(child->tag & mask)) {
            child->SetVisible(false);
            continue;
        }
        child->SetVisible(true);
        if (child->tag != MSGBOX_CAPTION && child->tag != MSGBOX_TEXT) {
            edge -= child->width + kButtonGap;
            child->x = edge;
        }
    }

    if (T3dControl *label = children.FindByName(kCaptionName))
        label->SetCaption(caption_text);
    if (has_lines) {
        // The lines are appended after any the memo still holds; freeing them falls to
        // ClearMessageText.
        if (T3dMemo *memo = dynamic_cast<T3dMemo *>(children.FindByName(kTextName))) {
            for (int32_t i = 0; i < lines->GetCount(); ++i)
                memo->GetLines().Add(lines->GetItem(i));
            memo->SetTopLine(0);
            memo->ContentChanged();
        }
    }
    modal_active = 1;
}

int32_t T3dMessageBox::OnMouseDown(int32_t px, int32_t py, int32_t taken)
{
    last_x = px;
    last_y = py;
    int32_t r = children.MouseDownAll(px, py, taken);
    if (!r && !taken && IsVisible() && IsEnabled())
        r = 1;
    return r;
}

int32_t T3dMessageBox::OnMouseUp(int32_t px, int32_t py, int32_t taken)
{
    last_x = px;
    last_y = py;
    int32_t own = 0;
    result = 0;
    // Only the first child whose release carries bit 2 (a completed click) closes the box; the
    // children after it are not offered the release.
    for (int32_t i = 0; i < children.GetCount(); ++i) {
        T3dControl *child = children.GetControl(i);
        if (!child)
            continue;
        // The memo's arrow clicks scroll the text and leave the box open.
        if ((child->OnMouseUp(px, py, taken) & 2) && child->tag != MSGBOX_TEXT) {
            result = child->tag;
            break;
        }
    }
    if (result) {
        modal_active = 0;
        // The callback runs before the box is hidden and with result already set, so it can read
        // GetResult.
        if (result_callback)
            result_callback(this);
        SetVisible(false);
    }
    if (!taken && IsVisible() && IsEnabled())
        own = 1;
    // The own bit 1 ORed with the button's tag, which is 4 or higher, so the two stay apart in the
    // result.
    return own | result;
}

// A shown box claims every move wherever the pointer is and selects its hover cursor; the children
// still get the move.
int32_t T3dMessageBox::OnMouseMove(int32_t px, int32_t py, int32_t hover)
{
    int32_t r = 0;
    if (IsVisible() && IsEnabled()) {
        cursor_set.Select(hover_cursor);
        children.MouseMoveAll(px, py, hover);
        r = 1;
    }
    last_x = px;
    last_y = py;
    return r;
}

int32_t T3dMessageBox::OnKeyDown(WORD) { return IsVisible() && IsEnabled() ? 1 : 0; }

int32_t T3dMessageBox::OnKeyUp(WORD) { return IsVisible() && IsEnabled() ? 1 : 0; }

int32_t T3dMessageBox::OnChar(char) { return IsVisible() && IsEnabled() ? 1 : 0; }
