// The choice between a new file and the file itself is vim's with
// backupcopy=auto: a file of more than one name is written in place, and
// so is one whose owner and group do not carry over to a file made beside
// it, tried on a real file and looked at after. Here the file tried is
// the new file itself, the owner must already be the saver, and all the
// system shows of a file is looked at.
#include "kernel/save_whole.h"

#include <acl/libacl.h>
#include <algorithm>
#include <attr/libattr.h>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/limits.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "kernel/paths.h"

namespace vx::kernel {
namespace {

// The file that fopen(path, "wb") writes: `path` with the symbolic links
// of its last part followed, also to a file that is not there yet. Empty
// when the links go round.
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

std::string DirectoryOf(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string &path) { return path.substr(path.find_last_of('/') + 1); }

// The names a save gives its new file: "<file>.<process>.<attempt>.tmp",
// the next where one is there.
std::string SaveName(const std::string &target, int attempt)
{
    return target + "." + std::to_string(getpid()) + "." + std::to_string(attempt) + ".tmp";
}

bool IsSaveName(const std::string &name, const std::string &file_name)
{
    const std::string head = file_name + ".", tail = ".tmp", digits = "0123456789";
    if (name.size() < head.size() + 3 + tail.size() || name.compare(0, head.size(), head) != 0 ||
        name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    const std::string numbers = name.substr(head.size(), name.size() - head.size() - tail.size());
    const size_t dot = numbers.find_first_not_of(digits);
    return dot != 0 && dot != std::string::npos && numbers[dot] == '.' && dot + 1 < numbers.size() &&
           numbers.find_first_not_of(digits, dot + 1) == std::string::npos;
}

bool SameFile(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool OwnSingleFile(const struct stat &st) { return S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink == 1; }

// Removes what the saver's killed saves left beside `target`: a file of a
// save's name, his own, of one name, that no live save holds locked.
void RemoveLeftovers(const std::string &target)
{
    DIR *dir = opendir(DirectoryOf(target).c_str());
    if (!dir)
        return;
    const std::string file_name = NameOf(target);
    while (const dirent *entry = readdir(dir)) {
        // Nothing else is opened: opening a device may act on it.
        struct stat named, opened;
        if (!IsSaveName(entry->d_name, file_name) ||
            fstatat(dirfd(dir), entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !OwnSingleFile(named))
            continue;
        // A killed save's file has the settings file's mode, which may let
        // its owner only write (0200).
        int fd = -1;
        for (const int access : {O_RDONLY, O_WRONLY})
            if (fd < 0)
                fd = openat(dirfd(dir), entry->d_name, access | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        // Looked at once locked: meanwhile a live save may have made a file
        // of that name.
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &opened) == 0 && OwnSingleFile(opened) &&
            fstatat(dirfd(dir), entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(named, opened))
            unlinkat(dirfd(dir), entry->d_name, 0);
        close(fd);
    }
    closedir(dir);
}

// A new file beside `target` with a save's name (`name`), locked.
struct NewFile {
    int fd = -1;
    std::string name;
};

NewFile MakeNewFile(const std::string &target, mode_t mode)
{
    NewFile file;
    for (int attempt = 0; attempt < 100; ++attempt) {
        file.name = SaveName(target, attempt);
        file.fd = open(file.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (file.fd < 0 && errno == EEXIST)
            continue;
        if (file.fd < 0)
            break;
        // Another save may have taken it for a leftover before the lock.
        struct stat named, opened;
        flock(file.fd, LOCK_EX);
        if (fstat(file.fd, &opened) == 0 && lstat(file.name.c_str(), &named) == 0 && SameFile(named, opened))
            return file;
        close(file.fd);
        file.fd = -1;
    }
    file.name.clear();
    return file;
}

void Discard(NewFile &file)
{
    const int error = errno;
    unlink(file.name.c_str());
    close(file.fd);
    errno = error;
}

bool WriteAll(int fd, const std::string &bytes)
{
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The whole new file takes the name `target`: in place of the file there
// (`replace`), or else only where no name is (EEXIST where one is).
bool GiveName(NewFile &file, const std::string &target, bool replace)
{
    if (replace) {
        if (rename(file.name.c_str(), target.c_str()) != 0)
            return false;
    } else if (renameat2(AT_FDCWD, file.name.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
        // A file system that cannot rename so: a second name, then the
        // save's own one goes.
        if ((errno != EINVAL && errno != ENOSYS) || link(file.name.c_str(), target.c_str()) != 0)
            return false;
        unlink(file.name.c_str());
    }
    file.name.clear();
    // The new name lasts once its directory is on the disk.
    const int dir = open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

// All the system shows of an open file but its bytes and times: owner,
// group, mode, inode flags, and each extended attribute (an access list
// is one) with its value, in any order. A question the system does not
// answer shows its error.
std::vector<std::string> Shown(int fd)
{
    std::vector<std::string> shown;
    struct stat st;
    shown.push_back(fstat(fd, &st) != 0 ? "no stat " + std::to_string(errno)
                                        : std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) + " " +
                                              std::to_string(st.st_mode));
    int flags = 0;
    shown.push_back(ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 ? "flags " + std::to_string(flags)
                                                            : "no flags " + std::to_string(errno));
    std::vector<char> names(XATTR_LIST_MAX), value(XATTR_SIZE_MAX);
    const ssize_t listed = flistxattr(fd, names.data(), names.size());
    if (listed < 0)
        shown.push_back("no attributes " + std::to_string(errno));
    const size_t attributes = shown.size();
    for (ssize_t at = 0; at < listed; at += static_cast<ssize_t>(strlen(&names[at])) + 1) {
        const ssize_t n = fgetxattr(fd, &names[at], value.data(), value.size());
        shown.push_back(std::string(&names[at]) + '\0' +
                        (n < 0 ? "unread " + std::to_string(errno) : std::string(value.data(), n)));
    }
    std::sort(shown.begin() + attributes, shown.end());
    return shown;
}

enum class Outcome { kReplaced, kFailed, kInPlace };

// Replaces `target`, open as `old` (`old_st`), by a new file that shows
// all the old one does; kInPlace where it cannot.
Outcome Replace(const std::string &target, int old, const struct stat &old_st, const std::string &bytes)
{
    // For this user alone until it has the old file's group and mode.
    NewFile file = MakeNewFile(target, 0600);
    if (file.fd < 0)
        return errno == EACCES || errno == EPERM ? Outcome::kInPlace : Outcome::kFailed;
    if (!WriteAll(file.fd, bytes)) {
        Discard(file);
        return Outcome::kFailed;
    }
    // The group before the mode, which a change of group may cut.
    const bool copied = fchown(file.fd, old_st.st_uid, old_st.st_gid) == 0 &&
                        perm_copy_fd(target.c_str(), old, file.name.c_str(), file.fd, nullptr) == 0 &&
                        attr_copy_fd(target.c_str(), old, file.name.c_str(), file.fd, nullptr, nullptr) == 0;
    if (!copied || Shown(file.fd) != Shown(old)) {
        Discard(file);
        return Outcome::kInPlace;
    }
    if (fsync(file.fd) != 0) {
        Discard(file);
        return Outcome::kFailed;
    }
    // A name that cannot be replaced (a file mounted there) is written in
    // place.
    if (!GiveName(file, target, true)) {
        Discard(file);
        return Outcome::kInPlace;
    }
    close(file.fd);
    return Outcome::kReplaced;
}

} // namespace

bool SaveWhole(const std::string &native_path, const std::string &bytes)
{
    const std::string target = WriteTarget(native_path);
    if (target.empty()) {
        errno = ELOOP;
        return false;
    }
    RemoveLeftovers(target);
    // Again where another save made the file or replaced it meanwhile: the
    // file written is the one then there.
    for (int attempt = 0; attempt < 100; ++attempt) {
        struct stat st;
        const int fd = OpenRegularFile(target, O_WRONLY, &st);
        if (fd >= 0 && st.st_nlink == 0) {
            close(fd);
            continue;
        }
        if (fd >= 0) {
            Outcome outcome = Outcome::kInPlace;
            if (st.st_nlink == 1 && st.st_uid == geteuid())
                outcome = Replace(target, fd, st, bytes);
            bool saved = outcome == Outcome::kReplaced;
            // As "wb" writes into the file it opened.
            if (outcome == Outcome::kInPlace)
                saved = ftruncate(fd, 0) == 0 && WriteAll(fd, bytes);
            return close(fd) == 0 && saved;
        }
        // Not a file "wb" opens, or no file at all, whatever is there.
        struct stat there;
        if (errno != ENOENT || lstat(target.c_str(), &there) == 0)
            return false;
        NewFile file = MakeNewFile(target, 0666);
        if (file.fd < 0)
            return false;
        if (WriteAll(file.fd, bytes) && fsync(file.fd) == 0 && GiveName(file, target, false)) {
            close(file.fd);
            return true;
        }
        Discard(file);
        if (errno != EEXIST)
            return false;
    }
    return false;
}

} // namespace vx::kernel
