// Paths as the layer uses them: Windows-style separators turned into
// slashes, and the directories the platform names.
#pragma once

#include <string>
#include <sys/stat.h>

namespace vx::kernel {

// The path with every backslash replaced by a slash.
std::string NativePath(const char *path);

// The Windows directory (without a trailing separator), created when missing.
std::string WindowsDirectory();

// The directory of the running program (without a trailing separator).
std::string ProgramDirectory();

// The temporary directory ($TMPDIR or /tmp), ending with a slash.
std::string TempDirectory();

bool IsDirectory(const std::string &path);
bool IsRegularFile(const std::string &path);

// Opens a regular file (or a link to one) with the open(2) flags, without
// ever waiting: anything else (a FIFO, a socket, a device) fails at once
// with ENOENT, a directory with EISDIR. The descriptor (blocking again) and
// the file's stat, or -1 with errno. The one check every file open of the
// layer goes through.
int OpenRegularFile(const std::string &native_path, int flags, struct stat *st);

// Creates the directory and its missing parents.
bool MakeDirectories(const std::string &path);

} // namespace vx::kernel
