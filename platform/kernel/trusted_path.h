// Whether a path is one no other user can change: the rule for the Windows
// directory (its settings files are read as the player's) and for every
// program the layer starts. As OpenSSH's StrictModes and git's
// safe.directory, with the user-private groups distributions make:
// 1. The path, each directory above it and where its links lead are judged, a link as a link (WhyNotOurs).
// 2. Each belongs to this user or root; any other owner is another user (TrustedOwner).
// 3. In a user namespace the overflow uid shows root or another user outside the map, or an id it maps (ThisNamespace).
// 4. There it is trusted only where root's can stand: above this user's own (TrustedOwner, WhyNotOursAllTheWay).
// 5. None may be written by every user but a sticky directory on the way, as /tmp (WhyNotOursAllTheWay).
// 6. A group may write only if it is the owner's: his primary one or one that lists him (OwnersGroup).
// 7. For a player without an entry, the group he runs with, if no group entry names it (OwnersGroup).
// 8. That group lists no other member than root, and is not the namespace's overflow gid (OwnersGroup).
// 9. No other user than root has it as primary group, as one walk of the user database shows (Databases::OthersHave).
// 10. The walk misses users a directory service does not list, and players without an entry (Databases::OthersHave).
// 11. An access list's writers are judged as owner and group are; its overflow uid is no root (WhyGroupCanWrite).
// 12. The databases are asked only about a group that may write: walked once, at the first, once per id (Databases).
// 13. A refusal names what fails, why, and what mends it (Judge).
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
