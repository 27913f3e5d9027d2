/*
 * Implements the row-vector matrix, point and quaternion helpers: the matrix product, the affine
 * inverse, the homogeneous point transform, conversions among axis-angle, three angles, matrices
 * and quaternions, the Hamilton product and slerp. Results are built in locals and written at the
 * end. TransformVertex is built on TransformPoint, and QuaternionFromMatrix finishes through
 * MatrixFromQuaternion, so it rewrites the matrix it reads.
 */
#include "engine/matrix_math.h"

#include <cmath>

void MatrixMultiply(D3DMATRIX &out, const D3DMATRIX &a, const D3DMATRIX &b)
{
    // Built apart so that out may alias a or b.
    D3DMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k)
                s += a(i, k) * b(k, j);
            r(i, j) = s;
        }
    out = r;
}

HRESULT MatrixInvert(D3DMATRIX &out, const D3DMATRIX &m)
{
    // The last column must be (0,0,0,1) within 0.001: a _44 of 1.0005 passes, while 1.01 is
    // refused and out is left unwritten.
    const double limit = 0.001f;
    if (std::fabs(m._44 - 1.0f) > limit || std::fabs(m._14) > limit ||
        std::fabs(m._24) > limit || std::fabs(m._34) > limit)
        return E_INVALIDARG;

    // A singular block is not guarded: the game only inverts frames it built.
    float d = 1.0f / (m._11 * (m._22 * m._33 - m._23 * m._32) -
                      m._12 * (m._21 * m._33 - m._23 * m._31) +
                      m._13 * (m._21 * m._32 - m._22 * m._31));

    // The upper 3x3 block is inverted as its adjugate times d, the reciprocal of its determinant;
    // each entry is a signed 2x2 cofactor in transposed position.
    D3DMATRIX r;
    r._11 = d * (m._22 * m._33 - m._23 * m._32);
    r._12 = -d * (m._12 * m._33 - m._13 * m._32);
    r._13 = d * (m._12 * m._23 - m._13 * m._22);
    r._14 = 0.0f;
    r._21 = -d * (m._21 * m._33 - m._23 * m._31);
    r._22 = d * (m._11 * m._33 - m._13 * m._31);
    r._23 = -d * (m._11 * m._23 - m._13 * m._21);
    r._24 = 0.0f;
    r._31 = d * (m._21 * m._32 - m._22 * m._31);
    r._32 = -d * (m._11 * m._32 - m._12 * m._31);
    r._33 = d * (m._11 * m._22 - m._12 * m._21);
    r._34 = 0.0f;
    // The inverse translation is the old translation row pushed through the inverted block and
    // negated. Example: an identity block with translation (5,0,0) gives r._41 = -5.
    r._41 = -(m._41 * r._11 + m._42 * r._21 + m._43 * r._31);
    r._42 = -(m._41 * r._12 + m._42 * r._22 + m._43 * r._32);
    r._43 = -(m._41 * r._13 + m._42 * r._23 + m._43 * r._33);
    r._44 = 1.0f;
    out = r;
    return S_OK;
}

HRESULT TransformPoint(D3DVECTOR &out, const D3DVECTOR &p, const D3DMATRIX &m)
{
    // Full product of the row vector (x,y,z,1) with m; for an affine m, w is just m._44.
    float x = p.x * m._11 + p.y * m._21 + p.z * m._31 + m._41;
    float y = p.x * m._12 + p.y * m._22 + p.z * m._32 + m._42;
    float z = p.x * m._13 + p.y * m._23 + p.z * m._33 + m._43;
    float w = p.x * m._14 + p.y * m._24 + p.z * m._34 + m._44;
    // Refusing a w below 1e-5 in magnitude keeps the three divides finite; out is not written
    // then.
    if (std::fabs(w) < 1e-5f)
        return E_INVALIDARG;
    out.x = x / w;
    out.y = y / w;
    out.z = z / w;
    return S_OK;
}

HRESULT TransformVertex(D3DVERTEX &out, const D3DVERTEX &v, const D3DMATRIX &m)
{
    // Position and normal are copied out of v first, so out may be the same record as v.
    D3DVECTOR position(v.x, v.y, v.z);
    D3DVECTOR normal(v.nx, v.ny, v.nz);
    D3DVECTOR r;
    HRESULT hr = TransformPoint(r, position, m);
    if (FAILED(hr))
        return hr;
    out.x = r.x;
    out.y = r.y;
    out.z = r.z;
    // The normal goes through the same point transform: with a translation of (0,10,0), the normal
    // (0,1,0) becomes (0,11,0), and it is not renormalised.
    hr = TransformPoint(r, normal, m);
    if (FAILED(hr))
        return hr;
    out.nx = r.x;
    out.ny = r.y;
    out.nz = r.z;
    return hr;
}

void QuaternionFromAxisAngle(float &x, float &y, float &z, float &w, const D3DVECTOR &axis, float angle)
{
    // Half the angle feeds the sine and cosine. The axis is used as given, so the result is a unit
    // quaternion only for a unit axis. Example: axis (0,0,1) and angle pi give (0,0,1,0).
    float h = angle / 2.0f;
    float s = std::sin(h);
    x = s * axis.x;
    y = s * axis.y;
    z = s * axis.z;
    w = std::cos(h);
}

void AxisAngleFromQuaternion(D3DVECTOR &axis, float &angle, float x, float y, float z, float w)
{
    // For a unit quaternion, w = cos(angle/2) yields the angle back, and dividing the vector part
    // by sin(angle/2) restores the axis.
    angle = 2.0f * std::acos(w);
    float s = std::sin(angle / 2.0f);
    axis.x = x / s;
    axis.y = y / s;
    axis.z = z / s;
}

void QuaternionFromAngles(float &x, float &y, float &z, float &w, float a1, float a2, float a3)
{
    float s1 = std::sin(a1 / 2.0f), c1 = std::cos(a1 / 2.0f);
    float s2 = std::sin(a2 / 2.0f), c2 = std::cos(a2 / 2.0f);
    float s3 = std::sin(a3 / 2.0f), c3 = std::cos(a3 / 2.0f);
    // Composes three half-angle rotations: a3 about x, a2 about y, a1 about z. With only a3 = pi/2
    // set, the result is (sin pi/4, 0, 0, cos pi/4).
    x = s3 * c2 * c1 - c3 * s2 * s1;
    y = c3 * s2 * c1 + s3 * c2 * s1;
    z = c3 * c2 * s1 - s3 * s2 * c1;
    w = c3 * c2 * c1 + s3 * s2 * s1;
}

void MatrixFromQuaternion(D3DMATRIX &m, float x, float y, float z, float w)
{
    // Every product is kept as a float before the sums.
    float xx = x * x, yy = y * y, zz = z * z;
    float xy = x * y, xz = x * z, yz = y * z;
    float wx = w * x, wy = w * y, wz = w * z;

    // Example: (0,0,sin 45°,cos 45°) gives wz = zz = 0.5, so _11 = 0, _12 = -1 and _21 = 1.
    m._11 = 1.0f - 2.0f * (yy + zz);
    m._12 = 2.0f * (xy - wz);
    m._13 = 2.0f * (xz + wy);
    m._21 = 2.0f * (xy + wz);
    m._22 = 1.0f - 2.0f * (xx + zz);
    m._23 = 2.0f * (yz - wx);
    m._31 = 2.0f * (xz - wy);
    m._32 = 2.0f * (yz + wx);
    m._33 = 1.0f - 2.0f * (xx + yy);
    // No translation or projection is kept; everything m held before is overwritten.
    m._14 = m._24 = m._34 = 0.0f;
    m._41 = m._42 = m._43 = 0.0f;
    m._44 = 1.0f;
}

void QuaternionFromMatrix(float &x, float &y, float &z, float &w, D3DMATRIX &m)
{
    // A trace of zero or less keeps the caller's values.
    float trace = m._11 + m._22 + m._33;
    if (trace > 0.0f) {
        // For a rotation built from a unit quaternion with _44 = 1, trace + _44 is 4w², so s =
        // 2|w| and w = s/2. The differences of mirrored off-diagonal entries are each 4w times a
        // vector part, and dividing by 2s brings that part back to unit scale.
        float s = std::sqrt(trace + m._44);
        x = (m._23 - m._32) / (2.0f * s);
        y = (m._31 - m._13) / (2.0f * s);
        z = (m._12 - m._21) / (2.0f * s);
        w = s / 2.0f;
    }
    // Runs even when the trace test fails, so m then becomes the matrix of whatever quaternion the
    // caller passed in, and any translation it held is lost.
    MatrixFromQuaternion(m, x, y, z, w);
}

void QuaternionMultiply(float &x, float &y, float &z, float &w,
                        float ax, float ay, float az, float aw,
                        float bx, float by, float bz, float bw)
{
    // Example: i times j, that is a = (1,0,0,0) and b = (0,1,0,0), gives (0,0,1,0), which is k.
    float rx = ax * bw + ay * bz - az * by + aw * bx;
    float ry = -ax * bz + ay * bw + az * bx + aw * by;
    float rz = ax * by - ay * bx + az * bw + aw * bz;
    float rw = -ax * bx - ay * by - az * bz + aw * bw;
    x = rx;
    y = ry;
    z = rz;
    w = rw;
}

void QuaternionSlerp(float &x, float &y, float &z, float &w,
                     float ax, float ay, float az, float aw,
                     float bx, float by, float bz, float bw, float t)
{
    // c is the cosine of the angle between the two. Negating b when c < 0 gives the same rotation,
    // and the blend then takes the shorter arc.
    float c = ax * bx + ay * by + az * bz + aw * bw;
    if (c < 0.0f) {
        c = -c;
        bx = -bx;
        by = -by;
        bz = -bz;
        bw = -bw;
    }
    float ka = 1.0f - t;
    float kb = t;
    // Nearly equal inputs keep the linear weights, which also avoids
    // dividing by a vanishing sine.
    if (1.0f - c > 0.001f) {
        // Example: c = 0 (90° apart) and t = 0.5 give theta = pi/2 and both weights sin(pi/4) ≈
        // 0.707.
        float theta = std::acos(c);
        float s = std::sin(theta);
        ka = std::sin((1.0f - t) * theta) / s;
        kb = std::sin(t * theta) / s;
    }
    // The result is not renormalised.
    x = ka * ax + kb * bx;
    y = ka * ay + kb * by;
    z = ka * az + kb * bz;
    w = ka * aw + kb * bw;
}
