// The text entry controls: a one-line edit box with a blinking caret, and
// a box that captures one key of the keyboard for a key binding.
#pragma once

#include <cstdint>

#include "menu/label.h"

// A one-line text entry. While it has the focus it takes the printable
// characters (32 to 126) and VK_BACK and shows a caret "|" that blinks as
// long as the box is drawn. Only the left three quarters of the box take
// a press. The caption is a text buffer that the edit owns.
class T3dEdit : public T3dLabel {
public:
    // Holds up to `capacity` characters; an initial text longer than that
    // is cut to it. A null initial text is the empty text.
    T3dEdit(LPDIRECTDRAW7 dd, int32_t x, int32_t y, int32_t capacity, const char *name, const char *initial_text,
            int32_t font, T3dCallback change_callback);
    // Frees the text buffer.
    ~T3dEdit() override;

    // Flips the caret every 200 ms while focused, then draws as a label.
    void Draw(LPDIRECTDRAWSURFACE7 target) override;
    // The text, followed by "|" while focused with the caret shown.
    void Repaint() override;
    // A press on the box takes the focus from every control of gui_root.
    int32_t OnMouseDown(int32_t px, int32_t py, int32_t taken) override;
    // VK_BACK cuts the last character; other keys are refused.
    int32_t OnKeyDown(WORD key) override;
    // Appends a printable character; a full box drops it but still
    // reports it consumed.
    int32_t OnChar(char character) override;
    // The left three quarters of the box.
    bool HitTest(int32_t px, int32_t py) override;

    const char *GetText() const { return caption; }
    int32_t GetCapacity() const { return buffer_size - 1; }
    bool IsCaretShown() const { return caret_shown != 0; }
    DWORD GetCaretTime() const { return caret_time; }

protected:
    // Replaces the text buffer (and the caption) by a new buffer of `size`
    // bytes holding at most size - 1 bytes of text. Does not repaint.
    void ReplaceBuffer(int32_t size, const char *text);

    int32_t caret_shown;
    DWORD caret_time; // tick count of the last caret change
    T3dCallback change_callback;
    int32_t buffer_size; // capacity + 1

private:
    char *buffer; // the owned text; the caption points to it
};

// Captures one key for a key binding: shows the key's name; a press gives
// it the focus and a blinking "_", and the next key other than Escape and
// Pause becomes its key and drops the focus. Typed characters are ignored.
class T3dKeyEdit : public T3dEdit {
public:
    T3dKeyEdit(LPDIRECTDRAW7 dd, int32_t x, int32_t y, const char *name, int32_t font, WORD key,
               T3dCallback change_callback);

    void Repaint() override;
    int32_t OnKeyDown(WORD key) override;
    int32_t OnChar(char character) override;
    // The left three fifths of the box.
    bool HitTest(int32_t px, int32_t py) override;

    // Writes the key's name into a new 12-byte caption.
    virtual void UpdateKeyName();
    virtual WORD GetKey();
    // Stores the key, renames and repaints.
    virtual void SetKey(WORD new_key);

    // The name of a virtual-key code into `out` (at least 12 bytes).
    static void KeyName(WORD code, char *out);

private:
    WORD key;
};
