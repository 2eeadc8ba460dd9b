/*
 * Evaluates and archives the graphs, and keeps a graph parameter attached to its graph's change
 * source. Store writes the most derived section first and the root header last, and each Load
 * reads the same order without the leading header. The Bezier graph adds its controls in front of
 * the section it shares with the line graph.
 */
#include "scene/KVI_VGraph.h"

#include "scene/IOF_Virtual_Reader.h"
#include "scene/VX_IOF_Archive.h"

namespace {

IOF_Virtual_ReaderT_II<KVI_VGraph_Const, KVI_VGraph> constReader(u"KVI_VGraph_Const");
IOF_Virtual_ReaderT_II<KVI_VGraph_Line, KVI_VGraph> lineReader(u"KVI_VGraph_Line");
IOF_Virtual_ReaderT_II<KVI_VGraph_QBezier, KVI_VGraph> bezierReader(u"KVI_VGraph_QBezier");

}  // namespace

// The root header is all that follows, since a constant graph has no fields.
bool KVI_VGraph_Const::Load(VX_IOF_Archive& archive, int) {
    archive.ReadSectionHeader();
    return true;
}

void KVI_VGraph_Const::Store(VX_IOF_Archive& archive) const {
    archive.WriteSectionHeader(u"KVI_VGraph_Const");
    archive.WriteSectionHeader(u"KVI_VGraph");
}

// Uses the first segment whose right end is not below x. With points (0, 0), (0.5, 1) and (1, 0),
// x = 0.75 passes the first segment and gives 1 + 0.25 * -1 / 0.5 = 0.5.
float KVI_VGraph_Line::Evaluate(float x) const {
    if (points.size() < 2) return 0.0f;
    for (std::size_t i = 1; i < points.size(); ++i) {
        // Written as a negated test so that a NaN x skips every segment and ends at 0.
        if (!(x <= points[i].first)) continue;
        const Point& a = points[i - 1];
        const Point& b = points[i];
        // With x ascending, only a zero-width first segment gets here; at a later one, the segment
        // before it has already matched.
        if (b.first == a.first) return b.second;
        return a.second + (x - a.first) * (b.second - a.second) / (b.first - a.first);
    }
    return 0.0f;
}

// Replaces the points held before, so loading twice does not add them up.
void KVI_VGraph_Line::LoadLineSection(VX_IOF_Archive& archive) {
    points.clear();
    const std::int32_t count = archive.ReadCount(8);
    points.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        const float x = archive.ReadFloat();
        const float y = archive.ReadFloat();
        points.emplace_back(x, y);
    }
    archive.ReadSectionHeader();
}

void KVI_VGraph_Line::StoreLineSection(VX_IOF_Archive& archive) const {
    const std::int32_t count = static_cast<std::int32_t>(points.size());
    archive.Stream()->WriteInt(&count);
    for (const Point& p : points) {
        archive.Stream()->WriteFloat(&p.first);
        archive.Stream()->WriteFloat(&p.second);
    }
    archive.WriteSectionHeader(u"KVI_VGraph");
}

bool KVI_VGraph_Line::Load(VX_IOF_Archive& archive, int) {
    LoadLineSection(archive);
    return true;
}

void KVI_VGraph_Line::Store(VX_IOF_Archive& archive) const {
    archive.WriteSectionHeader(u"KVI_VGraph_Line");
    StoreLineSection(archive);
}

bool KVI_VGraph_QBezier::Load(VX_IOF_Archive& archive, int) {
    for (float& c : controls) c = archive.ReadFloat();
    // Passes the line section's header, which Store writes between the controls and the points.
    archive.ReadSectionHeader();
    LoadLineSection(archive);
    return true;
}

void KVI_VGraph_QBezier::Store(VX_IOF_Archive& archive) const {
    archive.WriteSectionHeader(u"KVI_VGraph_QBezier");
    for (const float& c : controls) archive.Stream()->WriteFloat(&c);
    archive.WriteSectionHeader(u"KVI_VGraph_Line");
    StoreLineSection(archive);
}

KVI_CustomGraph::KVI_CustomGraph()
    : MediaParamT<VX_SafePtr<KVI_VGraph>>(
          VX_SafePtr<KVI_VGraph>(CreateVGraph("KVI_VGraph_Const"))) {
    FollowChangeSource(value.Get());
}

// The base copy shares the graph but brings no follower, so this object makes its own, bound to
// itself.
KVI_CustomGraph::KVI_CustomGraph(const KVI_CustomGraph& other)
    : MediaParamT<VX_SafePtr<KVI_VGraph>>(other) {
    FollowChangeSource(value.Get());
}

void KVI_CustomGraph::FollowChangeSource(KVI_VGraph* graph) {
    // Detaches from the old source first, so a null graph or one without a source leaves nothing
    // attached.
    follower.reset();
    MediaParam* source = graph ? graph->GetChangeSource() : nullptr;
    if (source) {
        follower = std::make_unique<KVI_SmartCalbackCtrl<KVI_CustomGraph>>(
            &KVI_CustomGraph::Reannounce, this, *source);
    }
}

void ReadGraphValueSpread(VX_IOF_Archive& archive, GraphSpreadParams& record) {
    VX_SafePtr<KVI_VGraph> graph(archive.ReadVGraph());
    // The follower moves before SetValue announces the graph, so listeners find it already on the
    // new source.
    record.graph.FollowChangeSource(graph.Get());
    // Compares the pointers, not the contents of the graphs.
    if (record.graph.value.Get() != graph.Get()) record.graph.SetValue(graph);
    record.value.SetValue(archive.ReadUInt());
    record.spread.SetValue(archive.ReadUInt());
}
