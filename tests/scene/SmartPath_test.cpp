#include "scene/SmartPath.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

#include "RecordingStream.h"
#include "scene/KVI_GeomVisitor.h"
#include "scene/KVI_SmartCurve.h"
#include "tests/support/spent_allowance.h"

using scene_test::Counter;
using scene_test::Reading;
using scene_test::Recording;
using tools::ArchiveWriter;

namespace {

DX_SmartPnt At(float x, float y, float z = 0) {
    DX_SmartPnt p;
    p.AssignValue(D3DXVECTOR3(x, y, z));
    return p;
}

class KindVisitor : public KVI_GeomVisitor {
public:
    bool VisitCornerPoint(KVI_CornerBSplinePnt&) override { return Log("corner"); }
    bool VisitBSplinePoint(DX_BSplinePnt&) override { return Log("bspline"); }
    bool VisitPoint(DX_SmartPnt&) override { return Log("plain"); }
    bool Log(const char* kind) {
        seen.push_back(kind);
        return true;
    }
    std::vector<std::string> seen;
};

}  // namespace

TEST(DX_SmartPnt, CopiesShareTheOwnerLinkAndVisitTheirClass) {
    // A new point's owner link is empty and has no cell; its copies have none either.
    {
        DX_BSplinePnt fresh;
        EXPECT_EQ(fresh.ownerLink.Get(), nullptr);
        EXPECT_EQ(fresh.ownerLink.UseCount(), 0);
        DX_BSplinePnt copy(fresh);
        EXPECT_EQ(copy.ownerLink.UseCount(), 0);
        EXPECT_EQ(copy.ownerLink, fresh.ownerLink);
    }
    DX_BSplinePnt source;
    source.AssignValue(D3DXVECTOR3(1, 2, 3));
    source.outHandle.AssignValue(D3DXVECTOR3(4, 0, 0));
    source.ownerLink = VX_SafePtr<VX_IOF_Item>(nullptr);  // an empty shared cell
    EXPECT_EQ(source.ownerLink.UseCount(), 1);
    {
        DX_BSplinePnt plainCopy(static_cast<const DX_SmartPnt&>(source));  // handles zero
        DX_BSplinePnt fullCopy(source);                                    // handles copied
        KVI_CornerBSplinePnt corner(source);
        DX_CamPathPnt camera(source);
        EXPECT_EQ(source.ownerLink.UseCount(), 5);
        EXPECT_EQ(plainCopy.value, D3DXVECTOR3(1, 2, 3));
        EXPECT_EQ(plainCopy.outHandle.value, D3DXVECTOR3(0, 0, 0));
        EXPECT_EQ(fullCopy.outHandle.value, D3DXVECTOR3(4, 0, 0));
        EXPECT_EQ(corner.outHandle.value, D3DXVECTOR3(4, 0, 0));
        EXPECT_EQ(camera.travelTime.value, 5.0f);
        EXPECT_EQ(camera.scalePercent.value, 100u);
        EXPECT_EQ(plainCopy.UndoControl().Current(), D3DXVECTOR3(1, 2, 3));

        KindVisitor visitor;
        EXPECT_TRUE(corner.Accept(visitor));
        fullCopy.Accept(visitor);
        camera.Accept(visitor);
        EXPECT_EQ(visitor.seen, (std::vector<std::string>{"corner", "bspline", "plain"}));
    }
    EXPECT_EQ(source.ownerLink.UseCount(), 1);

    // Assignment takes position, link and handles without announcing.
    DX_BSplinePnt target;
    int changes = 0;
    struct Count : MediaControlLink {
        explicit Count(MediaParam& p, int& n) : n(n) { Link(&p); }
        void OnChange(MediaControl*) override { ++n; }
        int& n;
    } count(target, changes);
    target = source;
    EXPECT_EQ(target.value, D3DXVECTOR3(1, 2, 3));
    EXPECT_EQ(target.outHandle.value, D3DXVECTOR3(4, 0, 0));
    EXPECT_EQ(target.UndoControl().Current(), D3DXVECTOR3(1, 2, 3));
    EXPECT_EQ(target.ownerLink.UseCount(), 2);
    EXPECT_EQ(changes, 0);
}

TEST(DX_SmartPnt, ArchiveFormsReadInOrderWithoutAnnouncing) {
    ArchiveWriter w;
    w.Long(1).Vector3(1, 2, 3).Vector3(4, 5, 6).Vector3(7, 8, 9);  // position, out, in
    w.Long(1).Vector3(10, 11, 12).Float(2.5f).UInt(50);            // camera point
    w.Vector3(-1, -2, -3);                                         // plain point
    Reading r(w);
    DX_BSplinePnt b;
    Counter position(b), out(b.outHandle), in(b.inHandle);
    ReadBSplinePnt(*r, b);
    EXPECT_EQ(b.value, D3DXVECTOR3(1, 2, 3));
    EXPECT_EQ(b.outHandle.value, D3DXVECTOR3(4, 5, 6));
    EXPECT_EQ(b.inHandle.value, D3DXVECTOR3(7, 8, 9));
    EXPECT_EQ(position.changes + out.changes + in.changes, 0);
    EXPECT_EQ(b.UndoControl().Current(), D3DXVECTOR3(1, 2, 3));
    DX_CamPathPnt c;
    ReadCamPathPnt(*r, c);
    EXPECT_EQ(c.value, D3DXVECTOR3(10, 11, 12));
    EXPECT_EQ(c.travelTime.value, 2.5f);
    EXPECT_EQ(c.scalePercent.value, 50u);
    DX_SmartPnt p;
    ReadSmartPnt(*r, p);
    EXPECT_EQ(p.value, D3DXVECTOR3(-1, -2, -3));
    EXPECT_FALSE(r->Failed());
    EXPECT_EQ(r->Remaining(), 0u);

    // Written back, the same bytes.
    Recording rec;
    WriteBSplinePnt(rec.archive, b);
    WriteCamPathPnt(rec.archive, c);
    WriteSmartPnt(rec.archive, p);
    EXPECT_EQ(rec.Bytes(), w.Data());
}

TEST(DX_SmartPnt, PointListsAreBoundedByTheBytesLeft) {
    ArchiveWriter w;
    w.Int(2).Long(1).Vector3(1, 0, 0).Vector3(0, 0, 0).Vector3(0, 0, 0);
    w.Long(1).Vector3(2, 0, 0).Vector3(0, 0, 0).Vector3(0, 0, 0);
    Reading r(w);
    std::vector<VX_SafePtr<KVI_CornerBSplinePnt>> points(
        5, VX_SafePtr<KVI_CornerBSplinePnt>(new KVI_CornerBSplinePnt()));
    VX_SafePtr<KVI_CornerBSplinePnt> old = points[0];
    ReadBSplinePointList(*r, points);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[1]->value, D3DXVECTOR3(2, 0, 0));
    EXPECT_EQ(old.UseCount(), 1);  // the old holders were released

    ArchiveWriter huge;
    huge.Int(0x7FFFFFFF).Long(1);
    Reading bad(huge);
    ReadBSplinePointList(*bad, points);
    EXPECT_TRUE(points.empty());
    EXPECT_TRUE(bad->Failed());
    ArchiveWriter negative;
    negative.Int(-4);
    Reading none(negative);
    ReadBSplinePointList(*none, points);
    EXPECT_TRUE(points.empty());
    EXPECT_FALSE(none->Failed());
}

TEST(SplinePath, InsertPointSetsTheHandles) {
    SplinePath path;
    Counter pathChanges(path);
    DX_BSplinePnt* first = path.InsertPoint(At(0, 0), nullptr);
    EXPECT_EQ(first->inHandle.value, D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(first->outHandle.value, D3DXVECTOR3(0, 0, 0));
    Counter firstOut(first->outHandle);
    DX_BSplinePnt* second = path.InsertPoint(At(3, 0), nullptr);
    EXPECT_FLOAT_EQ(second->inHandle.value.x, -0.99f);
    EXPECT_EQ(second->inHandle.value.y, 0.0f);
    EXPECT_FLOAT_EQ(first->outHandle.value.x, 0.99f);
    EXPECT_EQ(firstOut.changes, 1);
    EXPECT_EQ(pathChanges.changes, 2);
    // A third point mirrors the second's out handle from its in handle.
    path.InsertPoint(At(3, 3), nullptr);
    EXPECT_FLOAT_EQ(second->outHandle.value.x, 0.99f);
    EXPECT_EQ(path.GetPointCount(), 3);
    EXPECT_EQ(path.UndoControl().Snapshot().size(), 3u);
    EXPECT_THROW(path.GetPoint(3), std::out_of_range);
    EXPECT_THROW(path.GetPoint(-1), std::out_of_range);
    try {
        path.RemovePoint(7, nullptr);
        FAIL();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "invalid vector<T> subscript");
    }
    path.RemovePoint(0, nullptr);
    EXPECT_EQ(path.GetPoint(0), second);
}

TEST(SplinePath, BuildSamplesForwardAndReversed) {
    SplinePath path;
    EXPECT_TRUE(path.BuildSamples(20, false).empty());
    path.InsertPoint(At(5, 5), nullptr);
    auto one = path.BuildSamples(20, false);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].tangent, D3DXVECTOR3(1, 0, 0));
    EXPECT_EQ(one[0].position, D3DXVECTOR3(5, 5, 0));

    // Straight handles make a straight segment of length 10 between (0,0) and (10,0).
    SplinePath line;
    line.InsertPoint(At(0, 0), nullptr);
    line.InsertPoint(At(10, 0), nullptr);
    line.InsertPoint(At(20, 0), nullptr);
    line.Rebuild();
    ASSERT_EQ(line.samples.size(), 41u);  // joints not doubled
    EXPECT_NEAR(line.totalLength, 20.0f, 1e-4f);
    EXPECT_NEAR(line.GetLength(), 20.0f, 1e-4f);
    EXPECT_EQ(line.samples[20].position, D3DXVECTOR3(10, 0, 0));
    for (const auto& s : line.samples) EXPECT_NEAR(s.tangent.x, 1.0f, 1e-6f);
    const auto back = line.BuildSamples(20, true);
    ASSERT_EQ(back.size(), 41u);
    EXPECT_EQ(back.front().position, D3DXVECTOR3(20, 0, 0));
    EXPECT_EQ(back.back().position, D3DXVECTOR3(0, 0, 0));
    EXPECT_NEAR(back[0].tangent.x, -1.0f, 1e-6f);

    // Two equal consecutive points: a zero-length segment; the cursor still gives the point.
    SplinePath repeated;
    repeated.InsertPoint(At(1, 1), nullptr);
    repeated.InsertPoint(At(1, 1), nullptr);
    repeated.Rebuild();
    D3DXVECTOR3 position, direction;
    EXPECT_TRUE(repeated.GetPosition(0.0f, 0.0f, &position, &direction));
    EXPECT_EQ(position, D3DXVECTOR3(1, 1, 0));
}

// A path keeps its steps a segment while its samples stay within the curves' ceiling and the
// show has room; a longer one is sampled more coarsely, still from its first point to its last,
// down to one step a segment, and without room takes one step a segment. Its samples count in
// the show's allowance up to the ceiling, a 256th of a unit each, and are given back with the
// path.
TEST(SplinePath, ALongPathIsSampledMoreCoarselyWithinTheCeilingAndTheAllowance) {
    const auto straight = [](SplinePath& path, int points) {
        path.points.clear();
        for (int i = 0; i < points; ++i) {
            VX_SafePtr<DX_BSplinePnt> p(new DX_BSplinePnt());
            p->AssignValue(D3DXVECTOR3(float(i), 20, 0));
            path.points.push_back(std::move(p));
        }
        path.Rebuild();
    };
    const ShowAllowance& shared = ShowAllowance::Shared();
    const struct {
        int steps;
        int points;
        std::size_t samples;
    } cases[] = {
        {20, 2, 21},        {20, 101, 2001},      {20, 3277, 65521}, {20, 3278, 62264},
        {20, 20001, 60001}, {20, 100001, 100001}, {30, 2185, 65521}, {30, 3001, 63001},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.points << " points at " << k.steps);
        const std::size_t before = shared.Live();
        {
            SplinePath path;
            path.stepsPerSegment = k.steps;
            straight(path, k.points);
            EXPECT_EQ(path.samples.size(), k.samples);
            EXPECT_NEAR(path.samples.front().position.x, 0.0f, 1e-3f);
            EXPECT_NEAR(path.samples.back().position.x, float(k.points - 1), 1e-2f);
            EXPECT_NEAR(path.GetLength(), float(k.points - 1), 0.1f);
            // Once a segment between points without handles: the chords' direction throughout.
            std::size_t along = 0;
            for (const KVI_CurveSample& s : path.samples)
                along += s.tangent == D3DXVECTOR3(1, 0, 0);
            if (k.samples == std::size_t(k.points)) {
                EXPECT_EQ(along, k.samples);
            }
            const std::size_t held = std::min(k.samples, KVI_Curve::MaxCurveSamples);
            EXPECT_EQ(shared.Live() - before, SampleItems(held, SampleUse::LookedUp) / 16);
        }
        EXPECT_EQ(shared.Live(), before) << "given back with the path";
    }
    // An ordinary path is sampled exactly as at its own steps.
    SplinePath wave;
    for (int i = 0; i < 40; ++i)
        wave.InsertPoint(At(10.0f * float(i), 30.0f * float(i % 3)), nullptr);
    wave.Rebuild();
    const std::vector<KVI_CurveSample> fine = wave.BuildSamples(20, false);
    ASSERT_EQ(wave.samples.size(), fine.size());
    for (std::size_t i = 0; i < fine.size(); ++i)
        EXPECT_EQ(wave.samples[i].position, fine[i].position);

    SplinePath path;
    {
        allowance_test::SpentAllowance others(ShowAllowance::ShowUnits);
        // Nothing of the reserve past the allowance either, though the half share of an
        // object among 17,409 would be 112 samples.
        straight(path, 11);
        EXPECT_EQ(path.samples.size(), 11u) << "no room: one step a segment";
    }
    path.Rebuild();
    EXPECT_EQ(path.samples.size(), 201u) << "room again: its own steps";
}

// The shapes' curves sample through the same ceiling: a B-spline of many points takes one
// step a segment, an ordinary one its 20.
TEST(KVI_SmartBSpline, ALongCurveIsSampledWithinTheCeiling) {
    const struct {
        int points;
        std::size_t samples;
    } cases[] = {{3, 41}, {100001, 100001}};
    for (const auto& k : cases) {
        KVI_SmartBSpline curve;
        for (int i = 0; i < k.points; ++i) {
            VX_SafePtr<DX_BSplinePnt> p(new DX_BSplinePnt());
            p->AssignValue(D3DXVECTOR3(float(i), 0, 0));
            curve.points.value.push_back(std::move(p));
        }
        curve.Rebuild();
        EXPECT_EQ(curve.samples.size(), k.samples) << k.points;
        EXPECT_NEAR(curve.GetLength(), float(k.points - 1), 0.1f) << k.points;
    }
}

TEST(SmartPath, RebuildsPositionsStraightOrSmoothed) {
    SmartPath<DX_SmartPnt> path;
    path.InsertPoint(At(0, 0, 1), nullptr);
    path.InsertPoint(At(10, 0, 2), nullptr);
    path.splineSwitch.value = 1;
    path.Rebuild();  // only two points: straight
    EXPECT_EQ(path.positions, (std::vector<D3DXVECTOR3>{{0, 0, 1}, {10, 0, 2}}));
    path.InsertPoint(At(20, 10), nullptr);
    path.Rebuild();
    ASSERT_GE(path.positions.size(), 100u);
    ASSERT_LE(path.positions.size(), 101u);
    EXPECT_EQ(path.positions.front(), D3DXVECTOR3(0, 0, 0));
    EXPECT_NEAR(path.positions[50].x, 10.0f, 1e-4f);
    EXPECT_NEAR(path.positions[50].y, 0.0f, 1e-4f);
    path.splineSwitch.value = 0;
    path.Rebuild();
    EXPECT_EQ(path.positions.size(), 3u);
    std::vector<D3DXVECTOR3> ends;
    path.ForEachSegment([&](const D3DXVECTOR3&, const D3DXVECTOR3& b) { ends.push_back(b); });
    EXPECT_EQ(ends, (std::vector<D3DXVECTOR3>{{10, 0, 2}, {20, 10, 0}}));
}

TEST(SmartPath, CopiesShareThePointsAndTheUndoControlTracksTheList) {
    SmartPath<DX_SmartPnt> path;
    DX_SmartPnt* p = path.InsertPoint(At(1, 2), nullptr);
    // The undo control is made on first use: until then only the lists hold the points.
    EXPECT_EQ(path.points[0].UseCount(), 1);
    {
        SmartPath<DX_SmartPnt> copy(path);
        EXPECT_EQ(copy.GetPoint(0), p);
        EXPECT_EQ(path.points[0].UseCount(), 2);  // and the copy's list
    }
    EXPECT_EQ(path.points[0].UseCount(), 1);
    auto& undo = path.UndoControl();
    EXPECT_EQ(path.points[0].UseCount(), 2);  // the list and its undo snapshot
    EXPECT_EQ(path.ControlCount(), 1u);
    // Once made it is first in the list and follows every announcement.
    int seenSnapshot = -1;
    struct Reader : MediaControlLink {
        Reader(MediaParam& p, std::function<void()> f) : f(std::move(f)) { Link(&p); }
        void OnChange(MediaControl*) override { f(); }
        std::function<void()> f;
    };
    {
        Reader reader(path, [&] { seenSnapshot = int(path.UndoControl().Snapshot().size()); });
        path.RemovePoint(0, nullptr);
        EXPECT_EQ(seenSnapshot, 0);
    }
    p = path.InsertPoint(At(1, 2), nullptr);
    EXPECT_EQ(path.UndoControl().Snapshot().size(), 1u);
    EXPECT_EQ(path.ControlCount(), 1u);
    undo.PushState();
    path.InsertPoint(At(3, 4), nullptr);
    undo.PushState();
    undo.Undo();
    EXPECT_EQ(path.GetPointCount(), 2);  // the entry at the cursor is the current list
    undo.Undo();
    EXPECT_EQ(path.GetPointCount(), 1);
    undo.Redo();
    EXPECT_EQ(path.GetPointCount(), 2);
    // A camera path makes camera points with their defaults.
    CameraPath camera;
    DX_CamPathPnt* c = camera.InsertPoint(At(1, 1), nullptr);
    EXPECT_EQ(c->travelTime.value, 5.0f);
}
