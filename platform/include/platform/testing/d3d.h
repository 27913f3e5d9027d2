// Test seam: replace the Direct3D devices, z-buffer formats and texture
// formats that every IDirect3D7 and device reports, for tests of code that
// enumerates them. Devices created with a fake device's GUID draw like the
// real ones (on several threads when the description has
// D3DDEVCAPS_HWRASTERIZATION).
#pragma once

#include <string>
#include <vector>

#include "platform/d3d.h"

namespace vx::testing {

struct FakeD3DDevice {
    std::string description;
    std::string name;
    D3DDEVICEDESC7 desc;  // desc.deviceGUID identifies it
};

struct FakeD3DSetup {
    std::vector<FakeD3DDevice> devices;
    std::vector<DDPIXELFORMAT> zbuffer_formats;
    std::vector<DDPIXELFORMAT> texture_formats;
};

void InstallFakeD3D(const FakeD3DSetup &setup);
void RemoveFakeD3D();

// What the real set holds, as a start for a fake one.
FakeD3DSetup RealD3DSetup();

} // namespace vx::testing
