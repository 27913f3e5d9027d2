// Whether a path is one no other user can change: the rule for the Windows
// directory (its settings files are read as the player's) and for every
// program the layer starts.
//
// As OpenSSH's StrictModes and git's safe.directory judge: the path, each
// directory above it and where its links lead, each looked at in itself (a
// link as a link), belongs to this user or to root, and neither every user
// nor a group may write it, except that anyone may write a sticky directory
// on the way (as /tmp: nobody else can move or remove what is ours there),
// and a group may write where it is the owner's own, as distributions allow
// for user-private groups: the owner's primary group listing no member but
// him, or a group that lists him alone (root, who may write anything, may be
// listed too). A player with no database entry (started as a bare uid and
// gid) has the process's own group as his when no group entry names it.
// Where an access list stands, each user and group it lets write (under its
// mask) is judged as an owner and a group are. No other user may have that
// group as primary group, which only a walk of the user database shows: it
// misses users a directory service does not list, and bare players. The
// databases are asked only about a group that may write, once per process
// for each id, and walked once. Inside a user namespace (a uid_map other than the
// identity), an owner shown as the overflow uid stands for what the map
// does not hold, root or another user outside, or, where the map holds that
// id too (toolbox, distrobox and rootless podman map a subordinate range of
// the player's), an id of the player's own range: the system cannot tell
// which, and the rule trusts it where root's directories stand, above this
// user's own, never below one. A group shown as the overflow
// gid is nobody's known group and may not write. Any other owner than this
// user and root is another user, inside a namespace as outside; outside
// any namespace the overflow uid is the real nobody, another user.
#pragma once

#include <string>

namespace vx::kernel {

// Whether `path` (a directory, or a program to start) may be used, as the
// rule above says. Else false, and `why` (when given) names the file or
// directory that fails, why, and what mends it, then `otherwise` (what else
// the player can do), as "/tmp/x can be written by every user: chmod o-w
// /tmp/x, or set VEXMOOR_WINDIR to a directory of your own".
bool OnlyOursToChange(const std::string &path, std::string *why = nullptr, const std::string &otherwise = "");

// The same for a directory to make something in: it is gone through, so it
// may be sticky and writable by everyone.
bool OnlyOursToMakeIn(const std::string &dir, std::string *why = nullptr, const std::string &otherwise = "");

} // namespace vx::kernel
