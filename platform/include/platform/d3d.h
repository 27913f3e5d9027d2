// Direct3D 7 as the game uses it: the IDirect3D7 object of a DirectDraw
// driver (device and z-buffer enumeration, device creation) and the
// IDirect3DDevice7 that draws into a DirectDraw surface.
#pragma once

#include "platform/d3dtypes.h"
#include "platform/ddraw.h"

// These are declared ahead of the interfaces so the pointer typedefs and method signatures below
// can name them.
struct IDirect3D7;
struct IDirect3DDevice7;
typedef IDirect3D7 *LPDIRECT3D7;
typedef IDirect3DDevice7 *LPDIRECT3DDEVICE7;
typedef WORD *LPWORD;
typedef D3DVALUE *LPD3DVALUE;
// Device GUIDs are passed by const reference, as CreateDevice and EnumZBufferFormats take them.
typedef const GUID &REFCLSID;

// Device identifiers (values are the layer's own).
extern const GUID IID_IDirect3DRGBDevice;
// These GUIDs select a device in CreateDevice and EnumZBufferFormats, and
// D3DDEVICEDESC7::deviceGUID reports one of them.
extern const GUID IID_IDirect3DHALDevice;
extern const GUID IID_IDirect3DTnLHalDevice;
extern const GUID IID_IDirect3DRefDevice;

// Result codes.
#define D3D_OK DD_OK
// Direct3D errors are built with VX_DDHRESULT, so they share the DirectDraw result space. D3D_OK
// equals DD_OK, so one success test serves both libraries.
#define D3DERR_INVALIDPRIMITIVETYPE VX_DDHRESULT(714)
#define D3DERR_INVALIDVERTEXTYPE VX_DDHRESULT(715)
#define D3DERR_INVALID_DEVICE VX_DDHRESULT(705)
#define D3DERR_SCENE_IN_SCENE VX_DDHRESULT(732)
#define D3DERR_SCENE_NOT_IN_SCENE VX_DDHRESULT(733)
#define D3DERR_SCENE_END_FAILED VX_DDHRESULT(734)
#define D3DERR_LIGHT_SET_FAILED VX_DDHRESULT(750)
#define D3DERR_VIEWPORTHASNODEVICE VX_DDHRESULT(757)
#define D3DERR_ZBUFF_NEEDS_SYSTEMMEMORY VX_DDHRESULT(711)
// An invalid call is reported as the generic E_INVALIDARG, not as a code in the DirectDraw space.
#define D3DERR_INVALIDCALL E_INVALIDARG

// Enumeration callbacks return one of these: OK asks for the next entry and CANCEL stops the
// enumeration.
#define D3DENUMRET_CANCEL DDENUMRET_CANCEL
#define D3DENUMRET_OK DDENUMRET_OK

// Device capabilities (D3DDEVICEDESC7.dwDevCaps).
#define D3DDEVCAPS_FLOATTLVERTEX 0x00000001u
// Each flag is a single bit, and dwDevCaps is their OR.
#define D3DDEVCAPS_EXECUTESYSTEMMEMORY 0x00000010u
#define D3DDEVCAPS_TLVERTEXSYSTEMMEMORY 0x00000040u
#define D3DDEVCAPS_TEXTURESYSTEMMEMORY 0x00000100u
#define D3DDEVCAPS_DRAWPRIMTLVERTEX 0x00000400u
#define D3DDEVCAPS_CANRENDERAFTERFLIP 0x00000800u
#define D3DDEVCAPS_DRAWPRIMITIVES2 0x00002000u
#define D3DDEVCAPS_DRAWPRIMITIVES2EX 0x00008000u
#define D3DDEVCAPS_HWTRANSFORMANDLIGHT 0x00010000u
#define D3DDEVCAPS_HWRASTERIZATION 0x00080000u

// Primitive capabilities (the few we report).
#define D3DPMISCCAPS_CULLNONE 0x00000010u
#define D3DPMISCCAPS_CULLCW 0x00000020u
#define D3DPMISCCAPS_CULLCCW 0x00000040u
#define D3DPRASTERCAPS_DITHER 0x00000001u
#define D3DPRASTERCAPS_ZTEST 0x00000010u
#define D3DPRASTERCAPS_FOGVERTEX 0x00000080u
#define D3DPSHADECAPS_COLORGOURAUDRGB 0x00000008u
#define D3DPSHADECAPS_ALPHAGOURAUDBLEND 0x00004000u
#define D3DPSHADECAPS_FOGGOURAUD 0x00080000u
#define D3DPTEXTURECAPS_PERSPECTIVE 0x00000001u
#define D3DPTEXTURECAPS_POW2 0x00000002u
#define D3DPTEXTURECAPS_ALPHA 0x00000004u
// Filter flags combine by OR in dwTextureFilterCaps; the MINF and MAGF bits state minification and
// magnification separately.
#define D3DPTFILTERCAPS_NEAREST 0x00000001u
#define D3DPTFILTERCAPS_LINEAR 0x00000002u
#define D3DPTFILTERCAPS_MINFPOINT 0x00000100u
#define D3DPTFILTERCAPS_MINFLINEAR 0x00000200u
#define D3DPTFILTERCAPS_MAGFPOINT 0x01000000u
#define D3DPTFILTERCAPS_MAGFLINEAR 0x02000000u
#define D3DPTADDRESSCAPS_WRAP 0x00000001u
#define D3DPTADDRESSCAPS_CLAMP 0x00000004u
#define D3DPBLENDCAPS_ZERO 0x00000001u
#define D3DPBLENDCAPS_ONE 0x00000002u
#define D3DPBLENDCAPS_SRCCOLOR 0x00000004u
#define D3DPBLENDCAPS_INVSRCCOLOR 0x00000008u
#define D3DPBLENDCAPS_SRCALPHA 0x00000010u
#define D3DPBLENDCAPS_INVSRCALPHA 0x00000020u
#define D3DPCMPCAPS_ALWAYS 0x00000080u
#define D3DPCMPCAPS_ALL 0x000000FFu
#define D3DTEXOPCAPS_SELECTARG1 0x00000002u
#define D3DTEXOPCAPS_SELECTARG2 0x00000004u
#define D3DTEXOPCAPS_MODULATE 0x00000008u
#define D3DVTXPCAPS_DIRECTIONALLIGHTS 0x00000008u

// DrawPrimitive flags (accepted and ignored: every draw is immediate).
#define D3DDP_WAIT 0x00000001u
#define D3DDP_DONOTCLIP 0x00000004u
#define D3DDP_DONOTUPDATEEXTENTS 0x00000008u
#define D3DDP_DONOTLIGHT 0x00000010u

// One capability set per primitive class; D3DDEVICEDESC7 holds one for lines and one for
// triangles. Each field is an OR of the matching flags above.
struct D3DPRIMCAPS {
    DWORD dwSize;
    DWORD dwMiscCaps;
    DWORD dwRasterCaps;
    DWORD dwZCmpCaps;
    DWORD dwSrcBlendCaps;
    DWORD dwDestBlendCaps;
    DWORD dwAlphaCmpCaps;
    DWORD dwShadeCaps;
    DWORD dwTextureCaps;
    DWORD dwTextureFilterCaps;
    DWORD dwTextureBlendCaps;
    DWORD dwTextureAddressCaps;
    DWORD dwStippleWidth;
    DWORD dwStippleHeight;
};

// Filled by GetCaps and passed to each EnumDevices callback. The render and z-buffer depths are
// DDBD_ bit sets.
struct D3DDEVICEDESC7 {
    DWORD dwDevCaps;
    D3DPRIMCAPS dpcLineCaps;
    D3DPRIMCAPS dpcTriCaps;
    DWORD dwDeviceRenderBitDepth;   // DDBD_16 | DDBD_32 for our devices
    DWORD dwDeviceZBufferBitDepth;
    DWORD dwMinTextureWidth, dwMinTextureHeight;
    DWORD dwMaxTextureWidth, dwMaxTextureHeight;
    DWORD dwMaxTextureRepeat;
    DWORD dwMaxTextureAspectRatio;
    DWORD dwMaxAnisotropy;
    D3DVALUE dvGuardBandLeft, dvGuardBandTop, dvGuardBandRight, dvGuardBandBottom;
    D3DVALUE dvExtentsAdjust;
    DWORD dwStencilCaps;
    DWORD dwFVFCaps;
    DWORD dwTextureOpCaps;
    WORD wMaxTextureBlendStages;
    WORD wMaxSimultaneousTextures;
    DWORD dwMaxActiveLights;
    D3DVALUE dvMaxVertexW;
    GUID deviceGUID;
    WORD wMaxUserClipPlanes;
    WORD wMaxVertexBlendMatrices;
    DWORD dwVertexProcessingCaps;
    DWORD dwReserved1, dwReserved2, dwReserved3, dwReserved4;
};
typedef D3DDEVICEDESC7 *LPD3DDEVICEDESC7;

// Called once per device with its description, name and capabilities. Returning D3DENUMRET_CANCEL
// ends the enumeration.
typedef HRESULT(CALLBACK *LPD3DENUMDEVICESCALLBACK7)(LPSTR device_description, LPSTR device_name,
                                                     LPD3DDEVICEDESC7 desc, LPVOID context);
typedef HRESULT(CALLBACK *LPD3DENUMPIXELFORMATSCALLBACK)(LPDDPIXELFORMAT format, LPVOID context);

// A COM-style interface: every method is pure virtual and is reached through the vtable, so
// declaration order fixes the slot order callers rely on.
struct IDirect3D7 : IUnknown {
    virtual HRESULT EnumDevices(LPD3DENUMDEVICESCALLBACK7 callback, LPVOID context) = 0;
    // Creates a device of the given GUID that renders into target, and returns it through device.
    virtual HRESULT CreateDevice(REFCLSID device_guid, LPDIRECTDRAWSURFACE7 target,
                                 LPDIRECT3DDEVICE7 *device) = 0;
    virtual HRESULT EnumZBufferFormats(REFCLSID device_guid, LPD3DENUMPIXELFORMATSCALLBACK callback,
                                       LPVOID context) = 0;
    virtual HRESULT EvictManagedTextures() = 0;
};

// The device draws into its render target surface. Its transforms, lights, material, render states
// and texture stages are set through the methods below.
struct IDirect3DDevice7 : IUnknown {
    virtual HRESULT GetCaps(LPD3DDEVICEDESC7 desc) = 0;
    virtual HRESULT EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK callback, LPVOID context) = 0;
    // Drawing belongs between BeginScene and EndScene; the SCENE_ error codes above name the cases
    // where this pairing is broken.
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    virtual HRESULT GetDirect3D(LPDIRECT3D7 *direct3d) = 0;
    virtual HRESULT SetRenderTarget(LPDIRECTDRAWSURFACE7 target, DWORD flags) = 0;
    virtual HRESULT GetRenderTarget(LPDIRECTDRAWSURFACE7 *target) = 0;
    // Fills count rectangles, or the whole viewport, with the parts chosen by the D3DCLEAR_ flags:
    // the target gets color, the z-buffer gets z and the stencil gets stencil.
    virtual HRESULT Clear(DWORD count, LPD3DRECT rects, DWORD flags, D3DCOLOR color, D3DVALUE z,
                          DWORD stencil) = 0;
    // Matrices follow the row-vector convention of D3DMATRIX. World, view and projection are set
    // separately and applied in that order.
    virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, LPD3DMATRIX matrix) = 0;
    virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, LPD3DMATRIX matrix) = 0;
    virtual HRESULT SetViewport(LPD3DVIEWPORT7 viewport) = 0;
    // Combines the given matrix with the current one of that state.
    virtual HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE state, LPD3DMATRIX matrix) = 0;
    virtual HRESULT GetViewport(LPD3DVIEWPORT7 viewport) = 0;
    virtual HRESULT SetMaterial(LPD3DMATERIAL7 material) = 0;
    virtual HRESULT GetMaterial(LPD3DMATERIAL7 material) = 0;
    virtual HRESULT SetLight(DWORD index, LPD3DLIGHT7 light) = 0;
    virtual HRESULT GetLight(DWORD index, LPD3DLIGHT7 light) = 0;
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
    virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, LPDWORD value) = 0;
    // fvf describes each vertex's layout (D3DFVF_TLVERTEX for D3DTLVERTEX, for example).
    // vertex_count counts vertices, not primitives.
    virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, LPVOID vertices, DWORD vertex_count,
                                  DWORD flags) = 0;
    // Indices are 16-bit, so at most 65536 vertices can be addressed per call.
    virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, LPVOID vertices, DWORD vertex_count,
                                         LPWORD indices, DWORD index_count, DWORD flags) = 0;
    // Writes one D3DSTATUS_ clip word per sphere into results, from the parallel arrays centers
    // and radii.
    virtual HRESULT ComputeSphereVisibility(LPD3DVECTOR centers, LPD3DVALUE radii, DWORD count, DWORD flags,
                                            LPDWORD results) = 0;
    virtual HRESULT GetTexture(DWORD stage, LPDIRECTDRAWSURFACE7 *texture) = 0;
    // Binds a texture surface to a blending stage; GetTexture returns it again.
    virtual HRESULT SetTexture(DWORD stage, LPDIRECTDRAWSURFACE7 texture) = 0;
    virtual HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, LPDWORD value) = 0;
    virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) = 0;
    virtual HRESULT LightEnable(DWORD index, BOOL enable) = 0;
    virtual HRESULT GetLightEnable(DWORD index, BOOL *enable) = 0;
};
