/* Stands in for the game's judge of the way to the screen (installed as
 * vx_present_probe beside a copy of the game): writes what it was started
 * with beside itself, in vx_present_probe.seen ("fds 0 1 2", then its
 * blocked and ignored signals as /proc gives them), and answers as the
 * judge does, naming itself. */
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(void)
{
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 32);
    if (n <= 0)
        return 1;
    self[n] = '\0';
    strcat(self, ".seen");
    FILE *seen = fopen(self, "w");
    if (!seen)
        return 1;
    fprintf(seen, "fds");
    DIR *fds = opendir("/proc/self/fd");
    for (struct dirent *e; fds && (e = readdir(fds));) {
        const int fd = atoi(e->d_name);
        if (e->d_name[0] != '.' && fd != dirfd(fds) && fd != fileno(seen))
            fprintf(seen, " %d", fd);
    }
    if (fds)
        closedir(fds);
    fprintf(seen, "\n");
    FILE *status = fopen("/proc/self/status", "r");
    char line[256];
    while (status && fgets(line, sizeof line, status))
        if (strncmp(line, "SigBlk:", 7) == 0 || strncmp(line, "SigIgn:", 7) == 0)
            fputs(line, seen);
    if (status)
        fclose(status);
    fclose(seen);
    printf("cpu a stand-in\n");
    return 0;
}
