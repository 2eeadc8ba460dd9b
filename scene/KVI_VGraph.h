// KVI_VGraph: one-dimensional functions y = f(x) that shape a particle value over its life or a
// path, read by class name: the constant 1, a piecewise-linear graph through (x, y) points, and
// a quadratic-Bezier graph evaluated through its points. KVI_CustomGraph is the parameter that
// holds one graph; GraphSpreadParams pairs it with a value and a spread.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "scene/MediaParam.h"
#include "scene/UINTSclaleTo.h"
#include "scene/VX_IOF_Item.h"
#include "scene/VX_SafePtr.h"

class VX_IOF_Archive;

class KVI_VGraph : public VX_IOF_Item {
public:
    // The parameter whose changes a holder should follow; no graph here has one.
    virtual MediaParam* GetChangeSource() { return nullptr; }
    virtual const char* GetClassName() const = 0;
    virtual float Evaluate(float x) const = 0;
};

class KVI_VGraph_Const : public KVI_VGraph {
public:
    bool Load(VX_IOF_Archive& archive, int version);
    void Store(VX_IOF_Archive& archive) const override;
    const char* GetClassName() const override { return "KVI_VGraph_Const"; }
    float Evaluate(float) const override { return 1.0f; }
};

class KVI_VGraph_Line : public KVI_VGraph {
public:
    using Point = std::pair<float, float>;

    bool Load(VX_IOF_Archive& archive, int version);
    void Store(VX_IOF_Archive& archive) const override;
    const char* GetClassName() const override { return "KVI_VGraph_Line"; }
    // Linear between the points, the first segment extended below the first point, 0 beyond the
    // last point or with fewer than two points. A segment of zero width (two points with equal
    // x) gives its end point's y instead of dividing by zero.
    float Evaluate(float x) const override;
    virtual void SetPoints(const std::vector<Point>& newPoints) { points = newPoints; }

    // In the order stored; x ascending.
    std::vector<Point> points;

protected:
    void LoadLineSection(VX_IOF_Archive& archive);
    void StoreLineSection(VX_IOF_Archive& archive) const;
};

class KVI_VGraph_QBezier : public KVI_VGraph_Line {
public:
    bool Load(VX_IOF_Archive& archive, int version);
    void Store(VX_IOF_Archive& archive) const override;
    const char* GetClassName() const override { return "KVI_VGraph_QBezier"; }

    // The control values the points were made from; evaluation uses only the points.
    float controls[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
};

// Holds one shared graph (a new constant graph by default) and re-announces the changes of the
// graph's change source as its own, with the same source.
class KVI_CustomGraph : public MediaParamT<VX_SafePtr<KVI_VGraph>> {
public:
    KVI_CustomGraph();
    // Shares the other's graph and follows that graph's change source.
    KVI_CustomGraph(const KVI_CustomGraph& other);
    KVI_CustomGraph& operator=(const KVI_CustomGraph&) = delete;

    // Moves the callback control to the change source of the graph (none: detached).
    void FollowChangeSource(KVI_VGraph* graph);
    bool FollowsChangeSource() const { return follower != nullptr; }

private:
    void Reannounce(MediaControl* source) { NotifyChanged(source); }

    // Attached to the graph's change source while there is one; destroying it leaves that source.
    std::unique_ptr<KVI_SmartCalbackCtrl<KVI_CustomGraph>> follower;
};

// A value and spread followed by the graph that shapes them.
struct GraphSpreadParams : ValueSpreadPair {
    KVI_CustomGraph graph;
};

// A graph object (class name, version, fields), then the unsigned value raw and the unsigned
// spread raw; the graph is set when it differs and each raw applied when it differs, announced.
void ReadGraphValueSpread(VX_IOF_Archive& archive, GraphSpreadParams& record);
