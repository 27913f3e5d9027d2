// Modal dialogs from RT_DIALOG templates, over Qt Widgets: the template's
// controls laid out in dialog units of its font, their clicks delivered
// to the dialog procedure as WM_COMMAND, EndDialog ending the loop.
#include "platform/kernel.h"
#include "platform/user.h"
#include "user/dialog_bitmap.h"
#include "user/dialog_qt.h"
#include "user/leak_check.h"
#include "testing/session_script.h"
#include "user/window.h"

#include <QCloseEvent>
#include <QDialog>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

namespace {

struct ActiveDialog;

class DialogWindow : public QDialog {
public:
    explicit DialogWindow(ActiveDialog *state) : state_(state) {}
    // Escape.
    void reject() override;

protected:
    // The window's close button.
    void closeEvent(QCloseEvent *event) override;

private:
    ActiveDialog *state_;
};

// A static text that reports clicks (SS_NOTIFY).
class NotifyingLabel : public QLabel {
public:
    NotifyingLabel(const QString &text, QWidget *parent, std::function<void()> clicked)
        : QLabel(text, parent), clicked_(std::move(clicked))
    {
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        QLabel::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            clicked_();
    }

private:
    std::function<void()> clicked_;
};

// One dialog while it runs; `handle` is what its procedure receives.
struct ActiveDialog {
    HWND__ handle;
    DLGPROC procedure = nullptr;
    DialogWindow *window = nullptr;
    bool ended = false;
    INT_PTR result = 0;
    std::map<int, QWidget *> controls;
    std::map<int, std::function<void()>> notify;

    void Command(int id, int code)
    {
        if (!ended && procedure)
            procedure(&handle, WM_COMMAND, (WPARAM)(DWORD)MAKELONG(id, code), 0);
    }
};

std::vector<ActiveDialog *> &Running()
{
    // Never destroyed: destructors of globals still come here at exit.
    static auto &running = *new std::vector<ActiveDialog *>;
    return running;
}

ActiveDialog *Find(HWND dialog)
{
    for (ActiveDialog *d : Running())
        if (&d->handle == dialog)
            return d;
    return nullptr;
}

void DialogWindow::reject() { state_->Command(IDCANCEL, BN_CLICKED); }

void DialogWindow::closeEvent(QCloseEvent *event)
{
    if (state_->ended) {
        event->accept();
        return;
    }
    // The procedure decides whether the dialog closes.
    event->ignore();
    state_->Command(IDCANCEL, BN_CLICKED);
}

// Dialog units to pixels with the dialog font, as the platform converts:
// a horizontal unit is a quarter of the average character width, a
// vertical one an eighth of the character height.
struct DialogUnits {
    int base_x, base_y;
    explicit DialogUnits(const QFont &font)
    {
        QFontMetrics metrics(font);
        int width;
        {
            // The first measure makes Qt's font engines, Qt's to keep;
            // where a font is damaged Qt drops the fontconfig patterns of
            // its fallback fonts without freeing them. Neither is ours.
            vx::user::UncheckedLibraryCaches fonts;
            width = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
        }
        base_x = std::max(1, (width / 26 + 1) / 2);
        base_y = std::max(1, metrics.height());
    }
    int X(int units) const { return (units * base_x + 2) / 4; }
    int Y(int units) const { return (units * base_y + 4) / 8; }
};

// Statics take '&' as a mnemonic mark and "&&" as '&', as buttons do.
QString WithoutMnemonics(const QString &text)
{
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            if (i + 1 >= text.size() || text[i + 1] != QLatin1Char('&'))
                continue;
            ++i;
        }
        out += text[i];
    }
    return out;
}

QString Text(LPCSTR text)
{
    if (!text || IS_INTRESOURCE(text))
        return QString();
    return QString::fromLocal8Bit(text);
}

bool SameClass(LPCSTR a, const char *b) { return a && !IS_INTRESOURCE(a) && qstricmp(a, b) == 0; }

constexpr DWORD kStaticTypeMask = 0x1F;
constexpr DWORD kNoPrefix = 0x80; // SS_NOPREFIX
constexpr DWORD kButtonTypeMask = 0x0F;

void AddControl(ActiveDialog &state, HINSTANCE instance, const DialogControl &c, const DialogUnits &units)
{
    QWidget *parent = state.window;
    QWidget *widget = nullptr;
    const int id = c.id;
    const QRect place(units.X(c.x), units.Y(c.y), units.X(c.cx), units.Y(c.cy));
    if (SameClass(c.class_name, "BUTTON")) {
        auto *button = new QPushButton(Text(c.text), parent);
        if ((c.style & kButtonTypeMask) == BS_DEFPUSHBUTTON)
            button->setDefault(true);
        ActiveDialog *s = &state;
        QObject::connect(button, &QPushButton::clicked, button, [s, id] { s->Command(id, BN_CLICKED); });
        button->setGeometry(place);
        widget = button;
    } else if (SameClass(c.class_name, "STATIC")) {
        const DWORD type = c.style & kStaticTypeMask;
        QLabel *label = nullptr;
        if (c.style & SS_NOTIFY) {
            ActiveDialog *s = &state;
            state.notify[id] = [s, id] { s->Command(id, STN_CLICKED); };
            label = new NotifyingLabel(QString(), parent, state.notify[id]);
        } else {
            label = new QLabel(parent);
        }
        label->setGeometry(place);
        if (type == SS_BITMAP) {
            // The picture control takes the bitmap's own size.
            QImage image = vx::user::LoadBitmapResource(instance, c.text);
            if (!image.isNull()) {
                label->setPixmap(QPixmap::fromImage(image));
                label->resize(image.size());
            }
        } else {
            label->setTextFormat(Qt::PlainText);
            label->setText((c.style & kNoPrefix) ? Text(c.text) : WithoutMnemonics(Text(c.text)));
            label->setWordWrap(true);
            Qt::Alignment align = Qt::AlignTop | Qt::AlignLeft;
            if (type == SS_CENTER)
                align = Qt::AlignTop | Qt::AlignHCenter;
            else if (type == SS_RIGHT)
                align = Qt::AlignTop | Qt::AlignRight;
            label->setAlignment(align);
        }
        widget = label;
    } else {
        return; // a class the layer does not offer
    }
    widget->setObjectName(QStringLiteral("control_%1").arg(id));
    if (c.style & WS_DISABLED)
        widget->setEnabled(false);
    state.controls[id] = widget;
}

// The seam's queued ids, pressed one at a time while the dialog runs.
void PressNextQueued(ActiveDialog *state)
{
    if (state->ended)
        return;
    int id = 0;
    if (!vx::user::TakeQueuedClick(&id))
        return;
    auto control = state->controls.find(id);
    auto notify = state->notify.find(id);
    if (control != state->controls.end() && qobject_cast<QPushButton *>(control->second))
        static_cast<QPushButton *>(control->second)->click();
    else if (notify != state->notify.end())
        notify->second();
    else
        state->Command(id, BN_CLICKED);
    if (!state->ended)
        QTimer::singleShot(0, state->window, [state] { PressNextQueued(state); });
}

} // namespace

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR template_name, HWND, DLGPROC procedure, LPARAM init_param)
{
    HRSRC found = FindResourceA(instance, template_name, RT_DIALOG);
    if (!found || !procedure)
        return -1;
    const auto *t = static_cast<const DialogTemplate *>(LockResource(LoadResource(instance, found)));
    if (!t || t->control_count < 0 || (t->control_count > 0 && !t->controls))
        return -1;
    if (!vx::user::EnsureDialogApplication())
        return -1;

    ActiveDialog state;
    state.procedure = procedure;
    state.window = new DialogWindow(&state);
    DialogWindow *window = state.window;

    // The platform's dialog font alias: a sans face of like metrics.
    static const bool substituted = [] {
        QFont::insertSubstitutions(QStringLiteral("MS Shell Dlg"),
                                   {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                                    QStringLiteral("DejaVu Sans")});
        return true;
    }();
    (void)substituted;
    QFont font(t->font_face ? QString::fromLocal8Bit(t->font_face) : QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(t->font_points ? t->font_points : 8);
    window->setFont(font);
    const DialogUnits units(font);

    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (t->style & WS_SYSMENU)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    window->setWindowFlags(flags);
    window->setWindowTitle(Text(t->caption));
    window->setFixedSize(units.X(t->cx), units.Y(t->cy));
    // Qt centres a dialog of its own accord; otherwise the template places it.
    if (!(t->style & DS_CENTER))
        window->move(units.X(t->x), units.Y(t->y));
    for (int i = 0; i < t->control_count; ++i)
        AddControl(state, instance, t->controls[i], units);

    Running().push_back(&state);
    procedure(&state.handle, WM_INITDIALOG, 0, init_param);
    if (!state.ended) {
        QTimer::singleShot(0, window, [s = &state] { PressNextQueued(s); });
        window->exec();
    }
    auto &running = Running();
    running.erase(std::remove(running.begin(), running.end(), &state), running.end());
    delete window;
    vx::testing::session::OnDialogEnded();
    return state.result;
}

BOOL EndDialog(HWND dialog, INT_PTR result)
{
    ActiveDialog *state = Find(dialog);
    if (!state)
        return FALSE;
    state->result = result;
    state->ended = true;
    if (state->window->isVisible())
        state->window->done(0);
    return TRUE;
}
