// Paths as the layer uses them: Windows-style separators turned into
// slashes, and the directories the platform names.
#pragma once

#include <string>
#include <sys/stat.h>

namespace vx::kernel {

// The path with every backslash replaced by a slash.
std::string NativePath(const char *path);

// The Windows directory (without a trailing separator), created when missing:
// $VEXMOOR_WINDIR, else $XDG_DATA_HOME/vexmoor, else in the home directory.
// Empty, said once on stderr, when there is none or another user could
// change it.
std::string WindowsDirectory();

// $HOME, else the home directory the user database gives when it exists;
// empty when none.
std::string HomeDirectory();

// True when no other user can change `path`, the directories above it or
// where its links lead: all belong to this user or to root, and only
// sticky directories above it are writable by others.
bool OnlyOursToChange(const std::string &path);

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
