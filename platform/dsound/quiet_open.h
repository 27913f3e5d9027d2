// Opening the default audio output without the backends' own complaints:
// where no output exists, ALSA and OpenAL print several lines each time;
// the program says once that it runs silent instead.
#pragma once

namespace vx::dsound {

// While it lives, ALSA's error messages are held back, and so is OpenAL's
// log if OpenAL starts meanwhile (it reads ALSOFT_LOGLEVEL from the
// environment at its first call), unless the user chose a level. The
// variable goes with it, so that no program started later inherits it.
// Put around an attempt to open the default output.
class QuietOutputOpen {
public:
    QuietOutputOpen();
    ~QuietOutputOpen();
    QuietOutputOpen(const QuietOutputOpen &) = delete;
    QuietOutputOpen &operator=(const QuietOutputOpen &) = delete;

private:
    bool set_log_level_ = false;
};

// Says on standard error, once per process, that no output could be
// opened and the program runs without sound.
void ReportNoOutput();

} // namespace vx::dsound
