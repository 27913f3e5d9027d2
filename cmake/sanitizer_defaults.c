/* The sanitizers' defaults, built into every program of a sanitized build:
 * the tests start the game and the tools with an environment of their own,
 * which holds no ASAN_OPTIONS. The environment's options still win.
 * Every report ends the program with status 23, which no program of the
 * project uses, so a test that expects some other failure cannot pass over
 * one. */
#define VX_SANITIZER_DEFAULT __attribute__((used, visibility("default")))

VX_SANITIZER_DEFAULT const char *__asan_default_options(void)
{
    return "exitcode=23:detect_leaks=1:halt_on_error=1:allow_addr2line=1:print_suppressions=0";
}

VX_SANITIZER_DEFAULT const char *__ubsan_default_options(void)
{
    return "halt_on_error=1:print_stacktrace=1";
}

VX_SANITIZER_DEFAULT const char *__lsan_default_options(void)
{
    return "exitcode=23:print_suppressions=0";
}

/* Blocks that system libraries keep to the end by design: fontconfig loses
 * some of the configuration it parses (Qt's font database loads one at
 * start), and libdbus keeps its global state until dbus_shutdown, which
 * SDL leaves alone since other users of the library may still need it.
 * Both are built without frame pointers, so the stack of a block they
 * allocate ends inside them and cannot be told apart by caller: all of
 * their blocks are left out of the leak report. */
VX_SANITIZER_DEFAULT const char *__lsan_default_suppressions(void)
{
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n";
}
