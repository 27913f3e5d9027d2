// Built only in the sanitized build, with the leak suppressions every
// program has: starts fontconfig as our text does, matches a face, and
// then destroys its pattern ("destroy") or leaks it ("leak"). The caches
// fontconfig keeps by design must not count; the pattern leaked must.
#include <fontconfig/fontconfig.h>

#include <cstring>

#include "user/leak_check.h"

namespace {

FcConfig *config = nullptr; // kept, as our text keeps its own

__attribute__((noinline)) void Match(bool destroy)
{
    for (int i = 0; i < 8; ++i) {
        FcPattern *pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>("Liberation Sans"));
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        if (FcPattern *match = FcFontMatch(config, pattern, &result))
            FcPatternDestroy(match);
        if (destroy)
            FcPatternDestroy(pattern);
    }
}

// No copy of a pointer is left where the leak check takes it as held.
__attribute__((noinline)) void ClearStack()
{
    volatile char scratch[16384];
    for (char &c : const_cast<char(&)[16384]>(scratch))
        c = 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2 || (std::strcmp(argv[1], "leak") != 0 && std::strcmp(argv[1], "destroy") != 0))
        return 2;
    {
        vx::user::UncheckedLibraryCaches reading;
        config = FcInitLoadConfigAndFonts();
    }
    if (!config)
        return 3;
    Match(std::strcmp(argv[1], "destroy") == 0);
    ClearStack();
    return 0;
}
