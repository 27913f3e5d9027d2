#include "kernel/paths.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vx::kernel {

std::string NativePath(const char *path)
{
    std::string out = path ? path : "";
    for (char &c : out)
        if (c == '\\')
            c = '/';
    return out;
}

static std::string WithoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

bool IsDirectory(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int OpenRegularFile(const std::string &native_path, int flags, struct stat *st)
{
    // Opened without waiting, in case the path became something else since
    // any look before; checked on what was opened. Truncation waits for the
    // checks, so that nothing is cut that may not be written.
    const int plain = (flags & ~(O_CREAT | O_EXCL | O_TRUNC)) | O_CLOEXEC | O_NONBLOCK;
    const char *path = native_path.c_str();
    int fd = -1;
    bool made = false;
    if ((flags & O_CREAT) && (flags & O_EXCL)) {
        // New files get the mode fopen gives: what the umask leaves of 0666.
        fd = open(path, plain | O_CREAT | O_EXCL, 0666);
        made = fd >= 0;
    } else if (flags & O_CREAT) {
        // A file is made only where no name is: O_EXCL never follows a
        // link, so a link that leads nowhere makes nothing where it points.
        // What is there, a link to a file included, is opened as it is.
        for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
            fd = open(path, plain);
            if (fd >= 0 || errno != ENOENT)
                break;
            fd = open(path, plain | O_CREAT | O_EXCL, 0666);
            made = fd >= 0;
            if (fd < 0 && errno != EEXIST)
                break;
        }
        // A name that is there and leads nowhere: a link to nothing.
        if (fd < 0 && errno == EEXIST)
            errno = ELOOP;
    } else {
        fd = open(path, plain);
    }
    if (fd < 0) {
        // A FIFO without a reader or a socket answers a write open so.
        if (errno == ENXIO)
            errno = ENOENT;
        return -1;
    }
    // The file opened is one of several names of it, or the path's last
    // name is a symbolic link (or no longer the file that was opened).
    const auto reached_through_link = [&] {
        struct stat here;
        return lstat(path, &here) != 0 || S_ISLNK(here.st_mode) || here.st_dev != st->st_dev ||
               here.st_ino != st->st_ino || st->st_nlink > 1;
    };
    int error = 0;
    if (fstat(fd, st) != 0)
        error = errno;
    else if (!S_ISREG(st->st_mode))
        error = S_ISDIR(st->st_mode) ? EISDIR : ENOENT;
    // Another user's file reached through a link is read, never written:
    // the link's maker could point it at any file that user lets others
    // write.
    else if ((flags & O_ACCMODE) != O_RDONLY && !made && st->st_uid != geteuid() && reached_through_link())
        error = EACCES;
    else if ((flags & O_TRUNC) && !made && ftruncate(fd, 0) != 0)
        error = errno;
    if (error) {
        close(fd);
        errno = error;
        return -1;
    }
    if (flags & O_TRUNC)
        fstat(fd, st);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool MakeDirectories(const std::string &path)
{
    if (path.empty() || IsDirectory(path))
        return true;
    size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeDirectories(path.substr(0, slash)))
        return false;
    // The user's alone, whatever the umask.
    return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

std::string HomeDirectory()
{
    if (const char *home = getenv("HOME"); home && *home)
        return home;
    long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? static_cast<size_t>(hint) : 16384);
    passwd entry;
    passwd *found = nullptr;
    int error;
    while ((error = getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    // A home the database names but that is not there (nobody's
    // /nonexistent) is none: it is not made here.
    if (error != 0 || !found || !found->pw_dir || found->pw_dir[0] != '/' || !IsDirectory(found->pw_dir))
        return std::string();
    return found->pw_dir;
}

static std::string Absolute(const std::string &path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    char cwd[PATH_MAX];
    return getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + path : std::string();
}

static std::string Parent(const std::string &path)
{
    size_t slash = path.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// Walks from `path` up to the root without following links: each step
// belongs to this user or to root, and no other may write `path` itself
// nor a directory above it, unless that one is sticky (as /tmp is, where
// others can neither move nor remove what is ours).
static bool OursAllTheWay(const std::string &path)
{
    const uid_t me = geteuid();
    std::string at = WithoutTrailingSlash(path);
    for (bool last = true;; last = false) {
        struct stat st;
        if (lstat(at.c_str(), &st) != 0 || (st.st_uid != me && st.st_uid != 0))
            return false;
        if (!S_ISLNK(st.st_mode) && (st.st_mode & (S_IWGRP | S_IWOTH)) != 0 &&
            (last || !S_ISDIR(st.st_mode) || (st.st_mode & S_ISVTX) == 0))
            return false;
        if (at == "/")
            return true;
        at = Parent(at);
    }
}

bool OnlyOursToChange(const std::string &path)
{
    const std::string absolute = Absolute(path);
    if (absolute.empty() || !OursAllTheWay(absolute))
        return false;
    // And where its links lead.
    char real[PATH_MAX];
    return realpath(absolute.c_str(), real) && OursAllTheWay(real);
}

// Says once on stderr why there is no Windows directory.
static void Refuse(const std::string &why)
{
    static std::mutex lock;
    static std::string said;
    std::lock_guard<std::mutex> hold(lock);
    if (why == said)
        return;
    said = why;
    fprintf(stderr, "%s: no Windows directory: %s\n", program_invocation_short_name, why.c_str());
}

std::string WindowsDirectory()
{
    std::string dir;
    if (const char *windir = getenv("VEXMOOR_WINDIR"); windir && *windir) {
        dir = NativePath(windir);
    } else if (const char *data = getenv("XDG_DATA_HOME"); data && *data) {
        dir = std::string(data) + "/vexmoor";
    } else {
        const std::string home = HomeDirectory();
        if (home.empty()) {
            Refuse("this user has no home directory (HOME is unset and the user database names none that exists)");
            return std::string();
        }
        dir = home + "/.local/share/vexmoor";
    }
    dir = WithoutTrailingSlash(dir);
    MakeDirectories(dir);
    if (!IsDirectory(dir)) {
        Refuse(dir + " cannot be made");
        return std::string();
    }
    // Files there are read as the player's and programs started from there.
    if (!OnlyOursToChange(dir)) {
        Refuse(dir + " can be changed by another user");
        return std::string();
    }
    return dir;
}

std::string ProgramDirectory()
{
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return ".";
    std::string exe(buffer, static_cast<size_t>(n));
    size_t slash = exe.find_last_of('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : exe.substr(0, slash));
}

// A directory this process may make files in.
static bool IsUsableDirectory(const std::string &path)
{
    return IsDirectory(path) && access(path.c_str(), W_OK | X_OK) == 0;
}

std::string TempDirectory()
{
    // As on the platform, a temporary directory that is not there or not
    // writable gives way, here to /tmp and then to the Windows directory.
    const char *tmp = getenv("TMPDIR");
    std::string dir = (tmp && *tmp) ? WithoutTrailingSlash(NativePath(tmp)) : "";
    if (!IsUsableDirectory(dir))
        dir = IsUsableDirectory("/tmp") ? "/tmp" : WindowsDirectory();
    if (dir.empty())
        return dir;
    if (dir != "/")
        dir += '/';
    return dir;
}

} // namespace vx::kernel
