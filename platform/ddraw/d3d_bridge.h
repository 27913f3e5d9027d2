// The one call from DirectDraw into Direct3D: QueryInterface for
// IID_IDirect3D7 on a DirectDraw object lands here; the d3d folder defines it.
#pragma once

#include "platform/ddraw.h"

HRESULT vx_CreateDirect3D7(IDirectDraw7 *owner, void **out);
