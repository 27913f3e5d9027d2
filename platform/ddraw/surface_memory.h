// Direct access to a surface's pixels for the rest of the layer (the 3D
// device draws into its render target while the game holds a GetDC on it
// between BeginScene and EndScene, so it cannot go through Lock).
#pragma once

#include "platform/ddraw.h"

namespace vx::ddraw {

// A surface keeps its memory for its whole life (Flip copies the back
// buffer to the front, it swaps nothing), so `bits` stays valid until the
// surface is released.
struct SurfaceMemory {
    void *bits;            // first byte of the top row
    LONG pitch;            // bytes from one row to the next
    DWORD width, height;
    DDPIXELFORMAT format;  // also tells z-buffers (DDPF_ZBUFFER) apart
    DWORD caps;            // DDSCAPS_* of the surface
    bool lost;             // the memory is there, but the surface is lost
};

// False for a null surface or one that is not ours.
bool GetSurfaceMemory(IDirectDrawSurface7 *surface, SurfaceMemory *memory);

// The z-buffer attached to a surface (no reference added), or null.
IDirectDrawSurface7 *AttachedZBuffer(IDirectDrawSurface7 *surface);

// The next smaller level of a mip-map chain (no reference added), or null.
IDirectDrawSurface7 *NextMipLevel(IDirectDrawSurface7 *surface);

// The DirectDraw object that made a surface (no reference added), or null.
IDirectDraw7 *OwnerOf(IDirectDrawSurface7 *surface);

// The 3D device records a scene's draws and draws them later in one pass.
// Before a surface's pixels are read, written or freed from outside the
// device (Lock, GetDC, Blt, BltFast, Flip, the last Release), every device
// with recorded draws finishes them, so the order of all work on pixels is
// the order of the calls. GetSurfaceMemory finishes nothing.
void SetPendingDraws(void *device, void (*finish)(void *device));
void ForgetPendingDraws(void *device);
void FinishPendingDraws();

} // namespace vx::ddraw
