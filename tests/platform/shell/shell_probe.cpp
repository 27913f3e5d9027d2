// Started by the shell tests: writes the arguments it was given, one a
// line, then what it was started with (started_with.h), to the file that
// VX_SHELL_PROBE_OUT names (written whole, then renamed, so a reader never
// sees half of it).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/started_with.h"

int main(int argc, char **argv)
{
    const char *out = std::getenv("VX_SHELL_PROBE_OUT");
    if (!out)
        return 1;
    std::string unfinished = std::string(out) + ".tmp";
    FILE *f = std::fopen(unfinished.c_str(), "w");
    if (!f)
        return 1;
    std::fprintf(f, "%d\n", argc);
    for (int i = 0; i < argc; ++i)
        std::fprintf(f, "%s\n", argv[i]);
    WriteStartedWith(f);
    std::fclose(f);
    return std::rename(unfinished.c_str(), out) == 0 ? 0 : 1;
}
