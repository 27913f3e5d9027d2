// DirectDraw 7 as the game uses it: driver enumeration, display modes,
// co-operative levels, surfaces in system memory (primary with a back
// buffer, off-screen plain, textures, z-buffers, mip-map chains), blits,
// colour keys, locks, device contexts, flipping, clippers, surface loss.
#pragma once

#include "platform/win32.h"

#ifndef VX_HMONITOR_DEFINED
#define VX_HMONITOR_DEFINED
// Declared as a pointer to an incomplete struct, so the handle can be stored and compared but
// never dereferenced; the VX_HMONITOR_DEFINED guard lets another header make the same declaration
// without a redefinition.
struct HMONITOR__;
typedef HMONITOR__ *HMONITOR;
#endif

// Declared ahead so that the pointer typedefs below and the enumeration callbacks can name these
// interfaces before their definitions further down.
struct IDirectDraw7;
struct IDirectDrawSurface7;
struct IDirectDrawClipper;
typedef IDirectDraw7 *LPDIRECTDRAW7;
typedef IDirectDrawSurface7 *LPDIRECTDRAWSURFACE7;
typedef IDirectDrawClipper *LPDIRECTDRAWCLIPPER;

// Interface identifiers (values are the layer's own).
extern const GUID IID_IDirectDraw7;
extern const GUID IID_IDirectDrawSurface7;
extern const GUID IID_IDirectDrawClipper;
extern const GUID IID_IDirect3D7;

// Delegates to GUID's own operator==; IsEqualIID maps to the same function, so both spellings
// behave alike.
inline bool IsEqualGUID(const GUID &a, const GUID &b) { return a == b; }
#define IsEqualIID IsEqualGUID

// Result codes -----------------------------------------------------------
#define VX_DDHRESULT(code) ((HRESULT)(0x88760000u | (DWORD)(code)))
// These six reuse the generic COM codes, so DDERR_INVALIDPARAMS compares equal to E_INVALIDARG and
// DD_OK to S_OK, and a check written against one also matches the other.
#define DD_OK S_OK
#define DD_FALSE S_FALSE
#define DDERR_GENERIC E_FAIL
#define DDERR_INVALIDPARAMS E_INVALIDARG
#define DDERR_OUTOFMEMORY E_OUTOFMEMORY
#define DDERR_UNSUPPORTED E_NOTIMPL
// The rest come from VX_DDHRESULT, which ORs the number into 0x88760000; for example 450 gives
// 0x887601C2 for DDERR_SURFACELOST. The top bit is set, so each is negative as an HRESULT and
// counts as a failure.
#define DDERR_INVALIDCAPS VX_DDHRESULT(100)
#define DDERR_INVALIDMODE VX_DDHRESULT(125)
#define DDERR_INVALIDOBJECT VX_DDHRESULT(130)
#define DDERR_INVALIDPIXELFORMAT VX_DDHRESULT(145)
#define DDERR_INVALIDRECT VX_DDHRESULT(150)
#define DDERR_CANNOTATTACHSURFACE VX_DDHRESULT(110)
#define DDERR_CANNOTDETACHSURFACE VX_DDHRESULT(120)
#define DDERR_NOCLIPLIST VX_DDHRESULT(205)
#define DDERR_NOCOOPERATIVELEVELSET VX_DDHRESULT(212)
#define DDERR_NOCOLORKEY VX_DDHRESULT(215)
#define DDERR_NOEXCLUSIVEMODE VX_DDHRESULT(225)
#define DDERR_NOTFOUND VX_DDHRESULT(255)
#define DDERR_SURFACEALREADYATTACHED VX_DDHRESULT(410)
#define DDERR_SURFACEBUSY VX_DDHRESULT(430)
#define DDERR_SURFACELOST VX_DDHRESULT(450)
#define DDERR_WASSTILLDRAWING VX_DDHRESULT(540) // 0x8876021C
#define DDERR_INVALIDDIRECTDRAWGUID VX_DDHRESULT(561)
#define DDERR_PRIMARYSURFACEALREADYEXISTS VX_DDHRESULT(564)
#define DDERR_NOHWND VX_DDHRESULT(569)
#define DDERR_NOCLIPPERATTACHED VX_DDHRESULT(577)
#define DDERR_HWNDALREADYSET VX_DDHRESULT(571)
#define DDERR_EXCLUSIVEMODEALREADYSET VX_DDHRESULT(581)
#define DDERR_NOTFLIPPABLE VX_DDHRESULT(582)
#define DDERR_NOTLOCKED VX_DDHRESULT(584)
#define DDERR_SURFACENOTATTACHED VX_DDHRESULT(600)
#define DDERR_CANTCREATEDC VX_DDHRESULT(610)
#define DDERR_NODC VX_DDHRESULT(618)
#define DDERR_DCALREADYCREATED VX_DDHRESULT(620)
#define DDERR_WRONGMODE VX_DDHRESULT(587)

// Records ------------------------------------------------------------------
struct DDCOLORKEY {
    DWORD dwColorSpaceLowValue;
    DWORD dwColorSpaceHighValue;
};
typedef DDCOLORKEY *LPDDCOLORKEY;

// dwCaps holds DDSCAPS_* bits and dwCaps2 holds DDSCAPS2_* bits; dwCaps4 and dwVolumeDepth share
// one DWORD, so writing either overwrites the other.
struct DDSCAPS2 {
    DWORD dwCaps;
    DWORD dwCaps2;
    DWORD dwCaps3;
    union {
        DWORD dwCaps4;
        DWORD dwVolumeDepth;
    };
};
typedef DDSCAPS2 *LPDDSCAPS2;

// Eight DWORDs, hence 32 bytes. Which member of each union is meant follows dwFlags: with
// DDPF_RGB, the bit count and the R, G, B and alpha masks; with DDPF_ZBUFFER, dwZBufferBitDepth
// and dwZBitMask.
struct DDPIXELFORMAT {
    DWORD dwSize; // 32
    DWORD dwFlags;
    DWORD dwFourCC;
    union {
        DWORD dwRGBBitCount;
        DWORD dwYUVBitCount;
        DWORD dwZBufferBitDepth;
        DWORD dwAlphaBitDepth;
        DWORD dwLuminanceBitCount;
        DWORD dwBumpBitCount;
    };
    union {
        DWORD dwRBitMask;
        DWORD dwYBitMask;
        DWORD dwStencilBitDepth;
        DWORD dwLuminanceBitMask;
        DWORD dwBumpDuBitMask;
    };
    union {
        DWORD dwGBitMask;
        DWORD dwUBitMask;
        DWORD dwZBitMask;
        DWORD dwBumpDvBitMask;
    };
    union {
        DWORD dwBBitMask;
        DWORD dwVBitMask;
        DWORD dwStencilBitMask;
        DWORD dwBumpLuminanceBitMask;
    };
    union {
        DWORD dwRGBAlphaBitMask;
        DWORD dwYUVAlphaBitMask;
        DWORD dwLuminanceAlphaBitMask;
        DWORD dwRGBZBitMask;
        DWORD dwYUVZBitMask;
    };
};
typedef DDPIXELFORMAT *LPDDPIXELFORMAT;

// Packed to 4 so that the record keeps its 124-byte size with a 64-bit
// surface pointer, as the mode lists copy it by that size; the trailing
// texture-stage field of the platform's record makes no room for that and
// is left out (nothing uses it).
#pragma pack(push, 4)
struct DDSURFACEDESC2 {
    // As in DirectDraw, this is set to sizeof(DDSURFACEDESC2), 124 per the assert below, before
    // the record is passed in.
    DWORD dwSize; // 124
    // DDSD_* bits naming which of the fields below carry values; for example, DDSD_CAPS |
    // DDSD_WIDTH | DDSD_HEIGHT describes a plain surface of a given size.
    DWORD dwFlags;
    DWORD dwHeight;
    DWORD dwWidth;
    union {
        // Bytes per row when DDSD_PITCH is set. This can exceed width times bytes per pixel, so
        // row steps in a locked surface use this value. Under DDSD_LINEARSIZE the same DWORD is
        // read as dwLinearSize instead.
        LONG lPitch;
        DWORD dwLinearSize;
    };
    union {
        // Back-buffer count for a flipping primary, flagged by DDSD_BACKBUFFERCOUNT; dwDepth
        // shares the space.
        DWORD dwBackBufferCount;
        DWORD dwDepth;
    };
    union {
        // Mip-map levels under DDSD_MIPMAPCOUNT, or the display rate under DDSD_REFRESHRATE for
        // modes that EnumDisplayModes reports.
        DWORD dwMipMapCount;
        DWORD dwRefreshRate;
        DWORD dwSrcVBHandle;
    };
    DWORD dwAlphaBitDepth;
    DWORD dwReserved;
    // Set by Lock to the address of the first locked pixel; at 4-byte packing it sits at offset 36
    // with no padding in front.
    LPVOID lpSurface;
    union {
        DDCOLORKEY ddckCKDestOverlay;
        DWORD dwEmptyFaceColor;
    };
    DDCOLORKEY ddckCKDestBlt;
    DDCOLORKEY ddckCKSrcOverlay;
    DDCOLORKEY ddckCKSrcBlt;
    union {
        // dwFVF shares this space; surface descriptions read the pixel format, flagged by
        // DDSD_PIXELFORMAT.
        DDPIXELFORMAT ddpfPixelFormat;
        DWORD dwFVF;
    };
    DDSCAPS2 ddsCaps;
};
#pragma pack(pop)
typedef DDSURFACEDESC2 *LPDDSURFACEDESC2;
static_assert(sizeof(DDPIXELFORMAT) == 32, "DDPIXELFORMAT is 32 bytes");
static_assert(sizeof(DDSURFACEDESC2) == 124, "DDSURFACEDESC2 is 124 bytes");

// Blit effects. The platform's pointer alternatives in the unions are
// left out (nothing uses them), which keeps the 100-byte size.
struct DDBLTFX {
    // 25 DWORDs in all: 20 single fields, the fill union and two colour keys of two DWORDs each
    // make up the 100 bytes.
    DWORD dwSize; // 100
    DWORD dwDDFX;
    DWORD dwROP;
    DWORD dwDDROP;
    DWORD dwRotationAngle;
    DWORD dwZBufferOpCode;
    DWORD dwZBufferLow;
    DWORD dwZBufferHigh;
    DWORD dwZBufferBaseDest;
    DWORD dwZDestConstBitDepth;
    DWORD dwZDestConst;
    DWORD dwZSrcConstBitDepth;
    DWORD dwZSrcConst;
    DWORD dwAlphaEdgeBlendBitDepth;
    DWORD dwAlphaEdgeBlend;
    DWORD dwReserved;
    DWORD dwAlphaDestConstBitDepth;
    DWORD dwAlphaDestConst;
    DWORD dwAlphaSrcConstBitDepth;
    DWORD dwAlphaSrcConst;
    union {
        // Read by Blt under DDBLT_COLORFILL as a colour in the destination's pixel format; under
        // DDBLT_DEPTHFILL the same value is read as dwFillDepth for a z-buffer.
        DWORD dwFillColor;
        DWORD dwFillDepth;
        DWORD dwFillPixel;
    };
    // These replace the surfaces' own keys when Blt gets DDBLT_KEYDESTOVERRIDE or
    // DDBLT_KEYSRCOVERRIDE.
    DDCOLORKEY ddckDestColorkey;
    DDCOLORKEY ddckSrcColorkey;
};
typedef DDBLTFX *LPDDBLTFX;
static_assert(sizeof(DDBLTFX) == 100, "DDBLTFX is 100 bytes");

// Driver capabilities: 380 bytes. The layer fills the fields it knows;
// the rest stays zero.
struct DDCAPS {
    DWORD dwSize; // 380
    DWORD dwCaps;
    DWORD dwCaps2;
    DWORD dwCKeyCaps;
    DWORD dwFXCaps;
    DWORD dwFXAlphaCaps;
    DWORD dwPalCaps;
    DWORD dwSVCaps;
    DWORD dwAlphaBltConstBitDepths;
    DWORD dwAlphaBltPixelBitDepths;
    DWORD dwAlphaBltSurfaceBitDepths;
    DWORD dwAlphaOverlayConstBitDepths;
    DWORD dwAlphaOverlayPixelBitDepths;
    DWORD dwAlphaOverlaySurfaceBitDepths;
    DWORD dwZBufferBitDepths;
    DWORD dwVidMemTotal;
    DWORD dwVidMemFree;
    DWORD dwMaxVisibleOverlays;
    DWORD dwCurrVisibleOverlays;
    DWORD dwNumFourCCCodes;
    DWORD dwAlignBoundarySrc;
    DWORD dwAlignSizeSrc;
    DWORD dwAlignBoundaryDest;
    DWORD dwAlignSizeDest;
    DWORD dwAlignStrideAlign;
    DWORD dwRops[8];
    // Padding up to the 380-byte size: the 25 leading DWORDs take 100 bytes, dwRops takes 32, this
    // array 232 and ddsCaps 16.
    DWORD dwReservedCaps[58];
    DDSCAPS2 ddsCaps;
};
typedef DDCAPS *LPDDCAPS;
static_assert(sizeof(DDCAPS) == 380, "DDCAPS is 380 bytes");

// Flags ------------------------------------------------------------------
// Surface description fields.
#define DDSD_CAPS 0x00000001u
#define DDSD_HEIGHT 0x00000002u
#define DDSD_WIDTH 0x00000004u
#define DDSD_PITCH 0x00000008u
#define DDSD_BACKBUFFERCOUNT 0x00000020u
#define DDSD_ZBUFFERBITDEPTH 0x00000040u
#define DDSD_ALPHABITDEPTH 0x00000080u
#define DDSD_LPSURFACE 0x00000800u
#define DDSD_PIXELFORMAT 0x00001000u
#define DDSD_CKDESTOVERLAY 0x00002000u
#define DDSD_CKDESTBLT 0x00004000u
#define DDSD_CKSRCOVERLAY 0x00008000u
#define DDSD_CKSRCBLT 0x00010000u
#define DDSD_MIPMAPCOUNT 0x00020000u
#define DDSD_REFRESHRATE 0x00040000u
#define DDSD_LINEARSIZE 0x00080000u
#define DDSD_TEXTURESTAGE 0x00100000u

// Surface capabilities.
#define DDSCAPS_ALPHA 0x00000002u
#define DDSCAPS_BACKBUFFER 0x00000004u
// A flipping primary with back buffers is described as PRIMARYSURFACE | FLIP | COMPLEX, together
// with DDSD_BACKBUFFERCOUNT.
#define DDSCAPS_COMPLEX 0x00000008u
#define DDSCAPS_FLIP 0x00000010u
#define DDSCAPS_FRONTBUFFER 0x00000020u
#define DDSCAPS_OFFSCREENPLAIN 0x00000040u
#define DDSCAPS_PRIMARYSURFACE 0x00000200u
#define DDSCAPS_SYSTEMMEMORY 0x00000800u
#define DDSCAPS_TEXTURE 0x00001000u
#define DDSCAPS_3DDEVICE 0x00002000u
#define DDSCAPS_VIDEOMEMORY 0x00004000u
#define DDSCAPS_VISIBLE 0x00008000u
#define DDSCAPS_ZBUFFER 0x00020000u
#define DDSCAPS_MIPMAP 0x00400000u
#define DDSCAPS_LOCALVIDMEM 0x10000000u
#define DDSCAPS2_TEXTUREMANAGE 0x00000010u
#define DDSCAPS2_MIPMAPSUBLEVEL 0x00010000u

// Pixel-format flags.
#define DDPF_ALPHAPIXELS 0x00000001u
#define DDPF_ALPHA 0x00000002u
#define DDPF_FOURCC 0x00000004u
#define DDPF_PALETTEINDEXED8 0x00000020u
#define DDPF_RGB 0x00000040u
#define DDPF_ZBUFFER 0x00000400u
#define DDPF_STENCILBUFFER 0x00004000u
#define DDPF_LUMINANCE 0x00020000u
#define DDPF_BUMPLUMINANCE 0x00040000u
#define DDPF_BUMPDUDV 0x00080000u

// Bit depths (render targets of a device, z-buffer depths).
#define DDBD_8 0x00000800u
// Larger depths take lower bits (8 bits is 0x800, 32 bits is 0x100), so a depth mask must be
// tested bit by bit with & and not compared by size.
#define DDBD_16 0x00000400u
#define DDBD_24 0x00000200u
#define DDBD_32 0x00000100u

// Colour keys.
#define DDCKEY_COLORSPACE 0x00000001u
#define DDCKEY_DESTBLT 0x00000002u
#define DDCKEY_DESTOVERLAY 0x00000004u
#define DDCKEY_SRCBLT 0x00000008u
#define DDCKEY_SRCOVERLAY 0x00000010u

// Blt.
#define DDBLT_COLORFILL 0x00000400u
#define DDBLT_DDFX 0x00000800u
#define DDBLT_KEYDEST 0x00002000u
#define DDBLT_KEYDESTOVERRIDE 0x00004000u
#define DDBLT_KEYSRC 0x00008000u
#define DDBLT_KEYSRCOVERRIDE 0x00010000u
#define DDBLT_ROP 0x00020000u
#define DDBLT_WAIT 0x01000000u
#define DDBLT_DEPTHFILL 0x02000000u
#define DDBLT_DONOTWAIT 0x08000000u

// BltFast.
#define DDBLTFAST_NOCOLORKEY 0x00000000u
// DDBLTFAST_NOCOLORKEY above is 0, so a trans value of 0 means no keying. The source and
// destination key bits are separate and are tested one at a time.
#define DDBLTFAST_SRCCOLORKEY 0x00000001u
#define DDBLTFAST_DESTCOLORKEY 0x00000002u
// WAIT and DONOTWAIT are separate bits. Without WAIT, a blit to a busy surface can return
// DDERR_WASSTILLDRAWING instead of blocking.
#define DDBLTFAST_WAIT 0x00000010u
#define DDBLTFAST_DONOTWAIT 0x00000020u

// Flip.
#define DDFLIP_WAIT 0x00000001u
#define DDFLIP_NOVSYNC 0x00000008u

// Lock.
#define DDLOCK_SURFACEMEMORYPTR 0x00000000u
// DDLOCK_SURFACEMEMORYPTR above is 0, so Lock with flags 0 only asks for the memory pointer;
// DDLOCK_WAIT makes it wait on a busy surface instead of returning early.
#define DDLOCK_WAIT 0x00000001u
#define DDLOCK_READONLY 0x00000010u
#define DDLOCK_WRITEONLY 0x00000020u
#define DDLOCK_NOSYSLOCK 0x00000800u
#define DDLOCK_DONOTWAIT 0x00004000u

// Co-operative levels.
#define DDSCL_FULLSCREEN 0x00000001u
#define DDSCL_ALLOWREBOOT 0x00000002u
#define DDSCL_NOWINDOWCHANGES 0x00000004u
#define DDSCL_NORMAL 0x00000008u
// Full-screen control takes DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE together; windowed use takes
// DDSCL_NORMAL.
#define DDSCL_EXCLUSIVE 0x00000010u
#define DDSCL_ALLOWMODEX 0x00000040u
#define DDSCL_MULTITHREADED 0x00000400u
#define DDSCL_FPUSETUP 0x00000800u

// Driver enumeration.
#define DDENUM_ATTACHEDSECONDARYDEVICES 0x00000001u
#define DDENUM_DETACHEDSECONDARYDEVICES 0x00000002u
#define DDENUM_NONDISPLAYDEVICES 0x00000004u

// Display-mode enumeration.
#define DDEDM_REFRESHRATES 0x00000001u
#define DDEDM_STANDARDVGAMODES 0x00000002u

// Driver capabilities (DDCAPS.dwCaps, dwCKeyCaps).
#define DDCAPS_3D 0x00000001u
#define DDCAPS_BLT 0x00000040u
#define DDCAPS_BLTQUEUE 0x00000080u
#define DDCAPS_BLTSTRETCH 0x00000200u
#define DDCAPS_COLORKEY 0x00400000u
#define DDCAPS_BLTCOLORFILL 0x04000000u
#define DDCAPS2_CANRENDERWINDOWED 0x00080000u
#define DDCAPS2_WIDESURFACES 0x00001000u
#define DDCKEYCAPS_SRCBLT 0x00000200u

// Enumeration callbacks: return DDENUMRET_OK (1) to go on, DDENUMRET_CANCEL (0) to stop.
#define DDENUMRET_CANCEL 0
#define DDENUMRET_OK 1
// guid is null for the primary display driver; context is whatever was handed to
// DirectDrawEnumerateExA, passed through unchanged.
typedef BOOL(WINAPI *LPDDENUMCALLBACKEXA)(GUID *guid, LPSTR description, LPSTR name, LPVOID context,
                                          HMONITOR monitor);
typedef HRESULT(WINAPI *LPDDENUMMODESCALLBACK2)(LPDDSURFACEDESC2 mode, LPVOID context);
typedef HRESULT(WINAPI *LPDDENUMSURFACESCALLBACK7)(LPDIRECTDRAWSURFACE7 surface, LPDDSURFACEDESC2 desc,
                                                   LPVOID context);

// Interfaces ---------------------------------------------------------------
struct IDirectDrawClipper : IUnknown {
    // Binding a window makes blits to the surface that holds this clipper stay inside that
    // window's visible area.
    virtual HRESULT SetHWnd(DWORD flags, HWND window) = 0;
    virtual HRESULT GetHWnd(HWND *window) = 0;
};

struct IDirectDrawSurface7 : IUnknown {
    virtual HRESULT AddAttachedSurface(LPDIRECTDRAWSURFACE7 surface) = 0;
    virtual HRESULT Blt(LPRECT dest_rect, LPDIRECTDRAWSURFACE7 source, LPRECT source_rect, DWORD flags,
                        LPDDBLTFX fx) = 0;
    // Copies to (x, y) without stretching; trans takes the DDBLTFAST_* bits.
    virtual HRESULT BltFast(DWORD x, DWORD y, LPDIRECTDRAWSURFACE7 source, LPRECT source_rect, DWORD trans) = 0;
    virtual HRESULT DeleteAttachedSurface(DWORD flags, LPDIRECTDRAWSURFACE7 surface) = 0;
    virtual HRESULT EnumAttachedSurfaces(LPVOID context, LPDDENUMSURFACESCALLBACK7 callback) = 0;
    // Swaps the front and back buffers of a flipping chain; a null override flips to the next back
    // buffer in the chain.
    virtual HRESULT Flip(LPDIRECTDRAWSURFACE7 override_surface, DWORD flags) = 0;
    // Finds the attached surface whose caps match, for example DDSCAPS_BACKBUFFER on the primary.
    // As with COM out pointers, the caller releases the surface it gets back.
    virtual HRESULT GetAttachedSurface(LPDDSCAPS2 caps, LPDIRECTDRAWSURFACE7 *surface) = 0;
    virtual HRESULT GetCaps(LPDDSCAPS2 caps) = 0;
    virtual HRESULT GetClipper(LPDIRECTDRAWCLIPPER *clipper) = 0;
    virtual HRESULT GetColorKey(DWORD flags, LPDDCOLORKEY key) = 0;
    // Pairs with ReleaseDC; the DC is handed back before the surface is locked or blitted again.
    virtual HRESULT GetDC(HDC *dc) = 0;
    virtual HRESULT GetPixelFormat(LPDDPIXELFORMAT format) = 0;
    virtual HRESULT GetSurfaceDesc(LPDDSURFACEDESC2 desc) = 0;
    // Returns DDERR_SURFACELOST when the surface memory was lost; Restore then brings the memory
    // back, and the contents must be drawn again.
    virtual HRESULT IsLost() = 0;
    // Fills desc with lpSurface and lPitch for the region; each successful Lock pairs with an
    // Unlock that passes the same rect.
    virtual HRESULT Lock(LPRECT rect, LPDDSURFACEDESC2 desc, DWORD flags, HANDLE event) = 0;
    virtual HRESULT ReleaseDC(HDC dc) = 0;
    virtual HRESULT Restore() = 0;
    virtual HRESULT SetClipper(LPDIRECTDRAWCLIPPER clipper) = 0;
    virtual HRESULT SetColorKey(DWORD flags, LPDDCOLORKEY key) = 0;
    virtual HRESULT Unlock(LPRECT rect) = 0;
    virtual HRESULT GetDDInterface(LPVOID *direct_draw) = 0;
};

struct IDirectDraw7 : IUnknown {
    virtual HRESULT CreateClipper(DWORD flags, LPDIRECTDRAWCLIPPER *clipper, IUnknown *outer) = 0;
    virtual HRESULT CreateSurface(LPDDSURFACEDESC2 desc, LPDIRECTDRAWSURFACE7 *surface, IUnknown *outer) = 0;
    virtual HRESULT EnumDisplayModes(DWORD flags, LPDDSURFACEDESC2 filter, LPVOID context,
                                     LPDDENUMMODESCALLBACK2 callback) = 0;
    virtual HRESULT GetCaps(LPDDCAPS driver_caps, LPDDCAPS emulation_caps) = 0;
    virtual HRESULT GetDisplayMode(LPDDSURFACEDESC2 desc) = 0;
    virtual HRESULT RestoreAllSurfaces() = 0;
    virtual HRESULT RestoreDisplayMode() = 0;
    // Called before SetDisplayMode and before the primary surface is created, as both depend on
    // the level set here.
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
    virtual HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bits, DWORD refresh_rate, DWORD flags) = 0;
    virtual HRESULT TestCooperativeLevel() = 0;
    virtual HRESULT WaitForVerticalBlank(DWORD flags, HANDLE event) = 0;
};

HRESULT WINAPI DirectDrawEnumerateExA(LPDDENUMCALLBACKEXA callback, LPVOID context, DWORD flags);
// iid names the interface wanted, here IID_IDirectDraw7; a null guid picks the primary display
// driver.
HRESULT WINAPI DirectDrawCreateEx(GUID *guid, LPVOID *direct_draw, REFIID iid, IUnknown *outer);
