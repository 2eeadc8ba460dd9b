/*
 * Adds control points to the curves and turns the points into samples. The B-spline hands its
 * points to BezierPathSamples, the polyline takes the positions as they are, and the cubic spline
 * first computes denser positions; the last two end in StraightThrough, which supplies the zero
 * tangents.
 */
#include "scene/KVI_SmartCurve.h"

#include "scene/CubicSpline1D.h"

namespace {

std::vector<KVI_CurveSample> StraightThrough(const std::vector<D3DXVECTOR3>& positions) {
    return SamplesFromPositions(positions,
                                std::vector<D3DXVECTOR3>(positions.size(), D3DXVECTOR3(0, 0, 0)));
}

}  // namespace

template <class T>
std::vector<KVI_CurveSample> KVI_SmartCurve<T>::StraightSamples() const {
    std::vector<D3DXVECTOR3> positions;
    positions.reserve(points.value.size());
    for (const VX_SafePtr<T>& point : points.value) positions.push_back(point->value);
    return StraightThrough(positions);
}

// StraightSamples is defined in this file, so a curve over another point class needs its own
// instantiation here to link.
template class KVI_SmartCurve<DX_BSplinePnt>;
template class KVI_SmartCurve<KVI_CornerBSplinePnt>;

DX_BSplinePnt* KVI_SmartBSpline::InsertPoint(const DX_SmartPnt& point, MediaControl* source) {
    VX_SafePtr<DX_BSplinePnt> added(new DX_BSplinePnt(point));
    // This has to run before Append, while back() is still the previous point. The first point has
    // no neighbour and skips it.
    if (!points.value.empty()) ApplyInsertHandles(*points.value.back(), *added);
    return Append(std::move(added), source);
}

std::vector<KVI_CurveSample> KVI_SmartBSpline::Tessellate(int steps) const {
    return BezierPathSamples(points.value, steps);
}

KVI_CornerBSplinePnt* KVI_SmartPolyline::InsertPoint(const DX_SmartPnt& point,
                                                     MediaControl* source) {
    VX_SafePtr<KVI_CornerBSplinePnt> added(new KVI_CornerBSplinePnt(point));
    if (!points.value.empty()) ApplyInsertHandles(*points.value.back(), *added);
    return Append(std::move(added), source);
}

std::vector<KVI_CurveSample> KVI_SmartPolyline::Tessellate(int) const { return StraightSamples(); }

std::vector<KVI_CurveSample> KVI_SmartCubicSpline::Tessellate(int steps) const {
    const std::vector<VX_SafePtr<KVI_CornerBSplinePnt>>& list = points.value;
    if (list.size() < 3) return StraightSamples();
    // With zero steps n would be 0 and the division below would fail.
    if (steps < 1) steps = 1;
    ParametricSpline2D spline;
    for (std::size_t i = 0; i < list.size(); ++i) {
        // The point's index is its knot; z takes no part in the spline.
        spline.t.push_back(static_cast<double>(i));
        spline.x.push_back(list[i]->value.x);
        spline.y.push_back(list[i]->value.y);
    }
    spline.Build();
    // Four points at 10 steps give n = 40 and so 41 samples, with At called from 0 to 1 inclusive.
    const int n = static_cast<int>(list.size()) * steps;
    std::vector<D3DXVECTOR3> positions;
    positions.reserve(static_cast<std::size_t>(n) + 1);
    for (int j = 0; j <= n; ++j)
        positions.push_back(spline.At(static_cast<float>(j) / static_cast<float>(n)));
    return StraightThrough(positions);
}
