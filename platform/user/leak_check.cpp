#include "user/leak_check.h"

// gcc names its address sanitizer with a macro, clang as a feature.
#if defined(__SANITIZE_ADDRESS__)
#define VX_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VX_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(VX_ADDRESS_SANITIZER)
#include <dlfcn.h>
#include <link.h>
#include <sanitizer/lsan_interface.h>

#include <cstring>
#include <string>
#include <vector>

// System libraries keep caches until the process ends and never free them:
// fontconfig its configuration, read once by its start-up (by Qt, by our
// text and by SDL alike), and D-Bus the buffers of the connection SDL's
// video and Qt keep. Qt keeps the patterns of its fallback fonts, too.
// Each is named by the library's own function that makes the cache, so
// that whatever else goes through those libraries is still checked: a
// pattern of ours never destroyed is a leak. Their frames are named only
// where the stack is unwound whole (cmake/sanitizer_defaults.c). Defined
// here because every program with a window, a dialog or a renderer to
// judge links this file.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:FcInitLoadConfigAndFonts\n"
           "leak:_dbus_read\n"
           "leak:QFontEngineMultiFontConfig::getMatchPatternForFallback\n";
}

// Known and suppressed, those leaks are not counted out on every program's
// error output at its end either (the renderer's judge writes into the
// game's).
extern "C" const char *__lsan_default_options() { return "print_suppressions=0"; }
#endif

namespace vx::user {

#if defined(VX_ADDRESS_SANITIZER)
// Mesa's drivers hold some blocks in statics for the process's life
// (llvmpipe's heap of executable memory, for one) and are unloaded when SDL
// closes the display, before the leak check: the blocks would then count as
// leaks, from a library too far gone to be named in a suppression. Kept
// loaded, their statics are scanned as the roots they are.
void KeepGlDriverLoaded()
{
    std::vector<std::string> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *found) {
            if (info->dlpi_name && strstr(info->dlpi_name, "/dri/"))
                static_cast<std::vector<std::string> *>(found)->push_back(info->dlpi_name);
            return 0;
        },
        &drivers);
    // Outside the walk, which holds the loader's lock.
    for (const std::string &driver : drivers)
        dlopen(driver.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

// What the program holds is still reachable here; the check at the exit
// then runs no more.
void CheckLeaksBeforeExit() { __lsan_do_leak_check(); }
#else
void KeepGlDriverLoaded() {}
void CheckLeaksBeforeExit() {}
#endif

} // namespace vx::user
