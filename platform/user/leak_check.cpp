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
#include <fontconfig/fontconfig.h>
#include <link.h>
#include <sanitizer/lsan_interface.h>

#include <cstring>
#include <string>
#include <vector>

// System libraries keep caches until the process ends and never free
// them. D-Bus keeps the buffers of the connections SDL's video and Qt
// open: we make no D-Bus call of our own, so the whole library is left
// out. fontconfig reads its configuration once and frees what the reading
// leaves only in FcFini, which nothing of ours calls (gdi/text.cpp); the
// blocks come from its internal functions, which have no name that a
// suppression could match (these libraries keep no frame pointers, so a
// stack ends at their first frame; unwinding every allocation's stack
// whole instead deadlocks in libgcc's unwinder under llvmpipe's compiled
// code, which registers frames of its own), and a suppression of the whole
// library would hide a pattern of ours never destroyed. So fontconfig's
// reading is left out by LSan's own switch instead (below); whatever else
// goes through fontconfig is checked. Defined here because every program
// with a window, a dialog or a renderer to judge links this file.
extern "C" const char *__lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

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

UncheckedLibraryCaches::UncheckedLibraryCaches() { __lsan_disable(); }
UncheckedLibraryCaches::~UncheckedLibraryCaches() { __lsan_enable(); }

namespace {
// fontconfig's current configuration, which Qt and fontconfig's calls
// without a configuration use, read before anything else reads it.
__attribute__((constructor)) void ReadFontconfigUnchecked()
{
    UncheckedLibraryCaches reading;
    FcInit();
}
} // namespace
#else
void KeepGlDriverLoaded() {}
void CheckLeaksBeforeExit() {}
UncheckedLibraryCaches::UncheckedLibraryCaches() {}
UncheckedLibraryCaches::~UncheckedLibraryCaches() {}
#endif

} // namespace vx::user
