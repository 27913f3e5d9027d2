#include "setup/run_form.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

#include <exception>
#include <memory>

#include "engine/d3d_enum.h"

// The platform's one application object, which its dialogs share.
#include "user/dialog_qt.h"
#include "user/display_server.h"

int RunSetupTool(const char *title, const std::function<QWidget *()> &create_form)
{
    // The tools end with 1 where no display can be reached, also where the
    // display's deadline ends them.
    vx::user::SetNoDisplayStatus(1);
    if (!vx::user::EnsureDialogApplication())
        return 1;
    // The application's name stays the windows' class, shared with the game.
    QApplication::setApplicationDisplayName(QString::fromLatin1(title));
    int code = 1;
    try {
        std::unique_ptr<QWidget> form(create_form());
        form->show();
        code = QApplication::exec();
    } catch (const std::exception &error) {
        QMessageBox::critical(nullptr, QString::fromLatin1(title), QString::fromLocal8Bit(error.what()));
    } catch (...) {
        QMessageBox::critical(nullptr, QString::fromLatin1(title), QStringLiteral("Unknown exception."));
    }
    // The form built the device list; it goes once the form is gone, as the
    // game's goes at its shutdown.
    D3DEnum_FreeDeviceList();
    return code;
}
