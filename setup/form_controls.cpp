#include "setup/form_controls.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QLabel>
#include <QPalette>
#include <QResizeEvent>
#include <QToolButton>

#include <algorithm>

TUpDown::TUpDown(QWidget *parent) : QWidget(parent), up_(new QToolButton(this)), down_(new QToolButton(this))
{
    up_->setObjectName("UpDownBtnUp");
    down_->setObjectName("UpDownBtnDown");
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    for (QToolButton *button : {up_, down_}) {
        button->setAutoRepeat(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setIconSize(QSize(7, 4));
    }
    connect(up_, &QToolButton::clicked, this, [this] { Step(1); });
    connect(down_, &QToolButton::clicked, this, [this] { Step(-1); });
}

int16_t TUpDown::Position() const
{
    // The position never leaves the range that holds when it is asked for.
    if (position_ < min_)
        return min_;
    if (position_ > max_)
        return max_;
    return position_;
}

void TUpDown::SetPosition(int16_t value)
{
    if (OnChangingEx)
        OnChangingEx(value);
    position_ = value;
    position_ = Position();
}

void TUpDown::Step(int delta)
{
    const int next = Position() + delta;
    if (OnChangingEx)
        OnChangingEx(static_cast<int16_t>(next));
    if (next >= min_ && next <= max_)
        position_ = static_cast<int16_t>(next);
}

void TUpDown::resizeEvent(QResizeEvent *event)
{
    const int w = event->size().width(), h = event->size().height();
    up_->setGeometry(0, 0, w, h / 2);
    down_->setGeometry(0, h / 2, w, h - h / 2);
}

TComboBox::TComboBox(QWidget *parent) : QComboBox(parent)
{
    // Qt moves the selection (and says so) before it reports the pick.
    connect(this, &QComboBox::currentIndexChanged, this, [this] { changed_ = true; });
    connect(this, &QComboBox::activated, this, [this] {
        if (!changed_)
            return;
        changed_ = false;
        if (OnClick)
            OnClick();
        if (OnChange)
            OnChange();
    });
}

void TComboBox::showPopup()
{
    // Only a pick from the list that moves the selection is a change; the
    // keys and the wheel report only picks that move it.
    changed_ = false;
    // The list as wide as its longest line, whatever the style: the box is
    // too narrow for a device's whole name.
    view()->setMinimumWidth(view()->sizeHintForColumn(0) + 2 * view()->frameWidth());
    QComboBox::showPopup();
}

TEdit::TEdit(const QString &text, int max_length, QWidget *parent) : QLineEdit(parent), max_length_(max_length)
{
    setMaxLength(max_length_);
    SetText(text);
    connect(this, &QLineEdit::textEdited, this, [this] { FitLimit(); });
}

void TEdit::SetText(const QString &text)
{
    // Qt cuts a text to the limit: the limit first makes room for it.
    if (text.size() > maxLength())
        setMaxLength(text.size());
    setText(text);
    FitLimit();
}

void TEdit::FitLimit()
{
    // As long as the text is, or the limit when shorter, so that typing
    // adds nothing past either.
    const int limit = std::max(max_length_, static_cast<int>(text().size()));
    if (limit == maxLength())
        return;
    // Qt puts the cursor at the end when the limit changes.
    const int cursor = cursorPosition();
    setMaxLength(limit);
    setCursorPosition(cursor);
}

QFrame *MakePanel(QWidget *parent, int left, int top, int width, int height, int bevel_width, bool window_colour)
{
    auto *panel = new QFrame(parent);
    panel->setGeometry(left, top, width, height);
    if (bevel_width > 0) {
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setLineWidth(bevel_width);
    } else {
        panel->setFrameStyle(QFrame::NoFrame);
    }
    if (window_colour) {
        panel->setAutoFillBackground(true);
        QPalette palette = panel->palette();
        palette.setColor(QPalette::Window, palette.color(QPalette::Base));
        panel->setPalette(palette);
    }
    return panel;
}

QLabel *MakeLabel(QWidget *parent, const char *text, int left, int top, int width, int height)
{
    auto *label = new QLabel(QString::fromLatin1(text), parent);
    // Labels size themselves to their text, as the class library's do.
    label->move(left, top);
    label->resize(std::max(width, label->sizeHint().width()), std::max(height, label->sizeHint().height()));
    return label;
}

TComboBox *MakeDropDownList(QWidget *parent, int left, int top, int width, int height)
{
    auto *combo = new TComboBox(parent);
    combo->setEditable(false);
    combo->setGeometry(left, top, width, height);
    return combo;
}

void SetItemIndex(QComboBox *combo, int32_t index)
{
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

QFont FormFont()
{
    // Where the face is missing, a sans face of like width stands in.
    QString family = QStringLiteral("MS Sans Serif");
    for (const char *face : {"MS Sans Serif", "Liberation Sans", "Arial", "Helvetica"})
        if (QFontDatabase::hasFamily(QString::fromLatin1(face))) {
            family = QString::fromLatin1(face);
            break;
        }
    QFont font(family);
    font.setPixelSize(11);
    return font;
}

QString FromAnsi(const char *text) { return QString::fromLatin1(text); }

void SetUpForm(QWidget *form, const char *caption, int client_width, int window_height)
{
    form->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    form->setWindowTitle(QString::fromLatin1(caption));
    // The group captions sit on the frame line, as the class library draws
    // them, so that the controls' places leave room under them. A style
    // sheet overrides inherited fonts, so it names the font too.
    const QFont font = FormFont();
    form->setFont(font);
    form->setStyleSheet(QStringLiteral("QWidget { font-family: \"%1\"; font-size: %2px; }"
                                       "QGroupBox { border: 1px solid palette(mid); border-radius: 2px;"
                                       " margin-top: 6px; }"
                                       "QGroupBox::title { subcontrol-origin: margin; left: 7px; top: 0px; }")
                            .arg(font.family())
                            .arg(font.pixelSize()));
    form->setFixedSize(client_width, window_height - kFormFrameHeight);
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        form->move(area.center() - QPoint(client_width / 2, (window_height - kFormFrameHeight) / 2));
    }
}

QGroupBox *MakeGroupBox(QWidget *parent, const char *caption, int left, int top, int width, int height)
{
    auto *box = new QGroupBox(QString::fromLatin1(caption), parent);
    box->setGeometry(left, top, width, height);
    return box;
}

QCheckBox *MakeCheckBox(QWidget *parent, const char *text, int left, int top, int width, int height, bool checked)
{
    auto *box = new QCheckBox(QString::fromLatin1(text), parent);
    box->setGeometry(left, top, width, height);
    box->setChecked(checked);
    return box;
}

QPushButton *MakeButton(QWidget *parent, const char *text, int left, int top, int width, int height)
{
    auto *button = new QPushButton(QString::fromLatin1(text), parent);
    button->setGeometry(left, top, width, height);
    return button;
}
