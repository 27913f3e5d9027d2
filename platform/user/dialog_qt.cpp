#include "user/dialog_qt.h"

#include "kernel/paths.h"
#include "platform/testing/dialogs.h"

#include <QApplication>
#include <QGuiApplication>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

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

bool DisplayReachable()
{
    auto set = [](const char *name) {
        const char *v = std::getenv(name);
        return v && *v;
    };
    return set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY");
}

// Qt wants a runtime directory of the user's own, mode 0700, and warns at
// every start when XDG_RUNTIME_DIR names none. Where the variable is
// unset, the dialogs get one in the temporary directory; one set by the
// session is left as it is, so that Qt still reports a fault in it, as it
// does for a directory here that another user owns.
void ProvideRuntimeDirectory()
{
    const char *set = std::getenv("XDG_RUNTIME_DIR");
    if (set && *set)
        return;
    const std::string dir = vx::kernel::TempDirectory() + "vexmoor-runtime-" + std::to_string(getuid());
    mkdir(dir.c_str(), 0700);
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
        return;
    if ((st.st_mode & 07777) != 0700 && chmod(dir.c_str(), 0700) != 0)
        return;
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
}

} // namespace

} // namespace vx::user

namespace vx::user {

bool EnsureDialogApplication()
{
    if (QCoreApplication *existing = QCoreApplication::instance())
        return qobject_cast<QApplication *>(existing) != nullptr;
    // Qt ends the process when it finds no display: refuse instead.
    if (!DisplayReachable())
        return false;
    static int argc = 1;
    static char name[] = "vexmoor";
    static char *argv[] = {name, nullptr};
    // Qt takes the user's locale for the C library as it starts; the
    // program's own formatting and parsing ("%.2f", atof) keep theirs.
    const std::string locale = std::setlocale(LC_ALL, nullptr);
    ProvideRuntimeDirectory();
    // Lives as long as the process: dialogs may come at any time.
    new QApplication(argc, argv);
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
