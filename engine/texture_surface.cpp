/*
 * Turns a texture index into its surface: through the hook when set, else from texture_cache.
 */
#include "engine/texture_surface.h"

#include "engine/surface_cache.h"

LPDIRECTDRAWSURFACE7 (*texture_surface_hook)(int32_t index) = nullptr;

LPDIRECTDRAWSURFACE7 TextureSurface(int32_t index)
{
    if (texture_surface_hook)
        return texture_surface_hook(index);
    return texture_cache.GetSurface(index);
}
