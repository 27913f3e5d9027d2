#include "kernel/paths.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    // any look before; checked on what was opened.
    // New files get the mode fopen gives: what the umask leaves of 0666.
    const int fd = open(native_path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0)
        return -1;
    int error = 0;
    if (fstat(fd, st) != 0)
        error = errno;
    else if (!S_ISREG(st->st_mode))
        error = S_ISDIR(st->st_mode) ? EISDIR : ENOENT;
    if (error) {
        close(fd);
        errno = error;
        return -1;
    }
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
    return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

std::string WindowsDirectory()
{
    std::string dir;
    if (const char *windir = getenv("VEXMOOR_WINDIR"); windir && *windir)
        dir = NativePath(windir);
    else if (const char *data = getenv("XDG_DATA_HOME"); data && *data)
        dir = std::string(data) + "/vexmoor";
    else if (const char *home = getenv("HOME"); home && *home)
        dir = std::string(home) + "/.local/share/vexmoor";
    else
        dir = "/tmp/vexmoor";
    dir = WithoutTrailingSlash(dir);
    MakeDirectories(dir);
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
    if (dir != "/")
        dir += '/';
    return dir;
}

} // namespace vx::kernel
