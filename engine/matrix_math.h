// Matrix, vector and quaternion helpers on Direct3D's records. Matrices are
// row-major and used with row vectors (p maps to p x M); quaternions are
// four floats x, y, z (the vector) and w (the scalar). Functions that can
// fail return E_INVALIDARG and leave their outputs untouched.
#pragma once

#include "platform/d3dtypes.h"

// out = a x b; out may be the same record as a or b.
void MatrixMultiply(D3DMATRIX &out, const D3DMATRIX &a, const D3DMATRIX &b);

// Inverse of an affine matrix; refuses one with a projective column.
HRESULT MatrixInvert(D3DMATRIX &out, const D3DMATRIX &m);

// p x m with the divide by w; refuses when w is (nearly) zero.
HRESULT TransformPoint(D3DVECTOR &out, const D3DVECTOR &p, const D3DMATRIX &m);

// Position and normal both go through TransformPoint (the normal as a
// point, translation included); only those six floats of out are written.
// When the position fails the normal is left alone.
HRESULT TransformVertex(D3DVERTEX &out, const D3DVERTEX &v, const D3DMATRIX &m);

void QuaternionFromAxisAngle(float &x, float &y, float &z, float &w, const D3DVECTOR &axis, float angle);
void AxisAngleFromQuaternion(D3DVECTOR &axis, float &angle, float x, float y, float z, float w);
void QuaternionFromAngles(float &x, float &y, float &z, float &w, float a1, float a2, float a3);
void MatrixFromQuaternion(D3DMATRIX &m, float x, float y, float z, float w);
// Reads the rotation of m and rewrites m as the matrix of the quaternion.
void QuaternionFromMatrix(float &x, float &y, float &z, float &w, D3DMATRIX &m);
// The Hamilton product a b.
void QuaternionMultiply(float &x, float &y, float &z, float &w,
                        float ax, float ay, float az, float aw,
                        float bx, float by, float bz, float bw);
void QuaternionSlerp(float &x, float &y, float &z, float &w,
                     float ax, float ay, float az, float aw,
                     float bx, float by, float bz, float bw, float t);
