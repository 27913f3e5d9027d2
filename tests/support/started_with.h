/* What a program was started with, for the tests of how the layer starts
 * programs: a stand-in the layer starts writes it ("fds 0 1 2", then its
 * blocked and ignored signals as /proc gives them), and the test reads it
 * back. C, for the stand-ins written in C. */
#pragma once

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static inline void WriteStartedWith(FILE *out)
{
    fprintf(out, "fds");
    DIR *fds = opendir("/proc/self/fd");
    for (struct dirent *e; fds && (e = readdir(fds));) {
        const int fd = atoi(e->d_name);
        if (e->d_name[0] != '.' && fd != dirfd(fds) && fd != fileno(out))
            fprintf(out, " %d", fd);
    }
    if (fds)
        closedir(fds);
    fprintf(out, "\n");
    FILE *status = fopen("/proc/self/status", "r");
    char line[256];
    while (status && fgets(line, sizeof line, status))
        if (strncmp(line, "SigBlk:", 7) == 0 || strncmp(line, "SigIgn:", 7) == 0)
            fputs(line, out);
    if (status)
        fclose(status);
}

#ifdef __cplusplus
#include <istream>
#include <sstream>
#include <string>
#include <vector>

struct StartedWith {
    std::vector<int> fds;
    unsigned long long blocked = ~0ull, ignored = ~0ull; // all, where nothing was read
};

inline StartedWith ReadStartedWith(std::istream &in)
{
    StartedWith started;
    std::string line, word;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        words >> word;
        if (word == "fds")
            for (int fd; words >> fd;)
                started.fds.push_back(fd);
        else if (word == "SigBlk:")
            words >> std::hex >> started.blocked;
        else if (word == "SigIgn:")
            words >> std::hex >> started.ignored;
    }
    return started;
}
#endif
