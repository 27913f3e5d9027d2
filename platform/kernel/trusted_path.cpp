#include "kernel/trusted_path.h"

#include <acl/libacl.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <map>
#include <mutex>
#include <pwd.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "kernel/paths.h"

namespace vx::kernel {
namespace {

// What this process's user namespace shows.
struct Namespace {
    bool inside = false; // a uid_map other than the identity
    uid_t overflow_uid = 65534;
    gid_t overflow_gid = 65534;
};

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

// Without /proc it counts as no namespace: every id is a user of its own.
Namespace ThisNamespace()
{
    Namespace ns;
    if (FILE *f = fopen("/proc/self/uid_map", "re")) {
        unsigned long inside, outside, count;
        int lines = 0;
        bool identity = false;
        while (fscanf(f, "%lu %lu %lu", &inside, &outside, &count) == 3)
            identity = ++lines == 1 && inside == 0 && outside == 0 && count == 4294967295ul;
        fclose(f);
        ns.inside = lines > 0 && !(identity && lines == 1);
    }
    ns.overflow_uid = static_cast<uid_t>(ProcNumber("/proc/sys/kernel/overflowuid", 65534));
    ns.overflow_gid = static_cast<gid_t>(ProcNumber("/proc/sys/kernel/overflowgid", 65534));
    return ns;
}

// What the rule needs of a database entry.
struct UserFacts {
    bool found = false;
    gid_t gid = 0;
    std::string name;
};
struct GroupFacts {
    bool found = false;
    std::string name;
    std::vector<std::string> members;
};

// Calls getpwuid_r or getgrgid_r with a buffer that grows until it fits.
template <typename Entry, typename Call>
Entry *Lookup(Entry &entry, std::vector<char> &buffer, Call call)
{
    buffer.resize(16384);
    Entry *found = nullptr;
    while (call(&entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 24))
        buffer.resize(buffer.size() * 2);
    return found;
}

// Each answer of the databases, asked once per process (a child forked
// after it may have other databases mounted, and asks again).
class Databases {
public:
    UserFacts User(uid_t uid)
    {
        std::lock_guard<std::mutex> hold(lock_);
        Renew();
        // The first user asked about owns a group that may write, which
        // the walk may have to judge: it finds him on the way.
        Walk(uid);
        auto known = users_.find(uid);
        if (known != users_.end())
            return known->second;
        UserFacts facts;
        passwd entry;
        std::vector<char> buffer;
        if (const passwd *found = Lookup(entry, buffer, [uid](passwd *e, char *b, size_t n, passwd **r) {
                return getpwuid_r(uid, e, b, n, r);
            })) {
            facts = {true, found->pw_gid, found->pw_name ? found->pw_name : ""};
        }
        return users_[uid] = facts;
    }

    GroupFacts Group(gid_t gid)
    {
        std::lock_guard<std::mutex> hold(lock_);
        Renew();
        auto known = groups_.find(gid);
        if (known != groups_.end())
            return known->second;
        GroupFacts facts;
        group entry;
        std::vector<char> buffer;
        if (const group *found = Lookup(entry, buffer, [gid](group *e, char *b, size_t n, group **r) {
                return getgrgid_r(gid, e, b, n, r);
            })) {
            facts.found = true;
            facts.name = found->gr_name ? found->gr_name : "";
            for (char **member = found->gr_mem; member && *member; ++member)
                facts.members.push_back(*member);
        }
        return groups_[gid] = facts;
    }

    // Whether a user other than `owner` and root has `gid` as primary
    // group. No group entry need list him, so only a walk of the whole
    // user database shows it.
    bool OthersHave(gid_t gid, uid_t owner)
    {
        std::lock_guard<std::mutex> hold(lock_);
        Renew();
        Walk(owner);
        for (const auto &[primary, uid] : primaries_)
            if (primary == gid && uid != owner)
                return true;
        return false;
    }

private:
    // Walks the user database once, keeping each user's primary group but
    // root's, and the entry of `uid` where it is the first with his id.
    void Walk(uid_t uid)
    {
        if (walked_)
            return;
        walked_ = true;
        setpwent();
        while (const passwd *user = getpwent()) {
            if (user->pw_uid == uid && !users_.count(uid))
                users_[uid] = {true, user->pw_gid, user->pw_name ? user->pw_name : ""};
            if (user->pw_uid != 0)
                primaries_.push_back({user->pw_gid, user->pw_uid});
        }
        endpwent();
    }

    void Renew()
    {
        if (pid_ == getpid())
            return;
        pid_ = getpid();
        users_.clear();
        groups_.clear();
        walked_ = false;
        primaries_.clear();
    }

    std::mutex lock_;
    pid_t pid_ = 0;
    std::map<uid_t, UserFacts> users_;
    std::map<gid_t, GroupFacts> groups_;
    bool walked_ = false;
    std::vector<std::pair<gid_t, uid_t>> primaries_; // each user's but root's
};

Databases &TheDatabases()
{
    static Databases databases;
    return databases;
}

std::string GroupName(gid_t gid)
{
    const GroupFacts group = TheDatabases().Group(gid);
    const std::string number = "gid " + std::to_string(gid);
    return group.name.empty() ? number : group.name + " (" + number + ")";
}

// Whether `uid` may own what is judged. Inside a namespace the overflow
// uid may be root outside the map: it is trusted where a directory of
// root's can stand (`roots_place`).
bool TrustedOwner(uid_t uid, const Namespace &ns, bool roots_place)
{
    return uid == geteuid() || uid == 0 || (ns.inside && uid == ns.overflow_uid && roots_place);
}

// Whether group `gid` is the own of `owner` (who is trusted): his primary
// group or one that lists him, listing nobody but him and root, and no
// other user's primary group; for the player without an entry, the
// process's group when no entry names it.
bool OwnersGroup(gid_t gid, uid_t owner, const Namespace &ns)
{
    if (ns.inside && gid == ns.overflow_gid)
        return false;
    const UserFacts user = TheDatabases().User(owner);
    const GroupFacts group = TheDatabases().Group(gid);
    bool lists_him = false;
    for (const std::string &member : group.members) {
        if (user.found && member == user.name)
            lists_him = true;
        else if (member != "root")
            return false;
    }
    const bool his = user.found ? user.gid == gid || lists_him
                                : !group.found && owner == geteuid() && gid == getegid();
    return his && !TheDatabases().OthersHave(gid, owner);
}

// A name as the shell takes it, quoted when it must be.
std::string ShellWord(const std::string &name)
{
    if (!name.empty() && name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_/.,:+@%=-") ==
                             std::string::npos)
        return name;
    std::string quoted = "'";
    for (char c : name)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// What fails and the command that mends it (empty when none the player
// can give); both empty when nothing fails.
struct Finding {
    std::string why, fix;
};

// Who besides the owner may write `at`, whose group write bit is set: the
// owning group, or, where an access list stands behind that bit (it is then
// the list's mask), each user and group the list lets write.
Finding WhyGroupCanWrite(const std::string &at, const struct stat &st, const Namespace &ns)
{
    acl_t list = acl_get_file(at.c_str(), ACL_TYPE_ACCESS);
    // A file system without access lists: the mode bits are all there is.
    if (!list && (errno == ENOTSUP || errno == ENOSYS))
        list = acl_from_mode(st.st_mode);
    if (!list)
        return {at + " may be writable by others: its access list cannot be read (" + strerror(errno) + ")", ""};
    const auto writes = [](acl_entry_t entry) {
        acl_permset_t permissions;
        return acl_get_permset(entry, &permissions) == 0 && acl_get_perm(permissions, ACL_WRITE) == 1;
    };
    bool mask_writes = true;
    acl_entry_t entry;
    for (int which = ACL_FIRST_ENTRY; acl_get_entry(list, which, &entry) == 1; which = ACL_NEXT_ENTRY)
        if (acl_tag_t tag; acl_get_tag_type(entry, &tag) == 0 && tag == ACL_MASK)
            mask_writes = writes(entry);
    Finding found;
    for (int which = ACL_FIRST_ENTRY; found.why.empty() && mask_writes && acl_get_entry(list, which, &entry) == 1;
         which = ACL_NEXT_ENTRY) {
        acl_tag_t tag;
        if (acl_get_tag_type(entry, &tag) != 0 || !writes(entry))
            continue;
        if (tag == ACL_GROUP_OBJ && !OwnersGroup(st.st_gid, st.st_uid, ns)) {
            found = {at + " can be written by group " + GroupName(st.st_gid) +
                         ", which other users can be in",
                     "chmod g-w " + ShellWord(at)};
        } else if (tag == ACL_USER || tag == ACL_GROUP) {
            void *qualifier = acl_get_qualifier(entry);
            if (!qualifier)
                continue;
            const unsigned id = tag == ACL_USER ? *static_cast<uid_t *>(qualifier) : *static_cast<gid_t *>(qualifier);
            acl_free(qualifier);
            const std::string letter = tag == ACL_USER ? "u:" : "g:";
            const std::string fix = "setfacl -x " + letter + std::to_string(id) + " " + ShellWord(at);
            // A list shows an id the namespace does not map as -1, so the
            // overflow uid there is one it maps, never root outside.
            if (tag == ACL_USER && !TrustedOwner(id, ns, false))
                found = {at + " can be written by another user (uid " + std::to_string(id) + "), its access list says", fix};
            else if (tag == ACL_GROUP && !OwnersGroup(id, st.st_uid, ns))
                found = {at + " can be written by group " + GroupName(id) + ", its access list says",
                         fix};
        }
    }
    acl_free(list);
    return found;
}

// Walks from the root down to `path` without following links. `end` is
// whether `path` is what is used (which nobody else may write, sticky or
// not) rather than a directory gone through.
Finding WhyNotOursAllTheWay(const std::string &path, bool end, const Namespace &ns)
{
    std::vector<std::string> down = {WithoutTrailingSlash(path)};
    while (down.back() != "/")
        down.push_back(ParentDirectory(down.back()));
    bool below_ours = false;
    for (auto step = down.rbegin(); step != down.rend(); ++step) {
        const std::string &at = *step;
        const bool last = end && step + 1 == down.rend();
        struct stat st;
        if (lstat(at.c_str(), &st) != 0)
            return {at + " cannot be looked at (" + strerror(errno) + ")", ""};
        if (!TrustedOwner(st.st_uid, ns, !below_ours)) {
            const bool unmapped = ns.inside && st.st_uid == ns.overflow_uid;
            return {at + (unmapped ? " belongs to a user outside this user namespace" : " belongs to another user") +
                        " (uid " + std::to_string(st.st_uid) + ")" + (unmapped ? ", below a directory of yours" : ""),
                    ""};
        }
        const bool directory = S_ISDIR(st.st_mode), sticky = directory && (st.st_mode & S_ISVTX);
        if (!S_ISLNK(st.st_mode) && !(sticky && !last)) {
            if (st.st_mode & S_IWOTH) {
                if (directory && !sticky && !last)
                    return {at + " can be written by every user and is not sticky", "chmod +t " + ShellWord(at)};
                return {at + " can be written by every user", "chmod o-w " + ShellWord(at)};
            }
            if (st.st_mode & S_IWGRP) {
                Finding found = WhyGroupCanWrite(at, st, ns);
                if (!found.why.empty())
                    return found;
            }
        }
        // Below a link stands what it leads to, judged in its own place.
        below_ours = !S_ISLNK(st.st_mode) && (below_ours || st.st_uid == geteuid());
    }
    return {};
}

// The same for `path` as named and for where its links lead.
Finding WhyNotOurs(const std::string &path, bool end)
{
    const Namespace ns = ThisNamespace();
    const std::string absolute = AbsolutePath(path);
    if (absolute.empty())
        return {path + " cannot be found from the working directory", ""};
    Finding found = WhyNotOursAllTheWay(absolute, end, ns);
    if (!found.why.empty())
        return found;
    char real[PATH_MAX];
    if (!realpath(absolute.c_str(), real))
        return {absolute + " cannot be followed (" + strerror(errno) + ")", ""};
    return WhyNotOursAllTheWay(real, end, ns);
}

bool Judge(const std::string &path, bool end, std::string *why, const std::string &otherwise)
{
    const Finding found = WhyNotOurs(path, end);
    if (why) {
        *why = found.why;
        if (!found.why.empty() && !(found.fix.empty() && otherwise.empty()))
            *why += ": " + found.fix + (found.fix.empty() || otherwise.empty() ? "" : ", or ") + otherwise;
    }
    return found.why.empty();
}

} // namespace

bool OnlyOursToChange(const std::string &path, std::string *why, const std::string &otherwise)
{
    return Judge(path, true, why, otherwise);
}

bool OnlyOursToMakeIn(const std::string &dir, std::string *why, const std::string &otherwise)
{
    return Judge(dir, false, why, otherwise);
}

} // namespace vx::kernel
