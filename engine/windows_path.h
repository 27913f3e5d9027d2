// Paths of files in the Windows directory: the directory followed by a
// fixed name that begins with a backslash, never truncated; empty when there
// is no Windows directory.
#pragma once

#include <string>

std::string WindowsFilePath(const char *name);
