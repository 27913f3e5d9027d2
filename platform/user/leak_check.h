// What a sanitizer build's leak check must know of the libraries a program
// with a window loads: the game and the renderer's judge share it.
#pragma once

namespace vx::user {

// In a sanitizer build, keeps the OpenGL driver that a renderer has just
// loaded in memory until the process ends, for the leak check; elsewhere
// nothing.
void KeepGlDriverLoaded();

// In a sanitizer build, checks for leaks now, in place of the check at the
// exit: for a program that exits in the middle of its work, whose globals'
// destructors would first drop what it still holds; elsewhere nothing.
void CheckLeaksBeforeExit();

// In a sanitizer build, what a library allocates while one lives is left
// out of the leak check: for a library's start-up whose caches last until
// the process ends (fontconfig's configuration); elsewhere nothing.
class UncheckedLibraryCaches {
public:
    UncheckedLibraryCaches();
    ~UncheckedLibraryCaches();
    UncheckedLibraryCaches(const UncheckedLibraryCaches &) = delete;
    UncheckedLibraryCaches &operator=(const UncheckedLibraryCaches &) = delete;
};

} // namespace vx::user
