/*
 * Exercises the scene's 2D shapes: rectangle, sector and the three node-defined curves. Two
 * helpers write archive sections in the order the readers expect, so a shape can be read,
 * inspected and stored again for a byte comparison. The other tests build shapes directly and
 * check point lookup, containment, border exits, cloning, subscription and visiting. Much of what
 * they pin down is what a copy shares with its source and which writes are announced, since
 * derived values and undo copies depend on that.
 */
#include "scene/KVI_VGeom2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "RecordingStream.h"
#include "tests/support/vector_near.h"
#include "scene/KVI_GeomVisitor.h"

using scene_test::Reading;
using scene_test::Recording;
using tools::ArchiveWriter;

namespace {

using test_support::ExpectNear;
constexpr float Tolerance = 1e-3f;

// Appends the sections that follow a figure's own fields: the position under the figure header,
// then the empty base section. Sections run from derived to base, so call this after the shape's
// own values are written.
ArchiveWriter& FigureSection(ArchiveWriter& w, float x, float y, float z) {
    return w.Header("KVI_VGeom2D_Figure", 1).Vector3(x, y, z).Header("KVI_VGeom2D", 1);
}

// Writes a curve with three nodes at (0,0), (30,0) and (30,40), each with two zero handles, so its
// straight legs measure 30 and 40. The 7 in the curve section comes back as curveParameter.
ArchiveWriter& NodeShape(ArchiveWriter& w, const char* name) {
    w.Header(name, 1).Int(3);
    w.Long(1).Vector3(0, 0, 0).Vector3(0, 0, 0).Vector3(0, 0, 0);
    w.Long(1).Vector3(30, 0, 0).Vector3(0, 0, 0).Vector3(0, 0, 0);
    w.Long(1).Vector3(30, 40, 0).Vector3(0, 0, 0).Vector3(0, 0, 0);
    return w.Header("KVI_VGeom2D_Curve", 1).UInt(7).Header("KVI_VGeom2D", 1);
}

// Changed sits in a base on purpose: &Node::Changed then has the type of a NodeBase member, and
// Subscribe<Node> has to accept that.
struct NodeBase {
    void Changed() { ++calls; }
    int calls = 0;
};
struct Node : NodeBase {};

// Records which overload Accept reached. Each override returns true, so a false from Accept would
// mean that no visit took place.
class NameVisitor : public KVI_GeomVisitor {
public:
    bool VisitSector(KVI_VGeom2D_Sector&) override { return Set("sector"); }
    bool VisitRect(KVI_VGeom2D_Rect&) override { return Set("rect"); }
    bool VisitCubicSpline(KVI_VGeom2D_CubicSpline&) override { return Set("cubic"); }
    bool VisitPolyline(KVI_VGeom2D_Polyline&) override { return Set("polyline"); }
    bool VisitBSpline(KVI_VGeom2D_BSpline&) override { return Set("bspline"); }
    bool Set(const char* name) {
        seen = name;
        return true;
    }
    std::string seen;
};

}  // namespace

TEST(KVI_VGeom2D_Rect, PointsContainmentAndBorderExits) {
    KVI_VGeom2D_Rect rect;
    D3DXVECTOR3 p;
    // The two arguments run from 0 to 1 across width and height. The default 600 by 400 rectangle
    // is centred on its position, so 0 gives minus half the size and 1 gives plus half.
    rect.PointAt(0, 0, &p, nullptr);
    EXPECT_EQ(p, D3DXVECTOR3(-300, -200, 0));
    rect.PointAt(1, 1, &p, nullptr);
    EXPECT_EQ(p, D3DXVECTOR3(300, 200, 0));
    // The border counts as inside, here at a corner; half a unit beyond it does not.
    EXPECT_TRUE(rect.Contains(D3DXVECTOR3(300, 200, 0)));
    EXPECT_FALSE(rect.Contains(D3DXVECTOR3(300.5f, 0, 0)));
    EXPECT_FALSE(rect.Contains(D3DXVECTOR3(0, -200.5f, 0)));

    struct Case {
        D3DXVECTOR3 from, direction;
        bool inside;
        D3DXVECTOR3 exit;
    };
    // The exit lies on whichever edge the ray meets first. From (100,0) along (-3,1) the left edge
    // is 400/3 = 133.33 steps away and the top edge 200, so the ray leaves at x = -300, y =
    // 133.33.
    const Case cases[] = {
        {{0, 0, 0}, {1, 0, 0}, true, {300, 0, 0}},
        {{0, 0, 0}, {1, 1, 0}, true, {200, 200, 0}},  // the top edge is met first
        {{0, 0, 0}, {-1, 0, 0}, true, {-300, 0, 0}},
        {{0, 0, 0}, {0, -2, 0}, true, {0, -200, 0}},
        {{100, 0, 0}, {-3, 1, 0}, true, {-300, 133.333f, 0}},
        {{10, 20, 0}, {0, 0, 0}, true, {10, 20, 0}},  // no direction: the point itself
        {{400, 0, 0}, {1, 0, 0}, false, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        D3DXVECTOR3 exit(0, 0, 0);
        EXPECT_EQ(rect.BorderExit(c.from, c.direction, &exit), c.inside);
        // For a start outside the rectangle only the false result is checked, not what is left in
        // exit.
        if (c.inside) ExpectNear(exit, c.exit, Tolerance);
    }
    // Off the origin the exit is in scene coordinates.
    rect.position.value = D3DXVECTOR3(1000, 0, 5);
    D3DXVECTOR3 exit;
    ASSERT_TRUE(rect.BorderExit(D3DXVECTOR3(1000, 0, 5), D3DXVECTOR3(1, 0, 0), &exit));
    ExpectNear(exit, D3DXVECTOR3(1300, 0, 5), Tolerance);

    // The direction is random, so the unit length and zero z are checked over many draws.
    for (int i = 0; i < 50; ++i) {
        const D3DXVECTOR3 d = rect.RandomDirection();
        EXPECT_NEAR(D3DXVec3Length(&d), 1.0f, 1e-5f);
        EXPECT_EQ(d.z, 0.0f);
    }
}

TEST(KVI_VGeom2D_Sector, PointsOnTheRing) {
    KVI_VGeom2D_Sector sector;
    D3DXVECTOR3 p;
    // The first argument runs from the outer radius at 0 to the inner one at 1, the second across
    // the span. With 0.5 the point lies on the direction itself, at the default radius of 400.
    sector.PointAt(0, 0.5f, &p, nullptr);
    ExpectNear(p, D3DXVECTOR3(400, 0, 0), Tolerance);
    sector.PointAt(1, 0.3f, &p, nullptr);
    ExpectNear(p, D3DXVECTOR3(0, 0, 0), Tolerance);  // inner radius 0: the centre
    sector.span.SetValue(90);
    sector.PointAt(0, 0, &p, nullptr);
    // Argument 0 is one end of the 90 degree span, 45 degrees off the direction: 400 * cos 45 =
    // 282.843 on both axes, y being negative.
    ExpectNear(p, D3DXVECTOR3(282.843f, -282.843f, 0), Tolerance);
    sector.direction.SetValue(90);
    sector.span.SetValue(0);
    sector.position.value = D3DXVECTOR3(10, 10, 0);
    sector.PointAt(0, 0.7f, &p, nullptr);
    // With no span the 0.7 has no effect. Direction 90 points towards negative y, so the point is
    // (10, 10 - 400).
    ExpectNear(p, D3DXVECTOR3(10, -390, 0), Tolerance);
    EXPECT_FALSE(sector.Contains(D3DXVECTOR3(10, 10, 0)));
    EXPECT_FALSE(sector.BorderExit(D3DXVECTOR3(10, 10, 0), D3DXVECTOR3(1, 0, 0), &p));
}

TEST(KVI_VGeom2D, ShapesAreReadByClassNameAndStoredAlike) {
    // The five shapes lie back to back with nothing between them, so a reader that takes too few
    // or too many bytes spoils the next shape.
    ArchiveWriter w;
    FigureSection(w.Header("KVI_VGeom2D_Rect", 1).UInt(100).UInt(50), 1, 2, 3);
    FigureSection(w.Header("KVI_VGeom2D_Sector", 1).UInt(200).UInt(50).UInt(90).UInt(180), 4, 5, 6);
    NodeShape(w, "KVI_VGeom2D_BSpline");
    NodeShape(w, "KVI_VGeom2D_Polyline");
    NodeShape(w, "KVI_VGeom2D_CubicSpline");
    Reading r(w);
    std::unique_ptr<KVI_VGeom2D> shapes[5];
    for (auto& shape : shapes) {
        shape.reset(r->ReadVGeom2D());
        ASSERT_NE(shape, nullptr);
    }
    EXPECT_FALSE(r->Failed());
    // Nothing left over shows that the readers together consumed exactly what was written.
    EXPECT_EQ(r->Remaining(), 0u);

    auto* rect = dynamic_cast<KVI_VGeom2D_Rect*>(shapes[0].get());
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->width.value, 100u);
    EXPECT_EQ(rect->height.value, 50u);
    EXPECT_EQ(rect->position.value, D3DXVECTOR3(1, 2, 3));
    // Reading a size writes the value without announcing it, so the undo copy still holds the
    // default width of 600 while the value is 100.
    EXPECT_EQ(rect->width.UndoControl().Current(), 600u);  // stored directly
    auto* sector = dynamic_cast<KVI_VGeom2D_Sector*>(shapes[1].get());
    ASSERT_NE(sector, nullptr);
    EXPECT_EQ(sector->radius.value, 200u);
    EXPECT_EQ(sector->innerRadius.value, 50u);
    // The angles must be announced when read because their radians are recomputed on a change: 90
    // degrees gives 1.5708.
    EXPECT_FLOAT_EQ(sector->direction.Radians(), 1.5707964f);  // announced: radians follow
    EXPECT_FLOAT_EQ(sector->span.Derived(), 180 * 0.0174532924f);
    EXPECT_EQ(sector->position.value, D3DXVECTOR3(4, 5, 6));

    const char* names[] = {"KVI_VGeom2D_BSpline", "KVI_VGeom2D_Polyline",
                           "KVI_VGeom2D_CubicSpline"};
    for (int i = 0; i < 3; ++i) {
        auto* curve = dynamic_cast<KVI_VGeom2D_NodeDefined*>(shapes[2 + i].get());
        ASSERT_NE(curve, nullptr);
        EXPECT_STREQ(curve->GetClassName(), names[i]);
        EXPECT_EQ(curve->curveParameter.value, 7u);
        ASSERT_NE(curve->GetNodePoint(2), nullptr);
        EXPECT_EQ(curve->GetNodePoint(2)->value, D3DXVECTOR3(30, 40, 0));
        // An index past the last node or below zero yields null rather than failing.
        EXPECT_EQ(curve->GetNodePoint(3), nullptr);
        EXPECT_EQ(curve->GetNodePoint(-1), nullptr);
        EXPECT_GT(curve->GetLength(), 0.0f);  // samples rebuilt by the reader
    }
    auto* polyline = static_cast<KVI_VGeom2D_Polyline*>(shapes[3].get());
    EXPECT_NE(dynamic_cast<KVI_CornerBSplinePnt*>(polyline->GetNodePoint(0)), nullptr);
    // The legs add up to 30 + 40 = 70. Half of that is 35, which is 5 units up the second leg,
    // hence (30,5) below.
    EXPECT_EQ(polyline->GetLength(), 70.0f);
    D3DXVECTOR3 p, d;
    EXPECT_TRUE(polyline->PointAt(0.5f, 0.0f, &p, &d));
    EXPECT_EQ(p, D3DXVECTOR3(30, 5, 0));

    Recording rec;
    for (const auto& shape : shapes) shape->Store(rec.archive);
    // Storing in reading order must reproduce the input byte for byte, so a change to a section's
    // field order has to be made in reader and writer alike.
    EXPECT_EQ(rec.Bytes(), w.Data());
}

TEST(KVI_VGeom2D, UnknownOrCutShapesGiveNull) {
    ArchiveWriter unknown;
    FigureSection(unknown.Header("KVI_VGeom2D_Oval", 1).UInt(1).UInt(1), 0, 0, 0);
    Reading r(unknown);
    EXPECT_EQ(r->ReadVGeom2D(), nullptr);
    EXPECT_TRUE(r->Failed());

    ArchiveWriter full;
    NodeShape(full, "KVI_VGeom2D_BSpline");
    // Sixty bytes end inside the node list, so the class is recognised but its data runs out. The
    // reader then returns null instead of a half-filled shape.
    std::vector<std::uint8_t> cut(full.Data().begin(), full.Data().begin() + 60);
    Reading c(cut);
    EXPECT_EQ(c->ReadVGeom2D(), nullptr);
    EXPECT_TRUE(c->Failed());

    EXPECT_EQ(CreateVGeom2D("KVI_VGeom2D_Oval"), nullptr);
    std::unique_ptr<KVI_VGeom2D> made(CreateVGeom2D("KVI_VGeom2D_Sector"));
    EXPECT_NE(dynamic_cast<KVI_VGeom2D_Sector*>(made.get()), nullptr);
}

TEST(KVI_VGeom2D_Curve, CreateByNameSetLineAndClone) {
    KVI_VGeom2D_BSpline line;
    EXPECT_TRUE(line.SetLine(0, 0, 0, 100, 0, 0));
    EXPECT_NEAR(line.GetLength(), 100.0f, 1e-3f);
    // Handles are offsets from their node, each 30 percent of the line's length: the second node
    // at 100 has its in handle at -30, which is the point 70.
    EXPECT_FLOAT_EQ(line.GetNodePoint(0)->outHandle.value.x, 30.0f);
    EXPECT_FLOAT_EQ(line.GetNodePoint(1)->inHandle.value.x, -30.0f);
    D3DXVECTOR3 p, d;
    // The parameter is a share of the length. A cubic Bezier with handles at 30 and 70 would be at
    // about 24.06 for t = 0.25, not at 25.
    EXPECT_TRUE(line.PointAt(0.25f, 0.0f, &p, &d));
    ExpectNear(p, D3DXVECTOR3(25, 0, 0), Tolerance);

    // A known class that is not a curve is refused just like an unknown name.
    EXPECT_FALSE(line.CreateByName("KVI_VGeom2D_Rect"));
    EXPECT_FALSE(line.CreateByName("KVI_VGeom2D_Nothing"));
    VX_SafePtr<KVI_VGeom2D_Curve> poly = line.CreateByName("KVI_VGeom2D_Polyline");
    auto* nodes = dynamic_cast<KVI_VGeom2D_Polyline*>(poly.Get());
    ASSERT_NE(nodes, nullptr);
    ASSERT_NE(nodes->GetNodePoint(1), nullptr);
    EXPECT_EQ(nodes->GetNodePoint(1)->value, D3DXVECTOR3(100, 0, 0));
    EXPECT_NE(nodes->GetNodePoint(1), line.GetNodePoint(1));  // copied, not shared
    EXPECT_NE(dynamic_cast<KVI_CornerBSplinePnt*>(nodes->GetNodePoint(1)), nullptr);
    // The nodes are 100 apart, yet the length stays 0 because creating by name copies nodes
    // without computing samples.
    EXPECT_EQ(nodes->GetLength(), 0.0f);  // not rebuilt
    EXPECT_EQ(nodes->inner.points.selectedIndex.value, 1);

    // SetLine is the B-spline shape's only.
    EXPECT_FALSE(nodes->SetLine(0, 0, 0, 1, 1, 1));
    // The refused SetLine left the nodes as they were, and adding a null node changes nothing
    // either.
    EXPECT_EQ(nodes->inner.GetPointCount(), 2);
    nodes->AddNodePoint(nullptr);
    EXPECT_EQ(nodes->inner.GetPointCount(), 2);

    std::unique_ptr<KVI_VGeom2D> clone(line.Clone());
    auto* copy = dynamic_cast<KVI_VGeom2D_BSpline*>(clone.get());
    ASSERT_NE(copy, nullptr);
    // The clone's curve pointer must lead to its own inner curve; a plain memberwise copy would
    // leave it pointing into the source.
    EXPECT_EQ(copy->curve, &copy->inner);
    // Unlike CreateByName, Clone keeps the same node objects, so moving a node through one shape
    // moves it for the other.
    EXPECT_EQ(copy->GetNodePoint(0), line.GetNodePoint(0));  // the clone shares the points
    EXPECT_NEAR(copy->GetLength(), 100.0f, 1e-3f);
}

TEST(KVI_VGeom2D, SubscribeFollowsPositionAndSizes) {
    Node node;
    MediaControlSet set(&node);
    KVI_VGeom2D_Rect rect;
    rect.Subscribe<Node>(set, &Node::Changed);  // a method of a base of the set's owner
    EXPECT_EQ(set.Size(), 3u);
    // Subscribing to width, height and position makes no call by itself; each later change makes
    // one.
    EXPECT_EQ(node.calls, 0);
    rect.width.SetValue(10);
    rect.height.SetValue(20);
    rect.position.SetValue(D3DXVECTOR3(1, 1, 1));
    EXPECT_EQ(node.calls, 3);
    set.DeleteAll();
    rect.width.SetValue(11);
    EXPECT_EQ(node.calls, 3);

    KVI_VGeom2D_Sector sector;
    sector.Subscribe<Node>(set, &Node::Changed);
    sector.direction.SetValue(45);  // not followed
    sector.innerRadius.SetValue(5);
    EXPECT_EQ(node.calls, 4);
    KVI_VGeom2D_Polyline polyline;
    polyline.Subscribe<Node>(set, &Node::Changed);
    // DeleteAll emptied the set earlier, so these 3 controls are the sector's and the polyline's
    // together.
    EXPECT_EQ(set.Size(), 3u);
}

TEST(KVI_VGeom2D, VisitorsAndShapeParameters) {
    NameVisitor visitor;
    KVI_VGeom2D_Rect rect;
    KVI_VGeom2D_Sector sector;
    KVI_VGeom2D_BSpline bspline;
    KVI_VGeom2D_Polyline polyline;
    KVI_VGeom2D_CubicSpline cubic;
    const std::pair<KVI_VGeom2D*, const char*> cases[] = {{&rect, "rect"},
                                                          {&sector, "sector"},
                                                          {&bspline, "bspline"},
                                                          {&polyline, "polyline"},
                                                          {&cubic, "cubic"}};
    // Calls go through the base pointer, so the name seen shows that each class passes itself to
    // its own overload.
    for (auto [shape, name] : cases) {
        EXPECT_TRUE(shape->Accept(visitor));
        EXPECT_EQ(visitor.seen, name);
    }

    KVI_SmartGeom<KVI_VGeom2D_Figure> figure;
    EXPECT_EQ(figure.Get(), nullptr);
    EXPECT_GE(figure.value.UseCount(), 1);  // an empty shared cell, not no cell
    auto* held = new KVI_VGeom2D_Rect();
    held->width.value = 7;
    figure.SetPointer(held);
    KVI_SmartGeom<KVI_VGeom2D_Figure> copy(figure);
    ASSERT_NE(copy.Get(), nullptr);
    // Copying the parameter duplicates the figure with its values, so the width of 7 arrives in a
    // separate object.
    EXPECT_NE(copy.Get(), held);  // a clone
    EXPECT_EQ(static_cast<KVI_VGeom2D_Rect*>(copy.Get())->width.value, 7u);
}
