// Direct3D 7's records and their arithmetic: vectors, matrices, colours,
// vertices, materials, lights, viewports and the state enumerations.
#pragma once

#include <cmath>

#include "platform/win32.h"

// Every Direct3D scalar is a 32-bit float.
typedef float D3DVALUE;
// A packed colour with 8 bits each of alpha, red, green and blue, alpha in the top byte.
typedef DWORD D3DCOLOR;

// Takes floats in 0..1, scales them by 255 and truncates (0.5 gives 127). Nothing is clamped, so
// each input must stay within 0..1 or it spills into the neighbouring byte.
#define D3DRGBA(r, g, b, a)                                                      \
    ((D3DCOLOR)((((DWORD)((a) * 255)) << 24) | (((DWORD)((r) * 255)) << 16) | \
                (((DWORD)((g) * 255)) << 8) | ((DWORD)((b) * 255))))
// Alpha 1.0 makes the colour fully opaque (0xFF).
#define D3DRGB(r, g, b) D3DRGBA(r, g, b, 1.0f)
// Takes integer bytes. They are not masked, so each must fit in 8 bits.
#define RGBA_MAKE(r, g, b, a) \
    ((D3DCOLOR)((((DWORD)(a)) << 24) | (((DWORD)(r)) << 16) | (((DWORD)(g)) << 8) | ((DWORD)(b))))
#define RGB_MAKE(r, g, b) RGBA_MAKE(r, g, b, 0xff)

// The defaulted constructor leaves x, y and z uninitialised for local variables; the three-value
// constructor sets them.
struct D3DVECTOR {
    D3DVALUE x, y, z;

    D3DVECTOR() = default;
    D3DVECTOR(D3DVALUE vx, D3DVALUE vy, D3DVALUE vz) : x(vx), y(vy), z(vz) {}

    D3DVECTOR &operator+=(const D3DVECTOR &v) { x += v.x; y += v.y; z += v.z; return *this; }
    D3DVECTOR &operator-=(const D3DVECTOR &v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
    D3DVECTOR &operator*=(D3DVALUE s) { x *= s; y *= s; z *= s; return *this; }
    D3DVECTOR &operator/=(D3DVALUE s) { x /= s; y /= s; z /= s; return *this; }
};
typedef D3DVECTOR *LPD3DVECTOR;

inline D3DVECTOR operator+(const D3DVECTOR &v) { return v; }
// Unary minus negates all three components.
inline D3DVECTOR operator-(const D3DVECTOR &v) { return D3DVECTOR(-v.x, -v.y, -v.z); }
inline D3DVECTOR operator+(const D3DVECTOR &a, const D3DVECTOR &b) { return D3DVECTOR(a.x + b.x, a.y + b.y, a.z + b.z); }
inline D3DVECTOR operator-(const D3DVECTOR &a, const D3DVECTOR &b) { return D3DVECTOR(a.x - b.x, a.y - b.y, a.z - b.z); }
inline D3DVECTOR operator*(const D3DVECTOR &v, D3DVALUE s) { return D3DVECTOR(v.x * s, v.y * s, v.z * s); }
inline D3DVECTOR operator*(D3DVALUE s, const D3DVECTOR &v) { return D3DVECTOR(v.x * s, v.y * s, v.z * s); }
inline D3DVECTOR operator/(const D3DVECTOR &v, D3DVALUE s) { return D3DVECTOR(v.x / s, v.y / s, v.z / s); }
// Component-wise product, as the platform's operator* on two vectors.
inline D3DVECTOR operator*(const D3DVECTOR &a, const D3DVECTOR &b) { return D3DVECTOR(a.x * b.x, a.y * b.y, a.z * b.z); }
// Equality compares floats exactly, with no tolerance.
inline bool operator==(const D3DVECTOR &a, const D3DVECTOR &b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
inline bool operator!=(const D3DVECTOR &a, const D3DVECTOR &b) { return !(a == b); }

inline D3DVALUE SquareMagnitude(const D3DVECTOR &v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
inline D3DVALUE Magnitude(const D3DVECTOR &v) { return std::sqrt(SquareMagnitude(v)); }
// The vector must be non-zero: a zero vector divides 0 by 0 and gives NaN components.
inline D3DVECTOR Normalize(const D3DVECTOR &v) { return v / Magnitude(v); }
inline D3DVALUE DotProduct(const D3DVECTOR &a, const D3DVECTOR &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// (1,0,0) x (0,1,0) gives (0*0-0*1, 0*0-1*0, 1*1-0*0) = (0,0,1).
inline D3DVECTOR CrossProduct(const D3DVECTOR &a, const D3DVECTOR &b)
{
    return D3DVECTOR(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// Row-major, used with row vectors: a point p maps to p x M.
struct D3DMATRIX {
    // _RC is row R, column C; the sixteen floats are contiguous, row by row.
    D3DVALUE _11, _12, _13, _14;
    D3DVALUE _21, _22, _23, _24;
    D3DVALUE _31, _32, _33, _34;
    D3DVALUE _41, _42, _43, _44;

    // Indexes the sixteen fields as one array, row*4+col; (3,1) is element 13, _42.
    D3DVALUE &operator()(int row, int col) { return (&_11)[row * 4 + col]; }
    const D3DVALUE &operator()(int row, int col) const { return (&_11)[row * 4 + col]; }
};
typedef D3DMATRIX *LPD3DMATRIX;

// Standard product, r(i,j) = sum over k of a(i,k)*b(k,j). With row vectors, p x (A x B) applies A
// first, so world x view x projection is the usual order.
inline D3DMATRIX operator*(const D3DMATRIX &a, const D3DMATRIX &b)
{
    // r starts uninitialised, but the loops write all sixteen entries.
    D3DMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k)
                s += a(i, k) * b(k, j);
            r(i, j) = s;
        }
    return r;
}

// Colour channels as floats, normally 0..1.
struct D3DCOLORVALUE {
    D3DVALUE r, g, b, a;
};

// Corner coordinates of a rectangle, as Clear takes them.
struct D3DRECT {
    LONG x1, y1, x2, y2;
};
typedef D3DRECT *LPD3DRECT;

// The material's four colours and power, the exponent of the specular highlight.
struct D3DMATERIAL7 {
    D3DCOLORVALUE diffuse;
    D3DCOLORVALUE ambient;
    D3DCOLORVALUE specular;
    D3DCOLORVALUE emissive;
    D3DVALUE power;
};
typedef D3DMATERIAL7 *LPD3DMATERIAL7;

enum D3DLIGHTTYPE {
    D3DLIGHT_POINT = 1,
    D3DLIGHT_SPOT = 2,
    D3DLIGHT_DIRECTIONAL = 3,
};

// Position matters for point and spot lights, and direction for spot and directional lights. The
// three attenuation terms are the constant, linear and quadratic factors of distance falloff.
// Theta and phi are a spot light's inner and outer cone angles.
struct D3DLIGHT7 {
    D3DLIGHTTYPE dltType;
    D3DCOLORVALUE dcvDiffuse;
    D3DCOLORVALUE dcvSpecular;
    D3DCOLORVALUE dcvAmbient;
    D3DVECTOR dvPosition;
    D3DVECTOR dvDirection;
    D3DVALUE dvRange;
    D3DVALUE dvFalloff;
    D3DVALUE dvAttenuation0;
    D3DVALUE dvAttenuation1;
    D3DVALUE dvAttenuation2;
    D3DVALUE dvTheta;
    D3DVALUE dvPhi;
};
typedef D3DLIGHT7 *LPD3DLIGHT7;

// Flexible vertex formats the game draws with.
#define D3DFVF_XYZ 0x002
#define D3DFVF_XYZRHW 0x004
#define D3DFVF_NORMAL 0x010
#define D3DFVF_RESERVED1 0x020
#define D3DFVF_DIFFUSE 0x040
#define D3DFVF_SPECULAR 0x080
#define D3DFVF_TEX1 0x100
#define D3DFVF_VERTEX (D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1)                                       // 0x112
#define D3DFVF_LVERTEX (D3DFVF_XYZ | D3DFVF_RESERVED1 | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1) // 0x1E2
#define D3DFVF_TLVERTEX (D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1)                // 0x1C4

// Position, normal, one texture coordinate pair (0x112).
struct D3DVERTEX {
    // Eight floats, 32 bytes, matching D3DFVF_VERTEX field for field.
    D3DVALUE x, y, z;
    D3DVALUE nx, ny, nz;
    D3DVALUE tu, tv;

    D3DVERTEX() = default;
    D3DVERTEX(const D3DVECTOR &v, const D3DVECTOR &n, D3DVALUE u, D3DVALUE t)
        : x(v.x), y(v.y), z(v.z), nx(n.x), ny(n.y), nz(n.z), tu(u), tv(t) {}
};
typedef D3DVERTEX *LPD3DVERTEX;

// Position, a reserved word, diffuse and specular colours, texture pair (0x1E2).
struct D3DLVERTEX {
    // 32 bytes in the D3DFVF_LVERTEX order. The constructor zeroes dwReserved; the default one
    // leaves every field uninitialised.
    D3DVALUE x, y, z;
    DWORD dwReserved;
    D3DCOLOR color;
    D3DCOLOR specular;
    D3DVALUE tu, tv;

    D3DLVERTEX() = default;
    D3DLVERTEX(const D3DVECTOR &v, D3DCOLOR c, D3DCOLOR s, D3DVALUE u, D3DVALUE t)
        : x(v.x), y(v.y), z(v.z), dwReserved(0), color(c), specular(s), tu(u), tv(t) {}
};
typedef D3DLVERTEX *LPD3DLVERTEX;

// Screen-space vertex (0x1C4).
struct D3DTLVERTEX {
    // sx and sy are screen pixels, sz is depth and rhw is 1/w. Another 32-byte layout, matching
    // D3DFVF_TLVERTEX.
    D3DVALUE sx, sy, sz, rhw;
    D3DCOLOR color;
    D3DCOLOR specular;
    D3DVALUE tu, tv;
};
typedef D3DTLVERTEX *LPD3DTLVERTEX;

// The rectangle in pixels of the render target, and the depth range that z maps into.
struct D3DVIEWPORT7 {
    DWORD dwX, dwY;
    DWORD dwWidth, dwHeight;
    D3DVALUE dvMinZ, dvMaxZ;
};
typedef D3DVIEWPORT7 *LPD3DVIEWPORT7;

// Selects which matrix SetTransform, GetTransform and MultiplyTransform work on.
enum D3DTRANSFORMSTATETYPE {
    D3DTRANSFORMSTATE_WORLD = 1,
    D3DTRANSFORMSTATE_VIEW = 2,
    D3DTRANSFORMSTATE_PROJECTION = 3,
};

// For N vertices: a point list draws N points, a line list N/2 lines, a strip N-1 lines, a
// triangle list N/3 triangles, and a triangle strip or fan N-2 triangles.
enum D3DPRIMITIVETYPE {
    D3DPT_POINTLIST = 1,
    D3DPT_LINELIST = 2,
    D3DPT_LINESTRIP = 3,
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
    D3DPT_TRIANGLEFAN = 6,
};

// Values are sparse but all below D3DRENDERSTATE_COUNT (the highest is 148), so a table of that
// size can hold every state.
enum D3DRENDERSTATETYPE {
    D3DRENDERSTATE_ANTIALIAS = 2,
    D3DRENDERSTATE_TEXTUREPERSPECTIVE = 4,
    D3DRENDERSTATE_ZENABLE = 7,
    D3DRENDERSTATE_FILLMODE = 8,
    D3DRENDERSTATE_SHADEMODE = 9,
    D3DRENDERSTATE_ZWRITEENABLE = 14,
    D3DRENDERSTATE_ALPHATESTENABLE = 15,
    D3DRENDERSTATE_SRCBLEND = 19,
    D3DRENDERSTATE_DESTBLEND = 20,
    D3DRENDERSTATE_CULLMODE = 22,
    D3DRENDERSTATE_ZFUNC = 23,
    D3DRENDERSTATE_ALPHAREF = 24,
    D3DRENDERSTATE_ALPHAFUNC = 25,
    D3DRENDERSTATE_DITHERENABLE = 26,
    D3DRENDERSTATE_ALPHABLENDENABLE = 27,
    D3DRENDERSTATE_FOGENABLE = 28,
    D3DRENDERSTATE_SPECULARENABLE = 29,
    D3DRENDERSTATE_FOGCOLOR = 34,
    D3DRENDERSTATE_FOGTABLEMODE = 35,
    D3DRENDERSTATE_FOGSTART = 36,
    D3DRENDERSTATE_FOGEND = 37,
    D3DRENDERSTATE_FOGDENSITY = 38,
    D3DRENDERSTATE_COLORKEYENABLE = 41,
    D3DRENDERSTATE_ZBIAS = 47,
    D3DRENDERSTATE_RANGEFOGENABLE = 48,
    D3DRENDERSTATE_TEXTUREFACTOR = 60,
    D3DRENDERSTATE_LIGHTING = 137,
    D3DRENDERSTATE_AMBIENT = 139,
    D3DRENDERSTATE_FOGVERTEXMODE = 140,
    D3DRENDERSTATE_COLORVERTEX = 141,
    D3DRENDERSTATE_LOCALVIEWER = 142,
    D3DRENDERSTATE_NORMALIZENORMALS = 143,
    D3DRENDERSTATE_DIFFUSEMATERIALSOURCE = 145,
    D3DRENDERSTATE_SPECULARMATERIALSOURCE = 146,
    D3DRENDERSTATE_AMBIENTMATERIALSOURCE = 147,
    D3DRENDERSTATE_EMISSIVEMATERIALSOURCE = 148,
};
#define D3DRENDERSTATE_COUNT 256

enum D3DSHADEMODE { D3DSHADE_FLAT = 1, D3DSHADE_GOURAUD = 2, D3DSHADE_PHONG = 3 };
enum D3DFILLMODE { D3DFILL_POINT = 1, D3DFILL_WIREFRAME = 2, D3DFILL_SOLID = 3 };
enum D3DCULL { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };
enum D3DCMPFUNC {
    D3DCMP_NEVER = 1,
    D3DCMP_LESS = 2,
    D3DCMP_EQUAL = 3,
    D3DCMP_LESSEQUAL = 4,
    D3DCMP_GREATER = 5,
    D3DCMP_NOTEQUAL = 6,
    D3DCMP_GREATEREQUAL = 7,
    D3DCMP_ALWAYS = 8,
};
enum D3DBLEND {
    D3DBLEND_ZERO = 1,
    D3DBLEND_ONE = 2,
    D3DBLEND_SRCCOLOR = 3,
    D3DBLEND_INVSRCCOLOR = 4,
    D3DBLEND_SRCALPHA = 5,
    D3DBLEND_INVSRCALPHA = 6,
    D3DBLEND_DESTALPHA = 7,
    D3DBLEND_INVDESTALPHA = 8,
    D3DBLEND_DESTCOLOR = 9,
    D3DBLEND_INVDESTCOLOR = 10,
};
enum D3DFOGMODE { D3DFOG_NONE = 0, D3DFOG_EXP = 1, D3DFOG_EXP2 = 2, D3DFOG_LINEAR = 3 };
enum D3DZBUFFERTYPE { D3DZB_FALSE = 0, D3DZB_TRUE = 1, D3DZB_USEW = 2 };
enum D3DMATERIALCOLORSOURCE { D3DMCS_MATERIAL = 0, D3DMCS_COLOR1 = 1, D3DMCS_COLOR2 = 2 };

// Every value is below D3DTSS_COUNT (the highest is 21), so a per-stage table of that size holds
// them all.
enum D3DTEXTURESTAGESTATETYPE {
    D3DTSS_COLOROP = 1,
    D3DTSS_COLORARG1 = 2,
    D3DTSS_COLORARG2 = 3,
    D3DTSS_ALPHAOP = 4,
    D3DTSS_ALPHAARG1 = 5,
    D3DTSS_ALPHAARG2 = 6,
    D3DTSS_TEXCOORDINDEX = 11,
    D3DTSS_ADDRESS = 12,
    D3DTSS_ADDRESSU = 13,
    D3DTSS_ADDRESSV = 14,
    D3DTSS_BORDERCOLOR = 15,
    D3DTSS_MAGFILTER = 16,
    D3DTSS_MINFILTER = 17,
    D3DTSS_MIPFILTER = 18,
    D3DTSS_MIPMAPLODBIAS = 19,
    D3DTSS_MAXMIPLEVEL = 20,
    D3DTSS_MAXANISOTROPY = 21,
};
#define D3DTSS_COUNT 32

enum D3DTEXTUREOP {
    D3DTOP_DISABLE = 1,
    D3DTOP_SELECTARG1 = 2,
    D3DTOP_SELECTARG2 = 3,
    D3DTOP_MODULATE = 4,
    D3DTOP_MODULATE2X = 5,
    D3DTOP_MODULATE4X = 6,
    D3DTOP_ADD = 7,
};
// The low four bits of a COLORARG or ALPHAARG value choose its source, one of the D3DTA_ values
// below.
#define D3DTA_SELECTMASK 0x0000000f
#define D3DTA_DIFFUSE 0x00000000
#define D3DTA_CURRENT 0x00000001
#define D3DTA_TEXTURE 0x00000002
#define D3DTA_TFACTOR 0x00000003
#define D3DTA_SPECULAR 0x00000004

// Rules for texture coordinates outside 0..1.
enum D3DTEXTUREADDRESS { D3DTADDRESS_WRAP = 1, D3DTADDRESS_MIRROR = 2, D3DTADDRESS_CLAMP = 3, D3DTADDRESS_BORDER = 4 };
enum D3DTEXTUREMAGFILTER { D3DTFG_POINT = 1, D3DTFG_LINEAR = 2 };
enum D3DTEXTUREMINFILTER { D3DTFN_POINT = 1, D3DTFN_LINEAR = 2 };
enum D3DTEXTUREMIPFILTER { D3DTFP_NONE = 1, D3DTFP_POINT = 2, D3DTFP_LINEAR = 3 };

// Clear flags.
#define D3DCLEAR_TARGET 0x00000001
// Clear flags combine by OR; a single Clear call can clear target, depth and stencil together.
#define D3DCLEAR_ZBUFFER 0x00000002
#define D3DCLEAR_STENCIL 0x00000004

// Sphere-visibility status bits.
#define D3DCLIP_LEFT 0x00000001
#define D3DCLIP_RIGHT 0x00000002
#define D3DCLIP_TOP 0x00000004
#define D3DCLIP_BOTTOM 0x00000008
#define D3DCLIP_FRONT 0x00000010
#define D3DCLIP_BACK 0x00000020
#define D3DSTATUS_CLIPUNIONLEFT D3DCLIP_LEFT
#define D3DSTATUS_CLIPUNIONRIGHT D3DCLIP_RIGHT
#define D3DSTATUS_CLIPUNIONTOP D3DCLIP_TOP
#define D3DSTATUS_CLIPUNIONBOTTOM D3DCLIP_BOTTOM
#define D3DSTATUS_CLIPUNIONFRONT D3DCLIP_FRONT
#define D3DSTATUS_CLIPUNIONBACK D3DCLIP_BACK
#define D3DSTATUS_CLIPINTERSECTIONLEFT 0x00001000
#define D3DSTATUS_CLIPINTERSECTIONRIGHT 0x00002000
#define D3DSTATUS_CLIPINTERSECTIONTOP 0x00004000
#define D3DSTATUS_CLIPINTERSECTIONBOTTOM 0x00008000
#define D3DSTATUS_CLIPINTERSECTIONFRONT 0x00010000
#define D3DSTATUS_CLIPINTERSECTIONBACK 0x00020000
#define D3DSTATUS_CLIPINTERSECTIONALL 0x00FFF000
