// Message boxes over QMessageBox. Offscreen, where no one can press a
// button, the seam's queued id answers, or else the default button.
#include "platform/user.h"
#include "user/dialog_qt.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <vector>

namespace {

// A button to show, and the dialog id returned when that button is pressed.
struct Choice {
    QMessageBox::StandardButton button;
    int id;
};

// The low four bits of type pick the buttons, and any value not listed gets a lone OK. The first
// choice is the default button, and its id is also the fallback answer.
std::vector<Choice> ChoicesFor(UINT type)
{
    switch (type & 0x0F) {
    case MB_OKCANCEL:
        return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_YESNO:
        return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    default:
        return {{QMessageBox::Ok, IDOK}};
    }
}

// The next four bits pick the icon; any other value shows none.
QMessageBox::Icon IconFor(UINT type)
{
    switch (type & 0xF0) {
    case MB_ICONERROR:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONWARNING:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

} // namespace

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type)
{
    // Returns 0 without showing anything where no dialog application can be made.
    if (!vx::user::EnsureDialogApplication())
        return 0;
    QMessageBox box;
    // A null caption gives the title "Error"; the text is shown as plain text, so markup in it
    // appears as typed.
    box.setWindowTitle(caption ? QString::fromLocal8Bit(caption) : QStringLiteral("Error"));
    box.setTextFormat(Qt::PlainText);
    box.setText(text ? QString::fromLocal8Bit(text) : QString());
    box.setIcon(IconFor(type));

    const std::vector<Choice> choices = ChoicesFor(type);
    std::vector<QPushButton *> buttons;
    for (const Choice &c : choices)
        buttons.push_back(box.addButton(c.button));
    box.setDefaultButton(buttons.front());
    // Escape: Cancel where there is one, OK when it is the only button.
    if (choices.back().id == IDCANCEL)
        box.setEscapeButton(buttons.back());
    else if (choices.size() == 1)
        box.setEscapeButton(buttons.front());

    // The click is queued to run once exec's event loop starts. A queued id presses its own
    // button, or the first button where the id matches none; offscreen with nothing queued, the
    // first button is pressed.
    QAbstractButton *press = nullptr;
    int queued = 0;
    if (vx::user::TakeQueuedClick(&queued)) {
        press = buttons.front();
        for (size_t i = 0; i < choices.size(); ++i)
            if (choices[i].id == queued)
                press = buttons[i];
    } else if (vx::user::DialogsOffscreen()) {
        press = buttons.front();
    }
    if (press)
        QTimer::singleShot(0, &box, [press] { press->click(); });
    box.exec();

    // Where clickedButton is none of the added buttons, the first choice's id is returned.
    QAbstractButton *clicked = box.clickedButton();
    for (size_t i = 0; i < choices.size(); ++i)
        if (buttons[i] == clicked)
            return choices[i].id;
    return choices.front().id;
}
