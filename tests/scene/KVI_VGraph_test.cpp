/*
 * Checks the graphs that map one float to another, and the parameter that holds one. Graphs are
 * built from points or read by class name, evaluated, and stored again to compare bytes. The last
 * test reads a graph together with its value and spread, and counts which of the three announce a
 * change.
 */
#include "scene/KVI_VGraph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "RecordingStream.h"

using scene_test::Counter;
using scene_test::Reading;
using scene_test::Recording;
using tools::ArchiveWriter;

TEST(KVI_VGraph, EvaluatesConstantAndPiecewiseLinearGraphs) {
    KVI_VGraph_Const constant;
    EXPECT_EQ(constant.Evaluate(-100.0f), 1.0f);
    EXPECT_EQ(constant.Evaluate(0.5f), 1.0f);

    KVI_VGraph_Line line;
    line.SetPoints({{0, 0}, {1, 10}});
    // Before the first point the first segment is extended, so -1 gives -10, but past the last
    // point the result drops to 0.
    const std::pair<float, float> cases[] = {
        {0.5f, 5}, {1.0f, 10}, {1.5f, 0}, {-1.0f, -10}, {0.0f, 0}};
    for (auto [x, y] : cases) EXPECT_EQ(line.Evaluate(x), y) << x;
    line.SetPoints({{0, 0}, {1, 10}, {3, 0}});
    EXPECT_EQ(line.Evaluate(2.0f), 5.0f);
    EXPECT_EQ(line.Evaluate(3.0f), 0.0f);
    // NaN gives 0 and is not passed on to the caller.
    EXPECT_EQ(line.Evaluate(NAN), 0.0f);

    // A single point makes no segment, so the graph is 0 even at that point.
    line.SetPoints({{0.5f, 3}});
    EXPECT_EQ(line.Evaluate(0.5f), 0.0f);
    EXPECT_EQ(line.Evaluate(0.0f), 0.0f);
    // Two points with the same x, as an archive may store them: the point's value, not NaN.
    line.SetPoints({{0.5f, 3}, {0.5f, 4}, {1, 0}});
    // The first segment has no width, so dividing by it is avoided and the second point's 4 is
    // used. From there the line falls to 0 at x = 1, which gives 2 at 0.75.
    EXPECT_EQ(line.Evaluate(0.2f), 4.0f);
    EXPECT_EQ(line.Evaluate(0.5f), 4.0f);
    EXPECT_EQ(line.Evaluate(0.75f), 2.0f);
}

TEST(KVI_VGraph, GraphsAreReadByClassNameAndStoredAlike) {
    ArchiveWriter w;
    w.Header("KVI_VGraph_Const", 1).Header("KVI_VGraph", 1);
    w.Header("KVI_VGraph_Line", 1)
        .Int(2)
        .Float(0)
        .Float(0)
        .Float(1)
        .Float(10)
        .Header("KVI_VGraph", 1);
    // A Bezier section holds six control floats followed by a complete line section with its own
    // header, which supplies the points to evaluate.
    w.Header("KVI_VGraph_QBezier", 1);
    for (int i = 1; i <= 6; ++i) w.Float(static_cast<float>(i));
    w.Header("KVI_VGraph_Line", 1).Int(3).Float(0).Float(1).Float(0.5f).Float(3).Float(1).Float(1);
    w.Header("KVI_VGraph", 1);
    Reading r(w);
    // Declarators are initialised from left to right, so the three reads follow the order of
    // writing.
    std::unique_ptr<KVI_VGraph> constant(r->ReadVGraph()), line(r->ReadVGraph()),
        bezier(r->ReadVGraph());
    ASSERT_TRUE(constant && line && bezier);
    EXPECT_EQ(r->Remaining(), 0u);
    EXPECT_STREQ(constant->GetClassName(), "KVI_VGraph_Const");
    EXPECT_EQ(line->Evaluate(0.5f), 5.0f);
    auto* q = dynamic_cast<KVI_VGraph_QBezier*>(bezier.get());
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->controls[0], 1.0f);
    EXPECT_EQ(q->controls[5], 6.0f);
    ASSERT_EQ(q->points.size(), 3u);
    // Halfway between (0,1) and (0.5,3) the value is 2; the six controls have no part in it.
    EXPECT_EQ(q->Evaluate(0.25f), 2.0f);  // through the points only
    EXPECT_EQ(q->GetChangeSource(), nullptr);

    Recording rec;
    constant->Store(rec.archive);
    line->Store(rec.archive);
    bezier->Store(rec.archive);
    EXPECT_EQ(rec.Bytes(), w.Data());

    // A count larger than the bytes left reads nothing and fails the stream.
    ArchiveWriter bad;
    // Only one float follows where a million points would need two million.
    bad.Header("KVI_VGraph_Line", 1).Int(1000000).Float(0);
    Reading b(bad);
    EXPECT_EQ(b->ReadVGraph(), nullptr);
    EXPECT_TRUE(b->Failed());
    std::unique_ptr<KVI_VGraph> made(CreateVGraph("KVI_VGraph_Line"));
    EXPECT_NE(dynamic_cast<KVI_VGraph_Line*>(made.get()), nullptr);
    EXPECT_EQ(CreateVGraph("KVI_VGraph_Sine"), nullptr);
}

TEST(KVI_CustomGraph, StartsConstantAndReadsWithItsValueAndSpread) {
    KVI_CustomGraph graph;
    ASSERT_NE(graph.Get(), nullptr);
    EXPECT_STREQ(graph.Get()->GetClassName(), "KVI_VGraph_Const");
    EXPECT_EQ(graph.Get()->Evaluate(0.3f), 1.0f);
    EXPECT_FALSE(graph.FollowsChangeSource());  // the graph names no change source
    KVI_CustomGraph copy(graph);
    // A copied graph parameter refers to the same graph object, unlike a copied figure parameter,
    // which clones.
    EXPECT_EQ(copy.Get(), graph.Get());

    GraphSpreadParams record;
    // The counters are attached before the read, so they see just the announcements it causes.
    Counter graphChanges(record.graph), valueChanges(record.value), spreadChanges(record.spread);
    ArchiveWriter w;
    w.Header("KVI_VGraph_Line", 1)
        .Int(2)
        .Float(0)
        .Float(2)
        .Float(1)
        .Float(4)
        .Header("KVI_VGraph", 1);
    w.UInt(30).UInt(0);  // value raw 30, spread raw 0 (unchanged)
    Reading r(w);
    // Reads graph, value and spread in that order. Spread is already 0, and setting an equal value
    // announces nothing, so its counter stays at 0.
    ReadGraphValueSpread(*r, record);
    EXPECT_FALSE(r->Failed());
    EXPECT_EQ(record.graph.Get()->Evaluate(0.5f), 3.0f);
    EXPECT_EQ(graphChanges.changes, 1);
    EXPECT_EQ(valueChanges.changes, 1);
    EXPECT_EQ(spreadChanges.changes, 0);
    EXPECT_EQ(record.value.Derived(), 30.0f);
    // A raw spread of 0 derives to 1, whereas the raw value of 30 derives to 30.
    EXPECT_EQ(record.spread.Derived(), 1.0f);
}
