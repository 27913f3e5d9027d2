#include "kernel/paths.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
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

namespace {

// A number from a /proc file, or `otherwise` when it cannot be read.
unsigned long ProcNumber(const char *file, unsigned long otherwise)
{
    unsigned long value = otherwise;
    if (FILE *f = fopen(file, "re")) {
        if (fscanf(f, "%lu", &value) != 1)
            value = otherwise;
        fclose(f);
    }
    return value;
}

// Whether this namespace's map (/proc/self/uid_map or gid_map) holds `id`;
// true when the map cannot be read, so that without /proc every id stands
// for a user of its own.
bool Mapped(const char *map_file, unsigned long id)
{
    FILE *f = fopen(map_file, "re");
    if (!f)
        return true;
    unsigned long inside, outside, count;
    bool mapped = false;
    while (!mapped && fscanf(f, "%lu %lu %lu", &inside, &outside, &count) == 3)
        mapped = id >= inside && id - inside < count;
    fclose(f);
    return mapped;
}

// An owner that a user namespace shows for what it does not map (files of
// root and the system outside a sandbox that maps only the player): the
// overflow id, while the map does not hold it. Outside a namespace the
// map holds every id, and the overflow uid is the real nobody.
bool OutsideTheMap(uid_t uid)
{
    return uid == ProcNumber("/proc/sys/kernel/overflowuid", 65534) && !Mapped("/proc/self/uid_map", uid);
}

bool GroupOutsideTheMap(gid_t gid)
{
    return gid == ProcNumber("/proc/sys/kernel/overflowgid", 65534) && !Mapped("/proc/self/gid_map", gid);
}

bool TrustedOwner(uid_t uid) { return uid == geteuid() || uid == 0 || OutsideTheMap(uid); }

// The group database's entry for `gid`, kept in `buffer`; null when there
// is none.
group *GroupEntry(gid_t gid, group &entry, std::vector<char> &buffer)
{
    const long hint = sysconf(_SC_GETGR_R_SIZE_MAX);
    buffer.resize(hint > 0 ? static_cast<size_t>(hint) : 16384);
    group *found = nullptr;
    while (getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 24))
        buffer.resize(buffer.size() * 2);
    return found;
}

// Whether nobody but this user or root can be in group `gid`, as far as the
// databases tell. A group with an entry counts when it is named after this
// user (as adduser makes one per user) or is root's, and lists no other
// member; a gid without an entry (a player run with a bare uid and gid)
// only when it is this process's own group or this user's primary one.
// Either way no other user may have it as primary group. A group a
// namespace does not map is anyone's.
bool OnlyTrustedInGroup(gid_t gid)
{
    if (GroupOutsideTheMap(gid))
        return false;
    passwd user_entry;
    std::vector<char> user_buffer;
    const passwd *me = OwnUserEntry(user_entry, user_buffer);
    const std::string my_name = me && me->pw_name ? me->pw_name : "";
    group group_entry;
    std::vector<char> group_buffer;
    if (const group *found = GroupEntry(gid, group_entry, group_buffer)) {
        if (gid != 0 && (my_name.empty() || my_name != found->gr_name))
            return false;
        for (char **member = found->gr_mem; member && *member; ++member)
            if (*member != my_name && std::string(*member) != "root")
                return false;
    } else if (gid != getegid() && (!me || gid != me->pw_gid)) {
        return false;
    }
    // Nobody else's primary group: the user database walked whole, which
    // keeps one state for the process.
    static std::mutex walk;
    std::lock_guard<std::mutex> hold(walk);
    bool alone = true;
    setpwent();
    while (const passwd *user = getpwent())
        if (user->pw_gid == gid && user->pw_uid != geteuid() && user->pw_uid != 0) {
            alone = false;
            break;
        }
    endpwent();
    return alone;
}

std::string GroupName(gid_t gid)
{
    group entry;
    std::vector<char> buffer;
    const group *found = GroupEntry(gid, entry, buffer);
    const std::string number = "gid " + std::to_string(gid);
    return found && found->gr_name ? std::string(found->gr_name) + " (" + number + ")" : number;
}

uint32_t Little(const unsigned char *p, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// Why a group may write `at` (its group write bit is set): the owning
// group, or where an access list stands behind that bit (it is then the
// list's mask), every user and group the list lets write. Empty when only
// trusted users can.
std::string WhyGroupCanWrite(const std::string &at, const struct stat &st)
{
    const std::string others = ", which other users can be in";
    unsigned char list[4096];
    const ssize_t size = lgetxattr(at.c_str(), "system.posix_acl_access", list, sizeof list);
    if (size < 0) {
        if (errno != ENODATA && errno != ENOTSUP)
            return at + " may be writable by others: its access list cannot be read";
        return OnlyTrustedInGroup(st.st_gid) ? "" : at + " can be written by group " + GroupName(st.st_gid) + others;
    }
    // A version, then entries of tag, permissions and id.
    enum { kUser = 2, kOwningGroup = 4, kGroup = 8 };
    const uint32_t kWrite = 2;
    if (size < 4 || Little(list, 4) != 2 || (size - 4) % 8 != 0)
        return at + " may be writable by others: its access list is not one this program reads";
    for (ssize_t at_entry = 4; at_entry < size; at_entry += 8) {
        const uint32_t tag = Little(list + at_entry, 2), perms = Little(list + at_entry + 2, 2);
        const uint32_t id = Little(list + at_entry + 4, 4);
        if (!(perms & kWrite))
            continue;
        // Named there, an owner outside a namespace's map is anyone.
        if (tag == kUser && id != geteuid() && id != 0)
            return at + " can be written by another user (uid " + std::to_string(id) + "), its access list says";
        if ((tag == kGroup && !OnlyTrustedInGroup(id)) || (tag == kOwningGroup && !OnlyTrustedInGroup(st.st_gid)))
            return at + " can be written by group " + GroupName(tag == kGroup ? id : st.st_gid) + others;
    }
    return "";
}

// Walks from `path` up to the root without following links; each step is
// looked at in itself (a link as a link). Why another user could change
// one of them, or empty when none can. `end` is whether `path` is what is
// used (which nobody else may write, sticky or not) rather than a
// directory gone through.
std::string WhyNotOursAllTheWay(const std::string &path, bool end)
{
    std::string at = WithoutTrailingSlash(path);
    for (bool last = end;; last = false) {
        struct stat st;
        if (lstat(at.c_str(), &st) != 0)
            return at + " cannot be looked at (" + strerror(errno) + ")";
        if (!TrustedOwner(st.st_uid))
            return at + " belongs to another user (uid " + std::to_string(st.st_uid) + ")";
        // In a sticky directory others can neither move nor remove what is
        // ours: it may be gone through whoever writes it.
        const bool sticky_way = !last && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX);
        if (!S_ISLNK(st.st_mode) && !sticky_way) {
            if (st.st_mode & S_IWOTH)
                return at + " can be written by every user" +
                       (S_ISDIR(st.st_mode) && !(st.st_mode & S_ISVTX) ? " and is not sticky" : "");
            if (st.st_mode & S_IWGRP) {
                const std::string why = WhyGroupCanWrite(at, st);
                if (!why.empty())
                    return why;
            }
        }
        if (at == "/")
            return std::string();
        at = Parent(at);
    }
}

// The same for `path` as named and for where its links lead.
std::string WhyNotOurs(const std::string &path, bool end)
{
    const std::string absolute = Absolute(path);
    if (absolute.empty())
        return path + " cannot be found from the working directory";
    std::string why = WhyNotOursAllTheWay(absolute, end);
    if (!why.empty())
        return why;
    char real[PATH_MAX];
    if (!realpath(absolute.c_str(), real))
        return absolute + " cannot be followed (" + strerror(errno) + ")";
    return WhyNotOursAllTheWay(real, end);
}

// Says once on stderr why there is no Windows directory.
void Refuse(const std::string &why)
{
    static std::mutex lock;
    static std::string said;
    std::lock_guard<std::mutex> hold(lock);
    if (why == said)
        return;
    said = why;
    fprintf(stderr, "%s: no Windows directory: %s\n", program_invocation_short_name, why.c_str());
}

} // namespace

bool OnlyOursToChange(const std::string &path, std::string *why)
{
    const std::string problem = WhyNotOurs(path, true);
    if (why)
        *why = problem;
    return problem.empty();
}

std::string WindowsDirectory()
{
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
            Refuse("this user has no home directory (HOME is unset and the user database names none that exists)");
            return std::string();
        }
        dir = home + "/.local/share/vexmoor";
    }
    dir = WithoutTrailingSlash(dir);
    // Files there are read as the player's and programs started from there,
    // and nothing is made where another user could change it.
    if (!IsDirectory(dir)) {
        std::string there = Absolute(dir);
        struct stat st;
        while (there.size() > 1 && lstat(there.c_str(), &st) != 0 && errno == ENOENT)
            there = Parent(there);
        if (const std::string why = WhyNotOurs(there, false); !why.empty()) {
            Refuse(dir + " is not safe to use: " + why);
            return std::string();
        }
        MakeDirectories(dir);
        if (!IsDirectory(dir)) {
            Refuse(dir + " cannot be made");
            return std::string();
        }
    }
    if (const std::string why = WhyNotOurs(dir, true); !why.empty()) {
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
