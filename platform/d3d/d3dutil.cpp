// Our own versions of the sample framework's record helpers.
#include "platform/d3dutil.h"

#include <cfloat>
#include <cmath>
#include <cstring>

void D3DUtil_InitSurfaceDesc(DDSURFACEDESC2 &desc, DWORD flags, DWORD caps)
{
    // The record is zeroed, then stamped with its size, and so is the embedded pixel format, as
    // DirectDraw requires of such records.
    std::memset(&desc, 0, sizeof(desc));
    desc.dwSize = sizeof(desc);
    desc.dwFlags = flags;
    desc.ddsCaps.dwCaps = caps;
    desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
}

void D3DUtil_InitMaterial(D3DMATERIAL7 &material, FLOAT r, FLOAT g, FLOAT b, FLOAT a)
{
    std::memset(&material, 0, sizeof(material));
    // Diffuse and ambient get the same colour; specular, emissive and power stay zero.
    material.diffuse = {r, g, b, a};
    material.ambient = {r, g, b, a};
}

void D3DUtil_InitLight(D3DLIGHT7 &light, D3DLIGHTTYPE type, FLOAT x, FLOAT y, FLOAT z)
{
    std::memset(&light, 0, sizeof(light));
    light.dltType = type;
    // White light. Position and direction both take (x, y, z), so one call serves a point or a
    // directional light. The range is the square root of FLT_MAX, and constant attenuation is 1.
    light.dcvDiffuse = {1.0f, 1.0f, 1.0f, 0.0f};
    light.dcvSpecular = light.dcvDiffuse;
    light.dvPosition = D3DVECTOR(x, y, z);
    light.dvDirection = D3DVECTOR(x, y, z);
    light.dvRange = std::sqrt(FLT_MAX);
    light.dvAttenuation0 = 1.0f;
}

HRESULT D3DUtil_SetViewMatrix(D3DMATRIX &m, const D3DVECTOR &from, const D3DVECTOR &at, const D3DVECTOR &up_in)
{
    D3DVECTOR view = at - from;
    float len = Magnitude(view);
    // Eye and target closer than 1e-6 give no direction.
    if (len < 1e-6f)
        return E_INVALIDARG;
    view /= len;
    // Up made perpendicular to the view direction; fall back to y, then z.
    D3DVECTOR up = up_in - DotProduct(up_in, view) * view;
    len = Magnitude(up);
    if (len < 1e-6f) {
        up = D3DVECTOR(0.0f, 1.0f, 0.0f) - view.y * view;
        len = Magnitude(up);
        if (len < 1e-6f) {
            up = D3DVECTOR(0.0f, 0.0f, 1.0f) - view.z * view;
            len = Magnitude(up);
            if (len < 1e-6f)
                return E_INVALIDARG;
        }
    }
    up /= len;
    // The basis vectors go into the columns of the upper 3x3 for row vectors, and row 4 moves the
    // eye to the origin.
    D3DVECTOR right = CrossProduct(up, view);
    D3DUtil_SetIdentityMatrix(m);
    m._11 = right.x; m._12 = up.x; m._13 = view.x;
    m._21 = right.y; m._22 = up.y; m._23 = view.y;
    m._31 = right.z; m._32 = up.z; m._33 = view.z;
    m._41 = -DotProduct(from, right);
    m._42 = -DotProduct(from, up);
    m._43 = -DotProduct(from, view);
    return S_OK;
}

HRESULT D3DUtil_SetProjectionMatrix(D3DMATRIX &m, FLOAT fov, FLOAT aspect, FLOAT near_plane, FLOAT far_plane)
{
    // Near and far planes closer than 0.01, or a half-angle whose sine is under 0.01, would blow
    // up the divisions below.
    if (std::fabs(far_plane - near_plane) < 0.01f)
        return E_INVALIDARG;
    if (std::fabs(std::sin(fov / 2)) < 0.01f)
        return E_INVALIDARG;
    // c is the cotangent of the half-angle. With _34 = 1, w becomes z, and z' / w is 0 at the near
    // plane and 1 at the far: q(far - near) / far = 1.
    float c = std::cos(fov / 2) / std::sin(fov / 2);
    float q = far_plane / (far_plane - near_plane);
    std::memset(&m, 0, sizeof(m));
    m._11 = aspect * c;
    m._22 = c;
    m._33 = q;
    m._34 = 1.0f;
    m._43 = -q * near_plane;
    return S_OK;
}

void D3DUtil_SetIdentityMatrix(D3DMATRIX &m)
{
    std::memset(&m, 0, sizeof(m));
    m._11 = m._22 = m._33 = m._44 = 1.0f;
}

void D3DUtil_SetTranslateMatrix(D3DMATRIX &m, FLOAT tx, FLOAT ty, FLOAT tz)
{
    D3DUtil_SetIdentityMatrix(m);
    m._41 = tx;
    m._42 = ty;
    m._43 = tz;
}

void D3DUtil_SetTranslateMatrix(D3DMATRIX &m, const D3DVECTOR &v) { D3DUtil_SetTranslateMatrix(m, v.x, v.y, v.z); }

void D3DUtil_SetScaleMatrix(D3DMATRIX &m, FLOAT sx, FLOAT sy, FLOAT sz)
{
    D3DUtil_SetIdentityMatrix(m);
    m._11 = sx;
    m._22 = sy;
    m._33 = sz;
}

void D3DUtil_SetScaleMatrix(D3DMATRIX &m, const D3DVECTOR &v) { D3DUtil_SetScaleMatrix(m, v.x, v.y, v.z); }

namespace {

// A turn by a in the plane of axes i and j (row vectors): the identity
// with (cos a, sin a) in row i and (-sin a, cos a) in row j, columns i, j.
void SetPlaneRotation(D3DMATRIX &m, int i, int j, FLOAT a)
{
    D3DUtil_SetIdentityMatrix(m);
    m(i, i) = std::cos(a);
    m(i, j) = std::sin(a);
    m(j, i) = -std::sin(a);
    m(j, j) = std::cos(a);
}

}  // namespace

// The axis pairs (1,2), (2,0) and (0,1) turn y toward z, z toward x and x toward y.
void D3DUtil_SetRotateXMatrix(D3DMATRIX &m, FLOAT a) { SetPlaneRotation(m, 1, 2, a); }

void D3DUtil_SetRotateYMatrix(D3DMATRIX &m, FLOAT a) { SetPlaneRotation(m, 2, 0, a); }

void D3DUtil_SetRotateZMatrix(D3DMATRIX &m, FLOAT a) { SetPlaneRotation(m, 0, 1, a); }

void D3DUtil_SetRotationMatrix(D3DMATRIX &m, const D3DVECTOR &axis, FLOAT a)
{
    // The axis is normalised first, so its length does not scale the result; the matrix is laid
    // out for row vectors like the ones above.
    D3DVECTOR v = Normalize(axis);
    float c = std::cos(a), s = std::sin(a), t = 1.0f - c;
    D3DUtil_SetIdentityMatrix(m);
    m._11 = t * v.x * v.x + c;
    m._12 = t * v.x * v.y + s * v.z;
    m._13 = t * v.x * v.z - s * v.y;
    m._21 = t * v.x * v.y - s * v.z;
    m._22 = t * v.y * v.y + c;
    m._23 = t * v.y * v.z + s * v.x;
    m._31 = t * v.x * v.z + s * v.y;
    m._32 = t * v.y * v.z - s * v.x;
    m._33 = t * v.z * v.z + c;
}
