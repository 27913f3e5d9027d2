#include "dsound/quiet_open.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace vx::dsound {
namespace {

// ALSA's error handler type: file, line, function, error, format, ...
using AlsaErrorHandler = void (*)(const char *, int, const char *, int, const char *, ...);
using SetAlsaErrorHandler = int (*)(AlsaErrorHandler);

void DropAlsaMessage(const char *, int, const char *, int, const char *, ...) {}

// ALSA's own setter, from the library OpenAL loads for its ALSA backend;
// null where that library is missing (the output is then not ALSA's).
SetAlsaErrorHandler AlsaSetter()
{
    static SetAlsaErrorHandler setter = [] {
        void *alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        return alsa ? reinterpret_cast<SetAlsaErrorHandler>(dlsym(alsa, "snd_lib_error_set_handler")) : nullptr;
    }();
    return setter;
}

// Set once the first open has begun: OpenAL has read its level by the
// time that open is over.
std::atomic<bool> output_opened{false};

} // namespace

// The variable lives only as long as OpenAL's start: it is set and unset on
// the thread that opens the output, while the other threads of the program
// draw or wait for events and read no variable.
QuietOutputOpen::QuietOutputOpen()
{
    if (!output_opened.exchange(true) && !std::getenv("ALSOFT_LOGLEVEL"))
        set_log_level_ = setenv("ALSOFT_LOGLEVEL", "0", 0) == 0;
    if (SetAlsaErrorHandler set = AlsaSetter())
        set(DropAlsaMessage);
}

QuietOutputOpen::~QuietOutputOpen()
{
    if (SetAlsaErrorHandler set = AlsaSetter())
        set(nullptr); // ALSA's own handler again
    if (set_log_level_)
        unsetenv("ALSOFT_LOGLEVEL");
}

void ReportNoOutput()
{
    static bool reported = false;
    if (reported)
        return;
    reported = true;
    std::fprintf(stderr, "%s: no sound device could be opened; running silent\n", program_invocation_short_name);
}

} // namespace vx::dsound
