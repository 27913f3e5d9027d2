// VX_TEST_DIALOG_CLICKS presses the controls of a process's dialogs, in
// order, as an end-to-end test of a whole program does. This program
// lets the layer create the Qt application itself, as the game does.
#include "dialog_fixture.h"

#include <gtest/gtest.h>

#include "platform/testing/dialogs.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace dialog_test;

namespace {

const bool clicks_set = [] {
    return setenv("VX_TEST_DIALOG_CLICKS", "1006,x,7,106,1008,2", 1) == 0 &&
           setenv("QT_QPA_PLATFORM", "offscreen", 1) == 0;
}();

TEST(DialogEnvironment, ClicksComeFromTheEnvironment)
{
    ASSERT_TRUE(clicks_set);
    Reset();
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCE(kDialogId), nullptr, RecordingProc, 0), kPlayResult);
    const std::vector<Received> expected = {Init(), Command(kConfigure), Command(kMailLink, STN_CLICKED),
                                            Command(kPlay)};
    EXPECT_EQ(received, expected) << "\"x\" is skipped, 7 answers the message box";
    EXPECT_EQ(message_box_answer, IDNO);
    // The rest of the list answers the next message box.
    EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", MB_OKCANCEL), IDCANCEL);
}

TEST(DialogEnvironment, TheProgramKeepsItsNumberFormat)
{
    // Qt, started by the first dialog, must not hand the user's locale
    // (a decimal comma, say) to the program's printf.
    ASSERT_TRUE(clicks_set);
    setenv("LC_ALL", "C.UTF-8", 1);
    const std::string before = std::setlocale(LC_ALL, nullptr);
    vx::testing::QueueDialogClicks({kPlay});
    Reset();
    DialogBoxParamA(nullptr, MAKEINTRESOURCE(kDialogId), nullptr, RecordingProc, 0);
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", 12.5);
    EXPECT_STREQ(text, "12.50");
}

} // namespace
