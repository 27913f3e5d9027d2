// Paths as the layer uses them: Windows-style separators turned into
// slashes, and the directories the platform names.
#pragma once

#include <string>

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

// Creates the directory and its missing parents.
bool MakeDirectories(const std::string &path);

} // namespace vx::kernel
