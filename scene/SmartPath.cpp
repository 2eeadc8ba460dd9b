/*
 * Builds and samples the spline path and reads the camera path's points. Inserting a point shapes
 * its handles and announces the change; Rebuild then refills the samples from the current points.
 */
#include "scene/SmartPath.h"

#include "scene/CubicSpline1D.h"
#include "scene/VX_IOF_Archive.h"

DX_BSplinePnt* SplinePath::InsertPoint(const DX_SmartPnt& point, MediaControl* source) {
    VX_SafePtr<DX_BSplinePnt> added(new DX_BSplinePnt(point));
    // Must run before the push, while points.back() is still the previous point.
    if (!points.empty()) ApplyInsertHandles(*points.back(), *added);
    points.push_back(std::move(added));
    DX_BSplinePnt* result = points.back().Get();
    NotifyChanged(source);
    return result;
}

void SplinePath::Rebuild() {
    // Guards the unsigned subtraction: an empty list would otherwise wrap to a huge segment count.
    const std::size_t segments = points.size() > 1 ? points.size() - 1 : 0;
    samples = SampleWithin(segments, stepsPerSegment,
                           [this](int steps) { return BuildSamples(steps, false); });
}

void SplinePath::ForEachSegment(const SegmentFunction& function) const {
    // The qualified name matters: an unqualified call would enter this override again without end.
    KVI_Curve::ForEachSegment(function);
}

std::vector<KVI_CurveSample> SplinePath::BuildSamples(int steps, bool reversed) {
    totalLength = 0.0f;
    return BezierPathSamples(points, steps, reversed, &totalLength);
}

void ReadCamPathPointList(VX_IOF_Archive& archive, std::vector<VX_SafePtr<DX_CamPathPnt>>& points) {
    ClearSafePtrList(points);
    const std::int32_t count = archive.ReadCount(4 + 5 * 4);
    points.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        VX_SafePtr<DX_CamPathPnt> holder(new DX_CamPathPnt());
        ReadCamPathPnt(archive, *holder);
        points.push_back(std::move(holder));
    }
}
