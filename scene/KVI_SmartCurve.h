// KVI_SmartCurve<T>: a curve whose control points live in an observable list with a selected
// index, so the list, each point and the curve can all be watched. KVI_SmartBSpline samples
// Bezier segments between B-spline points, KVI_SmartPolyline straight segments between corner
// points, KVI_SmartCubicSpline a cubic spline through them.
#pragma once

#include <stdexcept>
#include <vector>

#include "scene/DX_SmartPnt.h"
#include "scene/KVI_Curve.h"
#include "scene/KVI_SmartVector.h"

template <class T>
class KVI_SmartCurve : public KVI_Curve {
public:
    KVI_SmartCurve() = default;
    // Samples and subdivisions copied, the point holders shared, the selected index copied.
    KVI_SmartCurve(const KVI_SmartCurve& other) = default;
    KVI_SmartCurve& operator=(const KVI_SmartCurve&) = delete;

    int GetPointCount() const override { return static_cast<int>(points.value.size()); }
    T* GetPoint(int index) const override {
        if (index < 0 || static_cast<std::size_t>(index) >= points.value.size())
            throw std::out_of_range("invalid vector<T> subscript");
        return points.value[static_cast<std::size_t>(index)].Get();
    }
    // Erases the holder, then announces the list and the curve with the source.
    void RemovePoint(int index, MediaControl* source) override {
        if (index < 0 || static_cast<std::size_t>(index) >= points.value.size())
            throw std::out_of_range("invalid vector<T> subscript");
        points.value.erase(points.value.begin() + index);
        points.NotifyChanged(source);
        NotifyChanged(source);
    }
    // A new point from the given one's position and owner link (handles zero), appended and
    // selected; the selection is announced without a source, then the list and the curve with
    // the given source.
    T* InsertPoint(const DX_SmartPnt& point, MediaControl* source) override {
        return Append(VX_SafePtr<T>(new T(point)), source);
    }
    // Appends a shared point and selects it; the list is announced without a source.
    void AppendPoint(const VX_SafePtr<T>& point) {
        const int oldSize = static_cast<int>(points.value.size());
        points.value.push_back(point);
        Select(oldSize);
        points.NotifyChanged(nullptr);
    }

    KVI_SmartVectorPtr<T> points;

protected:
    T* Append(VX_SafePtr<T> point, MediaControl* source) {
        const int oldSize = static_cast<int>(points.value.size());
        points.value.push_back(std::move(point));
        Select(oldSize);
        points.NotifyChanged(source);
        NotifyChanged(source);
        return GetPoint(GetPointCount() - 1);
    }
    void Select(int index) {
        if (points.selectedIndex.value == index) return;
        points.selectedIndex.value = index;
        points.selectedIndex.NotifyChanged(nullptr);
    }
    // Samples straight between the points' positions, with zero tangents.
    std::vector<KVI_CurveSample> StraightSamples() const;
};

class KVI_SmartBSpline : public KVI_SmartCurve<DX_BSplinePnt> {
public:
    // Applies the handle rule towards the last point (ApplyInsertHandles), then appends.
    DX_BSplinePnt* InsertPoint(const DX_SmartPnt& point, MediaControl* source) override;
    // One point: a sample with tangent (1, 0, 0); more: the Bezier segments of the positions and
    // handles, `steps` steps each.
    std::vector<KVI_CurveSample> Tessellate(int steps) const override;
};

class KVI_SmartPolyline : public KVI_SmartCurve<KVI_CornerBSplinePnt> {
public:
    KVI_CornerBSplinePnt* InsertPoint(const DX_SmartPnt& point, MediaControl* source) override;
    // One sample per point with a zero tangent; the handles are not used.
    std::vector<KVI_CurveSample> Tessellate(int steps) const override;
};

class KVI_SmartCubicSpline : public KVI_SmartPolyline {
public:
    // Fewer than three points: the polyline samples. Otherwise count * steps + 1 samples of the
    // parametric cubic spline through the points (knots 0, 1, ...), zero tangents.
    std::vector<KVI_CurveSample> Tessellate(int steps) const override;
};
