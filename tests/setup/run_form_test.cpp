// The setup tools' entry: each tool runs its form to the end and then
// frees the device list its form built, as the game frees its own.
#include "setup/run_form.h"

#include <QCoreApplication>
#include <QTimer>

#include <functional>

#include "setup/mg_form.h"
#include "setup/saver_form.h"
#include "setup_form_support.h"

namespace {

using SetupToolEntry = SetupFormTest;

TEST_F(SetupToolEntry, EachToolFreesTheDeviceListWhenItEnds)
{
    struct {
        const char *tool;
        std::function<QWidget *()> make;
        std::string file;
    } cases[] = {
        {"vx_mg_config", [] { return vx_mg_config::Form1 = new vx_mg_config::TForm1; }, MinigameFile()},
        {"vx_config", [] { return vx_config::Form1 = new vx_config::TForm1; }, SaverFile()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tool);
        FreeDeviceList();
        int devices_while_open = -1;
        // The form closes as soon as the loop runs, as "Save and Exit" does.
        const int code = RunSetupTool(c.tool, [&] {
            QWidget *form = c.make();
            QTimer::singleShot(0, form, [&, form] {
                devices_while_open = D3DEnum_Devices.GetCount();
                form->close();
                QCoreApplication::quit();
            });
            return form;
        });
        EXPECT_EQ(code, 0);
        EXPECT_EQ(devices_while_open, 3);
        EXPECT_EQ(D3DEnum_Devices.GetCount(), 0);
        EXPECT_FALSE(ReadAll(c.file).empty()) << "the close saved";
    }
}

} // namespace
