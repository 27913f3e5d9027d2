/*
 * Splits the string in one pass, walking a pointer and a quoted flag. Spaces and tabs end an
 * argument only while the flag is off, and quotes are dropped from the text they surround.
 */
#include "shell/command_line.h"

namespace vx::shell {

std::vector<std::string> SplitCommandLine(const char *line)
{
    std::vector<std::string> args;
    if (!line)
        return args;
    const char *p = line;
    for (;;) {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (!*p)
            break;
        std::string arg;
        bool quoted = false;
        while (*p && (quoted || (*p != ' ' && *p != '\t'))) {
            // A run of backslashes is counted before its meaning is known. For example, three
            // backslashes then a quote give one backslash and a literal quote, and four then a
            // quote give two backslashes and toggle quoting.
            if (*p == '\\') {
                size_t slashes = 0;
                while (*p == '\\') {
                    ++slashes;
                    ++p;
                }
                if (*p == '"') {
                    arg.append(slashes / 2, '\\');
                    if (slashes % 2) {
                        arg += '"';
                        ++p;
                    }
                } else {
                    arg.append(slashes, '\\');
                }
            } else if (*p == '"') {
                // Inside quotes, "" yields one quote and quoting stays on, so "a""b" gives a"b.
                // Anywhere else a quote only toggles the flag.
                if (quoted && p[1] == '"') {
                    arg += '"';
                    p += 2;
                } else {
                    quoted = !quoted;
                    ++p;
                }
            } else {
                arg += *p++;
            }
        }
        // An argument made only of quotes, as "", is still pushed, as an empty string.
        args.push_back(arg);
    }
    return args;
}

} // namespace vx::shell
