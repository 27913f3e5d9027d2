#include "dsound/quiet_open.h"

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

} // namespace

void HoldBackOutputLog()
{
    setenv("ALSOFT_LOGLEVEL", "0", 0);
}

QuietOutputOpen::QuietOutputOpen()
{
    if (SetAlsaErrorHandler set = AlsaSetter())
        set(DropAlsaMessage);
}

QuietOutputOpen::~QuietOutputOpen()
{
    if (SetAlsaErrorHandler set = AlsaSetter())
        set(nullptr); // ALSA's own handler again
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
