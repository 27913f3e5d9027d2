// The sample framework's small helpers for Direct3D records: initialising
// descriptions, materials and lights, and building view, projection,
// rotation, translation and scaling matrices (row vectors, left-handed).
#pragma once

#include "platform/d3d.h"

void D3DUtil_InitSurfaceDesc(DDSURFACEDESC2 &desc, DWORD flags = 0, DWORD caps = 0);
// Zeroes the material; diffuse and ambient become (r, g, b, a).
void D3DUtil_InitMaterial(D3DMATERIAL7 &material, FLOAT r = 0.0f, FLOAT g = 0.0f, FLOAT b = 0.0f, FLOAT a = 1.0f);
// Zeroes the light; white diffuse and specular (alpha 0), position and
// direction (x, y, z), the largest range, attenuation (1, 0, 0).
void D3DUtil_InitLight(D3DLIGHT7 &light, D3DLIGHTTYPE type, FLOAT x = 0.0f, FLOAT y = 0.0f, FLOAT z = 0.0f);

// Left-handed look-at view matrix; E_INVALIDARG (matrix untouched) when
// from and at coincide or no usable up vector is found.
HRESULT D3DUtil_SetViewMatrix(D3DMATRIX &m, const D3DVECTOR &from, const D3DVECTOR &at, const D3DVECTOR &up);
// Left-handed perspective projection with vertical field of view `fov`
// and aspect height / width; E_INVALIDARG for degenerate arguments.
HRESULT D3DUtil_SetProjectionMatrix(D3DMATRIX &m, FLOAT fov = 1.570795f, FLOAT aspect = 1.0f,
                                    FLOAT near_plane = 1.0f, FLOAT far_plane = 1000.0f);

void D3DUtil_SetIdentityMatrix(D3DMATRIX &m);
void D3DUtil_SetTranslateMatrix(D3DMATRIX &m, FLOAT tx, FLOAT ty, FLOAT tz);
void D3DUtil_SetTranslateMatrix(D3DMATRIX &m, const D3DVECTOR &v);
void D3DUtil_SetScaleMatrix(D3DMATRIX &m, FLOAT sx, FLOAT sy, FLOAT sz);
void D3DUtil_SetScaleMatrix(D3DMATRIX &m, const D3DVECTOR &v);
void D3DUtil_SetRotateXMatrix(D3DMATRIX &m, FLOAT radians);
void D3DUtil_SetRotateYMatrix(D3DMATRIX &m, FLOAT radians);
void D3DUtil_SetRotateZMatrix(D3DMATRIX &m, FLOAT radians);
// Rotation about an arbitrary axis (normalised here).
void D3DUtil_SetRotationMatrix(D3DMATRIX &m, const D3DVECTOR &axis, FLOAT radians);
