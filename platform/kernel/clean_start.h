// How the layer starts a program: it is given only what the caller hands
// it (the descriptors set up by the caller's file actions), then nothing
// open past the standard three, and default signals with an empty mask,
// as a program started from a desktop has; none of ours.
#pragma once

#include <signal.h>
#include <spawn.h>

namespace vx::kernel {

class CleanStart {
public:
    CleanStart()
    {
        posix_spawn_file_actions_init(&actions_);
        posix_spawnattr_init(&attributes_);
        sigset_t signals;
        sigemptyset(&signals);
        posix_spawnattr_setsigmask(&attributes_, &signals);
        sigfillset(&signals);
        posix_spawnattr_setsigdefault(&attributes_, &signals);
        posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~CleanStart()
    {
        posix_spawnattr_destroy(&attributes_);
        posix_spawn_file_actions_destroy(&actions_);
    }
    CleanStart(const CleanStart &) = delete;
    CleanStart &operator=(const CleanStart &) = delete;

    // The caller's own file actions, done first in the new program.
    posix_spawn_file_actions_t *Actions() { return &actions_; }

    // Starts `path` (looked for on PATH where asked); posix_spawn's result.
    int Spawn(pid_t *pid, const char *path, char *const argv[], char *const envp[], bool search_path = false)
    {
        posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
        return search_path ? posix_spawnp(pid, path, &actions_, &attributes_, argv, envp)
                           : posix_spawn(pid, path, &actions_, &attributes_, argv, envp);
    }

private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};

} // namespace vx::kernel
