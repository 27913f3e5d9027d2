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
// user alone when missing: $VEXMOOR_WINDIR (a relative one from the
// working directory), else $XDG_DATA_HOME/vexmoor (a relative XDG_DATA_HOME
// counts as unset), else in the home directory; always absolute. Empty,
// said once on stderr with what the player can do, when there is none,
// its name holds a line break, or another user could change it (then
// nothing is made either): the rule of trusted_path.h.
std::string WindowsDirectory();

// $HOME, else the home directory the user database gives when it exists;
// empty when none.
std::string HomeDirectory();

// `path` from the working directory when relative; empty when that cannot
// be found.
std::string AbsolutePath(const std::string &path);

// The directory `path` names its last part in ("/" for one at the root).
std::string ParentDirectory(const std::string &path);

std::string WithoutTrailingSlash(std::string path);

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
