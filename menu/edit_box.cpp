/*
 * Implements the text edit and the key-capture edit. T3dEdit keeps its text in a heap buffer that
 * the caption points to; ReplaceBuffer swaps in a new buffer, and each edit ends in SetCaption and
 * the change callback. Draw flips the caret on a timer, and Repaint renders the text plus the
 * caret into the label's surface. T3dKeyEdit reuses this but shows a name from KeyName and takes
 * whole keys rather than characters.
 */
#include "menu/edit_box.h"

#include <cstdio>
#include <cstring>

#include "engine/font_list.h"
#include "platform/kernel.h"
#include "platform/user.h"

namespace {

// The caret changes phase after this many milliseconds.
const DWORD kCaretPeriod = 200;
// A key edit's name buffer: the longest name and its NUL.
const int32_t kKeyNameSize = 12;

} // namespace

T3dEdit::T3dEdit(LPDIRECTDRAW7 dd, int32_t x_pos, int32_t y_pos, int32_t capacity, const char *edit_name,
                 const char *initial_text, int32_t edit_font, T3dCallback on_change)
    : T3dLabel(dd, x_pos, y_pos, capacity + 1, edit_name, nullptr, edit_font), caret_shown(0), caret_time(0),
      change_callback(on_change), buffer_size(capacity + 1), buffer(nullptr)
{
    // A negative capacity would give a zero or negative size; the floor of 1 still holds the empty
    // text.
    if (buffer_size < 1)
        buffer_size = 1;
    // The label was built with a null caption; this gives it the owned buffer.
    ReplaceBuffer(buffer_size, initial_text ? initial_text : "");
    caret_shown = 0;
    // Inside this constructor the call reaches T3dEdit::Repaint, while the one made by the label's
    // constructor ran the label's version.
    Repaint();
}

T3dEdit::~T3dEdit()
{
    // Clearing the caption first leaves no pointer into the buffer once it is freed.
    caption = nullptr;
    delete[] buffer;
    buffer = nullptr;
}

void T3dEdit::ReplaceBuffer(int32_t size, const char *text)
{
    char *fresh = new char[size];
    size_t length = text ? std::strlen(text) : 0;
    // Text longer than size - 1 bytes is cut so the NUL always fits: size 4 with "hello" keeps
    // "hel".
    if (length > size_t(size - 1))
        length = size_t(size - 1);
    if (length)
        std::memcpy(fresh, text, length);
    fresh[length] = 0;
    delete[] buffer;
    buffer = fresh;
    caption = buffer;
}

void T3dEdit::Draw(LPDIRECTDRAWSURFACE7 target)
{
    if (focused) {
        DWORD now = GetTickCount();
        // The caret flips only after more than 200 ms since the last flip. Repaint renders the new
        // phase into the surface before the label draws it.
        if (now - caret_time > kCaretPeriod) {
            caret_shown = caret_shown ? 0 : 1;
            Repaint();
            caret_time = now;
        }
    }
    T3dLabel::Draw(target);
}

void T3dEdit::Repaint()
{
    if (!visible || !surface)
        return;
    const char *text = caption ? caption : "";
    size_t length = std::strlen(text);
    // Two extra bytes leave room for the caret and the NUL.
    char *shown = new char[length + 2];
    std::memcpy(shown, text, length);
    shown[length] = 0;
    if (focused && caret_shown) {
        shown[length] = '|';
        shown[length + 1] = 0;
    }
    RenderText(shown, FONT_ALIGN_LEFT, 0);
    delete[] shown;
}

int32_t T3dEdit::OnMouseDown(int32_t px, int32_t py, int32_t taken)
{
    int32_t result = children.MouseDownAll(px, py, taken);
    // Children get the press first. The box takes it only when none of them did and no earlier
    // control took it.
    if (result == 0 && taken == 0 && visible && enabled && HitTest(px, py)) {
        SetFocus(true);
        // The caret shows at once and the blink timer restarts, so the caret stays a full period
        // before the first flip.
        caret_shown = 1;
        caret_time = GetTickCount();
        Repaint();
        result = 1;
    }
    return result;
}

int32_t T3dEdit::OnKeyDown(WORD pressed)
{
    if (!visible || !enabled || !focused || pressed != VK_BACK)
        return 0;
    size_t length = caption ? std::strlen(caption) : 0;
    if (length > 0) {
        // Someone may have set a caption of their own: cut a copy of it.
        if (caption != buffer)
            ReplaceBuffer(buffer_size, caption);
        length = std::strlen(buffer);
        if (length > 0)
            buffer[length - 1] = 0;
        SetCaption(buffer);
        if (change_callback)
            change_callback(this);
    }
    // VK_BACK is reported consumed even when the box is already empty.
    return 1;
}

int32_t T3dEdit::OnChar(char character)
{
    // Through signed char, bytes above 127 turn negative and are refused along with the control
    // characters.
    const int code = static_cast<signed char>(character);
    if (!visible || !enabled || !focused || code < 32 || code > 126)
        return 0;
    const char *text = caption ? caption : "";
    size_t length = std::strlen(text);
    // length < buffer_size - 1 keeps length + 2 within the new buffer. With capacity 10
    // (buffer_size 11), a text of 9 grows to 10 and the eleventh byte is the NUL.
    if (length < size_t(buffer_size - 1)) {
        char *fresh = new char[buffer_size];
        std::memcpy(fresh, text, length);
        fresh[length] = character;
        fresh[length + 1] = 0;
        delete[] buffer;
        buffer = fresh;
        SetCaption(buffer);
        if (change_callback)
            change_callback(this);
    }
    return 1;
}

bool T3dEdit::HitTest(int32_t px, int32_t py)
{
    // With a width of 160 the box takes presses from x to x + 119.
    return px >= x && px < x + width * 3 / 4 && py >= y && py < y + height;
}

T3dKeyEdit::T3dKeyEdit(LPDIRECTDRAW7 dd, int32_t x_pos, int32_t y_pos, const char *edit_name, int32_t edit_font,
                       WORD initial_key, T3dCallback on_change)
    : T3dEdit(dd, x_pos, y_pos, 12, edit_name, nullptr, edit_font, on_change), key(0)
{
    // Called from this constructor, the virtual Repaint inside SetKey resolves to T3dKeyEdit's
    // version.
    SetKey(initial_key);
}

void T3dKeyEdit::Repaint()
{
    if (!visible || !surface)
        return;
    const char *text = "";
    // While focused the name is hidden: only the blinking "_" or nothing shows while a key is
    // awaited.
    if (!focused)
        text = caption ? caption : "";
    else if (caret_shown)
        text = "_";
    RenderText(text, FONT_ALIGN_LEFT, 0);
}

int32_t T3dKeyEdit::OnKeyDown(WORD pressed)
{
    // Escape and Pause return 0, so they pass on to later controls and keep the focus. Any other
    // key is taken, even one without a name.
    if (!visible || !enabled || !focused || pressed == VK_ESCAPE || pressed == VK_PAUSE)
        return 0;
    SetKey(pressed);
    SetFocus(false);
    if (change_callback)
        change_callback(this);
    return 1;
}

int32_t T3dKeyEdit::OnChar(char character)
{
    (void)character;
    // Returning 0 leaves every typed character unconsumed for the controls after this one.
    return 0;
}

bool T3dKeyEdit::HitTest(int32_t px, int32_t py)
{
    return px >= x && px < x + width * 3 / 5 && py >= y && py < y + height;
}

void T3dKeyEdit::UpdateKeyName()
{
    // 12 bytes hold the longest names, such as "Scroll Lock", with their NUL; snprintf cuts
    // anything longer.
    char name_text[kKeyNameSize];
    KeyName(key, name_text);
    ReplaceBuffer(kKeyNameSize, name_text);
}

WORD T3dKeyEdit::GetKey()
{
    return key;
}

void T3dKeyEdit::SetKey(WORD new_key)
{
    key = new_key;
    UpdateKeyName();
    Repaint();
}

void T3dKeyEdit::KeyName(WORD code, char *out)
{
    static const struct {
        WORD code;
        const char *name;
    } kNames[] = {
        {0x08, "Back Space"}, {0x09, "Tab"},        {0x0C, "Clear"},       {0x0D, "Enter"},
        {0x10, "Shift"},      {0x11, "Control"},    {0x13, "Pause"},       {0x14, "Caps Lock"},
        {0x1B, "Escape"},     {0x20, "Space"},      {0x21, "Page Up"},     {0x22, "Page Down"},
        {0x23, "End"},        {0x24, "Home"},       {0x25, "Arrow Left"},  {0x26, "Arrow Up"},
        {0x27, "Arrow Right"}, {0x28, "Arrow Down"}, {0x29, "Select"},     {0x2A, "Print"},
        {0x2D, "Insert"},     {0x2E, "Delete"},     {0x5B, "Left Win"},    {0x5C, "Right Win"},
        {0x5D, "Menu"},       {0x6A, "Numpad *"},   {0x6B, "Numpad +"},    {0x6C, "Separator"},
        {0x6D, "Numpad -"},   {0x6E, "Numpad ."},   {0x6F, "Numpad /"},    {0x90, "Num Lock"},
        {0x91, "Scroll Lock"}, {0xBA, "Key ;"},     {0xBB, "Key ="},       {0xBC, "Key ,"},
        {0xBD, "Key -"},      {0xBE, "Key ."},      {0xBF, "Key /"},       {0xC0, "Key `"},
        {0xDB, "Key ["},      {0xDC, "Key |"},      {0xDD, "Key ]"},       {0xDE, "Key '"},
    };
    // The table is searched first, then the ranges below. A code in neither gives "None", for
    // example 0.
    for (const auto &entry : kNames) {
        if (entry.code == code) {
            std::snprintf(out, kKeyNameSize, "%s", entry.name);
            return;
        }
    }
    // Code 0x63 gives "Numpad 3", 0x70 gives "F1" and 0x7B gives "F12". Digits and letters print
    // as themselves, so 0x41 gives "Key A".
    if (code >= 0x60 && code <= 0x69)
        std::snprintf(out, kKeyNameSize, "Numpad %d", int(code - 0x60));
    else if (code >= 0x70 && code <= 0x7B)
        std::snprintf(out, kKeyNameSize, "F%d", int(code - 0x6F));
    else if ((code >= 0x30 && code <= 0x39) || (code >= 0x41 && code <= 0x5A))
        std::snprintf(out, kKeyNameSize, "Key %c", char(code));
    else
        std::snprintf(out, kKeyNameSize, "None");
}
