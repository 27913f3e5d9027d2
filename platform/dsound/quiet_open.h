// Opening the default audio output without the backends' own complaints:
// where no output exists, ALSA and OpenAL print several lines each time;
// the program says once that it runs silent instead.
#pragma once

namespace vx::dsound {

// OpenAL's log held back, unless the user chose a level: OpenAL reads it
// from the environment at its first call. Called at the program's entry,
// before any thread starts, since the environment must not change while
// other threads may read it.
void HoldBackOutputLog();

// While it lives, ALSA's error messages are held back. Put around an
// attempt to open the default output.
class QuietOutputOpen {
public:
    QuietOutputOpen();
    ~QuietOutputOpen();
    QuietOutputOpen(const QuietOutputOpen &) = delete;
    QuietOutputOpen &operator=(const QuietOutputOpen &) = delete;
};

// Says on standard error, once per process, that no output could be
// opened and the program runs without sound.
void ReportNoOutput();

} // namespace vx::dsound
