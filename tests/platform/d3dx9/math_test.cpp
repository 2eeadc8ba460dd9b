/*
 * Checks the D3DX math functions against hand-worked vectors and matrices. The small helpers take
 * a vector by value and pass the same object as input and output, so tests that use them also
 * cover in-place calls. Results that should come out exactly are compared with EXPECT_EQ, while
 * those that pass through rounded trigonometry go through ExpectNear. Vectors are rows multiplied
 * on the left of a matrix, which fixes the expected order of products and puts translation in the
 * fourth row.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/d3dx9/d3dx9math.h"

namespace {

constexpr float Pi = 3.1415927f;

void ExpectNear(const D3DXVECTOR3& v, float x, float y, float z, float tolerance = 1e-6f) {
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

void ExpectNear(const D3DXMATRIX& a, const D3DXMATRIX& b, float tolerance = 1e-6f) {
    // Compares element by element, so a failure names the row and column that differ.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], tolerance) << r << "," << c;
}

D3DXMATRIX Identity() {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

D3DXVECTOR4 Transform4(D3DXVECTOR4 v, const D3DXMATRIX& m) {
    // Source and destination are the same object, so the transform must read all four inputs
    // before it overwrites them.
    D3DXVec4Transform(&v, &v, &m);
    return v;
}

D3DXVECTOR3 TransformCoord(D3DXVECTOR3 v, const D3DXMATRIX& m) {
    D3DXVec3TransformCoord(&v, &v, &m);
    return v;
}

}  // namespace

TEST(D3dxRotation, ZTurnsTheXAxisTowardsY) {
    // The float overloads of sin and cos give the expected values. At Pi / 2 the cosine is a tiny
    // non-zero float, and the exact comparison requires the matrix to hold that same value, not a
    // rounded zero.
    for (float r : {0.0f, 0.3f, Pi / 2, Pi, -1.25f}) {
        D3DXMATRIX m;
        D3DXMatrixRotationZ(&m, r);
        // Row vector on the left: the x axis goes to (cos r, sin r), the y axis to (-sin r, cos r),
        // to the last bit.
        EXPECT_EQ(Transform4({1, 0, 0, 0}, m), D3DXVECTOR4(std::cos(r), std::sin(r), 0, 0));
        EXPECT_EQ(Transform4({0, 1, 0, 0}, m), D3DXVECTOR4(-std::sin(r), std::cos(r), 0, 0));
        EXPECT_EQ(Transform4({0, 0, 1, 0}, m), D3DXVECTOR4(0, 0, 1, 0));
    }
}

TEST(D3dxRotation, ConeDirectionFromZThenY) {
    // (L, 0, 0) about Z by -alpha, then about Y by +beta: (L cos a cos b, -L sin a, -L cos a sin
    // b).
    const float alpha = 30 * Pi / 180;
    const float beta = 60 * Pi / 180;
    D3DXMATRIX rz, ry;
    // With L = 2, the turn by -30 degrees gives (1.732, -1, 0), and the turn by 60 degrees then
    // gives (0.866, -1, -1.5). Swapping the two turns would give another direction.
    D3DXMatrixRotationZ(&rz, -alpha);
    D3DXMatrixRotationY(&ry, beta);
    D3DXVECTOR3 v(2, 0, 0);
    D3DXVec3TransformCoord(&v, &v, &rz);
    D3DXVec3TransformCoord(&v, &v, &ry);
    ExpectNear(v, 2 * 0.4330127f, -2 * 0.5f, -2 * 0.75f);
}

TEST(D3dxRotation, XTurnsYTowardsZ) {
    D3DXMATRIX m;
    D3DXMatrixRotationX(&m, Pi / 2);
    ExpectNear(TransformCoord({0, 1, 0}, m), 0, 0, 1);
    ExpectNear(TransformCoord({0, 0, 1}, m), 0, -1, 0);
    ExpectNear(TransformCoord({1, 0, 0}, m), 1, 0, 0);
}

TEST(D3dxRotation, AxisMatchesTheCardinalRotationsAndNormalisesTheAxis) {
    const float angle = 0.7f;
    D3DXMATRIX axis, cardinal;
    // The axes have lengths 5, 3 and 0.5, so the results match the cardinal rotations only if the
    // axis is scaled to unit length first.
    const D3DXVECTOR3 z(0, 0, 5), y(0, 3, 0), x(0.5f, 0, 0);
    D3DXMatrixRotationAxis(&axis, &z, angle);
    D3DXMatrixRotationZ(&cardinal, angle);
    ExpectNear(axis, cardinal);
    D3DXMatrixRotationAxis(&axis, &y, angle);
    D3DXMatrixRotationY(&cardinal, angle);
    ExpectNear(axis, cardinal);
    D3DXMatrixRotationAxis(&axis, &x, angle);
    D3DXMatrixRotationX(&cardinal, angle);
    ExpectNear(axis, cardinal);

    // A third of a turn about the diagonal cycles the axes x -> y -> z -> x.
    const D3DXVECTOR3 diagonal(1, 1, 1);
    D3DXMatrixRotationAxis(&axis, &diagonal, 2 * Pi / 3);
    ExpectNear(TransformCoord({1, 0, 0}, axis), 0, 1, 0);
    ExpectNear(TransformCoord({0, 1, 0}, axis), 0, 0, 1);
    ExpectNear(TransformCoord({0, 0, 1}, axis), 1, 0, 0);
}

TEST(D3dxMatrix, ProductAppliesTheLeftMatrixFirstAndMayAlias) {
    D3DXMATRIX t, s;
    D3DXMatrixTranslation(&t, 1, 2, 3);
    D3DXMatrixScaling(&s, 2, 3, 4);
    D3DXMATRIX ts;
    // The origin goes to (1, 2, 3) and then to (2, 6, 12). With the factors swapped it would stay
    // at zero under the scale and end at (1, 2, 3).
    D3DXMatrixMultiply(&ts, &t, &s);
    // Translate, then scale.
    EXPECT_EQ(TransformCoord({0, 0, 0}, ts), D3DXVECTOR3(2, 6, 12));
    EXPECT_EQ(TransformCoord({1, 1, 1}, t * s), D3DXVECTOR3(4, 9, 16));

    // The output is in turn the left operand, the right operand and both. A product written
    // straight into the output would read elements it had already replaced.
    D3DXMATRIX a = t;
    D3DXMatrixMultiply(&a, &a, &s);
    EXPECT_EQ(a, ts);
    D3DXMATRIX b = s;
    D3DXMatrixMultiply(&b, &t, &b);
    EXPECT_EQ(b, ts);
    D3DXMATRIX c = t;
    D3DXMatrixMultiply(&c, &c, &c);
    D3DXMATRIX t2;
    D3DXMatrixTranslation(&t2, 2, 4, 6);
    EXPECT_EQ(c, t2);
}

TEST(D3dxMatrix, TransposeInPlace) {
    D3DXMATRIX m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    D3DXMatrixTranspose(&m, &m);
    EXPECT_EQ(m, D3DXMATRIX(1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16));
}

TEST(D3dxMatrix, InverseOfScaleAndTranslate) {
    D3DXMATRIX s, t;
    D3DXMatrixScaling(&s, 2, 4, 0.5f);
    D3DXMatrixTranslation(&t, 10, -20, 3);
    const D3DXMATRIX view = s * t;
    D3DXMATRIX inverse;
    float det = 0;
    ASSERT_EQ(D3DXMatrixInverse(&inverse, &det, &view), &inverse);
    // The determinant is the product of the scales, 2 * 4 * 0.5 = 4, as translation adds nothing.
    // The scales are powers of two, so their reciprocals are exact and the inverse can be compared
    // bit for bit.
    EXPECT_EQ(det, 4.0f);
    D3DXMATRIX is, it;
    D3DXMatrixTranslation(&it, -10, 20, -3);
    D3DXMatrixScaling(&is, 0.5f, 0.25f, 2);
    // Inverting a product reverses its order: undo the translation first, then the scale.
    EXPECT_EQ(inverse, it * is);

    // A general matrix: M * inverse(M) is the identity, also when computed in place.
    D3DXMATRIX rz, rx, m;
    D3DXMatrixRotationZ(&rz, 0.4f);
    D3DXMatrixRotationX(&rx, -1.1f);
    m = rz * view * rx;
    // A non-zero value here makes the fourth column differ from (0, 0, 0, 1), so an inverse that
    // assumes an affine matrix would fail.
    m._14 = 0.25f;
    D3DXMATRIX mi = m;
    ASSERT_NE(D3DXMatrixInverse(&mi, nullptr, &mi), nullptr);
    ExpectNear(m * mi, Identity(), 1e-5f);
}

TEST(D3dxMatrix, SingularInverseFailsAndLeavesTheOutput) {
    D3DXMATRIX flat;
    D3DXMatrixScaling(&flat, 1, 0, 1);
    D3DXMATRIX out(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    const D3DXMATRIX before = out;
    // The determinant and the output start with recognisable values, so the test can tell that the
    // determinant is written as 0 while the matrix stays untouched.
    float det = -1;
    EXPECT_EQ(D3DXMatrixInverse(&out, &det, &flat), nullptr);
    EXPECT_EQ(det, 0.0f);
    EXPECT_EQ(out, before);
}

TEST(D3dxVector, TransformsAndNormalisation) {
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, 2, 4, 6);
    // The origin becomes (2, 4, 6, 2), which the division by w turns into (1, 2, 3). Transform4
    // keeps w, so (1, 1, 1, 1) gives (3, 5, 7, 2).
    m._44 = 2;
    // The coordinate transform divides by w; the normal transform drops translation and w.
    EXPECT_EQ(TransformCoord({0, 0, 0}, m), D3DXVECTOR3(1, 2, 3));
    D3DXVECTOR3 n(1, 2, 3);
    D3DXVec3TransformNormal(&n, &n, &m);
    EXPECT_EQ(n, D3DXVECTOR3(1, 2, 3));
    EXPECT_EQ(Transform4({1, 1, 1, 1}, m), D3DXVECTOR4(3, 5, 7, 2));

    D3DXVECTOR3 v(3, 0, -4);
    D3DXVec3Normalize(&v, &v);
    EXPECT_EQ(v, D3DXVECTOR3(0.6f, 0, -0.8f));
    // A zero vector has no direction; it must come back as zero and not as NaN from dividing by
    // its length.
    D3DXVECTOR3 zero(0, 0, 0);
    D3DXVec3Normalize(&zero, &zero);
    EXPECT_EQ(zero, D3DXVECTOR3(0, 0, 0));

    const D3DXVECTOR3 x(1, 0, 0), y(0, 1, 0);
    D3DXVECTOR3 c;
    EXPECT_EQ(*D3DXVec3Cross(&c, &x, &y), D3DXVECTOR3(0, 0, 1));
    D3DXVECTOR3 a(1, 2, 3);
    const D3DXVECTOR3 b(4, 5, 6);
    // In place again: (2*6 - 3*5, 3*4 - 1*6, 1*5 - 2*4) = (-3, 6, -3), which needs the old a.x
    // after the new one is known.
    D3DXVec3Cross(&a, &a, &b);
    EXPECT_EQ(a, D3DXVECTOR3(-3, 6, -3));
    const D3DXVECTOR3 p(2, 3, 6);
    EXPECT_EQ(D3DXVec3Length(&p), 7.0f);
    EXPECT_EQ(D3DXVec3Dot(&p, &b), 59.0f);
}

TEST(D3dxCamera, LookAtFromInFrontOfTheScene) {
    const D3DXVECTOR3 eye(0, 0, -2001), at(0, 0, 0), up(0, 1, 0);
    D3DXMATRIX view;
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMATRIX expected = Identity();
    // The camera already looks along +z with y up, so the view only shifts the scene by minus the
    // eye position.
    expected._43 = 2001;
    EXPECT_EQ(view, expected);

    // Looking along +x: the view's z axis is +x and its x axis is up x z = -z.
    const D3DXVECTOR3 side(-5, 0, 0);
    D3DXMatrixLookAtLH(&view, &side, &at, &up);
    ExpectNear(TransformCoord({0, 0, 0}, view), 0, 0, 5);
    ExpectNear(TransformCoord({0, 0, -1}, view), 1, 0, 5);
}

TEST(D3dxCamera, Projections) {
    D3DXMATRIX p;
    D3DXMatrixPerspectiveFovLH(&p, Pi / 4, 1, 1, 3000);
    // This is the cotangent of half the field of view, cot(Pi / 8). The aspect ratio is 1, so both
    // axes share it.
    EXPECT_NEAR(p._11, 2.4142137f, 1e-6f);
    EXPECT_NEAR(p._22, 2.4142137f, 1e-6f);
    EXPECT_EQ(p._33, 3000.0f / 2999.0f);
    EXPECT_EQ(p._34, 1.0f);
    EXPECT_EQ(p._43, -3000.0f / 2999.0f);
    EXPECT_EQ(p._44, 0.0f);

    // Pixels with y down onto clip space, depth 0..1.
    D3DXMatrixOrthoOffCenterLH(&p, 0, 800, 600, 0, -5000, 5000);
    EXPECT_EQ(TransformCoord({0, 0, 0}, p), D3DXVECTOR3(-1, 1, 0.5f));
    EXPECT_EQ(TransformCoord({800, 600, 5000}, p), D3DXVECTOR3(1, -1, 1));
    EXPECT_EQ(TransformCoord({400, 300, -5000}, p), D3DXVECTOR3(0, 0, 0));

    // Right-handed: the near plane lies at z = -zn.
    D3DXMatrixOrthoOffCenterRH(&p, -10, 10, -5, 5, 1, 11);
    EXPECT_EQ(TransformCoord({10, 5, -1}, p), D3DXVECTOR3(1, 1, 0));
    EXPECT_EQ(TransformCoord({-10, -5, -11}, p), D3DXVECTOR3(-1, -1, 1));
}
