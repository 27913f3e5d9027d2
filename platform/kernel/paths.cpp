#include "kernel/paths.h"
#include "kernel/trusted_path.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

std::string WithoutTrailingSlash(std::string path)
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

// The user database's entry for this user, kept in `buffer`; null when
// there is none.
static passwd *OwnUserEntry(passwd &entry, std::vector<char> &buffer)
{
    const long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    buffer.resize(hint > 0 ? static_cast<size_t>(hint) : 16384);
    passwd *found = nullptr;
    while (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    return found;
}

std::string HomeDirectory()
{
    if (const char *home = getenv("HOME"); home && *home)
        return home;
    passwd entry;
    std::vector<char> buffer;
    const passwd *found = OwnUserEntry(entry, buffer);
    // A home the database names but that is not there (nobody's
    // /nonexistent) is none: it is not made here.
    if (!found || !found->pw_dir || found->pw_dir[0] != '/' || !IsDirectory(found->pw_dir))
        return std::string();
    return found->pw_dir;
}

std::string AbsolutePath(const std::string &path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    char cwd[PATH_MAX];
    return getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + path : std::string();
}

std::string ParentDirectory(const std::string &path)
{
    size_t slash = path.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// Says once on stderr why there is no Windows directory, and what the
// player can do.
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
    const std::string own = "set VEXMOOR_WINDIR to a directory of your own";
    std::string dir;
    const char *data = getenv("XDG_DATA_HOME");
    if (const char *windir = getenv("VEXMOOR_WINDIR"); windir && *windir) {
        dir = NativePath(windir);
    } else if (data && data[0] == '/') {
        // A relative one is to be ignored, as the base directory rules say.
        dir = std::string(data) + "/vexmoor";
    } else {
        const std::string home = HomeDirectory();
        if (home.empty()) {
            Refuse("this user has no home directory (HOME is unset and the user database names none that exists): "
                   "set HOME to your home directory, or " + own);
            return std::string();
        }
        dir = home + "/.local/share/vexmoor";
    }
    // Resolved here, once for the game, the launcher and scripts/play, which
    // ask vx_windows_directory: a relative name from the working directory.
    const std::string named = WithoutTrailingSlash(dir);
    dir = AbsolutePath(named);
    if (dir.empty()) {
        Refuse(named + " cannot be found from the working directory: " + own);
        return std::string();
    }
    // A shell's $(...) would cut it, and no line could say it whole.
    if (dir.find('\n') != std::string::npos) {
        Refuse("the name of the directory holds a line break: " + own + " whose name has none");
        return std::string();
    }
    // Files there are read as the player's and programs started from there,
    // and nothing is made where another user could change it.
    std::string why;
    if (!IsDirectory(dir)) {
        std::string there = dir;
        struct stat st;
        while (there.size() > 1 && lstat(there.c_str(), &st) != 0 && errno == ENOENT)
            there = ParentDirectory(there);
        if (!OnlyOursToMakeIn(there, &why, own)) {
            Refuse(dir + " is not safe to use: " + why);
            return std::string();
        }
        const int error = MakeDirectories(dir) ? ENOTDIR : errno;
        if (!IsDirectory(dir)) {
            Refuse(dir + " cannot be made (" + strerror(error) + "): " + own);
            return std::string();
        }
    }
    if (!OnlyOursToChange(dir, &why, own)) {
        Refuse(dir + " is not safe to use: " + why);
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
