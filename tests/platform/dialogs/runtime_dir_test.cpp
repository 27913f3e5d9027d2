// Qt's runtime directory where the session names none: Qt's warning about
// it is dropped, and the environment that the sound server's client and
// the programs the game starts read stays as it was. A process makes its
// application once: a program of its own.
#include "user/dialog_qt.h"

#include <gtest/gtest.h>

#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <cstdlib>
#include <set>
#include <string>
#include <unistd.h>

extern char **environ;

namespace {

QStringList messages;

void Keep(QtMsgType, const QMessageLogContext &, const QString &message) { messages << message; }

std::set<std::string> Environment()
{
    std::set<std::string> all;
    for (char **e = environ; *e; ++e)
        all.insert(*e);
    return all;
}

TEST(DialogRuntimeDirectory, QtIsQuietAndTheEnvironmentStaysAsItWas)
{
    char pattern[] = "/tmp/vx_runtime_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string tmp = pattern;
    setenv("TMPDIR", tmp.c_str(), 1);
    unsetenv("XDG_RUNTIME_DIR");
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::set<std::string> before = Environment();

    qInstallMessageHandler(Keep);
    ASSERT_TRUE(vx::user::EnsureDialogApplication());
    // Asking for the directory is what makes Qt warn.
    EXPECT_FALSE(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation).isEmpty());
    qWarning("a warning of another kind");
    qInstallMessageHandler(nullptr);

    for (const QString &m : messages)
        EXPECT_FALSE(m.contains("XDG_RUNTIME_DIR")) << m.toStdString();
    EXPECT_TRUE(messages.contains("a warning of another kind")) << "other messages still go to the handler";
    EXPECT_EQ(std::getenv("XDG_RUNTIME_DIR"), nullptr);
    EXPECT_EQ(Environment(), before);
    std::system(("rm -rf '" + tmp + "'").c_str());
}

} // namespace
