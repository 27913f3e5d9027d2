// IDirect3D7: the devices of a DirectDraw driver and their z-buffer
// formats, and device creation on a render target.
#include <cstring>
#include <memory>

#include "d3d/catalog.h"
#include "ddraw/d3d_bridge.h"
#include "ddraw/objects.h"

// Describes a fixed set of Direct3D devices, z-buffer formats and texture formats, and serves them
// through an IDirect3D7 object that belongs to a DirectDraw object. Every enumeration reads a copy
// of the current setup from CurrentSetup. That copy is the built-in one unless a test has
// installed a replacement under g_fake_mutex. QueryInterface forwards any IID other than
// IID_IDirect3D7 to the owning DirectDraw object, and device creation is handed to CreateDevice7.
const GUID IID_IDirect3DRGBDevice = {0x56584401, 0x3d00, 0x4a10, {0x80, 0x00, 0x52, 0x47, 0x42, 0x00, 0x00, 0x01}};
const GUID IID_IDirect3DHALDevice = {0x56584401, 0x3d00, 0x4a10, {0x80, 0x00, 0x48, 0x41, 0x4c, 0x00, 0x00, 0x02}};
const GUID IID_IDirect3DTnLHalDevice = {0x56584401, 0x3d00, 0x4a10, {0x80, 0x00, 0x54, 0x4e, 0x4c, 0x00, 0x00, 0x03}};
const GUID IID_IDirect3DRefDevice = {0x56584401, 0x3d00, 0x4a10, {0x80, 0x00, 0x52, 0x45, 0x46, 0x00, 0x00, 0x04}};

namespace vxd3d {
namespace {

// Guards g_fake. Install, remove and every CurrentSetup call take it, so a setup is never read
// while it is being replaced.
std::mutex g_fake_mutex;
// When non-null, this test setup stands in for the built-in one on every later enumeration.
std::unique_ptr<vx::testing::FakeD3DSetup> g_fake;

// Starts from an all-zero struct, so any field not set here reads as zero, with dwSize filled as
// DirectDraw structs require.
DDPIXELFORMAT ZFormat(DWORD flags, DWORD depth, DWORD zmask, DWORD stencil_depth, DWORD stencil_mask)
{
    DDPIXELFORMAT f;
    std::memset(&f, 0, sizeof(f));
    f.dwSize = sizeof(f);
    f.dwFlags = flags;
    f.dwZBufferBitDepth = depth;
    f.dwStencilBitDepth = stencil_depth;
    f.dwZBitMask = zmask;
    f.dwStencilBitMask = stencil_mask;
    return f;
}

using vx::ddraw::RgbFormat;

D3DPRIMCAPS PrimCaps()
{
    D3DPRIMCAPS c;
    std::memset(&c, 0, sizeof(c));
    c.dwSize = sizeof(c);
    c.dwMiscCaps = D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW;
    c.dwRasterCaps = D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_FOGVERTEX;
    c.dwZCmpCaps = D3DPCMPCAPS_ALL;
    c.dwSrcBlendCaps = D3DPBLENDCAPS_ZERO | D3DPBLENDCAPS_ONE | D3DPBLENDCAPS_SRCCOLOR | D3DPBLENDCAPS_INVSRCCOLOR |
                       D3DPBLENDCAPS_SRCALPHA | D3DPBLENDCAPS_INVSRCALPHA;
    c.dwDestBlendCaps = c.dwSrcBlendCaps;
    c.dwAlphaCmpCaps = D3DPCMPCAPS_ALL;
    c.dwShadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_ALPHAGOURAUDBLEND | D3DPSHADECAPS_FOGGOURAUD;
    c.dwTextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA;
    c.dwTextureFilterCaps = D3DPTFILTERCAPS_NEAREST | D3DPTFILTERCAPS_LINEAR | D3DPTFILTERCAPS_MINFPOINT |
                            D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
    c.dwTextureBlendCaps = 0;
    c.dwTextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_CLAMP;
    return c;
}

// The only differences between the two devices are the hardware rasterization bit and the GUID:
// HAL when hardware, RGB otherwise.
D3DDEVICEDESC7 DeviceDesc(bool hardware)
{
    D3DDEVICEDESC7 d;
    std::memset(&d, 0, sizeof(d));
    d.dwDevCaps = D3DDEVCAPS_FLOATTLVERTEX | D3DDEVCAPS_EXECUTESYSTEMMEMORY | D3DDEVCAPS_TLVERTEXSYSTEMMEMORY |
                  D3DDEVCAPS_TEXTURESYSTEMMEMORY | D3DDEVCAPS_DRAWPRIMTLVERTEX | D3DDEVCAPS_DRAWPRIMITIVES2 |
                  D3DDEVCAPS_DRAWPRIMITIVES2EX | D3DDEVCAPS_CANRENDERAFTERFLIP;
    if (hardware)
        d.dwDevCaps |= D3DDEVCAPS_HWRASTERIZATION;
    d.dpcLineCaps = PrimCaps();
    d.dpcTriCaps = PrimCaps();
    d.dwDeviceRenderBitDepth = DDBD_16 | DDBD_32;
    d.dwDeviceZBufferBitDepth = DDBD_16 | DDBD_24 | DDBD_32;
    d.dwMinTextureWidth = d.dwMinTextureHeight = 1;
    d.dwMaxTextureWidth = d.dwMaxTextureHeight = 4096;
    d.dwMaxTextureRepeat = 8192;
    d.dwMaxTextureAspectRatio = 4096;
    d.dwMaxAnisotropy = 1;
    d.dvGuardBandLeft = d.dvGuardBandTop = -8192.0f;
    d.dvGuardBandRight = d.dvGuardBandBottom = 8192.0f;
    d.dwFVFCaps = 1;
    d.dwTextureOpCaps = D3DTEXOPCAPS_SELECTARG1 | D3DTEXOPCAPS_SELECTARG2 | D3DTEXOPCAPS_MODULATE;
    d.wMaxTextureBlendStages = 1;
    d.wMaxSimultaneousTextures = 1;
    d.dwMaxActiveLights = 16;
    d.dvMaxVertexW = 1e10f;
    d.deviceGUID = hardware ? IID_IDirect3DHALDevice : IID_IDirect3DRGBDevice;
    d.dwVertexProcessingCaps = D3DVTXPCAPS_DIRECTIONALLIGHTS;
    return d;
}

// Devices are enumerated in this order. The stencil format gives the upper 24 bits to depth (mask
// 0xFFFFFF00) and the low 8 to stencil, filling 32 bits.
vx::testing::FakeD3DSetup MakeReal()
{
    vx::testing::FakeD3DSetup s;
    s.devices.push_back({"Software rasterizer", "RGB Emulation", DeviceDesc(false)});
    s.devices.push_back({"Software rasterizer on several threads", "Direct3D HAL", DeviceDesc(true)});
    s.zbuffer_formats.push_back(ZFormat(DDPF_ZBUFFER, 16, 0xFFFF, 0, 0));
    s.zbuffer_formats.push_back(ZFormat(DDPF_ZBUFFER, 32, 0xFFFFFFFF, 0, 0));
    s.zbuffer_formats.push_back(ZFormat(DDPF_ZBUFFER | DDPF_STENCILBUFFER, 32, 0xFFFFFF00, 8, 0x000000FF));
    s.texture_formats.push_back(RgbFormat(32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000));
    s.texture_formats.push_back(RgbFormat(16, 0x0F00, 0x00F0, 0x000F, 0xF000));
    s.texture_formats.push_back(RgbFormat(16, 0x7C00, 0x03E0, 0x001F, 0x8000));
    s.texture_formats.push_back(RgbFormat(16, 0xF800, 0x07E0, 0x001F, 0));
    s.texture_formats.push_back(RgbFormat(32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0));
    return s;
}

class Direct3D7 : public IDirect3D7 {
public:
    // A null owner is allowed. Otherwise the owner gets a reference that the destructor releases,
    // so it outlives this object.
    explicit Direct3D7(IDirectDraw7 *owner) : owner_(owner)
    {
        if (owner_)
            owner_->AddRef();
    }

    // A null owner leaves only IID_IDirect3D7 answerable, so other IIDs get E_NOINTERFACE with
    // *out cleared.
    HRESULT QueryInterface(REFIID riid, void **out) override
    {
        if (!out)
            return E_POINTER;
        if (riid == IID_IDirect3D7) {
            AddRef();
            *out = static_cast<IDirect3D7 *>(this);
            return S_OK;
        }
        // The platform's Direct3D object is an interface of the DirectDraw object.
        if (owner_)
            return owner_->QueryInterface(riid, out);
        *out = nullptr;
        return E_NOINTERFACE;
    }

    // Each name and description is copied into a local std::string because the callback takes
    // non-const char pointers. Any change the callback makes never reaches the setup. With no
    // devices, the callback is never called and the result is still D3D_OK.
    HRESULT EnumDevices(LPD3DENUMDEVICESCALLBACK7 callback, LPVOID context) override
    {
        if (!callback)
            return DDERR_INVALIDPARAMS;
        auto setup = CurrentSetup();
        for (auto &d : setup.devices) {
            std::string description = d.description, name = d.name;
            D3DDEVICEDESC7 desc = d.desc;
            if (callback(&description[0], &name[0], &desc, context) == D3DENUMRET_CANCEL)
                break;
        }
        return D3D_OK;
    }

    HRESULT CreateDevice(REFCLSID guid, LPDIRECTDRAWSURFACE7 target, LPDIRECT3DDEVICE7 *device) override
    {
        return CreateDevice7(this, guid, target, device);
    }

    // The guid must match the deviceGUID of a listed device, or the call fails with
    // DDERR_INVALIDPARAMS. Every known device then gets the same formats, each passed as a fresh
    // copy. A cancel stops early but still returns D3D_OK.
    HRESULT EnumZBufferFormats(REFCLSID guid, LPD3DENUMPIXELFORMATSCALLBACK callback, LPVOID context) override
    {
        if (!callback)
            return DDERR_INVALIDPARAMS;
        auto setup = CurrentSetup();
        bool known = false;
        for (auto &d : setup.devices)
            known = known || d.desc.deviceGUID == guid;
        if (!known)
            return DDERR_INVALIDPARAMS;
        for (auto f : setup.zbuffer_formats)
            if (callback(&f, context) == D3DENUMRET_CANCEL)
                break;
        return D3D_OK;
    }

    // Nothing is held here to evict, so this always succeeds.
    HRESULT EvictManagedTextures() override { return D3D_OK; }

protected:
    // Protected, so outside code cannot delete the object directly.
    ~Direct3D7() override
    {
        if (owner_)
            owner_->Release();
    }

private:
    IDirectDraw7 *owner_;
};

}  // namespace

// Built once, on first use. C++ makes the initialization of a function-local static thread-safe.
const vx::testing::FakeD3DSetup &RealSetup()
{
    static const vx::testing::FakeD3DSetup real = MakeReal();
    return real;
}

// Returns a copy, so callers iterate without holding the mutex, and a fake installed meanwhile
// does not change a running enumeration.
vx::testing::FakeD3DSetup CurrentSetup()
{
    std::lock_guard<std::mutex> lock(g_fake_mutex);
    return g_fake ? *g_fake : RealSetup();
}

}  // namespace vxd3d

// A null out fails before anything is allocated.
HRESULT vx_CreateDirect3D7(IDirectDraw7 *owner, void **out)
{
    if (!out)
        return E_POINTER;
    *out = static_cast<IDirect3D7 *>(new vxd3d::Direct3D7(owner));
    return S_OK;
}

namespace vx::testing {

// Copies the setup, replacing any earlier fake.
void InstallFakeD3D(const FakeD3DSetup &setup)
{
    std::lock_guard<std::mutex> lock(vxd3d::g_fake_mutex);
    vxd3d::g_fake = std::make_unique<FakeD3DSetup>(setup);
}

// From now on CurrentSetup serves the built-in setup again.
void RemoveFakeD3D()
{
    std::lock_guard<std::mutex> lock(vxd3d::g_fake_mutex);
    vxd3d::g_fake.reset();
}

// Ignores any installed fake.
FakeD3DSetup RealD3DSetup() { return vxd3d::RealSetup(); }

}  // namespace vx::testing
