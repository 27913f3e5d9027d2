/*
 * Builds a frame at w whose local +y points to the eye, by inverting a look-at view whose up is
 * eye − w.
 */
#include "combat/facing_frame.h"

#include "engine/matrix_math.h"
#include "platform/d3dutil.h"

void CameraFacingFrame(D3DMATRIX &frame, const D3DVECTOR &w, const D3DVECTOR &eye)
{
    const D3DVECTOR d = eye - w;
    // The x nudge when d.x is 0 keeps u off d's line, so u × d is not zero.
    const D3DVECTOR u = d + D3DVECTOR(d.x == 0.0f ? 1.0f : 0.0f, 1000.0f, 0.0f);
    D3DMATRIX view;
    D3DUtil_SetIdentityMatrix(view);
    D3DUtil_SetViewMatrix(view, w, w + CrossProduct(u, d), d);
    MatrixInvert(frame, view);
}
