// Splitting a parameter string into arguments the way the platform's
// run-time library splits a program's command line.
#pragma once

#include <string>
#include <vector>

namespace vx::shell {

// Spaces and tabs separate arguments outside double quotes; 2n
// backslashes before a quote give n backslashes and the quote opens or
// closes quoting, 2n+1 give n backslashes and a literal quote; inside
// quotes, "" is a literal quote. Other backslashes are kept as they are.
std::vector<std::string> SplitCommandLine(const char *line);

} // namespace vx::shell
