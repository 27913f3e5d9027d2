// Dialogs from templates and message boxes, offscreen: controls pressed
// with QTest and through the seam reach the dialog procedure as the
// platform delivers them.
#include "dialog_fixture.h"
#include "platform/testing/dialogs.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

using namespace dialog_test;

namespace {

// Offscreen: nothing shows, and no one could press a message box's button.
const bool offscreen = [] { return setenv("QT_QPA_PLATFORM", "offscreen", 1) == 0; }();

// Each test starts from an empty record and an empty click queue, with one QApplication that later
// tests reuse, since the platform layer uses whatever application already exists.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(offscreen);
        Reset();
        // Clicks left queued by an earlier test would otherwise answer this test's dialog or
        // message box.
        vx::testing::ClearDialogClicks();
        // The layer uses an application that exists; the test needs one
        // before the dialog to schedule its clicks.
        if (!QApplication::instance()) {
            // QApplication keeps references to argc and the argv array for its whole life, so both
            // are static; the application itself is never deleted.
            static int argc = 1;
            static char name[] = "test";
            static char *argv[] = {name, nullptr};
            new QApplication(argc, argv);
        }
    }

    // Runs `drive` on the dialog once it is shown.
    static void WhenShown(std::function<void(QWidget *)> drive)
    {
        // A zero timer fires once the dialog's modal loop dispatches events, and it reschedules
        // itself until a modal widget exists, so drive runs inside DialogBoxParamA while the
        // dialog is up.
        QTimer::singleShot(0, [drive] {
            QWidget *dialog = QApplication::activeModalWidget();
            if (!dialog) {
                WhenShown(drive);
                return;
            }
            drive(dialog);
        });
    }

    static INT_PTR Run() { return DialogBoxParamA(nullptr, MAKEINTRESOURCE(kDialogId), nullptr, RecordingProc, 0); }
};

TEST_F(DialogTest, ClicksReachTheProcedureAsCommands)
{
    bool driven = false;
    WhenShown([&](QWidget *dialog) {
        driven = true;
        auto *configure = dialog->findChild<QPushButton *>("control_1006");
        auto *close = dialog->findChild<QPushButton *>("control_1007");
        auto *play = dialog->findChild<QPushButton *>("control_1008");
        auto *mail = dialog->findChild<QLabel *>("control_106");
        auto *text = dialog->findChild<QLabel *>("control_104");
        if (!configure || !close || !play || !mail || !text) {
            ADD_FAILURE() << "a control is missing";
            dialog->close();
            return;
        }
        EXPECT_EQ(configure->text(), "Configure minigame");
        // Configure makes the procedure call MessageBoxA while its click is handled, and offscreen
        // that box is answered from the seam's queue, so the answer must be queued before the
        // click.
        vx::testing::QueueDialogClicks({IDNO}); // the question Configure asks
        QTest::mouseClick(configure, Qt::LeftButton);
        QTest::mouseClick(close, Qt::LeftButton);
        QTest::mouseClick(mail, Qt::LeftButton);
        QTest::mouseClick(text, Qt::LeftButton); // no SS_NOTIFY: nothing
        // Escape and the window's close each reach the procedure as IDCANCEL, which is why the
        // expected record holds two of them.
        QTest::keyClick(dialog, Qt::Key_Escape);
        dialog->close(); // the window's close button
        EXPECT_TRUE(dialog->isVisible()) << "the procedure ignored Cancel";
        QTest::mouseClick(play, Qt::LeftButton);
    });
    EXPECT_EQ(Run(), kPlayResult);
    ASSERT_TRUE(driven);
    const std::vector<Received> expected = {
        Init(),
        Command(kConfigure),
        Command(kClose),
        Command(kMailLink, STN_CLICKED),
        Command(IDCANCEL),
        Command(IDCANCEL),
        Command(kPlay),
    };
    EXPECT_EQ(received, expected);
    EXPECT_TRUE(same_handle) << "one handle for the dialog throughout";
    EXPECT_EQ(message_box_answer, IDNO);
    // Once DialogBoxParamA has returned, the handle no longer names a dialog, so ending it again
    // reports FALSE.
    EXPECT_EQ(EndDialog(dialog_handle, 1), FALSE) << "the dialog is gone";
}

TEST_F(DialogTest, LaidOutInDialogUnitsWithThePicture)
{
    WhenShown([](QWidget *dialog) {
        auto *play = dialog->findChild<QPushButton *>("control_1008");
        auto *configure = dialog->findChild<QPushButton *>("control_1006");
        auto *picture = dialog->findChild<QLabel *>("control_2007");
        EXPECT_EQ(dialog->windowTitle(), "About Vexmoor Minigame");
        // '&' marks a mnemonic, "&&" is one '&'; no markup is read.
        auto *marked = dialog->findChild<QLabel *>("control_105");
        EXPECT_NE(marked, nullptr);
        if (marked) {
            // The '&' before N is dropped as a mnemonic mark, "&&" becomes one '&', and the tags
            // stay plain text.
            EXPECT_EQ(marked->text(), "Name & <b>more</b>");
            EXPECT_EQ(marked->textFormat(), Qt::PlainText);
        }
        if (play && configure && picture) {
            // 255 x 158 units; Play is 70 x 14 at (4, 122), Configure 170 wide.
            EXPECT_NEAR(play->width() * 255.0 / dialog->width(), 70.0, 1.5);
            EXPECT_NEAR(play->height() * 158.0 / dialog->height(), 14.0, 1.0);
            EXPECT_NEAR(play->y() * 158.0 / dialog->height(), 122.0, 1.0);
            EXPECT_NEAR(configure->width() * 255.0 / dialog->width(), 170.0, 1.5);
            // Units follow the font: an 8-point font makes a dialog some
            // 1.5 pixels a horizontal unit wide.
            EXPECT_GT(dialog->width(), 255);
            EXPECT_LT(dialog->width(), 255 * 3);
            // The bitmap, its rows stored bottom-up, at its own size.
            const QImage image = picture->pixmap().toImage();
            // The SS_BITMAP static takes the bitmap's own 4 × 3 pixels, not the 51 × 50 units its
            // template entry gives.
            EXPECT_EQ(image.size(), QSize(4, 3));
            EXPECT_EQ(picture->size(), QSize(4, 3));
            if (image.size() == QSize(4, 3)) {
                // MakeBitmap stores the top row last, with bytes in blue, green, red order, so its
                // first pixel 0, 0, 255 reads as 0xFF0000; the mask drops the alpha byte.
                EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFF, 0xFF0000u);
                EXPECT_EQ(image.pixel(1, 0) & 0xFFFFFF, 0x00FF00u);
                EXPECT_EQ(image.pixel(2, 0) & 0xFFFFFF, 0x0000FFu);
                EXPECT_EQ(image.pixel(3, 0) & 0xFFFFFF, 0xFFFFFFu);
                EXPECT_EQ(image.pixel(0, 2) & 0xFFFFFF, 0x000000u);
            }
        } else {
            ADD_FAILURE() << "a control is missing";
        }
        // RecordingProc only records Close and does not end the dialog, so it is the queued kPlay
        // that makes Run return kPlayResult.
        vx::testing::QueueDialogClicks({kPlay});
        // The seam's queue is read as the dialog runs on.
        QTest::mouseClick(dialog->findChild<QPushButton *>("control_1007"), Qt::LeftButton);
    });
    EXPECT_EQ(Run(), kPlayResult);
}

// A modal frame: a caption, no minimise or maximise box whatever the
// template, a system menu (and its close box) only when it asks for one.
TEST_F(DialogTest, TheFrameIsTheTemplates)
{
    // Each pass schedules its own WhenShown, because the previous callback has already run, and
    // each pass ends its dialog with Play so the loop can go on.
    for (int id : {kDialogId, kSysMenuDialogId}) {
        const bool system_menu = id == kSysMenuDialogId;
        SCOPED_TRACE(system_menu ? "with a system menu" : "the About dialog's frame");
        WhenShown([system_menu](QWidget *dialog) {
            const Qt::WindowFlags flags = dialog->windowFlags();
            EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
            EXPECT_TRUE(flags & Qt::WindowTitleHint);
            EXPECT_TRUE(flags & Qt::CustomizeWindowHint) << "only the hints asked for";
            EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
            EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
            EXPECT_FALSE(flags & Qt::WindowFullscreenButtonHint);
            EXPECT_FALSE(flags & Qt::FramelessWindowHint);
            EXPECT_EQ(bool(flags & Qt::WindowSystemMenuHint), system_menu);
            EXPECT_EQ(bool(flags & Qt::WindowCloseButtonHint), system_menu);
            EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
            EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize()) << "a dialog frame does not resize";
            QTest::mouseClick(dialog->findChild<QPushButton *>("control_1008"), Qt::LeftButton);
        });
        EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCE(id), nullptr, RecordingProc, 0), kPlayResult);
    }
}

// No one drives the event loop here. After WM_INITDIALOG the seam presses the queued ids in order,
// and the box Configure opens takes IDYES from the same queue, so IDYES is never recorded as a
// command. IDCANCEL is recorded and ignored, and kPlay ends the dialog.
TEST_F(DialogTest, QueuedClicksArePressedAfterInitialisation)
{
    vx::testing::QueueDialogClicks({kMailLink, kConfigure, IDYES, IDCANCEL, kPlay});
    EXPECT_EQ(Run(), kPlayResult);
    const std::vector<Received> expected = {
        Init(), Command(kMailLink, STN_CLICKED), Command(kConfigure), Command(IDCANCEL), Command(kPlay),
    };
    EXPECT_EQ(received, expected);
    EXPECT_EQ(message_box_answer, IDYES) << "the message box took the next id";
}

// Records every message with zero id and code, and ends the dialog from WM_INITDIALOG with the
// creation parameter as its result.
INT_PTR CALLBACK EndsAtOnce(HWND dialog, UINT message, WPARAM, LPARAM param)
{
    received.push_back({message, 0, 0});
    if (message == WM_INITDIALOG)
        EndDialog(dialog, param);
    return TRUE;
}

TEST_F(DialogTest, EndDialogDuringInitialisationEndsBeforeShowing)
{
    // The 5 passed as the parameter comes back as the result. Only WM_INITDIALOG is recorded,
    // because the dialog ends before any other message reaches the procedure.
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCE(kDialogId), nullptr, EndsAtOnce, 5), 5);
    EXPECT_EQ(received, std::vector<Received>{Init()});
}

TEST_F(DialogTest, AMissingTemplateFails)
{
    // No resource has id 9999, so the call returns -1 without ever calling the procedure.
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCE(9999), nullptr, RecordingProc, 0), -1);
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(EndDialog(nullptr, 0), FALSE);
}

// A queued id that the box has no button for is not taken as its answer; the box then falls back
// on its default, which is IDOK or IDYES here.
TEST_F(DialogTest, MessageBoxesAnswerOffscreen)
{
    struct {
        const char *what;
        UINT type;
        std::vector<int> queued;
        int expected;
    } cases[] = {
        {"OK, nothing queued", MB_OK | MB_ICONEXCLAMATION, {}, IDOK},
        {"OK/Cancel, Cancel queued", MB_OKCANCEL, {IDCANCEL}, IDCANCEL},
        {"Yes/No, No queued", MB_YESNO | MB_ICONQUESTION, {IDNO}, IDNO},
        {"Yes/No, nothing queued: the default", MB_YESNO, {}, IDYES},
        {"Yes/No, an id it lacks: the default", MB_YESNO, {IDCANCEL}, IDYES},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        vx::testing::ClearDialogClicks();
        vx::testing::QueueDialogClicks(c.queued);
        EXPECT_EQ(MessageBoxA(nullptr, "<b>not markup</b>", "TIFFLIB Error", c.type), c.expected);
    }
}

TEST_F(DialogTest, MessageBoxShowsItsTextAsGiven)
{
    QString shown, title;
    // The zero timer fires inside the message box's modal loop, before the queued IDOK closes the
    // box. It does not retry, so if no modal widget is found both strings stay empty and the
    // checks fail.
    QTimer::singleShot(0, [&] {
        QWidget *box = QApplication::activeModalWidget();
        if (!box)
            return;
        title = box->windowTitle();
        for (QLabel *label : box->findChildren<QLabel *>())
            if (label->text().contains("bad"))
                shown = label->text();
    });
    // Answered by the seam so it closes; the text is read before that.
    vx::testing::QueueDialogClicks({IDOK});
    MessageBoxA(nullptr, "a <bad> & tiff", "TIFFLIB Error", MB_OK | MB_ICONEXCLAMATION);
    EXPECT_EQ(title, "TIFFLIB Error");
    // The text keeps its angle brackets and its lone '&', unlike a dialog static, where '&' marks
    // a mnemonic.
    EXPECT_EQ(shown, "a <bad> & tiff");
}

} // namespace
