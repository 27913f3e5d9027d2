// The forms' drop-down lists as the X server shows them, read back from
// the screen: every line painted on the list's own background, and each
// device's whole name. A program of its own, whose Qt application runs on
// a private Xvfb without a window manager.
#include "setup/mg_form.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QMap>
#include <QPixmap>
#include <QScreen>
#include <QStyleFactory>

#include <memory>

#include "setup/form_controls.h"
#include "setup_form_support.h"
#include "support/xvfb_server.h"

namespace {

// Before the application starts: the tests below make it. The server
// goes when the program ends.
XvfbServer server(1024, 768);
const bool on_x = [] {
    if (server.Display().empty())
        return false;
    setenv("DISPLAY", server.Display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    return true;
}();

int Difference(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

// One line of an open list as the screen shows it: its most common
// colour, and the columns where something else (the text) is drawn.
struct Line {
    QRgb background = 0;
    int ink_left = -1, ink_right = -1;
};

Line ReadLine(const QImage &screen, const QRect &rect)
{
    QMap<QRgb, int> counts;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            ++counts[screen.pixel(x, y) & 0xFFFFFF];
    Line line;
    int most = 0;
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it.value() > most) {
            most = it.value();
            line.background = it.key();
        }
    for (int x = rect.left(); x <= rect.right(); ++x)
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            if (Difference(screen.pixel(x, y), line.background) > 150) {
                if (line.ink_left < 0)
                    line.ink_left = x;
                line.ink_right = x;
                break;
            }
    return line;
}

// The machine of a player's here: the software and the hardware device.
class DropDown : public SetupFormTest {
protected:
    void SetUp() override
    {
        if (!on_x)
            GTEST_SKIP() << "no X server for this test: " << server.Why();
        SetupFormTest::SetUp();
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        InstallMachine({FakeDevice("RGB Emulation", false, DDBD_16 | DDBD_32, 1),
                        FakeDevice("Direct3D HAL", true, DDBD_16 | DDBD_32, 2)});
        vx_mg_config::video_chosen = 0;
        form_ = std::make_unique<vx_mg_config::TForm1>();
        form_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    }

    // Opens the list, reads its lines from the screen, closes it again.
    void CheckOpenList(TComboBox *combo)
    {
        ASSERT_GE(combo->count(), 2);
        combo->showPopup();
        QAbstractItemView *view = combo->view();
        QWidget *popup = view->window();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
        QTest::qWait(300);
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        // What the list paints, rendered by Qt itself: the screen must show it.
        const QImage painted = popup->grab().toImage();
        const QFontMetrics metrics(view->font());
        for (int i = 0; i < combo->count(); ++i) {
            const QRect local = view->visualRect(view->model()->index(i, 0));
            const QRect row = QRect(view->viewport()->mapToGlobal(local.topLeft()), local.size())
                                  .intersected(popup->geometry())
                                  .adjusted(1, 1, -1, -1);
            const Line shown = ReadLine(screen, row);
            const Line drawn = ReadLine(painted, row.translated(-popup->geometry().topLeft()));
            const std::string text = combo->itemText(i).toStdString();
            EXPECT_LT(Difference(shown.background, drawn.background), 30)
                << text << ": the screen shows " << std::hex << shown.background << " where the list paints "
                << drawn.background;
            EXPECT_NEAR(shown.ink_left - popup->x(), drawn.ink_left, 2) << text;
            EXPECT_NEAR(shown.ink_right - popup->x(), drawn.ink_right, 2) << text;
            // Whole: as wide as the text set in the list's font, and not
            // cut at the list's right edge.
            ASSERT_GE(shown.ink_left, 0) << text << ": nothing drawn on the line";
            EXPECT_GE(shown.ink_right - shown.ink_left + 1, metrics.horizontalAdvance(combo->itemText(i)) * 9 / 10)
                << text << " is cut";
            EXPECT_LT(shown.ink_right, row.right() - 1) << text << " runs to the list's edge";
        }
        combo->hidePopup();
        QTest::qWait(100);
    }

    std::unique_ptr<vx_mg_config::TForm1> form_;
};

TEST_F(DropDown, TheGameTypeListIsPainted) { CheckOpenList(form_->ComboBox3); }

TEST_F(DropDown, TheDeviceListIsPaintedWithTheWholeNames) { CheckOpenList(form_->ComboBox1); }

TEST_F(DropDown, TheLongModeListIsPainted) { CheckOpenList(form_->ComboBox2); }

// A device whose name is far wider than the box: its line is whole under
// each of Qt's own styles, also those that open a list no wider than its
// box.
TEST_F(DropDown, ALongDeviceNameIsWholeInEveryStyle)
{
    form_.reset();
    InstallMachine({FakeDevice("RGB Emulation", false, DDBD_16 | DDBD_32, 1),
                    FakeDevice("Direct3D HAL on the second display adapter of this machine", true,
                               DDBD_16 | DDBD_32, 2)});
    for (const char *name : {"Windows", "Fusion"}) {
        SCOPED_TRACE(name);
        QStyle *style = QStyleFactory::create(QString::fromLatin1(name));
        ASSERT_NE(style, nullptr) << "Qt has no style " << name;
        QApplication::setStyle(style);
        form_ = std::make_unique<vx_mg_config::TForm1>();
        form_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
        ASSERT_LT(form_->ComboBox1->width(),
                  QFontMetrics(form_->ComboBox1->font()).horizontalAdvance(form_->ComboBox1->itemText(1)));
        CheckOpenList(form_->ComboBox1);
        form_.reset();
    }
}

} // namespace
