#include "user/dialog_qt.h"
#include "user/display_server.h"

#include "platform/testing/dialogs.h"

#include <QApplication>
#include <QGuiApplication>

#include <sys/stat.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <tuple>
#include <vector>

namespace vx::user {

namespace {

std::deque<int> &Queue()
{
    static std::deque<int> queue;
    static bool from_environment = false;
    if (!from_environment) {
        from_environment = true;
        // "1006,1008": pressed in this order; anything not a number is skipped.
        if (const char *list = std::getenv("VX_TEST_DIALOG_CLICKS")) {
            std::string text(list);
            size_t at = 0;
            while (at <= text.size()) {
                size_t comma = text.find(',', at);
                std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
                char *end = nullptr;
                long id = std::strtol(item.c_str(), &end, 10);
                if (end != item.c_str() && *end == '\0' && id >= 0 && id <= 0xFFFF)
                    queue.push_back((int)id);
                if (comma == std::string::npos)
                    break;
                at = comma + 1;
            }
        }
    }
    return queue;
}

// Qt warns at every start where XDG_RUNTIME_DIR is unset, then takes a
// directory of its own. That one line is dropped, and the variable stays
// unset: the sound server's client and the programs the game starts see
// the session as it is. Every other message goes on to the handler that
// was there before, and Qt still reports a fault in the directory itself.
//
// Qt ends the process with a fatal message where it cannot start on any
// display (none to connect to, no platform plugin that starts). While the
// application starts, its messages are held: where it ends that way, the
// program's one line says why instead, with its status for no display;
// once it has started, what was held goes on.
//
// Qt's X plugin reports a broken connection itself: its event loop, then
// exits, and the handler it sets for every X connection of the process
// (SDL's too), before Xlib's report and exit. Its report ends the program
// with the program's own line instead.
QtMessageHandler next_message_handler = nullptr;
bool starting = false;
std::vector<std::tuple<QtMsgType, QString, QString>> held; // type, category, message

void PassOn(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    if (next_message_handler)
        next_message_handler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

void PassOnHeld(size_t i)
{
    const auto &[type, category, message] = held[i];
    const QByteArray name = category.toUtf8();
    PassOn(type, QMessageLogContext(nullptr, 0, nullptr, name.constData()), message);
}

// Qt's fatal message at its start: a display is out of reach only where
// its X or Wayland plugin said it could not connect to it (the X display
// named with the session's others, as where SDL finds none). Otherwise the
// line gives Qt's own words, those of its plugin loader, which name the
// plugin (else the fatal message's first line); what else Qt said goes on.
[[noreturn]] void EndForFailedStart(const QString &fatal)
{
    bool no_x = false, no_wayland = false;
    size_t naming = held.size();
    for (size_t i = 0; i < held.size(); ++i) {
        const QString &message = std::get<2>(held[i]);
        no_x = no_x || message.startsWith(QLatin1String("could not connect to display"));
        no_wayland = no_wayland || message.startsWith(QLatin1String("Failed to create wl_display"));
        if (std::get<1>(held[i]) == QLatin1String("qt.qpa.plugin"))
            naming = i;
    }
    if (no_x)
        EndForNoDisplay();
    if (no_wayland) {
        const char *wayland = std::getenv("WAYLAND_DISPLAY");
        EndForNoWindow(std::string("cannot reach the Wayland display ") + (wayland && *wayland ? wayland : "wayland-0"));
    }
    for (size_t i = 0; i < held.size(); ++i)
        if (i != naming)
            PassOnHeld(i);
    const QString why = naming < held.size() ? std::get<2>(held[naming]) : fatal.section(QLatin1Char('\n'), 0, 0);
    EndForNoWindow("Qt cannot start (" + why.toStdString() + ")");
}

void HandleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith(QLatin1String("The X11 connection broke")))
        EndForLostDisplay();
    if (!starting)
        return PassOn(type, context, message);
    if (type == QtFatalMsg)
        EndForFailedStart(message);
    held.emplace_back(type, QString::fromUtf8(context.category), message);
}

} // namespace

bool WaylandCompositorListens()
{
    // The socket the Wayland library connects to: WAYLAND_SOCKET, handed
    // over open; else WAYLAND_DISPLAY (default wayland-0), absolute or in
    // XDG_RUNTIME_DIR.
    if (const char *handed = std::getenv("WAYLAND_SOCKET"); handed && *handed)
        return true;
    const char *name = std::getenv("WAYLAND_DISPLAY");
    std::string path = name && *name ? name : "wayland-0";
    if (path[0] != '/') {
        const char *runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!runtime || !*runtime)
            return false;
        path = std::string(runtime) + "/" + path;
    }
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

bool EnsureDialogApplication()
{
    if (QCoreApplication *existing = QCoreApplication::instance())
        return qobject_cast<QApplication *>(existing) != nullptr;
    // The program's name gives its windows their class on X (WM_CLASS):
    // the same for all the programs, the name of their desktop entry.
    static char name[] = VX_WINDOW_CLASS, platform[] = "-platform", xcb[] = "xcb";
    static char *argv[] = {name, platform, xcb, nullptr};
    // A Wayland session (XDG_SESSION_TYPE) has Qt try Wayland first. With
    // no compositor there to connect to, that can only fail, and Qt and
    // the Wayland library say so at every start before Qt goes on to X:
    // there the dialogs go to X at once. A platform the player chose, or a
    // compositor that listens, leaves the choice to Qt.
    const char *chosen = std::getenv("QT_QPA_PLATFORM");
    static int argc = (chosen && *chosen) || WaylandCompositorListens() ? 1 : 3;
    // Qt takes the user's locale for the C library as it starts; the
    // program's own formatting and parsing ("%.2f", atof) keep theirs.
    const std::string locale = std::setlocale(LC_ALL, nullptr);
    next_message_handler = qInstallMessageHandler(HandleMessage);
    starting = true;
    {
        DisplayDeadline deadline;
        // Lives as long as the process: dialogs may come at any time.
        new QApplication(argc, argv);
    }
    starting = false;
    for (size_t i = 0; i < held.size(); ++i)
        PassOnHeld(i);
    held.clear();
    QGuiApplication::setDesktopFileName(QStringLiteral(VX_WINDOW_CLASS));
    std::setlocale(LC_ALL, locale.c_str());
    return true;
}

bool DialogsOffscreen()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

bool TakeQueuedClick(int *control_id)
{
    std::deque<int> &queue = Queue();
    if (queue.empty())
        return false;
    *control_id = queue.front();
    queue.pop_front();
    return true;
}

} // namespace vx::user

namespace vx::testing {

void QueueDialogClicks(const std::vector<int> &control_ids)
{
    std::deque<int> &queue = vx::user::Queue();
    queue.insert(queue.end(), control_ids.begin(), control_ids.end());
}

void ClearDialogClicks() { vx::user::Queue().clear(); }

} // namespace vx::testing
