// Ends the test program when a case blocks longer than it may (a read that
// waits forever, say): SIGALRM's default action kills the process, so the
// case fails instead of hanging the run.
#pragma once

#include <unistd.h>

class Watchdog {
public:
    explicit Watchdog(unsigned seconds) { alarm(seconds); }
    ~Watchdog() { alarm(0); }
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;
};
