// Paths as the layer uses them: Windows-style separators turned into
// slashes, and the directories the platform names.
#pragma once

#include <string>
#include <sys/stat.h>
#include <vector>

namespace vx::kernel {

// The path with every backslash replaced by a slash.
std::string NativePath(const char *path);

// The Windows directory (without a trailing separator), created for this
// user alone when missing: $VEXMOOR_WINDIR, else $XDG_DATA_HOME/vexmoor
// (a relative XDG_DATA_HOME counts as unset), else in the home directory.
// Empty, said once on stderr, when there is none or another user could
// change it (then nothing is made either).
std::string WindowsDirectory();

// $HOME, else the home directory the user database gives when it exists;
// empty when none.
std::string HomeDirectory();

// Whether `path` (a directory, or a program to start) may be trusted: true
// when no other user can change it, a directory above it, or where its
// links lead. Each of those belongs to this user, to root, or, inside a
// user namespace, to an owner outside its map (what such a namespace shows
// as the overflow uid). None is writable by others, but a directory above
// it may be when it is sticky (as /tmp is). The group may write where
// nobody but this user (or root) can be in the group, as the user and group
// databases tell: a user-private group (named after this user, with no
// other member, and no other user's primary group), or, without a database
// entry, this process's own group that no user's entry has as primary
// group. Else false, and `why` (when given) names the file or directory
// that fails and why, as "/tmp/x can be written by every user and is not
// sticky".
bool OnlyOursToChange(const std::string &path, std::string *why = nullptr);

// The directory of the running program (without a trailing separator).
std::string ProgramDirectory();

// The temporary directory ($TMPDIR or /tmp), ending with a slash; empty
// when none is usable.
std::string TempDirectory();

bool IsDirectory(const std::string &path);
bool IsRegularFile(const std::string &path);

// Opens a regular file (or a link to one) with the open(2) flags, without
// ever waiting: anything else (a FIFO, a socket, a device) fails at once
// with ENOENT, a directory with EISDIR. O_CREAT makes a file only where no
// name is, never through a link: a link that leads nowhere fails with ELOOP
// and makes nothing. Another user's file reached through a link (a symbolic
// link, or one name of a file with several) opens for reading only: asked
// for writing it fails with EACCES, before O_TRUNC cuts anything. The
// descriptor (blocking again) and the file's stat, or -1 with errno. The
// one check every file open of the layer goes through.
int OpenRegularFile(const std::string &native_path, int flags, struct stat *st);

// Creates the directory and its missing parents.
bool MakeDirectories(const std::string &path);

} // namespace vx::kernel
