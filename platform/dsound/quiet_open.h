// Opening the default audio output without the backends' own complaints:
// where no output exists, ALSA and OpenAL print several lines each time;
// the program says once that it runs silent instead.
#pragma once

namespace vx::dsound {

// While it lives, ALSA's error messages and OpenAL's first-call log are
// held back. Put around an attempt to open the default output.
class QuietOutputOpen {
public:
    QuietOutputOpen();
    ~QuietOutputOpen();
    QuietOutputOpen(const QuietOutputOpen &) = delete;
    QuietOutputOpen &operator=(const QuietOutputOpen &) = delete;

private:
    bool log_level_set_ = false;
};

// Says on standard error, once per process, that no output could be
// opened and the program runs without sound.
void ReportNoOutput();

} // namespace vx::dsound
