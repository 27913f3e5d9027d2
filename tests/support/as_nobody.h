// Cases about files a user may not write. Root writes any file whatever its
// mode, and CI runs as root, so there such a case runs again in a child as
// the unprivileged user (uid and gid 65534) through setpriv or runuser,
// with --gtest_filter naming only itself; the child, not root, does the
// case's work in a directory of its own. Use at the top of the case:
//
//     VX_RUN_AS_NOBODY_WHEN_ROOT();
//
// which goes on where the case should run itself (not root, or in the
// child), and otherwise ends the case with the child's result: a failure
// when the child did not pass or did not end within two minutes.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

// False where the case runs itself; *skip says why it could not run at all.
inline bool RanAsNobody(std::string *skip)
{
    if (geteuid() != 0)
        return false;
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        ADD_FAILURE() << "cannot find this test program to run the case again";
        return true;
    }
    // The child's output comes back through a file that root reads after.
    char log[] = "/tmp/vx_nobody_XXXXXX";
    const int log_fd = mkstemp(log);
    if (log_fd < 0) {
        ADD_FAILURE() << "no file for the child's output";
        return true;
    }
    close(log_fd);
    // A temporary directory of the child's own: the one the tests were
    // given may be root's alone (a fresh mktemp -d is 0700).
    char tmp[] = "/tmp/vx_nobody_tmp_XXXXXX";
    if (!mkdtemp(tmp) || chown(tmp, 65534, 65534) != 0) {
        ADD_FAILURE() << "no temporary directory for the child";
        unlink(log);
        return true;
    }
    std::vector<std::string> env_strings;
    for (char **e = environ; *e; ++e)
        if (std::string(*e).rfind("TMPDIR=", 0) != 0)
            env_strings.push_back(*e);
    env_strings.push_back(std::string("TMPDIR=") + tmp);
    std::vector<char *> envp;
    for (std::string &e : env_strings)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::vector<std::string>> tools = {
        {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"},
        {"/usr/sbin/runuser", "-u", "nobody", "--"},
    };
    int status = -1;
    bool started = false;
    for (std::vector<std::string> &tool : tools) {
        if (access(tool[0].c_str(), X_OK) != 0)
            continue;
        tool.push_back(self);
        tool.push_back(filter);
        std::vector<char *> argv;
        for (std::string &a : tool)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log, O_WRONLY | O_TRUNC, 0);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid;
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            continue;
        started = true;
        for (int waited = 0; waited < 1200 && waitpid(pid, &status, WNOHANG) != pid; ++waited)
            usleep(100000);
        if (!WIFEXITED(status) && !WIFSIGNALED(status)) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        break;
    }
    std::string output;
    if (FILE *f = fopen(log, "r")) {
        char buffer[4096];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, f)) > 0)
            output.append(buffer, got);
        fclose(f);
    }
    unlink(log);
    std::system(("rm -rf '" + std::string(tmp) + "'").c_str());
    if (!started) {
        *skip = "running as root, and neither setpriv nor runuser can run the case as nobody";
        return true;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "as nobody (status " << status << "):\n" << output;
    // A child that skipped would pass without checking anything.
    EXPECT_EQ(output.find("[  SKIPPED ]"), std::string::npos) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    return true;
}

#define VX_RUN_AS_NOBODY_WHEN_ROOT()                                                                               \
    do {                                                                                                           \
        std::string vx_skip_;                                                                                      \
        if (RanAsNobody(&vx_skip_)) {                                                                              \
            if (!vx_skip_.empty())                                                                                 \
                GTEST_SKIP() << vx_skip_;                                                                          \
            return;                                                                                                \
        }                                                                                                          \
    } while (0)
