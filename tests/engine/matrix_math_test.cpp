#include "engine/matrix_math.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const float kPi = 3.14159265358979f;

D3DMATRIX Rows(std::initializer_list<float> v)
{
    D3DMATRIX m;
    float *p = &m._11;
    for (float f : v)
        *p++ = f;
    return m;
}

D3DMATRIX Identity()
{
    return Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
}

D3DMATRIX Translation(float x, float y, float z)
{
    return Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1});
}

// The platform's rotations for row vectors.
D3DMATRIX RotX(float a)
{
    float c = std::cos(a), s = std::sin(a);
    return Rows({1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1});
}
D3DMATRIX RotY(float a)
{
    float c = std::cos(a), s = std::sin(a);
    return Rows({c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1});
}
D3DMATRIX RotZ(float a)
{
    float c = std::cos(a), s = std::sin(a);
    return Rows({c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
}

D3DMATRIX Transpose(const D3DMATRIX &m)
{
    D3DMATRIX t;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            t(i, j) = m(j, i);
    return t;
}

void ExpectNear(const D3DMATRIX &got, const D3DMATRIX &want, float tol = 1e-5f)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(got(i, j), want(i, j), tol) << "element _" << i + 1 << j + 1;
}

void ExpectSame(const D3DMATRIX &got, const D3DMATRIX &want)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(got(i, j), want(i, j)) << "element _" << i + 1 << j + 1;
}

const D3DMATRIX kSequence = Rows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});

// ---- MatrixMultiply

TEST(MatrixMultiply, RowVectorProduct)
{
    D3DMATRIX out;
    MatrixMultiply(out, Translation(1, 2, 3), kSequence);
    ExpectSame(out, Rows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 51, 58, 65, 72}));
    MatrixMultiply(out, kSequence, Translation(1, 2, 3));
    ExpectSame(out, Rows({5, 10, 15, 4, 13, 22, 31, 8, 21, 34, 47, 12, 29, 46, 63, 16}));
}

TEST(MatrixMultiply, OutMayAliasEitherInput)
{
    D3DMATRIX a = Translation(1, 2, 3);
    MatrixMultiply(a, a, kSequence);
    ExpectSame(a, Rows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 51, 58, 65, 72}));

    D3DMATRIX b = Translation(1, 2, 3);
    MatrixMultiply(b, kSequence, b);
    ExpectSame(b, Rows({5, 10, 15, 4, 13, 22, 31, 8, 21, 34, 47, 12, 29, 46, 63, 16}));

    D3DMATRIX c = Translation(1, 2, 3);
    MatrixMultiply(c, c, c);
    ExpectSame(c, Translation(2, 4, 6));
}

// ---- MatrixInvert

TEST(MatrixInvert, IdentityAndTranslation)
{
    D3DMATRIX out;
    ASSERT_EQ(MatrixInvert(out, Identity()), S_OK);
    ExpectSame(out, Identity());
    ASSERT_EQ(MatrixInvert(out, Translation(1, 2, 3)), S_OK);
    ExpectSame(out, Translation(-1, -2, -3));
}

TEST(MatrixInvert, RotationWithTranslation)
{
    // Rz(90 degrees), then moved by (1, 2, 3). The inverse rotates back
    // with the transposed block; its translation is -(1, 2, 3) x R^T.
    D3DMATRIX m = Rows({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1});
    D3DMATRIX out;
    ASSERT_EQ(MatrixInvert(out, m), S_OK);
    ExpectSame(out, Rows({0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, -2, 1, -3, 1}));

    // (5, 0, 0) goes to (1, 7, 3) and back.
    D3DVECTOR p;
    ASSERT_EQ(TransformPoint(p, D3DVECTOR(5, 0, 0), m), S_OK);
    EXPECT_EQ(p, D3DVECTOR(1, 7, 3));
    ASSERT_EQ(TransformPoint(p, p, out), S_OK);
    EXPECT_EQ(p, D3DVECTOR(5, 0, 0));
}

TEST(MatrixInvert, ShearAndScale)
{
    // Upper-triangular block [[1,2,0],[0,1,3],[0,0,1]]: inverse
    // [[1,-2,6],[0,1,-3],[0,0,1]]; the translation (1,1,1) maps back to
    // -(1,1,1) x inverse = (-1, 1, -4).
    D3DMATRIX shear = Rows({1, 2, 0, 0, 0, 1, 3, 0, 0, 0, 1, 0, 1, 1, 1, 1});
    D3DMATRIX out;
    ASSERT_EQ(MatrixInvert(out, shear), S_OK);
    ExpectNear(out, Rows({1, -2, 6, 0, 0, 1, -3, 0, 0, 0, 1, 0, -1, 1, -4, 1}));

    D3DMATRIX scale = Rows({2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 5, 0, 2, 4, 10, 1});
    ASSERT_EQ(MatrixInvert(out, scale), S_OK);
    ExpectNear(out, Rows({0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.2f, 0, -1, -1, -2, 1}));

    D3DMATRIX product;
    MatrixMultiply(product, scale, out);
    ExpectNear(product, Identity());
}

struct InvertCase {
    const char *what;
    int element; // index into the 16 floats
    float value;
    bool accepted;
};

class MatrixInvertLimits : public ::testing::TestWithParam<InvertCase> {};

TEST_P(MatrixInvertLimits, AffineCheck)
{
    const InvertCase &c = GetParam();
    D3DMATRIX m = Translation(1, 2, 3);
    (&m._11)[c.element] = c.value;
    D3DMATRIX out = kSequence;
    HRESULT hr = MatrixInvert(out, m);
    if (c.accepted) {
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(out._44, 1.0f);
        EXPECT_EQ(out._41, -1.0f);
    } else {
        EXPECT_EQ(hr, E_INVALIDARG);
        ExpectSame(out, kSequence); // untouched
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MatrixInvertLimits,
    ::testing::Values(InvertCase{"_44 1.0009", 15, 1.0009f, true},
                      InvertCase{"_44 1.0011", 15, 1.0011f, false},
                      InvertCase{"_44 0.9989", 15, 0.9989f, false},
                      InvertCase{"_34 0.002", 11, 0.002f, false},
                      InvertCase{"_14 exactly 0.001", 3, 0.001f, true},
                      InvertCase{"_24 -0.001 exactly", 7, -0.001f, true},
                      InvertCase{"_24 -0.0011", 7, -0.0011f, false},
                      InvertCase{"_14 0.0011", 3, 0.0011f, false}));

// ---- TransformPoint and TransformVertex

TEST(TransformPoint, RowVectorTimesMatrix)
{
    D3DMATRIX m = Rows({1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 1});
    D3DVECTOR out;
    ASSERT_EQ(TransformPoint(out, D3DVECTOR(1, 2, 3), m), S_OK);
    EXPECT_EQ(out, D3DVECTOR(40, 47, 54));
}

TEST(TransformPoint, DividesByW)
{
    D3DMATRIX m = Identity();
    m._44 = 2;
    D3DVECTOR out;
    ASSERT_EQ(TransformPoint(out, D3DVECTOR(2, 4, 6), m), S_OK);
    EXPECT_EQ(out, D3DVECTOR(1, 2, 3));

    // w from the point itself: x = 4 gives w = 4 + 1.
    m = Identity();
    m._14 = 1;
    ASSERT_EQ(TransformPoint(out, D3DVECTOR(4, 5, 10), m), S_OK);
    EXPECT_EQ(out, D3DVECTOR(0.8f, 1, 2));
}

TEST(TransformPoint, RefusesAVanishingW)
{
    D3DMATRIX m = Rows({1, 0, 0, 0.000009f, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0});
    D3DVECTOR out(7, 8, 9);
    EXPECT_EQ(TransformPoint(out, D3DVECTOR(1, 0, 0), m), E_INVALIDARG);
    EXPECT_EQ(out, D3DVECTOR(7, 8, 9));

    // A negative w is used like a positive one.
    m = Identity();
    m._44 = -2;
    ASSERT_EQ(TransformPoint(out, D3DVECTOR(2, 4, 6), m), S_OK);
    EXPECT_EQ(out, D3DVECTOR(-1, -2, -3));

    // Negative w below the limit in size is refused too.
    m = Rows({1, 0, 0, 0.000009f, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0});
    m._14 = -0.000009f;
    out = D3DVECTOR(7, 8, 9);
    EXPECT_EQ(TransformPoint(out, D3DVECTOR(1, 0, 0), m), E_INVALIDARG);
    EXPECT_EQ(out, D3DVECTOR(7, 8, 9));

    // A w of exactly the limit is used.
    m._14 = 1e-5f;
    ASSERT_EQ(TransformPoint(out, D3DVECTOR(1, 0, 0), m), S_OK);
    EXPECT_NEAR(out.x, 100000.0f, 1.0f);
}

TEST(TransformVertex, NormalIsTransformedAsAPoint)
{
    D3DVERTEX v(D3DVECTOR(1, 0, 0), D3DVECTOR(0, 0, 1), 0.25f, 0.75f);
    D3DVERTEX out(D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 0), 5, 6);
    ASSERT_EQ(TransformVertex(out, v, Translation(1, 2, 3)), S_OK);
    EXPECT_EQ(out.x, 2);
    EXPECT_EQ(out.y, 2);
    EXPECT_EQ(out.z, 3);
    EXPECT_EQ(out.nx, 1);
    EXPECT_EQ(out.ny, 2);
    EXPECT_EQ(out.nz, 4);
    // Only position and normal are written.
    EXPECT_EQ(out.tu, 5);
    EXPECT_EQ(out.tv, 6);
}

TEST(TransformVertex, ReportsTheFirstFailure)
{
    // w = x of the input: the position (1, 0, 0) passes, the normal
    // (0, 1, 0) fails.
    D3DMATRIX m = Identity();
    m._14 = 1;
    m._44 = 0;
    D3DVERTEX v(D3DVECTOR(1, 0, 0), D3DVECTOR(0, 1, 0), 0, 0);
    D3DVERTEX out(D3DVECTOR(9, 9, 9), D3DVECTOR(8, 8, 8), 0, 0);
    EXPECT_EQ(TransformVertex(out, v, m), E_INVALIDARG);
    EXPECT_EQ(out.x, 1);
    EXPECT_EQ(out.nx, 8);
    EXPECT_EQ(out.ny, 8);
    EXPECT_EQ(out.nz, 8);

    // Position fails: nothing is written.
    D3DVERTEX w(D3DVECTOR(0, 1, 0), D3DVECTOR(1, 0, 0), 0, 0);
    out = D3DVERTEX(D3DVECTOR(9, 9, 9), D3DVECTOR(8, 8, 8), 0, 0);
    EXPECT_EQ(TransformVertex(out, w, m), E_INVALIDARG);
    EXPECT_EQ(out.x, 9);
    EXPECT_EQ(out.nx, 8);
}

// ---- Quaternions

struct Quat {
    float x, y, z, w;
};

TEST(Quaternion, FromAxisAngleDoesNotNormaliseTheAxis)
{
    Quat q;
    QuaternionFromAxisAngle(q.x, q.y, q.z, q.w, D3DVECTOR(0, 2, 0), kPi);
    EXPECT_NEAR(q.x, 0, 1e-6f);
    EXPECT_NEAR(q.y, 2, 1e-6f);
    EXPECT_NEAR(q.z, 0, 1e-6f);
    EXPECT_NEAR(q.w, 0, 1e-6f);

    QuaternionFromAxisAngle(q.x, q.y, q.z, q.w, D3DVECTOR(1, 0, 0), kPi / 3);
    EXPECT_NEAR(q.x, 0.5f, 1e-6f);
    EXPECT_NEAR(q.w, std::sqrt(3.0f) / 2, 1e-6f);
}

TEST(Quaternion, AxisAngleFromQuaternion)
{
    float s = std::sin(0.6f), c = std::cos(0.6f);
    D3DVECTOR axis;
    float angle;
    AxisAngleFromQuaternion(axis, angle, 0, 0.6f * s, 0.8f * s, c);
    EXPECT_NEAR(angle, 1.2f, 1e-5f);
    EXPECT_NEAR(axis.x, 0, 1e-5f);
    EXPECT_NEAR(axis.y, 0.6f, 1e-5f);
    EXPECT_NEAR(axis.z, 0.8f, 1e-5f);
}

TEST(Quaternion, FromAngles)
{
    Quat q;
    // a1 alone turns about z, a2 about y, a3 about x.
    QuaternionFromAngles(q.x, q.y, q.z, q.w, 1.0f, 0, 0);
    EXPECT_NEAR(q.x, 0, 1e-6f);
    EXPECT_NEAR(q.y, 0, 1e-6f);
    EXPECT_NEAR(q.z, std::sin(0.5f), 1e-6f);
    EXPECT_NEAR(q.w, std::cos(0.5f), 1e-6f);
    QuaternionFromAngles(q.x, q.y, q.z, q.w, 0, 1.0f, 0);
    EXPECT_NEAR(q.y, std::sin(0.5f), 1e-6f);
    EXPECT_NEAR(q.z, 0, 1e-6f);
    QuaternionFromAngles(q.x, q.y, q.z, q.w, 0, 0, 1.0f);
    EXPECT_NEAR(q.x, std::sin(0.5f), 1e-6f);
    EXPECT_NEAR(q.y, 0, 1e-6f);

    // All three at 90 degrees: every half-angle sine and cosine is r = 0.7071,
    // so x = z = r^3 - r^3 = 0 and y = w = 2 r^3.
    QuaternionFromAngles(q.x, q.y, q.z, q.w, kPi / 2, kPi / 2, kPi / 2);
    float r3 = std::pow(std::sqrt(0.5f), 3.0f);
    EXPECT_NEAR(q.x, 0, 1e-6f);
    EXPECT_NEAR(q.y, 2 * r3, 1e-6f);
    EXPECT_NEAR(q.z, 0, 1e-6f);
    EXPECT_NEAR(q.w, 2 * r3, 1e-6f);
}

TEST(Quaternion, MultiplyIsTheHamiltonProduct)
{
    Quat q;
    // i j = k, j i = -k
    QuaternionMultiply(q.x, q.y, q.z, q.w, 1, 0, 0, 0, 0, 1, 0, 0);
    EXPECT_EQ(q.x, 0);
    EXPECT_EQ(q.y, 0);
    EXPECT_EQ(q.z, 1);
    EXPECT_EQ(q.w, 0);
    QuaternionMultiply(q.x, q.y, q.z, q.w, 0, 1, 0, 0, 1, 0, 0, 0);
    EXPECT_EQ(q.z, -1);

    // (4 + i + 2j + 3k)(8 + 5i + 6j + 7k) = -6 + 24i + 48j + 48k
    QuaternionMultiply(q.x, q.y, q.z, q.w, 1, 2, 3, 4, 5, 6, 7, 8);
    EXPECT_EQ(q.x, 24);
    EXPECT_EQ(q.y, 48);
    EXPECT_EQ(q.z, 48);
    EXPECT_EQ(q.w, -6);

    // The outputs may be the inputs' own variables.
    Quat a = {1, 2, 3, 4};
    QuaternionMultiply(a.x, a.y, a.z, a.w, a.x, a.y, a.z, a.w, 5, 6, 7, 8);
    EXPECT_EQ(a.x, 24);
    EXPECT_EQ(a.w, -6);
}

// The matrix of an axis-angle quaternion, built by the formulas as given, is
// the transpose of the platform's row-vector rotation by the same angle,
// i.e. the row-vector rotation by the opposite angle.
TEST(Quaternion, MatrixFromAxisAngleQuaternionAgainstRowVectorRotations)
{
    const float a = 0.7f;
    const struct {
        D3DVECTOR axis;
        D3DMATRIX rotation;
    } cases[] = {{D3DVECTOR(1, 0, 0), RotX(a)}, {D3DVECTOR(0, 1, 0), RotY(a)}, {D3DVECTOR(0, 0, 1), RotZ(a)}};
    for (const auto &c : cases) {
        Quat q;
        QuaternionFromAxisAngle(q.x, q.y, q.z, q.w, c.axis, a);
        D3DMATRIX m = kSequence;
        MatrixFromQuaternion(m, q.x, q.y, q.z, q.w);
        ExpectNear(m, Transpose(c.rotation));
    }
    // Rx(-a) directly: second row (0, cos a, -sin a).
    Quat q;
    QuaternionFromAxisAngle(q.x, q.y, q.z, q.w, D3DVECTOR(1, 0, 0), a);
    D3DMATRIX m;
    MatrixFromQuaternion(m, q.x, q.y, q.z, q.w);
    EXPECT_NEAR(m._22, std::cos(a), 1e-6f);
    EXPECT_NEAR(m._23, -std::sin(a), 1e-6f);
    EXPECT_NEAR(m._32, std::sin(a), 1e-6f);
    ExpectNear(m, RotX(-a));
}

TEST(Quaternion, FromMatrixWithPositiveTrace)
{
    // Rx(a) with a translation: the quaternion of the rotation about +x by
    // a; the matrix is rewritten without translation.
    const float a = 0.7f;
    D3DMATRIX m = RotX(a);
    m._41 = 5;
    m._42 = 6;
    m._43 = 7;
    Quat q = {9, 9, 9, 9};
    QuaternionFromMatrix(q.x, q.y, q.z, q.w, m);
    EXPECT_NEAR(q.x, std::sin(a / 2), 1e-6f);
    EXPECT_NEAR(q.y, 0, 1e-6f);
    EXPECT_NEAR(q.z, 0, 1e-6f);
    EXPECT_NEAR(q.w, std::cos(a / 2), 1e-6f);
    D3DMATRIX want;
    MatrixFromQuaternion(want, q.x, q.y, q.z, q.w);
    ExpectSame(m, want);
    EXPECT_EQ(m._41, 0);
    EXPECT_EQ(m._44, 1);

    // s comes from the trace plus _44: diag(1, 1, 1, 1) gives s = 2, w = 1.
    D3DMATRIX id = Identity();
    QuaternionFromMatrix(q.x, q.y, q.z, q.w, id);
    EXPECT_EQ(q.x, 0);
    EXPECT_EQ(q.w, 1);
    id._44 = 2; // s = sqrt(5)
    QuaternionFromMatrix(q.x, q.y, q.z, q.w, id);
    EXPECT_FLOAT_EQ(q.w, std::sqrt(5.0f) / 2);
}

TEST(Quaternion, FromMatrixWithTraceZeroOrLessKeepsTheOutputs)
{
    // A cyclic permutation of the axes (trace 0) and a half turn about x
    // (trace -1).
    const D3DMATRIX matrices[] = {Rows({0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 3, 4, 5, 1}),
                                  Rows({1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1})};
    for (D3DMATRIX m : matrices) {
        Quat q = {0, 0, 0.6f, 0.8f};
        QuaternionFromMatrix(q.x, q.y, q.z, q.w, m);
        EXPECT_EQ(q.x, 0);
        EXPECT_EQ(q.y, 0);
        EXPECT_EQ(q.z, 0.6f);
        EXPECT_EQ(q.w, 0.8f);
        D3DMATRIX want;
        MatrixFromQuaternion(want, 0, 0, 0.6f, 0.8f);
        ExpectSame(m, want);
    }
}

TEST(QuaternionSlerp, EndsAndMiddle)
{
    const float r = std::sqrt(0.5f);
    Quat q;
    QuaternionSlerp(q.x, q.y, q.z, q.w, 0, 0, 0, 1, 1, 0, 0, 0, 0);
    EXPECT_NEAR(q.x, 0, 1e-6f);
    EXPECT_NEAR(q.w, 1, 1e-6f);
    QuaternionSlerp(q.x, q.y, q.z, q.w, 0, 0, 0, 1, 1, 0, 0, 0, 1);
    EXPECT_NEAR(q.x, 1, 1e-6f);
    EXPECT_NEAR(q.w, 0, 1e-6f);
    // Halfway between perpendicular quaternions: both weights sin(45)/sin(90).
    QuaternionSlerp(q.x, q.y, q.z, q.w, 0, 0, 0, 1, 1, 0, 0, 0, 0.5f);
    EXPECT_NEAR(q.x, r, 1e-6f);
    EXPECT_NEAR(q.y, 0, 1e-6f);
    EXPECT_NEAR(q.z, 0, 1e-6f);
    EXPECT_NEAR(q.w, r, 1e-6f);
}

TEST(QuaternionSlerp, NegativeDotTakesTheShortWay)
{
    // b = -(0.6, 0, 0, 0.8): slerp runs toward +(0.6, 0, 0, 0.8).
    Quat q;
    QuaternionSlerp(q.x, q.y, q.z, q.w, 0, 0, 0, 1, -0.6f, 0, 0, -0.8f, 1);
    EXPECT_NEAR(q.x, 0.6f, 1e-6f);
    EXPECT_NEAR(q.w, 0.8f, 1e-6f);
    // Halfway: theta = acos(0.8), both weights sin(theta/2)/sin(theta) =
    // 0.31623/0.6; the result is the half-angle quaternion.
    QuaternionSlerp(q.x, q.y, q.z, q.w, 0, 0, 0, 1, -0.6f, 0, 0, -0.8f, 0.5f);
    EXPECT_NEAR(q.x, 0.316228f, 1e-5f);
    EXPECT_NEAR(q.y, 0, 1e-6f);
    EXPECT_NEAR(q.w, 0.948683f, 1e-5f);
}

TEST(QuaternionSlerp, EqualInputsUseTheLinearWeights)
{
    // Spherical weights would divide by sin 0 here.
    const float r = std::sqrt(0.5f);
    Quat q;
    QuaternionSlerp(q.x, q.y, q.z, q.w, 0, 0, 0, 1, 0, 0, 0, 1, 0.3f);
    EXPECT_EQ(q.x, 0);
    EXPECT_FLOAT_EQ(q.w, 1);
    QuaternionSlerp(q.x, q.y, q.z, q.w, r, 0, 0, r, r, 0, 0, r, 0.3f);
    EXPECT_FLOAT_EQ(q.x, r);
    EXPECT_FLOAT_EQ(q.w, r);
    // A rounded dot product just above 1 stays linear as well.
    QuaternionSlerp(q.x, q.y, q.z, q.w, 0.6f, 0, 0, 0.8f, 0.6f, 0, 0, 0.8f, 0.3f);
    EXPECT_FLOAT_EQ(q.x, 0.6f);
    EXPECT_FLOAT_EQ(q.w, 0.8f);
}

TEST(QuaternionSlerp, WeightsSwitchAtTheThreshold)
{
    // a = (0, 0, 0, 1), b = (0, 0, 0, c): the dot product is c.
    Quat q;
    // 1 - c = 0.0005: linear, w = (1 + 0.9995) / 2.
    QuaternionSlerp(q.x, q.y, q.z, q.w, 0, 0, 0, 1, 0, 0, 0, 0.9995f, 0.5f);
    EXPECT_NEAR(q.w, 0.99975f, 1e-6f);
    // 1 - c = 0.002: spherical, both weights 1 / (2 cos(theta / 2)) with
    // theta = acos(0.998), so w = 1.998 / (2 cos(theta / 2)) = 0.9995.
    QuaternionSlerp(q.x, q.y, q.z, q.w, 0, 0, 0, 1, 0, 0, 0, 0.998f, 0.5f);
    float half = std::acos(0.998f) / 2;
    EXPECT_NEAR(q.w, 1.998f / (2 * std::cos(half)), 1e-6f);
    EXPECT_GT(q.w, 0.9993f);
}

} // namespace
