// A program under test started as a player would start it: no arguments,
// exactly the environment given, its standard error kept in a file; and
// waited for with a limit, so that a hung program fails its test instead
// of holding up the run.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

// Starts `program` with `env` as its whole environment, in `dir` unless it
// is empty, writing its standard error to `stderr_path`; its process, or -1.
// A program the test stops for a while runs in a process group of its own
// (`own_group`): the kernel ends a stopped process with SIGHUP where its
// group loses its last parent outside the group, as the test's own group
// may when what started the tests goes first.
inline pid_t StartProgram(const std::string &program, std::vector<std::string> env, const std::string &stderr_path,
                          const std::string &dir = "", bool own_group = false)
{
    std::vector<char *> envp;
    for (std::string &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string name = program;
    char *argv[] = {name.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!dir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, 2, stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (own_group) {
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    pid_t pid;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

// Its exit code, 128 + the signal that ended it, or -1 when it did not end
// within a minute (it is then killed).
inline int WaitForProgram(pid_t pid)
{
    for (int waited = 0; waited < 600; ++waited) {
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        usleep(100000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}
