/* Stands in for the game's judge of the way to the screen (installed as
 * vx_present_probe beside a copy of the game): writes what it was started
 * with beside itself, in vx_present_probe.seen (started_with.h), and
 * answers as the judge does, naming itself. */
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "started_with.h"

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
    WriteStartedWith(seen);
    fclose(seen);
    printf("cpu a stand-in\n");
    return 0;
}
