// Loaded with LD_PRELOAD into a program on SDL: OpenGL then names a GPU
// where it runs on the CPU. glGetString as fetched through
// SDL_GL_GetProcAddress answers GL_RENDERER with VX_TEST_GPU_NAME (or a
// GPU's usual string); everything else goes to the real SDL and OpenGL.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

typedef const unsigned char *(*GetString)(unsigned name);
typedef void *(*GetProcAddress)(const char *proc);

static GetString real_get_string;

static const unsigned char *GetStringNamingAGpu(unsigned name)
{
    const unsigned kRenderer = 0x1F01;
    if (name == kRenderer) {
        const char *gpu = getenv("VX_TEST_GPU_NAME");
        return (const unsigned char *)(gpu && *gpu ? gpu : "AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6)");
    }
    GetString real = __atomic_load_n(&real_get_string, __ATOMIC_ACQUIRE);
    return real ? real(name) : NULL;
}

void *SDL_GL_GetProcAddress(const char *proc)
{
    GetProcAddress real = (GetProcAddress)dlsym(RTLD_NEXT, "SDL_GL_GetProcAddress");
    void *found = real ? real(proc) : NULL;
    if (!found || !proc || strcmp(proc, "glGetString") != 0)
        return found;
    __atomic_store_n(&real_get_string, (GetString)found, __ATOMIC_RELEASE);
    return (void *)GetStringNamingAGpu;
}
