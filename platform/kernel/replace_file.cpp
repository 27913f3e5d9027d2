// What a whole-file replace needs to know and make: where "wb" writes, a
// new file with the old one's access, the names beside it.
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kernel/file_handle.h"
#include "kernel/paths.h"

namespace vx::kernel {

std::string WriteTarget(const std::string &native_path)
{
    std::string at = native_path;
    // The system follows 40 links in one path and refuses the 41st: the
    // 41st read still finds the file at the end of a chain of 40.
    for (int links = 0; links <= 40; ++links) {
        char target[PATH_MAX];
        const ssize_t n = readlink(at.c_str(), target, sizeof target - 1);
        // No link (or nothing there): the file itself.
        if (n < 0)
            return at;
        std::string next(target, static_cast<size_t>(n));
        const size_t slash = at.find_last_of('/');
        if (next.empty() || (next[0] != '/' && slash != std::string::npos))
            next = at.substr(0, slash + 1) + next;
        at = next;
    }
    return std::string();
}

bool MakeFileLike(const std::string &path, const std::string &like)
{
    struct stat old;
    const bool replaces = stat(like.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    // For this user alone until it has the old file's access.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, replaces ? 0600 : 0666);
    if (fd < 0) {
        SetErrorFromErrno();
        return false;
    }
    if (replaces) {
        // The owner before the mode, which a change of owner may cut; the
        // group alone where the owner cannot be given, else this user's.
        const bool given = fchown(fd, old.st_uid, old.st_gid) == 0 || fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0;
        static_cast<void>(given);
        fchmod(fd, old.st_mode & 0777);
    }
    close(fd);
    return true;
}

std::vector<std::string> NamesIn(const std::string &dir)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (const dirent *entry = readdir(d)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(d);
    }
    return names;
}

} // namespace vx::kernel
