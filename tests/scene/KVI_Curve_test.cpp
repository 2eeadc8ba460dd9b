/*
 * Checks how a curve answers distance queries from its samples, and how cursors and the ping-pong
 * walker move along it. The tests set samples or positions by hand, so no control points or
 * rebuild are involved. GetPosition finds a place from the start of the curve each time, while a
 * cursor keeps a segment index and an offset inside it between calls and points at the sample list
 * it was given. The walker works on the positions list instead and keeps its node, direction and
 * unused distance in the path itself. Much of the attention goes to ends, zero-length segments and
 * undefined distances, where a division or a loop could go wrong.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "scene/CubicSpline1D.h"
#include "scene/SmartPath.h"

namespace {

// A concrete curve whose samples the tests set by hand.
using Curve = SmartPath<DX_SmartPnt>;

std::vector<KVI_CurveSample> Samples(const std::vector<D3DXVECTOR3>& positions,
                                     const std::vector<D3DXVECTOR3>& tangents) {
    return SamplesFromPositions(positions, tangents);
}

// (0,0) -> (3,0) -> (3,4): segment lengths 3 and 4, total 7.
std::vector<KVI_CurveSample> Corner() {
    // The tangent turns only along segment 0, from (1, 0) to (0, 1), and stays constant along
    // segment 1. Results on segment 0 therefore tell an interpolated tangent from the direction of
    // the segment.
    return Samples({{0, 0, 0}, {3, 0, 0}, {3, 4, 0}}, {{1, 0, 0}, {0, 1, 0}, {0, 1, 0}});
}

bool Finite(const D3DXVECTOR3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

TEST(KVI_Curve, LengthAndPositionAtADistance) {
    Curve curve;
    EXPECT_EQ(curve.GetLength(), 0.0f);
    curve.samples = Corner();
    EXPECT_EQ(curve.GetLength(), 7.0f);

    // The lateral offset shifts both samples of a segment along their own normals (ty, -tx) before
    // interpolating. For distance 1.5 and lateral 2, (0, 0) moves to (0, -2) and (3, 0) moves to
    // (5, 0); the middle is (2.5, -1) and the direction is their difference, (5, 2). With a
    // negative distance the direction is the first sample's tangent, (1, 0), and not the segment
    // (3, 0).
    struct Case {
        float distance, lateral;
        D3DXVECTOR3 position, direction;
        bool inside;
    };
    const Case cases[] = {
        {0.0f, 0.0f, {0, 0, 0}, {3, 0, 0}, true},
        {5.0f, 0.0f, {3, 2, 0}, {0, 4, 0}, true},  // direction is the segment, not normalised
        {7.0f, 0.0f, {3, 4, 0}, {0, 4, 0}, true},
        {8.0f, 0.0f, {3, 4, 0}, {0, 4, 0}, false},  // beyond the end: the end, false
        {8.0f, 1.0f, {4, 4, 0}, {0, 4, 0}, false},  // with the lateral offset
        {1.5f, 2.0f, {2.5f, -1, 0}, {5, 2, 0}, true},
        {-1.0f, 0.0f, {0, 0, 0}, {1, 0, 0}, false},  // negative distance
    };
    for (const Case& c : cases) {
        D3DXVECTOR3 position, direction;
        EXPECT_EQ(curve.GetPosition(c.distance, c.lateral, &position, &direction), c.inside)
            << c.distance;
        EXPECT_EQ(position, c.position) << c.distance;
        EXPECT_EQ(direction, c.direction) << c.distance;
    }
}

TEST(KVI_Curve, OneSampleAndNoSamples) {
    Curve curve;
    D3DXVECTOR3 position(9, 9, 9), direction(9, 9, 9);
    // A curve without samples reports false but still writes the position, so the 9s are replaced
    // by the origin.
    EXPECT_FALSE(curve.GetPosition(0.0f, 0.0f, &position, &direction));
    EXPECT_EQ(position, D3DXVECTOR3(0, 0, 0));
    curve.samples = Samples({{2, 3, 0}}, {{0, 1, 0}});
    EXPECT_EQ(curve.GetLength(), 0.0f);
    // A single sample counts as reached at distance 0. There is no segment to take a direction
    // from, so its tangent is returned.
    EXPECT_TRUE(curve.GetPosition(0.0f, 0.0f, &position, &direction));
    EXPECT_EQ(position, D3DXVECTOR3(2, 3, 0));
    EXPECT_EQ(direction, D3DXVECTOR3(0, 1, 0));

    // A cursor needs a segment to move on, so one sample is not enough for it, although
    // GetPosition accepts it.
    KVI_PathCursor cursor(&curve.samples);
    position = direction = D3DXVECTOR3(7, 7, 7);
    EXPECT_FALSE(cursor.Advance(1.0f, &position, &direction));
    EXPECT_FALSE(cursor.AdvanceWithOffset(1.0f, 1.0f, &position, &direction));
    EXPECT_FALSE(cursor.GetNode(0.0f, 0, &position, &direction));
    EXPECT_EQ(position, D3DXVECTOR3(7, 7, 7));  // untouched
    float distance = 5.0f;
    EXPECT_FALSE(cursor.StepToNode(&distance, &position, &direction));
    // The remaining distance is cleared even on failure; otherwise a caller looping while distance
    // is above 0 would never finish.
    EXPECT_EQ(distance, 0.0f);
    EXPECT_EQ(cursor.CountNodesAhead(5.0f), 0);
    // A cursor without a sample list must refuse instead of following a null pointer.
    KVI_PathCursor detached;
    EXPECT_FALSE(detached.Seek(0.0f, 0.0f, &position, &direction));
}

TEST(KVI_PathCursor, AdvanceInStepsEqualsOneStepAndClampsAtTheEnd) {
    const auto samples = Corner();
    KVI_PathCursor once(&samples), steps(&samples);
    D3DXVECTOR3 p1, d1, p2, d2;
    EXPECT_TRUE(once.Advance(5.0f, &p1, &d1));
    // The parts add up to 5: 1 + 2.5 = 3.5 passes the corner at 3 and leaves offset 0.5, and 1.5
    // more gives 2.0. These values are exact in binary floating point, so the results can be
    // compared for equality.
    EXPECT_TRUE(steps.Advance(1.0f, &p2, &d2));
    EXPECT_TRUE(steps.Advance(2.5f, &p2, &d2));
    EXPECT_TRUE(steps.Advance(1.5f, &p2, &d2));
    EXPECT_EQ(p1, p2);
    EXPECT_EQ(d1, d2);
    EXPECT_EQ(p1, D3DXVECTOR3(3, 2, 0));
    EXPECT_EQ(steps.segment, 1);
    EXPECT_EQ(steps.offset, 2.0f);
    // Tangents are interpolated, not renormalised: half-way along segment 0 between (1,0) and
    // (0,1).
    KVI_PathCursor half(&samples);
    EXPECT_TRUE(half.Advance(1.5f, &p1, &d1));
    EXPECT_EQ(d1, D3DXVECTOR3(0.5f, 0.5f, 0));
    // Past the end: clamped to the end of the last segment, false, and staying there.
    EXPECT_FALSE(once.Advance(10.0f, &p1, &d1));
    EXPECT_EQ(p1, D3DXVECTOR3(3, 4, 0));
    // The clamped cursor stays on the last segment, index 1, with its full length 4 as offset. It
    // does not move on to the last sample, which starts no segment.
    EXPECT_EQ(once.segment, 1);
    EXPECT_EQ(once.offset, 4.0f);
    // Lateral offset along the segment normal in the plane.
    KVI_PathCursor side(&samples);
    // The same numbers as in the GetPosition table: the shifted ends (0, -2) and (5, 0) meet
    // half-way at (2.5, -1).
    EXPECT_TRUE(side.AdvanceWithOffset(1.5f, 2.0f, &p1, &d1));
    EXPECT_EQ(p1, D3DXVECTOR3(2.5f, -1, 0));
}

TEST(KVI_PathCursor, StepToNodeAndCountNodesAhead) {
    const auto samples = Corner();
    KVI_PathCursor cursor(&samples);
    // A positive distance counts the node it heads for even when it stops short: 1 gives 1, and 4
    // = 3 + 1 gives 2. The count never passes the number of samples, 3.
    EXPECT_EQ(cursor.CountNodesAhead(0.0f), 0);
    EXPECT_EQ(cursor.CountNodesAhead(1.0f), 1);
    EXPECT_EQ(cursor.CountNodesAhead(4.0f), 2);
    EXPECT_EQ(cursor.CountNodesAhead(100.0f), 3);

    D3DXVECTOR3 position, direction;
    // Not reaching the next node: the interpolated point, offset cleared, distance 0.
    float distance = 1.0f;
    EXPECT_FALSE(cursor.StepToNode(&distance, &position, &direction));
    EXPECT_EQ(position, D3DXVECTOR3(1, 0, 0));
    EXPECT_EQ(direction, D3DXVECTOR3(1, 0, 0));
    EXPECT_EQ(distance, 0.0f);
    // Clearing the offset means the next call measures from node 0 again. That is why distance 4
    // below uses 3 to reach the corner and ends at (3, 1); with the offset 1 kept it would end at
    // (3, 2).
    EXPECT_EQ(cursor.offset, 0.0f);
    EXPECT_EQ(cursor.segment, 0);
    // The caller's loop: one node per true result.
    distance = 4.0f;
    std::vector<D3DXVECTOR3> nodes;
    while (distance > 0.0f) {
        // The loop ends because a call either uses up a segment and returns true, or returns false
        // with distance set to 0.
        if (cursor.StepToNode(&distance, &position, &direction)) nodes.push_back(position);
    }
    EXPECT_EQ(nodes, (std::vector<D3DXVECTOR3>{{3, 0, 0}}));
    EXPECT_EQ(position, D3DXVECTOR3(3, 1, 0));
    // At the end: the last sample.
    distance = 100.0f;
    while (distance > 0.0f) cursor.StepToNode(&distance, &position, &direction);
    // StepToNode can rest on the last sample, index 2, whereas Advance stops on the last segment,
    // index 1.
    EXPECT_EQ(cursor.segment, 2);
    EXPECT_FALSE(cursor.StepToNode(&distance, &position, &direction));
    EXPECT_EQ(position, D3DXVECTOR3(3, 4, 0));

    // Index 99 becomes the last sample. Its tangent (0, 1) has the normal (1, 0), so lateral 1
    // moves (3, 4) to (4, 4).
    EXPECT_TRUE(cursor.GetNode(1.0f, 99, &position, &direction));  // index clamped
    EXPECT_EQ(position, D3DXVECTOR3(4, 4, 0));
    EXPECT_EQ(direction, D3DXVECTOR3(0, 1, 0));
}

TEST(KVI_PathCursor, ZeroLengthSegmentsGiveThePointNotNaN) {
    // Two equal consecutive points, as an archive can hold them.
    const auto samples =
        Samples({{1, 1, 0}, {1, 1, 0}, {3, 1, 0}}, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
    D3DXVECTOR3 position, direction;
    KVI_PathCursor seek(&samples);
    // Segment 0 has length 0, so dividing the offset by the length would be 0 / 0. The tangents
    // are zero too, so there is no normal and the lateral offset of 1 moves nothing.
    EXPECT_TRUE(seek.Seek(0.0f, 1.0f, &position, &direction));
    EXPECT_TRUE(Finite(position));
    EXPECT_EQ(position, D3DXVECTOR3(1, 1, 0));
    KVI_PathCursor advance(&samples);
    EXPECT_TRUE(advance.Advance(0.0f, &position, &direction));
    EXPECT_EQ(position, D3DXVECTOR3(1, 1, 0));
    EXPECT_TRUE(Finite(direction));
    // The empty segment is passed without using any distance; 1 of the 2 units of the next segment
    // leads from x = 1 to x = 2.
    EXPECT_TRUE(advance.Advance(1.0f, &position, &direction));
    EXPECT_EQ(position, D3DXVECTOR3(2, 1, 0));
    KVI_PathCursor step(&samples);
    float distance = 0.0f;
    EXPECT_FALSE(step.StepToNode(&distance, &position, &direction));
    EXPECT_EQ(position, D3DXVECTOR3(1, 1, 0));
    EXPECT_TRUE(Finite(direction));
    // A curve of one repeated point.
    const auto still = Samples({{5, 5, 0}, {5, 5, 0}}, {{0, 0, 0}, {0, 0, 0}});
    KVI_PathCursor stuck(&still);
    EXPECT_FALSE(stuck.Advance(3.0f, &position, &direction));
    EXPECT_EQ(position, D3DXVECTOR3(5, 5, 0));
    // An undefined distance ends at the end, without looping.
    KVI_PathCursor undefined(&samples);
    // NAN makes every ordering comparison false, so a loop has to be written to stop in that case.
    // Only the false result is checked here, not the position.
    EXPECT_FALSE(undefined.Advance(NAN, &position, &direction));
    EXPECT_FALSE(undefined.Seek(NAN, 0.0f, &position, &direction));
}

TEST(KVI_Curve, ForEachSegmentAndNewCursor) {
    Curve curve;
    std::vector<std::pair<D3DXVECTOR3, D3DXVECTOR3>> seen;
    const auto record = [&](const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
        seen.emplace_back(a, b);
    };
    curve.samples = Samples({{1, 0, 0}}, {{1, 0, 0}});
    // The qualified name calls the base class version directly; the last call in this test uses
    // whichever version SmartPath offers.
    curve.KVI_Curve::ForEachSegment(record);
    // One sample makes no segment, so the function is not called at all.
    EXPECT_TRUE(seen.empty());
    curve.samples = Corner();
    curve.KVI_Curve::ForEachSegment(record);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].first, D3DXVECTOR3(3, 0, 0));
    EXPECT_EQ(seen[1].second, D3DXVECTOR3(3, 4, 0));
    // Calling an empty std::function throws. The curve still holds the two segments of Corner(),
    // so there is something to call it for.
    EXPECT_THROW(curve.KVI_Curve::ForEachSegment(KVI_Curve::SegmentFunction()),
                 std::bad_function_call);
    EXPECT_THROW(curve.ForEachSegment(KVI_Curve::SegmentFunction()), std::bad_function_call);

    VX_SafePtr<KVI_PathCursor> cursor = curve.NewCursor();
    // The caller holds the only reference. The cursor refers to the curve's own sample list and
    // not to a copy, so the curve has to outlive it.
    EXPECT_EQ(cursor.UseCount(), 1);
    EXPECT_EQ(cursor->segment, 0);
    EXPECT_EQ(cursor->offset, 0.0f);
    EXPECT_EQ(cursor->samples, &curve.samples);
}

TEST(KVI_PathCtrlPoints, WalkPingPongTurnsAtTheEndsAndEndsForEveryInput) {
    Curve path;
    path.positions = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    D3DXVECTOR3 position;
    path.walkerDistance = 2.5f;
    path.WalkPingPong(&position);
    // From 0, 2 units reach the last node and the remaining 0.5 leads back to 1.5. The walker's
    // node is the one it left, 2, and not the one ahead.
    EXPECT_EQ(position, D3DXVECTOR3(1.5f, 0, 0));
    EXPECT_FALSE(path.walkerForward);
    EXPECT_EQ(path.walkerNode, 2);
    EXPECT_EQ(path.walkerDirection, D3DXVECTOR3(-1, 0, 0));

    // Many cycles at once land where the remainder of a cycle (4) lands.
    path.ResetWalker();
    path.walkerDistance = 4000.5f;
    path.WalkPingPong(&position);
    // 4000.5 is 1000 full cycles of 4 plus 0.5, so the walker is near the start and going forward
    // again.
    EXPECT_EQ(position, D3DXVECTOR3(0.5f, 0, 0));
    EXPECT_TRUE(path.walkerForward);

    // Undefined and infinite distances, coincident positions: the walk ends on a node.
    for (float distance : {NAN, INFINITY}) {
        // Subtracting segment lengths from infinity never makes it smaller, so the walk needs
        // another way to end. Just a finite position is required, not a certain node.
        path.ResetWalker();
        path.walkerDistance = distance;
        path.WalkPingPong(&position);
        EXPECT_TRUE(Finite(position));
    }
    Curve still;
    still.positions = {{4, 4, 0}, {4, 4, 0}, {4, 4, 0}};
    still.walkerDistance = 10.0f;
    still.WalkPingPong(&position);
    EXPECT_EQ(position, D3DXVECTOR3(4, 4, 0));
    // The cycle has length 0 and cannot use up the distance, so the rest is dropped instead of
    // being carried into the next walk.
    EXPECT_EQ(still.walkerDistance, 0.0f);

    // Fewer than two positions: the only one, or the origin; the walker is reset.
    Curve single;
    single.positions = {{7, 8, 9}};
    single.walkerDistance = 3.0f;
    single.walkerNode = 5;
    single.WalkPingPong(&position);
    EXPECT_EQ(position, D3DXVECTOR3(7, 8, 9));
    EXPECT_EQ(single.walkerDistance, 0.0f);
    EXPECT_EQ(single.walkerNode, 0);
    Curve empty;
    empty.walkerDistance = 3.0f;
    empty.WalkPingPong(&position);
    EXPECT_EQ(position, D3DXVECTOR3(0, 0, 0));

    // A walker left at the last node by a longer position list turns instead of reading past it.
    path.positions.pop_back();
    // Node 1 is now the last of two positions, and forward would need a node 2. The walk turns
    // first and then goes back 0.25 from x = 1.
    path.walkerNode = 1;
    path.walkerForward = true;
    path.walkerDistance = 0.25f;
    path.WalkPingPong(&position);
    EXPECT_EQ(position, D3DXVECTOR3(0.75f, 0, 0));
}
