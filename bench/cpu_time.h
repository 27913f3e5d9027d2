// The process's processor time, all its threads: on one thread, a frame's
// time less what the system took the core away for.
#pragma once

#include <ctime>

inline double CpuMs()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}
