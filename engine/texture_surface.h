// The one place where drawing code turns a texture_cache index into the
// surface to set on the device.
#pragma once

#include <cstdint>

#include "platform/ddraw.h"

// Surface of a texture_cache index (loading a deferred entry on first use);
// null for -1, an index out of range or a texture that cannot be made.
LPDIRECTDRAWSURFACE7 TextureSurface(int32_t index);

// Test seam: when set, TextureSurface answers through it.
extern LPDIRECTDRAWSURFACE7 (*texture_surface_hook)(int32_t index);
