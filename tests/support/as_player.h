// Cases about who may be trusted, seen by a player of his own: a child
// process with uid and gid 4242 (no database entry, no other group, as
// `setpriv --reuid=4242 --regid=4242 --clear-groups` makes one), and, when
// asked, inside a user namespace that maps only him (as sandboxes built on
// bubblewrap do: what root owns outside shows as the overflow uid). Taking
// another uid needs root; callers skip otherwise.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

constexpr unsigned kPlayerId = 4242;

inline bool CanBecomePlayer() { return geteuid() == 0; }

namespace as_player_detail {

inline bool WriteProcFile(const char *file, const std::string &text)
{
    const int fd = open(file, O_WRONLY | O_CLOEXEC);
    const bool written = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (fd >= 0)
        close(fd);
    return written;
}

// What `unshare -U --map-current-user` does, or with `inside` another id
// than his own, `unshare -U --map-user=INSIDE --map-group=INSIDE`.
inline bool EnterSandbox(unsigned inside)
{
    // Having changed its user, the process is not dumpable, and its own
    // /proc files are root's.
    prctl(PR_SET_DUMPABLE, 1);
    const std::string map = std::to_string(inside) + " " + std::to_string(kPlayerId) + " 1\n";
    return unshare(CLONE_NEWUSER) == 0 && WriteProcFile("/proc/self/setgroups", "deny") &&
           WriteProcFile("/proc/self/uid_map", map) && WriteProcFile("/proc/self/gid_map", map);
}

// Has the files `passwd` and `group` stand for the user and group
// databases, in a mount namespace of this process's own.
inline bool UseDatabases(const std::string &passwd, const std::string &group)
{
    return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount(passwd.c_str(), "/etc/passwd", nullptr, MS_BIND, nullptr) == 0 &&
           mount(group.c_str(), "/etc/group", nullptr, MS_BIND, nullptr) == 0;
}

} // namespace as_player_detail

// Runs `work` in a child and hands back what it returns, or a text
// beginning with "!" when the child did not end well.
template <typename Work>
std::string InChild(Work work)
{
    int ends[2];
    if (pipe(ends) != 0)
        return "!no pipe";
    const pid_t pid = fork();
    if (pid == 0) {
        close(ends[0]);
        const std::string answer = work();
        const bool sent = write(ends[1], answer.data(), answer.size()) == static_cast<ssize_t>(answer.size());
        _exit(sent ? 0 : 1);
    }
    close(ends[1]);
    std::string answer;
    char buffer[4096];
    ssize_t got;
    while ((got = read(ends[0], buffer, sizeof buffer)) > 0)
        answer.append(buffer, static_cast<size_t>(got));
    close(ends[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "!the child ended with status " + std::to_string(status);
    return answer;
}

// Runs `work` in a child as the player and hands back what it returns, or
// a text beginning with "!" when the child could not become him. With
// `passwd` and `group` given, those files are the child's user and group
// databases. In a sandbox he is `inside` there (his own id unless told).
template <typename Work>
std::string AsPlayer(bool sandboxed, Work work, const std::string &passwd = "", const std::string &group = "",
                     unsigned inside = kPlayerId)
{
    return InChild([&] {
        if (!passwd.empty() && !as_player_detail::UseDatabases(passwd, group))
            return std::string("!no databases of its own");
        if (setgroups(0, nullptr) != 0 || setresgid(kPlayerId, kPlayerId, kPlayerId) != 0 ||
            setresuid(kPlayerId, kPlayerId, kPlayerId) != 0)
            return std::string("!cannot become the player");
        if (sandboxed && !as_player_detail::EnterSandbox(inside))
            return std::string("!no user namespace");
        return std::string(work());
    });
}

// Whether `answer` says the system would not make the child's set-up: no
// user namespace, or no mount namespace of its own for the databases, as
// in a chroot or a container that forbids them. Not the code's failure.
inline bool SetUpRefusedHere(const std::string &answer)
{
    return answer == "!no user namespace" || answer == "!no databases of its own";
}

// The primary group of a user of the database other than root and the
// player: a group that someone else is in (0 when there is none).
inline gid_t AnotherUsersGroup()
{
    gid_t found = 0;
    setpwent();
    while (const passwd *user = getpwent())
        if (user->pw_uid != 0 && user->pw_uid != kPlayerId && user->pw_gid != 0) {
            found = user->pw_gid;
            break;
        }
    endpwent();
    return found;
}
