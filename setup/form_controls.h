// The few controls of the forms' class library that Qt has no close match
// for, and the helpers that give Qt's controls that library's behaviour.
#pragma once

#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QWidget>

#include <cstdint>
#include <functional>

class QLabel;
class QToolButton;

// An up-down pair of arrow buttons with a range and a 16-bit position, not
// attached to another control and without wrap. OnChangingEx runs before
// every change of the position, also one that code makes, and also for a
// step past the range, which then leaves the position where it is.
class TUpDown : public QWidget {
public:
    explicit TUpDown(QWidget *parent);

    int16_t Min() const { return min_; }
    int16_t Max() const { return max_; }
    int16_t Position() const;
    void SetMin(int16_t value) { min_ = value; }
    void SetMax(int16_t value) { max_ = value; }
    void SetPosition(int16_t value);

    std::function<void(int16_t new_value)> OnChangingEx;

    QToolButton *UpButton() const { return up_; }
    QToolButton *DownButton() const { return down_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void Step(int delta);

    int16_t min_ = 0, max_ = 100, position_ = 0;
    QToolButton *up_;
    QToolButton *down_;
};

// A drop-down list (no typing) whose OnClick, then OnChange, run when
// the user picks a line other than the one selected. Picking the selected
// line again, or a selection made by code, runs neither (Qt's "activated"
// fires for a pick of the same line too).
class TComboBox : public QComboBox {
public:
    explicit TComboBox(QWidget *parent);

    std::function<void()> OnClick;
    std::function<void()> OnChange;

    void showPopup() override;

private:
    bool changed_ = false; // the selection moved since the list last opened
};

// An edit whose length limit holds for typing only, as the class library's
// does: a text that code sets may be longer, and typing never makes it
// longer still.
class TEdit : public QLineEdit {
public:
    TEdit(const QString &text, int max_length, QWidget *parent);

    void SetText(const QString &text);

private:
    void FitLimit();

    int max_length_;
};

// A panel with a lowered bevel of the given width, or without bevel.
QFrame *MakePanel(QWidget *parent, int left, int top, int width, int height, int bevel_width, bool window_colour);

QLabel *MakeLabel(QWidget *parent, const char *text, int left, int top, int width, int height);

TComboBox *MakeDropDownList(QWidget *parent, int left, int top, int width, int height);

// An item index as the class library takes it: one outside the items
// selects nothing.
void SetItemIndex(QComboBox *combo, int32_t index);

// The forms' font: "MS Sans Serif", 11 pixels high.
QFont FormFont();

// Text of 8-bit characters to and from Qt.
QString FromAnsi(const char *text);

// Height of the caption and borders of a single-border window with a
// system menu: a form's window height less this is its client height.
const int kFormFrameHeight = 25;

// Sizes `form` as a fixed single-border window with system menu and
// minimise box, of the given client width and window height, centred on
// the screen, in the forms' font and colour.
void SetUpForm(QWidget *form, const char *caption, int client_width, int window_height);

class QCheckBox;
class QGroupBox;
class QPushButton;
QGroupBox *MakeGroupBox(QWidget *parent, const char *caption, int left, int top, int width, int height);
QCheckBox *MakeCheckBox(QWidget *parent, const char *text, int left, int top, int width, int height, bool checked);
QPushButton *MakeButton(QWidget *parent, const char *text, int left, int top, int width, int height);
