// The devices and formats our Direct3D reports: the real set or, while a
// test has installed one, its fake set.
#pragma once

#include <mutex>

#include "platform/testing/d3d.h"

namespace vxd3d {

// A copy of the set in force (copied so that a test may swap it meanwhile).
vx::testing::FakeD3DSetup CurrentSetup();
// The real set: "RGB Emulation" then "Direct3D HAL".
const vx::testing::FakeD3DSetup &RealSetup();

HRESULT CreateDevice7(IDirect3D7 *direct3d, const GUID &guid, IDirectDrawSurface7 *target,
                      IDirect3DDevice7 **out);

}  // namespace vxd3d
