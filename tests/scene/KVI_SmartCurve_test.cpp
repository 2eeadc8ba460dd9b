/*
 * Checks the editable curves, which turn control points into samples by straight lines, a cubic
 * spline or Bezier segments. Points are inserted first, and the tests call Rebuild before they
 * read the samples. Inserting or removing a point also informs the listeners on the point list and
 * on the curve, and inserting moves the selection to the new point. Copied curves share their
 * point objects.
 */
#include "scene/KVI_SmartCurve.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Listens to one parameter and keeps the number of changes and the last source. Linking in the
// constructor means that only later changes are counted.
class Counter : public MediaControlLink {
public:
    explicit Counter(MediaParam& p) { Link(&p); }
    void OnChange(MediaControl* source) override {
        ++changes;
        lastSource = source;
    }
    int changes = 0;
    MediaControl* lastSource = nullptr;
};

DX_SmartPnt At(float x, float y) {
    DX_SmartPnt p;
    p.AssignValue(D3DXVECTOR3(x, y, 0));
    return p;
}

template <class Curve>
void Fill(Curve& curve, std::initializer_list<std::pair<float, float>> points) {
    // A null source means that no control is named as the cause of the change.
    for (auto [x, y] : points) curve.InsertPoint(At(x, y), nullptr);
}

}  // namespace

TEST(KVI_SmartPolyline, StraightSamplesBetweenTheCorners) {
    KVI_SmartPolyline curve;
    Fill(curve, {{0, 0}, {3, 0}, {3, 4}});
    curve.Rebuild();
    ASSERT_EQ(curve.samples.size(), 3u);
    const float segments[] = {3, 4, 0}, accumulated[] = {3, 7, 0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(curve.samples[i].segmentLength, segments[i]);
        EXPECT_EQ(curve.samples[i].accumulatedLength, accumulated[i]);
        // The polyline supplies no derivatives, so the tangents are zero and not the directions of
        // the segments.
        EXPECT_EQ(curve.samples[i].tangent, D3DXVECTOR3(0, 0, 0));
    }
    EXPECT_EQ(curve.GetLength(), 7.0f);
}

TEST(KVI_SmartCubicSpline, FallsBackToThePolylineAndSamplesCountTimesSteps) {
    KVI_SmartCubicSpline two;
    Fill(two, {{0, 0}, {5, 5}});
    two.Rebuild();
    // Two points are too few for the spline, so just the two corners come out.
    ASSERT_EQ(two.samples.size(), 2u);
    EXPECT_EQ(two.samples[1].position, D3DXVECTOR3(5, 5, 0));

    KVI_SmartCubicSpline four;
    Fill(four, {{0, 0}, {1, 1}, {2, 0}, {3, 1}});
    four.Rebuild();
    // Four points at 20 steps each give 80 samples, plus one for the end.
    ASSERT_EQ(four.samples.size(), 81u);
    EXPECT_NEAR(four.samples.front().position.x, 0.0f, 1e-6f);
    EXPECT_NEAR(four.samples.front().position.y, 0.0f, 1e-6f);
    EXPECT_NEAR(four.samples.back().position.x, 3.0f, 1e-5f);
    EXPECT_NEAR(four.samples.back().position.y, 1.0f, 1e-5f);
    // The spline passes through the second point at j / N = 1/3.
    EXPECT_NEAR(four.samples[80 / 3].position.x, 1.0f, 0.06f);
    EXPECT_GT(four.GetLength(), 3.0f);
    EXPECT_EQ(four.Tessellate(0).size(), 5u);  // zero steps count as one per point
}

TEST(KVI_SmartBSpline, SamplesBezierSegmentsAndSelectsInsertedPoints) {
    KVI_SmartBSpline curve;
    Counter list(curve.points), selected(curve.points.selectedIndex), whole(curve);
    EXPECT_EQ(curve.points.selectedIndex.value, -1);
    curve.InsertPoint(At(0, 0), nullptr);
    EXPECT_EQ(curve.points.selectedIndex.value, 0);
    EXPECT_EQ(selected.changes, 1);
    curve.Rebuild();
    ASSERT_EQ(curve.samples.size(), 1u);
    // A lone point has no neighbour to give a direction, so the tangent falls back to the X axis.
    EXPECT_EQ(curve.samples[0].tangent, D3DXVECTOR3(1, 0, 0));

    curve.InsertPoint(At(10, 0), nullptr);
    EXPECT_EQ(curve.points.selectedIndex.value, 1);
    EXPECT_EQ(list.changes, 2);
    EXPECT_EQ(whole.changes, 2);
    // Inserting the second point also set the handle of the first: 0.33 of the distance 10.
    EXPECT_FLOAT_EQ(curve.GetPoint(0)->outHandle.value.x, 3.3f);
    curve.Rebuild();
    EXPECT_EQ(curve.samples.size(), 21u);
    EXPECT_NEAR(curve.GetLength(), 10.0f, 1e-4f);

    // Written as try and catch because the message text is checked as well as the exception type.
    try {
        curve.GetPoint(2);
        FAIL();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "invalid vector<T> subscript");
    }
    // The source reaches the list and the curve; removing does not touch the selection.
    Counter source(curve);
    curve.RemovePoint(0, &source);
    // The source is itself linked to the curve but is not told about the change it caused, which
    // keeps a control from reacting to itself.
    EXPECT_EQ(source.changes, 0);
    EXPECT_EQ(list.lastSource, &source);
    EXPECT_EQ(curve.GetPointCount(), 1);
}

TEST(KVI_SmartCurve, CopiesShareThePointsAndAppendKeepsTheHolder) {
    KVI_SmartPolyline curve;
    Fill(curve, {{0, 0}, {1, 0}});
    curve.Rebuild();
    const int shared = curve.points.value[0].UseCount();
    KVI_SmartPolyline copy(curve);
    EXPECT_EQ(copy.GetPoint(0), curve.GetPoint(0));
    EXPECT_EQ(copy.samples.size(), 2u);
    EXPECT_EQ(copy.points.selectedIndex.value, 1);
    EXPECT_GT(curve.points.value[0].UseCount(), shared);

    KVI_SmartPolyline other;
    // AppendPoint takes the holder, so both curves refer to one point object, and a change to it
    // shows in both.
    other.AppendPoint(curve.points.value[1]);
    EXPECT_EQ(other.GetPoint(0), curve.GetPoint(1));
    EXPECT_EQ(other.points.selectedIndex.value, 0);
}
