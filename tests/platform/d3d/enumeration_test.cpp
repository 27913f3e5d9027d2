// What the Direct3D object reports: devices, z-buffer and texture formats,
// device creation, and the test seam that replaces them.
#include <string>

#include "platform/testing/d3d.h"
#include "tests/platform/d3d/d3d_scene.h"

using namespace d3dtest;

namespace {

// Holds copies of what each EnumDevices callback reports, so the checks can run after enumeration
// has returned.
struct Seen {
    std::string description, name;
    D3DDEVICEDESC7 desc;
};

// The context must point to a std::vector<Seen>. Each device is appended, and returning
// D3DENUMRET_OK asks for the next one, so the vector ends up holding every device in the order
// reported.
HRESULT CALLBACK CollectDevice(LPSTR description, LPSTR name, LPD3DDEVICEDESC7 desc, LPVOID ctx)
{
    ((std::vector<Seen> *)ctx)->push_back({description, name, *desc});
    return D3DENUMRET_OK;
}

HRESULT CALLBACK CollectFormat(LPDDPIXELFORMAT f, LPVOID ctx)
{
    ((std::vector<DDPIXELFORMAT> *)ctx)->push_back(*f);
    return D3DENUMRET_OK;
}

// Returning D3DENUMRET_CANCEL after the first format stops the enumeration, so the vector holds
// exactly one entry.
HRESULT CALLBACK StopAtFirst(LPDDPIXELFORMAT f, LPVOID ctx)
{
    ((std::vector<DDPIXELFORMAT> *)ctx)->push_back(*f);
    return D3DENUMRET_CANCEL;
}

// Owns a DirectDraw object and the IDirect3D7 interface queried from it. If either step fails,
// that pointer stays null, and tests assert on d3d before using it. The destructor releases d3d
// before dd, the reverse of creation order.
struct Direct3D {
    IDirectDraw7 *dd = nullptr;
    IDirect3D7 *d3d = nullptr;
    Direct3D()
    {
        DirectDrawCreateEx(nullptr, (LPVOID *)&dd, IID_IDirectDraw7, nullptr);
        if (dd)
            dd->QueryInterface(IID_IDirect3D7, (void **)&d3d);
    }
    ~Direct3D()
    {
        if (d3d)
            d3d->Release();
        if (dd)
            dd->Release();
    }
};

}  // namespace

// The software RGB device is reported first, without hardware rasterization, then the HAL device
// with it. Both render to 16 and 32 bits only, never 24.
TEST(D3DEnumeration, TwoDevicesSoftwareFirst)
{
    Direct3D d;
    ASSERT_NE(d.d3d, nullptr);
    std::vector<Seen> seen;
    ASSERT_EQ(d.d3d->EnumDevices(CollectDevice, &seen), D3D_OK);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].name, "RGB Emulation");
    EXPECT_EQ(seen[0].desc.dwDevCaps & D3DDEVCAPS_HWRASTERIZATION, 0u);
    EXPECT_EQ(seen[1].name, "Direct3D HAL");
    EXPECT_EQ(seen[1].desc.dwDevCaps & D3DDEVCAPS_HWRASTERIZATION, (DWORD)D3DDEVCAPS_HWRASTERIZATION);
    EXPECT_TRUE(seen[1].desc.deviceGUID == IID_IDirect3DHALDevice);
    EXPECT_TRUE(seen[0].desc.deviceGUID == IID_IDirect3DRGBDevice);
    for (const Seen &s : seen) {
        EXPECT_EQ(s.desc.dwDeviceRenderBitDepth, (DWORD)(DDBD_16 | DDBD_32));
        EXPECT_EQ(s.desc.dwDeviceRenderBitDepth & DDBD_24, 0u);
    }
}

TEST(D3DEnumeration, ZBufferFormats)
{
    Direct3D d;
    ASSERT_NE(d.d3d, nullptr);
    std::vector<DDPIXELFORMAT> f;
    // For the HAL device the formats come in a fixed order: 16-bit depth, 32-bit depth, then a
    // depth format with 8 stencil bits.
    ASSERT_EQ(d.d3d->EnumZBufferFormats(IID_IDirect3DHALDevice, CollectFormat, &f), D3D_OK);
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0].dwFlags, (DWORD)DDPF_ZBUFFER);
    EXPECT_EQ(f[0].dwZBufferBitDepth, 16u);
    EXPECT_EQ(f[1].dwFlags, (DWORD)DDPF_ZBUFFER);
    EXPECT_EQ(f[1].dwZBufferBitDepth, 32u);
    EXPECT_EQ(f[2].dwFlags, (DWORD)(DDPF_ZBUFFER | DDPF_STENCILBUFFER));
    EXPECT_EQ(f[2].dwStencilBitDepth, 8u);
    std::vector<DDPIXELFORMAT> first;
    // The return value is not checked. Only the cancel after the first format matters here.
    d.d3d->EnumZBufferFormats(IID_IDirect3DRGBDevice, StopAtFirst, &first);
    EXPECT_EQ(first.size(), 1u);
    std::vector<DDPIXELFORMAT> none;
    // The TnL HAL device is not among those offered, so the call fails without invoking the
    // callback.
    EXPECT_NE(d.d3d->EnumZBufferFormats(IID_IDirect3DTnLHalDevice, CollectFormat, &none), D3D_OK);
    EXPECT_TRUE(none.empty());
}

// The game takes the first 32-bit format with alpha whose alpha mask is
// not 0xF000: that must be A8R8G8B8.
TEST(D3DEnumeration, TextureFormats)
{
    Scene s(8, 8, IID_IDirect3DHALDevice);
    ASSERT_TRUE(s.ok());
    std::vector<DDPIXELFORMAT> f;
    ASSERT_EQ(s.dev->EnumTextureFormats(CollectFormat, &f), D3D_OK);
    ASSERT_EQ(f.size(), 5u);
    const DDPIXELFORMAT *first32 = nullptr;
    bool has4444 = false, has1555 = false, has565 = false, hasx888 = false;
    // first32 keeps the earliest 32-bit format with alpha in enumeration order. Each has* flag
    // records whether one of the other expected layouts appears anywhere in the list, for example
    // 0xF000 as the alpha mask of A4R4G4B4.
    for (auto &p : f) {
        if (!first32 && p.dwRGBBitCount == 32 && (p.dwFlags & DDPF_ALPHAPIXELS))
            first32 = &p;
        has4444 |= p.dwRGBAlphaBitMask == 0xF000;
        has1555 |= p.dwRGBAlphaBitMask == 0x8000 && p.dwRBitMask == 0x7C00;
        has565 |= p.dwRBitMask == 0xF800 && !(p.dwFlags & DDPF_ALPHAPIXELS);
        hasx888 |= p.dwRGBBitCount == 32 && !(p.dwFlags & DDPF_ALPHAPIXELS);
    }
    ASSERT_NE(first32, nullptr);
    EXPECT_EQ(first32->dwRGBAlphaBitMask, 0xFF000000u);
    EXPECT_EQ(first32->dwRBitMask, 0x00FF0000u);
    EXPECT_TRUE(has4444 && has1555 && has565 && hasx888);
}

TEST(D3DEnumeration, CreateDeviceChecksGuidAndTarget)
{
    Scene s(8, 8);
    ASSERT_TRUE(s.ok());
    IDirect3DDevice7 *dev = nullptr;
    // An unknown device GUID is refused and leaves dev null. A null render target is refused as
    // well.
    EXPECT_NE(s.d3d->CreateDevice(IID_IDirect3DTnLHalDevice, s.target, &dev), D3D_OK);
    EXPECT_EQ(dev, nullptr);
    EXPECT_NE(s.d3d->CreateDevice(IID_IDirect3DHALDevice, nullptr, &dev), D3D_OK);
    ASSERT_EQ(s.d3d->CreateDevice(IID_IDirect3DHALDevice, s.target, &dev), D3D_OK);
    D3DDEVICEDESC7 desc;
    dev->GetCaps(&desc);
    EXPECT_TRUE(desc.deviceGUID == IID_IDirect3DHALDevice);
    D3DVIEWPORT7 vp;
    dev->GetViewport(&vp);
    EXPECT_EQ(vp.dwWidth, 8u);
    EXPECT_EQ(vp.dwHeight, 8u);
    // back must be the same IDirect3D7 the device was created from. It is released because
    // GetDirect3D hands it back with a reference added.
    IDirect3D7 *back = nullptr;
    dev->GetDirect3D(&back);
    EXPECT_EQ(back, s.d3d);
    back->Release();
    dev->Release();
}

TEST(D3DEnumeration, FakeSetReplacesTheRealOne)
{
    // Starts from a copy of the real setup and trims it to the software device, the
    // depth-with-stencil format (index 2 in the real list) and one texture format.
    vx::testing::FakeD3DSetup fake = vx::testing::RealD3DSetup();
    fake.devices.resize(1);  // the software device only
    fake.devices[0].name = "Fake Device";
    DDPIXELFORMAT stencil_only = fake.zbuffer_formats[2];
    fake.zbuffer_formats = {stencil_only};
    fake.texture_formats.resize(1);
    vx::testing::InstallFakeD3D(fake);
    {
        Direct3D d;
        ASSERT_NE(d.d3d, nullptr);
        std::vector<Seen> seen;
        d.d3d->EnumDevices(CollectDevice, &seen);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].name, "Fake Device");
        std::vector<DDPIXELFORMAT> z;
        d.d3d->EnumZBufferFormats(fake.devices[0].desc.deviceGUID, CollectFormat, &z);
        ASSERT_EQ(z.size(), 1u);
        // The only depth format left is the stencil one, so its flags are more than plain
        // DDPF_ZBUFFER.
        EXPECT_NE(z[0].dwFlags, (DWORD)DDPF_ZBUFFER);
    }
    // After removal, a newly created object reports the two real devices again.
    vx::testing::RemoveFakeD3D();
    Direct3D d;
    std::vector<Seen> seen;
    d.d3d->EnumDevices(CollectDevice, &seen);
    EXPECT_EQ(seen.size(), 2u);
}
