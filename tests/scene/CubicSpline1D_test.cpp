/*
 * Checks the interpolation helpers against values worked out by hand. A cubic spline has to be
 * built from its knots before it can be evaluated: Build solves the second derivative m of the
 * knots, and Evaluate uses the cubic record of the interval it falls in. The planar spline works
 * on t, x and y lists in the same build-then-read order. Bezier tessellation appends positions and
 * derivatives to the caller's two lists, and such a pair of lists is what SamplesFromPositions
 * turns into unit tangents and running lengths.
 */
#include "scene/CubicSpline1D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST(CubicSpline1D, StraightKnotsReproduceTheLineEverywhere) {
    const double t[] = {0, 1, 2};
    const double y[] = {0, 2, 4};
    CubicSpline1D s;
    s.Build(t, y, 3);
    // Both slopes are 2, so the right-hand side 6 (2 - 2) is 0 and every m vanishes. The points -1
    // and 3 below lie outside the knots and check that extrapolation follows the line too.
    for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(s.KnotAt(i).m, 0.0);
    for (double at : {-1.0, 0.0, 0.25, 1.0, 1.5, 2.0, 3.0})
        EXPECT_NEAR(s.Evaluate(at), 2 * at, 1e-12);
}

TEST(CubicSpline1D, MatchesHandComputedSecondDerivativesAndValues) {
    // Knots 0, 1, 2, 3 with values 0, 1, 0, 1 (h = 1):
    // row 1: 4 m1 = 6 (-1 - 1) = -12, alpha1 = -1/4, beta1 = -3;
    // row 2: z = -1/4 + 4 = 15/4, alpha2 = -4/15, beta2 = (12 + 3) / (15/4) = 4;
    // end row: m3 = (12 - 4) / (4 - 4/15) = 15/7; m2 = -4/15 * 15/7 + 4 = 24/7; m1 = -1/4 * 24/7 -
    // 3 = -27/7.
    const double t[] = {0, 1, 2, 3};
    const double y[] = {0, 1, 0, 1};
    CubicSpline1D s;
    s.Build(t, y, 4);
    EXPECT_EQ(s.KnotAt(0).m, 0.0);
    EXPECT_NEAR(s.KnotAt(1).m, -27.0 / 7, 1e-12);
    EXPECT_NEAR(s.KnotAt(2).m, 24.0 / 7, 1e-12);
    EXPECT_NEAR(s.KnotAt(3).m, 15.0 / 7, 1e-12);
    // At its own knot a record has s = 0 and only y remains. Record 1 also meets knot 0 at s = -1:
    // 1 + 2/7 - 27/14 + 9/14 = 0.
    for (unsigned i = 0; i < 4; ++i) EXPECT_NEAR(s.Evaluate(t[i]), y[i], 1e-12);
    // In (0, 1] record 1: b1 = (2 m1 + m0) / 6 + 1 = 1 - 9/7 = -2/7, d1 = m1.
    // s = 0.5 - 1: y = 1 + b1 s + m1 s^2 / 2 + d1 s^3 / 6.
    const double b1 = -2.0 / 7, m1 = -27.0 / 7, sx = -0.5;
    EXPECT_NEAR(s.Evaluate(0.5), 1 + b1 * sx + m1 * sx * sx / 2 + m1 * sx * sx * sx / 6, 1e-12);
    // Before the first knot record 1 extrapolates, after the last record 3 does.
    const double before = -1 - 1;
    EXPECT_NEAR(s.Evaluate(-1),
                1 + b1 * before + m1 * before * before / 2 + m1 * before * before * before / 6,
                1e-12);
    // At 4 the distance from knot 3 is exactly 1, so the powers of s drop out and the coefficients
    // can be summed directly.
    const CubicSpline1D::Knot& k3 = s.KnotAt(3);
    EXPECT_NEAR(s.Evaluate(4), 1 + k3.b + k3.m / 2 + k3.d / 6, 1e-12);
}

TEST(CubicSpline1D, FewKnotsAndBadKnotsGiveDefinedResults) {
    CubicSpline1D s;
    EXPECT_TRUE(std::isnan(s.Evaluate(0)));  // never built
    const double t1[] = {2};
    const double y1[] = {7};
    // One knot has no interval to interpolate in, so its value holds on both sides.
    s.Build(t1, y1, 1);
    EXPECT_EQ(s.Evaluate(-5), 7);
    EXPECT_EQ(s.Evaluate(9), 7);
    const double t2[] = {0, 2};
    const double y2[] = {1, 5};
    // Two knots give a straight line of slope (5 - 1) / 2 = 2: 1 + 2 * 1 = 3 inside and 1 + 2 * 3
    // = 7 beyond the end.
    s.Build(t2, y2, 2);
    EXPECT_DOUBLE_EQ(s.Evaluate(1), 3);
    EXPECT_DOUBLE_EQ(s.Evaluate(3), 7);
    const double t3[] = {0, 1, 1};
    const double y3[] = {0, 1, 2};
    s.Build(t3, y3, 3);  // equal knots would divide by zero
    // The object held a valid two-knot spline until now. A count of 0 shows that a rejected build
    // drops the old knots instead of leaving stale results.
    EXPECT_EQ(s.Count(), 0u);
    EXPECT_TRUE(std::isnan(s.Evaluate(0.5)));
    s.Build(t3, y3, 0);
    EXPECT_TRUE(std::isnan(s.Evaluate(0.5)));
}

TEST(ParametricSpline2D, SamplesAboutAHundredAndOnePositionsThroughTheKnots) {
    ParametricSpline2D spline;
    spline.t = {0, 1, 2};
    spline.x = {0, 10, 20};
    spline.y = {0, 5, 0};
    spline.Build();
    std::vector<D3DXVECTOR3> positions;
    spline.SampleInto(positions);
    // Both 100 and 101 positions are accepted, so the last one need not be the end knot. The end
    // is therefore checked through At below and not through positions.back().
    ASSERT_GE(positions.size(), 100u);
    ASSERT_LE(positions.size(), 101u);
    EXPECT_EQ(positions.front(), D3DXVECTOR3(0, 0, 0));
    EXPECT_NEAR(positions[50].x, 10.0f, 1e-4f);
    EXPECT_NEAR(positions[50].y, 5.0f, 1e-4f);
    // At takes a fraction of the knot range, not a knot value: 1.0f means t = 2 here and 0.5f
    // means t = 1.
    const D3DXVECTOR3 end = spline.At(1.0f);
    EXPECT_NEAR(end.x, 20.0f, 1e-5f);
    EXPECT_NEAR(end.y, 0.0f, 1e-5f);
    EXPECT_EQ(spline.At(0.5f).z, 0.0f);

    // Knots spanning no range give one position instead of an endless loop.
    ParametricSpline2D flat;
    flat.t = {3};
    flat.x = {1};
    flat.y = {2};
    flat.Build();
    positions.clear();
    flat.SampleInto(positions);
    EXPECT_EQ(positions, (std::vector<D3DXVECTOR3>{{1, 2, 0}}));
    // Without knots the planar spline answers the origin, whereas the one-dimensional one answers
    // NaN.
    EXPECT_EQ(ParametricSpline2D().At(0.5f), D3DXVECTOR3(0, 0, 0));
}

TEST(BezierSegment, SkipsTheJointAndMatchesHandComputedPoints) {
    std::vector<D3DXVECTOR3> positions, derivatives;
    const D3DXVECTOR3 p0(0, 0, 0), p1(1, 2, 0), p2(3, 2, 0), p3(4, 0, 0);
    // The derivative list comes before the position list. With both lists empty, 20 steps give 21
    // points because the start point is stored as well, so index 10 is t = 0.5.
    TessellateBezierSegment(derivatives, positions, p0, p1, p2, p3, 20);
    EXPECT_EQ(positions.size(), 21u);
    EXPECT_EQ(derivatives.size(), 21u);
    // t = 0.5: (P0 + 3 P1 + 3 P2 + P3) / 8 = (2, 1.5, 0); derivative 0.75 (P1-P0) + 1.5 (P2-P1) +
    // 0.75 (P3-P2).
    EXPECT_EQ(positions[10], D3DXVECTOR3(2, 1.5f, 0));
    EXPECT_EQ(derivatives[10], D3DXVECTOR3(0.75f + 3.0f + 0.75f, 1.5f + 0.0f - 1.5f, 0));
    // At t = 0 the derivative is 3 (P1 - P0) = 3 (1, 2, 0).
    EXPECT_EQ(derivatives[0], D3DXVECTOR3(3, 6, 0));
    EXPECT_EQ(positions.back(), p3);
    // The next segment starts at the last position: its first point is not doubled.
    TessellateBezierSegment(derivatives, positions, p3, p3, p3, D3DXVECTOR3(8, 0, 0), 20);
    EXPECT_EQ(positions.size(), 41u);

    // A point segment: every position equal, every derivative zero.
    std::vector<D3DXVECTOR3> still, stillDerivatives;
    TessellateBezierSegment(stillDerivatives, still, p1, p1, p1, p1, 4);
    ASSERT_EQ(still.size(), 5u);
    for (std::size_t i = 0; i < still.size(); ++i) {
        EXPECT_EQ(still[i], p1);
        EXPECT_EQ(stillDerivatives[i], D3DXVECTOR3(0, 0, 0));
    }
    // Zero steps counts as one step instead of dividing by zero.
    std::vector<D3DXVECTOR3> coarse, coarseDerivatives;
    TessellateBezierSegment(coarseDerivatives, coarse, p0, p1, p2, p3, 0);
    EXPECT_EQ(coarse, (std::vector<D3DXVECTOR3>{p0, p3}));
}

TEST(SamplesFromPositions, LengthsRunUpAndTheLastSampleKeepsZero) {
    const std::vector<D3DXVECTOR3> positions{{0, 0, 0}, {3, 0, 0}, {3, 4, 0}};
    const std::vector<D3DXVECTOR3> derivatives{{2, 0, 0}, {0, 0, 0}, {0, 5, 0}};
    // The start value -1 can't be a length, so the checks on total prove that it was written.
    float total = -1;
    const auto samples = SamplesFromPositions(positions, derivatives, &total);
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_EQ(total, 7.0f);
    // Derivatives are normalised, (2, 0, 0) to (1, 0, 0), but a zero derivative stays zero instead
    // of becoming NaN.
    EXPECT_EQ(samples[0].tangent, D3DXVECTOR3(1, 0, 0));
    EXPECT_EQ(samples[1].tangent, D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(samples[2].tangent, D3DXVECTOR3(0, 1, 0));
    EXPECT_EQ(samples[0].segmentLength, 3.0f);
    // The accumulated length includes the sample's own segment, so it is the distance at which
    // that segment ends. The total thus stands in the sample before the last.
    EXPECT_EQ(samples[0].accumulatedLength, 3.0f);
    EXPECT_EQ(samples[1].segmentLength, 4.0f);
    EXPECT_EQ(samples[1].accumulatedLength, 7.0f);
    EXPECT_EQ(samples[2].segmentLength, 0.0f);
    EXPECT_EQ(samples[2].accumulatedLength, 0.0f);
    EXPECT_TRUE(SamplesFromPositions({}, {}, &total).empty());
    EXPECT_EQ(total, 0.0f);
}
