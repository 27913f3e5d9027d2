// Qt's runtime directory where the session names none: the layer gives
// its dialogs a private one, mode 0700, so that Qt starts without its
// warning. A process makes its application once: a program of its own.
#include "user/dialog_qt.h"

#include <gtest/gtest.h>

#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QStringList messages;

void Keep(QtMsgType, const QMessageLogContext &, const QString &message) { messages << message; }

TEST(DialogRuntimeDirectory, APrivateOneWhereTheSessionNamesNone)
{
    char pattern[] = "/tmp/vx_runtime_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string tmp = pattern;
    setenv("TMPDIR", tmp.c_str(), 1);
    unsetenv("XDG_RUNTIME_DIR");
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Made earlier with other rights: mended to Qt's 0700.
    const std::string expected = tmp + "/vexmoor-runtime-" + std::to_string(getuid());
    ASSERT_EQ(mkdir(expected.c_str(), 0755), 0);

    qInstallMessageHandler(Keep);
    ASSERT_TRUE(vx::user::EnsureDialogApplication());
    EXPECT_EQ(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation).toStdString(), expected);
    qInstallMessageHandler(nullptr);
    for (const QString &m : messages)
        EXPECT_FALSE(m.contains("XDG_RUNTIME_DIR") || m.contains("runtime directory")) << m.toStdString();

    struct stat st;
    ASSERT_EQ(stat(expected.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, getuid());
    EXPECT_EQ(std::string(std::getenv("XDG_RUNTIME_DIR")), expected);
    std::system(("rm -rf '" + tmp + "'").c_str());
}

} // namespace
