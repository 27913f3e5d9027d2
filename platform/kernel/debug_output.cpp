#include <cstdio>

#include "platform/kernel.h"

// There is no debugger to listen: the text goes to standard error.
void OutputDebugStringA(LPCSTR text)
{
    if (text) {
        fputs(text, stderr);
        fflush(stderr);
    }
}
