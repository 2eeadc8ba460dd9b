#include "scene/SmartPath.h"

#include "scene/CubicSpline1D.h"
#include "scene/VX_IOF_Archive.h"

DX_BSplinePnt* SplinePath::InsertPoint(const DX_SmartPnt& point, MediaControl* source) {
    VX_SafePtr<DX_BSplinePnt> added(new DX_BSplinePnt(point));
    if (!points.empty()) ApplyInsertHandles(*points.back(), *added);
    points.push_back(std::move(added));
    DX_BSplinePnt* result = points.back().Get();
    NotifyChanged(source);
    return result;
}

void SplinePath::Rebuild() { samples = BuildSamples(stepsPerSegment, false); }

void SplinePath::ForEachSegment(const SegmentFunction& function) const {
    KVI_Curve::ForEachSegment(function);
}

std::vector<KVI_CurveSample> SplinePath::BuildSamples(int steps, bool reversed) {
    totalLength = 0.0f;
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
    if (!reversed) {
        for (std::size_t i = 1; i < count; ++i) {
            const DX_BSplinePnt& a = *points[i - 1];
            const DX_BSplinePnt& b = *points[i];
            TessellateBezierSegment(derivatives, positions, a.value, a.value + a.outHandle.value,
                                    b.value + b.inHandle.value, b.value, steps);
        }
    } else {
        for (std::size_t i = count - 1; i >= 1; --i) {
            const DX_BSplinePnt& a = *points[i];
            const DX_BSplinePnt& b = *points[i - 1];
            TessellateBezierSegment(derivatives, positions, a.value, a.value + a.inHandle.value,
                                    b.value + b.outHandle.value, b.value, steps);
        }
    }
    return SamplesFromPositions(positions, derivatives, &totalLength);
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
