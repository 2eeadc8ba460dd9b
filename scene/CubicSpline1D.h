// CubicSpline1D: an interpolating cubic spline through (t, value) knots in double precision;
// ParametricSpline2D: a pair of them giving (x(t), y(t)) over the control-point index. Beside
// them the tessellation of one cubic Bezier segment and the step that turns positions and
// derivatives into curve samples.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/d3dx9/d3dx9math.h"
#include "scene/KVI_CurveSample.h"

class CubicSpline1D {
public:
    // Value y, first, second and third derivative at the knot, knot position.
    struct Knot {
        double y = 0.0;
        double b = 0.0;
        double m = 0.0;
        double d = 0.0;
        double t = 0.0;
    };

    // Builds the table from scratch. Three or more knots give the natural-start spline; two give
    // the straight line through them and one the constant. Knots that are not strictly
    // increasing (or none) leave no table.
    void Build(const double* t, const double* y, unsigned count);
    // The expansion about the right end of the interval holding t (the end intervals
    // extrapolate); a quiet NaN without a table.
    double Evaluate(double t) const;

    unsigned Count() const { return count; }
    const Knot& KnotAt(unsigned i) const { return table[i]; }

private:
    std::unique_ptr<Knot[]> table;
    unsigned count = 0;
};

class ParametricSpline2D {
public:
    // Builds x(t) from (t, x) and y(t) from (t, y).
    void Build();
    // (x(t), y(t), 0) for t = t(first) + (t(last) - t(first)) * fraction in single precision; the
    // origin without knots.
    D3DXVECTOR3 At(float fraction) const;
    // Appends (x(t), y(t), 0) from t(first) in steps of (t(last) - t(first)) / 100 while t stays
    // at or below t(last): about 101 positions (one when the knots span no range).
    void SampleInto(std::vector<D3DXVECTOR3>& positions) const;

    CubicSpline1D xSpline;
    CubicSpline1D ySpline;
    std::vector<double> t;
    std::vector<double> x;
    std::vector<double> y;
};

// Appends the positions and derivatives of the cubic Bezier P0..P3 at t = i / steps for i from 0
// (from 1 when the positions already end exactly in P0) to steps. Fewer than one step counts as
// one.
void TessellateBezierSegment(std::vector<D3DXVECTOR3>& derivatives,
                             std::vector<D3DXVECTOR3>& positions, const D3DXVECTOR3& p0,
                             const D3DXVECTOR3& p1, const D3DXVECTOR3& p2, const D3DXVECTOR3& p3,
                             int steps);

// One sample per position with the normalised derivative as tangent; each sample's segment
// length is the distance to the next position and its accumulated length the running total
// after it; the last sample keeps zero lengths. The total goes to *total when given.
std::vector<KVI_CurveSample> SamplesFromPositions(const std::vector<D3DXVECTOR3>& positions,
                                                  const std::vector<D3DXVECTOR3>& derivatives,
                                                  float* total = nullptr);

// Gives each sample whose tangent is zero the direction of the chord to the next sample (the
// last one the chord from the sample before); samples that coincide keep a zero tangent.
void ChordTangentsWhereStill(std::vector<KVI_CurveSample>& samples);

// The samples of the Bezier path through points (holders of points with a position `value`
// and handles relative to it: outHandle towards the next point, inHandle from the previous),
// steps per segment, from the last point to the first when reversed: none for no points, one
// of tangent (1, 0, 0) for one point. The total length goes to *total when given (two points
// or more).
template <class Points>
std::vector<KVI_CurveSample> BezierPathSamples(const Points& points, int steps,
                                               bool reversed = false, float* total = nullptr) {
    const std::size_t count = points.size();
    if (count == 0) return {};
    if (count == 1) {
        KVI_CurveSample only;
        only.position = points[0]->value;
        only.tangent = D3DXVECTOR3(1.0f, 0.0f, 0.0f);
        return {only};
    }
    std::vector<D3DXVECTOR3> positions;
    std::vector<D3DXVECTOR3> derivatives;
    // At most steps + 1 positions a segment, joints not doubled: reserved, so that a long path
    // does not hold twice its positions while they grow.
    const std::size_t most = (count - 1) * std::size_t(std::max(steps, 1)) + 1;
    positions.reserve(most);
    derivatives.reserve(most);
    for (std::size_t k = 1; k < count; ++k) {
        const auto& a = *points[reversed ? count - k : k - 1];
        const auto& b = *points[reversed ? count - k - 1 : k];
        const D3DXVECTOR3 leaving = reversed ? a.inHandle.value : a.outHandle.value;
        const D3DXVECTOR3 arriving = reversed ? b.outHandle.value : b.inHandle.value;
        TessellateBezierSegment(derivatives, positions, a.value, a.value + leaving,
                                b.value + arriving, b.value, steps);
    }
    std::vector<KVI_CurveSample> samples = SamplesFromPositions(positions, derivatives, total);
    // Sampled once a segment, a path has only its joints, where a zero handle leaves the curve
    // standing still: there the tangent is the chord's, or the path would have no direction.
    if (steps <= 1) ChordTangentsWhereStill(samples);
    return samples;
}
