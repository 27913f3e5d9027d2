/* The sanitizers' defaults, built into every program of a sanitized build:
 * the tests start the game and the tools with an environment of their own,
 * which holds no ASAN_OPTIONS. The environment's options still win.
 * Every report, a leak's too, ends the program with status 23, which no
 * program of the project uses, so a test that expects some other failure
 * cannot pass over one. The leaks that system libraries keep are left out
 * in platform/user/leak_check.cpp. */
#define VX_SANITIZER_DEFAULT __attribute__((used, visibility("default")))

VX_SANITIZER_DEFAULT const char *__asan_default_options(void)
{
    return "exitcode=23:detect_leaks=1:halt_on_error=1:allow_addr2line=1";
}

VX_SANITIZER_DEFAULT const char *__ubsan_default_options(void)
{
    return "halt_on_error=1:print_stacktrace=1";
}
