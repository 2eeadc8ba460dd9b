// SmartPath<T>: a curve defined by a list of shared control points, with an undo control over
// the list; SplinePath turns B-spline points with tangent handles into a smooth sampled curve,
// CameraPath carries the timed points of the layer camera.
#pragma once

#include <list>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "scene/DX_SmartPnt.h"
#include "scene/KVI_Curve.h"

// Keeps a snapshot of the path's point list as last announced and a history of earlier lists,
// newest first, at most 20. No undo manager exists in the player, so changes go nowhere else:
// a path makes it on first use, its snapshot then the list as it is.
template <class T, class P>
class UndoVectorCtrl final : public UndoCtrl {
public:
    explicit UndoVectorCtrl(P* path) : path(path), cursor(history.end()) {}

    void Detach() override { path = nullptr; }
    void OnChange(MediaControl*) override {
        if (path) snapshot = path->points;
    }
    void Undo() override {
        if (!path || history.empty() || cursor == history.end()) return;
        std::swap(path->points, *cursor);
        ++cursor;
        snapshot = path->points;
        path->NotifyChanged(this);
    }
    void Redo() override {
        if (!path || history.empty() || cursor == history.begin()) return;
        --cursor;
        std::swap(path->points, *cursor);
        snapshot = path->points;
        path->NotifyChanged(this);
    }
    void PushState() override {
        history.erase(history.begin(), cursor);
        history.push_front(snapshot);
        if (history.size() > UndoHistoryLimit) history.pop_back();
        cursor = history.begin();
    }

    const std::vector<T>& Snapshot() const { return snapshot; }

private:
    P* path;
    std::vector<T> snapshot;
    std::list<std::vector<T>> history;
    typename std::list<std::vector<T>>::iterator cursor;
};

template <class T>
class SmartPath : public KVI_PathCtrlPoints {
public:
    SmartPath() = default;
    // Shares the other path's points (and copies samples, positions, walker); no undo control
    // yet.
    SmartPath(const SmartPath& other) : KVI_PathCtrlPoints(other), points(other.points) {}
    SmartPath& operator=(const SmartPath&) = delete;
    ~SmartPath() override {
        if (undo) MediaParam::RemoveControl(undo.get());
    }

    int GetPointCount() const override { return static_cast<int>(points.size()); }
    T* GetPoint(int index) const override {
        if (index < 0 || static_cast<std::size_t>(index) >= points.size())
            throw std::out_of_range("invalid vector<T> subscript");
        return points[static_cast<std::size_t>(index)].Get();
    }
    void RemovePoint(int index, MediaControl* source) override {
        if (index < 0 || static_cast<std::size_t>(index) >= points.size())
            throw std::out_of_range("invalid vector<T> subscript");
        points.erase(points.begin() + index);
        NotifyChanged(source);
    }
    // A new point made from the given one, appended and announced.
    T* InsertPoint(const DX_SmartPnt& point, MediaControl* source) override {
        points.push_back(VX_SafePtr<T>(new T(point)));
        T* added = points.back().Get();
        NotifyChanged(source);
        return added;
    }

    // Made on first use (only an editing host would ask), put first in the control list, its
    // snapshot the list as it is then. Until then no announcement copies the list.
    UndoVectorCtrl<VX_SafePtr<T>, SmartPath>& UndoControl() {
        if (!undo) {
            undo = std::make_unique<UndoVectorCtrl<VX_SafePtr<T>, SmartPath>>(this);
            undo->OnChange(nullptr);
            AddControlFirst(undo.get());
        }
        return *undo;
    }

    std::vector<VX_SafePtr<T>> points;

private:
    std::unique_ptr<UndoVectorCtrl<VX_SafePtr<T>, SmartPath>> undo;
};

class SplinePath : public SmartPath<DX_BSplinePnt> {
public:
    // The new point's in handle points back at the last point, whose out handle is mirrored or
    // set towards the new point (ApplyInsertHandles); then appended and announced.
    DX_BSplinePnt* InsertPoint(const DX_SmartPnt& point, MediaControl* source) override;
    // samples := BuildSamples(stepsPerSegment, forward), within the curves' ceiling and the
    // show's allowance (SampleWithin).
    void Rebuild() override;
    // Over the samples, as every sampled curve.
    void ForEachSegment(const SegmentFunction& function) const override;

    // Each segment between consecutive points tessellated as the cubic Bezier of their positions
    // and handles (from the last point to the first when reversed), joints not doubled; sets the
    // total length. One point gives one sample with tangent (1, 0, 0), none gives no samples.
    std::vector<KVI_CurveSample> BuildSamples(int steps, bool reversed);

    float totalLength = 0.0f;
    std::int32_t stepsPerSegment = 20;
};

class CameraPath : public SmartPath<DX_CamPathPnt> {};

// A count, then that many camera points in their archive form, each in a new holder; the list
// is emptied first.
void ReadCamPathPointList(VX_IOF_Archive& archive, std::vector<VX_SafePtr<DX_CamPathPnt>>& points);
