// The camera-facing frame of sprites, effects and the atmosphere: for a
// point w, d := eye - w, u := d + (0, 1000, 0) (x 1 when d.x is exactly 0),
// frame := inverse of the look-at view from w toward w + (u x d) with up d.
// The square's normal (local +y) then points at the camera.
#pragma once

#include "platform/d3dtypes.h"

void CameraFacingFrame(D3DMATRIX &frame, const D3DVECTOR &w, const D3DVECTOR &eye);
