/*
 * Exercises the physics that spawns one stripe per parent particle, in its straight, fractal and
 * noise forms. SpawnFor takes a list of parents and gives back the stripe roots, whose transforms
 * carry age, geometry, opacity and spin, while the stripe keeps its own list of curve points.
 * Advance then runs the roots and points by one time step and drops stripes whose parent is dead.
 * The tests read the physics object's public fields directly, so settings are made before
 * SpawnFor, or are followed by RebuildStripes when stripes already exist. The archive tests write
 * a physics object, or a hand-made stream of an older version, and compare what ReadPhysics
 * returns.
 */
#include "particles/engine/KVI_PtclSysPhys_Curves.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine_support.h"
#include "particles/engine/PtclTr_Basic.h"
#include "scene/VX_IOF_Archive.h"
#include "tests/scene/RecordingStream.h"

using namespace engine_test;

namespace {

// Parent i stands at x = 10 * i, so three parents sit at 0, 10 and 20 and a root tied to the wrong
// one would show in its position.
ParticleList Parents(int n) {
    ParticleList parents;
    for (int i = 0; i < n; ++i)
        parents.emplace_back(new TransformParticle(D3DXVECTOR3(float(10 * i), 0.0f, 0.0f)));
    return parents;
}

// Collects the points' own positions, not their world positions, which is why the expected values
// run from 0 to 1 wherever the parent stands.
std::vector<float> Xs(const KVI_PtclSysPhys_Points& points) {
    std::vector<float> xs;
    for (const auto& p : points.particles) xs.push_back(p->position.x);
    return xs;
}

}  // namespace

TEST(CurvePhysics, StripeRootsFollowTheirParentAndCarryTheRootChain) {
    KVI_PtclSysPhys_LineCurv line;
    const ParticleList parents = Parents(3);
    const ParticleList roots = line.SpawnFor(parents);
    ASSERT_EQ(roots.size(), 3u);
    ASSERT_EQ(line.stripes.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const TransformParticle& root = *roots[i];
        EXPECT_EQ(line.stripes[i].root.Get(), roots[i].Get());
        EXPECT_EQ(root.Parent(), parents[i].Get());
        EXPECT_EQ(root.flags, std::uint32_t(ParticleRelativeToParent | ParticleDiesWithParent));
        // The checks below go by index because the order matters: the first transform copies the
        // parent's life, and the opacity transform, which reads its graph at the particle's life,
        // comes after it.
        ASSERT_EQ(root.transforms.size(), 4u);
        EXPECT_NE(dynamic_cast<PtclTr_InheritAge*>(root.transforms[0].Get()), nullptr);
        EXPECT_NE(dynamic_cast<PtclTr_LineGeom*>(root.transforms[1].Get()), nullptr);
        auto* opacity = dynamic_cast<PtclTr_TimePrm*>(root.transforms[2].Get());
        ASSERT_NE(opacity, nullptr);
        EXPECT_EQ(opacity->index, int(FloatOpacity));
        // The transform points at the group inside the physics object instead of holding a copy,
        // so the object has to outlive the roots it spawned.
        EXPECT_EQ(opacity->group, &line.opacityGroup);
        auto* spin = dynamic_cast<PtclTr_StandardSpin*>(root.transforms[3].Get());
        ASSERT_NE(spin, nullptr);
        // r1 is a random draw, so only its range of -1 to 1 can be checked.
        EXPECT_GE(spin->r1, -1.0f);
        EXPECT_LE(spin->r1, 1.0f);
    }
    // The root's world position is its parent's.
    parents[1]->position = D3DXVECTOR3(40.0f, 50.0f, 0.0f);
    // No Advance runs between moving the parent and this check. The root follows from (10, 0, 0)
    // to (40, 50, 0) because its world position is worked out from the parent when asked for.
    ExpectNear(roots[1]->WorldPosition(), D3DXVECTOR3(40.0f, 50.0f, 0.0f));
}

TEST(CurvePhysics, LineGeometryWritesTheFourShapeValuesFromTheirGroups) {
    KVI_PtclSysPhys_LineCurv line;
    line.widthGroup.value.SetValue(3u);
    line.scaleGroup.value.SetValue(2u);
    line.endGroup.value.SetValue(5u);
    line.endGroup.spread.SetValue(100u);  // spread 100 %: value x r
    ParticleList parents = Parents(1);
    line.SpawnFor(parents);
    // One step runs the root's transforms, and the geometry transform among them writes the shape
    // values read below.
    line.Advance(0.0f, 0.1f);
    const TransformParticle& root = *line.stripes[0].root;
    EXPECT_FLOAT_EQ(root.shapeValues[0], 3.0f);
    EXPECT_FLOAT_EQ(root.shapeValues[1], 2.0f);
    EXPECT_FLOAT_EQ(root.shapeValues[2], 0.0f);  // the start group's graph is 0 everywhere
    // The random factor r lies between 0 and 1, so an end value of 5 with full spread can land
    // anywhere from 0 to 5.
    EXPECT_GE(root.shapeValues[3], 0.0f);
    EXPECT_LE(root.shapeValues[3], 5.0f);
    // The default opacity group (value 0) leaves the line's root invisible.
    EXPECT_EQ(root.opacity, 0.0f);
}

TEST(CurvePhysics, LinePointCounts) {
    // A count of n divides the line into n equal parts and so gives n + 1 points at k / n: 10
    // gives eleven points 0.1 apart, 1 gives just the two ends. With 0 there is no part to divide
    // and the single point at 0 remains.
    const struct {
        unsigned n;
        std::vector<float> xs;
    } cases[] = {
        {10, {0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f}},
        {1, {0.0f, 1.0f}},
        {0, {0.0f}},
    };
    for (const auto& c : cases) {
        KVI_PtclSysPhys_LineCurv line;
        line.pointCount.value = c.n;
        ParticleList parents = Parents(1);
        line.SpawnFor(parents);
        const std::vector<float> xs = Xs(*line.stripes[0].points);
        // Has to stop the test on a mismatch, because the loop below indexes the expected list by
        // the actual size.
        ASSERT_EQ(xs.size(), c.xs.size()) << c.n;
        for (std::size_t i = 0; i < xs.size(); ++i) EXPECT_FLOAT_EQ(xs[i], c.xs[i]);
    }
}

TEST(CurvePhysics, FractalLevelsGiveTwoToTheLevelsPlusOnePointsInCurveOrder) {
    // Each level puts a midpoint into every segment and so doubles the segments: 0 levels leave
    // the two ends, 1 level gives 3 points and 5 levels give 33.
    for (unsigned levels : {0u, 1u, 5u}) {
        KVI_PtclSysPhys_FractalCurv fractal;
        fractal.levels.value = levels;
        fractal.amplitude.SetValue(0u);  // no displacement: points on the straight line
        ParticleList parents = Parents(1);
        fractal.SpawnFor(parents);
        const std::vector<float> xs = Xs(*fractal.stripes[0].points);
        const std::size_t n = (std::size_t(1) << levels) + 1;
        ASSERT_EQ(xs.size(), n);
        // Even spacing in list order shows that midpoints are inserted between their neighbours
        // and not appended at the end. With 5 levels, point 8 must lie at 8 / 32 = 0.25.
        for (std::size_t i = 0; i < n; ++i) EXPECT_FLOAT_EQ(xs[i], float(i) / float(n - 1));
    }
}

TEST(CurvePhysics, FractalMidpointsDriftAcrossTheirSegmentWhileTheEndsStay) {
    KVI_PtclSysPhys_FractalCurv fractal;
    // Three levels give 9 points, so the ends have indices 0 and 8 and the first midpoint has
    // index 4.
    fractal.levels.value = 3;
    ParticleList parents = Parents(1);
    fractal.SpawnFor(parents);
    KVI_PtclSysPhys_Points& points = *fractal.stripes[0].points;
    const float g = fractal.amplitude.Derived();
    for (int step = 0; step < 12; ++step) {
        fractal.Advance(0.0f, 0.03f);
        // Advance works out the step from the elapsed time: 0.03 s at speed 5 gives 0.15.
        EXPECT_FLOAT_EQ(fractal.speedStep, 5.0f * 0.03f);
        // The tolerance of 0 is deliberate: the end points must not move at all, not even by a
        // rounding error.
        ExpectNear(points.particles.front()->position, D3DXVECTOR3(0.0f, 0.0f, 0.0f), 0.0f);
        ExpectNear(points.particles.back()->position, D3DXVECTOR3(1.0f, 0.0f, 0.0f), 0.0f);
        // Each midpoint sits where its transform's smooth displacement puts it between its two
        // neighbours, taken after they moved.
        for (std::size_t i = 1; i + 1 < points.particles.size(); ++i) {
            const TransformParticle& mid = *points.particles[i];
            // The cast is unchecked and relies on a midpoint's first transform being the fractal
            // one. The loop leaves out both end points, so it touches midpoints only.
            auto* t = static_cast<PtclTr_FractalPnt*>(mid.transforms[0].Get());
            const float u = t->phase;
            ASSERT_GE(u, 0.0f);
            ASSERT_LE(u, 1.0f);
            // The polynomial 6u^5 - 15u^4 + 10u^3 is 0 at u = 0, 0.5 at u = 0.5 and 1 at u = 1,
            // and is flat at both ends. The displacement therefore passes from one target to the
            // next without a jerk.
            const float d = t->from + (t->to - t->from) * (((6 * u - 15) * u + 10) * u * u * u);
            const D3DXVECTOR3 l = t->left->position, r = t->right->position;
            // The expected place is the middle of the segment plus the segment turned by a quarter
            // and scaled by d * g. For neighbours (0, 0) and (1, 0) that is (0.5, d * g), so a
            // longer segment swings its midpoint further.
            ExpectNear(mid.position,
                       D3DXVECTOR3((l.x + r.x) / 2 - (r.y - l.y) * d * g,
                                   (l.y + r.y) / 2 + (r.x - l.x) * d * g, 0.0f),
                       1e-5f);
        }
    }
    // The first-level midpoint has moved off the line by at most the amplitude.
    const TransformParticle& centre = *points.particles[4];
    // This midpoint hangs between the two fixed ends, one unit apart, so its y is the displacement
    // times g. The small addition absorbs rounding.
    EXPECT_LE(std::fabs(centre.position.y), g + 1e-6f);
    EXPECT_NE(centre.position.y, 0.0f);
}

TEST(CurvePhysics, NoiseCurveOctavesCellsAndPointCounts) {
    KVI_PtclSysPhys_PerlinCurv noise;  // K 2, Q 1, N 5
    ParticleList parents = Parents(1);
    const ParticleList roots = noise.SpawnFor(parents);
    const KVI_PtclSysPhys_Points& points = *noise.stripes[0].points;
    // The count is one point for each of the last octave's 3 cells plus N = 5 in each of the 2
    // gaps between them: 3 + 2 * 5 = 13.
    ASSERT_EQ(points.particles.size(), 13u);
    // The noise curve is looked up at the end of the root's chain, so a transform appended after
    // it would break this lookup.
    auto* curve = dynamic_cast<PtclTr_PerlinCurve*>(roots[0]->transforms.back().Get());
    ASSERT_NE(curve, nullptr);
    ASSERT_EQ(curve->octaves.size(), 2u);
    const auto* o1 = static_cast<PtclTr_PerlinOctave*>(curve->octaves[0].Get());
    const auto* o2 = static_cast<PtclTr_PerlinOctave*>(curve->octaves[1].Get());
    EXPECT_EQ(o1->cells.size(), 2u);
    EXPECT_EQ(o1->cellsMinusOne, 1u);
    EXPECT_FLOAT_EQ(o1->weight, 1.0f);
    EXPECT_EQ(o2->cells.size(), 3u);
    EXPECT_EQ(o2->cellsMinusOne, 2u);
    // The second octave counts half as much as the first, so finer noise adds smaller swings.
    EXPECT_FLOAT_EQ(o2->weight, 0.5f);
    // A new cell starts out at the value it blends from, before any step has moved it.
    for (const NoiseCell& c : o2->cells) EXPECT_EQ(c.value, c.from);
    // Every point shares both octaves; x runs evenly from 0 to 1.
    for (std::size_t k = 0; k < 13; ++k) {
        EXPECT_FLOAT_EQ(points.particles[k]->position.x, float(k) / 12.0f);
        ASSERT_EQ(points.particles[k]->transforms.size(), 2u);
        // Compares addresses: the points refer to the very octave the root's curve holds, so one
        // change to its cells shows in the whole curve.
        EXPECT_EQ(points.particles[k]->transforms[1].Get(), curve->octaves[1].Get());
    }
    const struct {
        unsigned k, q, n;
        // The totals are written as M + (M - 1) * N. In the second row 10 cells and 4 points per
        // gap give 10 + 9 * 4 = 46, and in the last row N = 0 leaves only the 9 cell points.
        std::size_t points;
    } counts[] = {{1, 1, 5, 2 + 1 * 5}, {3, 2, 4, 10 + 9 * 4}, {2, 3, 0, 9}};
    for (const auto& c : counts) {
        KVI_PtclSysPhys_PerlinCurv other;
        other.octaves.value = c.k;
        other.cells.value = c.q;
        other.pointCount.value = c.n;
        ParticleList ps = Parents(1);
        other.SpawnFor(ps);
        EXPECT_EQ(other.stripes[0].points->particles.size(), c.points) << c.k << " " << c.q;
    }
    // No octave: a curve without noise.
    KVI_PtclSysPhys_PerlinCurv flat;
    flat.octaves.value = 0;
    ParticleList ps = Parents(1);
    const ParticleList flatRoots = flat.SpawnFor(ps);
    auto* none = dynamic_cast<PtclTr_PerlinCurve*>(flatRoots[0]->transforms.back().Get());
    // The transform must still be in the chain when there are no octaves. Only its list is empty.
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->octaves.empty());
}

TEST(CurvePhysics, NoiseAtACellBoundaryIsTheCellValueAndBetweenCellsItInterpolates) {
    KVI_PtclSysPhys_PerlinCurv noise;
    // An octave of three cells, built outside any stripe. The cell values are then set by hand so
    // that the results don't depend on random draws.
    PtclTr_PerlinOctave octave(&noise, 3, 1.0f);
    octave.cells[0].value = 0.2f;
    octave.cells[1].value = -0.6f;
    octave.cells[2].value = 1.0f;
    EXPECT_EQ(octave.NoiseAt(0.5f), -0.6f);  // M x u = 1
    EXPECT_EQ(octave.NoiseAt(1.0f), 1.0f);
    EXPECT_EQ(octave.NoiseAt(1.5f), 0.2f);   // M x u = 3 wraps to cell 0
    // With three cells M is 2, so u = 0.25 falls at 0.5, halfway from cell 0 to cell 1. The cubic
    // weight is 0.75 - 0.25 = 0.5 and the result is 0.2 - 0.8 * 0.5 = -0.2.
    const float w = 0.5f, s = 3 * w * w - 2 * w * w * w;
    EXPECT_FLOAT_EQ(octave.NoiseAt(0.25f), 0.2f + (-0.6f - 0.2f) * s);
}

TEST(CurvePhysics, NoisePointsMoveSidewaysByTheWeightedOctavesAndAVersionOneCurveStaysStraight) {
    KVI_PtclSysPhys_PerlinCurv noise;
    // A single octave has weight 1, so the expected offset is one noise value times the amplitude,
    // with no sum to rebuild in the test.
    noise.octaves.value = 1;
    noise.pointCount.value = 3;
    ParticleList parents = Parents(1);
    const ParticleList roots = noise.SpawnFor(parents);
    noise.Advance(0.0f, 0.1f);
    const KVI_PtclSysPhys_Points& points = *noise.stripes[0].points;
    auto* curve = static_cast<PtclTr_PerlinCurve*>(roots[0]->transforms.back().Get());
    const auto* octave = static_cast<PtclTr_PerlinOctave*>(curve->octaves[0].Get());
    const float amplitude = noise.amplitude.value.Derived();
    bool moved = false;
    for (const auto& p : points.particles) {
        const float expected = octave->NoiseAt(p->position.x) * amplitude;
        EXPECT_NEAR(p->forwardOffset, expected, 1e-6f);
        // No velocity: the offset runs along y.
        EXPECT_NEAR(p->WorldPosition().y, expected, 1e-6f);
        moved = moved || expected != 0.0f;
    }
    // Without this the loop would also pass if the noise were 0 at every point.
    EXPECT_TRUE(moved);

    // A version 1 stream in the order the reader expects: the class's own section first, then the
    // sections of its bases down to KVI_PtclSys_Physics. The own section holds just the point
    // count, 5.
    tools::ArchiveWriter w;
    w.Header("KVI_PtclSysPhys_PerlinCurv", 1).UInt(5);
    w.Header("KVI_PtclSysPhys_Curves", 1).Int(1).Int(0).UInt(50).UInt(0).Int(0).UInt(0).UInt(0);
    for (int g = 0; g < 3; ++g) w.Header("KVI_VGraph_Const", 1).Header("KVI_VGraph", 1).UInt(1).UInt(0);
    w.Header("KVI_PtclSysPhys_PntStripes", 1).Header("KVI_PtclSys_Physics", 1);
    scene_test::Reading r(w);
    std::unique_ptr<KVI_PtclSys_Physics> old(r->ReadPhysics());
    auto* v1 = dynamic_cast<KVI_PtclSysPhys_PerlinCurv*>(old.get());
    ASSERT_NE(v1, nullptr);
    // A field the stream lacks does not always keep the constructor's default: here the missing
    // amplitude must read as 0, which is what keeps the old curve straight.
    EXPECT_EQ(v1->amplitude.value.value, 0u);
    ParticleList ps = Parents(1);
    v1->SpawnFor(ps);
    for (int i = 0; i < 5; ++i) v1->Advance(0.0f, 0.1f);
    for (const auto& p : v1->stripes[0].points->particles) EXPECT_EQ(p->WorldPosition().y, 0.0f);
}

TEST(CurvePhysics, AStripeWhoseParentDiedGoesInTheNextAdvanceAndTheOthersKeepTheirOrder) {
    KVI_PtclSysPhys_FractalCurv fractal;
    ParticleList parents = Parents(3);
    fractal.SpawnFor(parents);
    fractal.Advance(0.0f, 0.1f);
    // Marks the parent dead by hand. The test's list still holds the object, so the stripe must
    // react to the flag and not to the parent's release.
    parents[1]->flags |= ParticleDead;
    fractal.Advance(0.0f, 0.1f);
    ASSERT_EQ(fractal.stripes.size(), 2u);
    EXPECT_EQ(fractal.stripes[0].root->Parent(), parents[0].Get());
    EXPECT_EQ(fractal.stripes[1].root->Parent(), parents[2].Get());
    fractal.Clear();
    EXPECT_TRUE(fractal.stripes.empty());
}

TEST(CurvePhysics, RebuildingStripesGivesNewPointsAndKeepsTheRoots) {
    KVI_PtclSysPhys_PerlinCurv noise;
    ParticleList parents = Parents(2);
    noise.SpawnFor(parents);
    // Three steps give the roots an age of 0.3 s, which tells a kept root from a newly made one.
    for (int i = 0; i < 3; ++i) noise.Advance(0.0f, 0.1f);
    TransformParticle* root = noise.stripes[0].root.Get();
    const KVI_PtclSysPhys_Points* before = noise.stripes[0].points.Get();
    noise.octaves.value = 1;
    // Existing stripes take on the new octave count here: 7 points replace the 13 that two octaves
    // gave.
    noise.RebuildStripes();
    EXPECT_EQ(noise.stripes[0].root.Get(), root);
    EXPECT_FLOAT_EQ(root->age, 0.3f);
    EXPECT_NE(noise.stripes[0].points.Get(), before);
    EXPECT_EQ(noise.stripes[0].points->particles.size(), 7u);  // 2 + 1 x 5
    EXPECT_EQ(root->transforms.size(), 5u);                     // a new chain, not a longer one
}

TEST(CurvePhysics, StoredCountsPastTheBoundMakeStripesWithoutPoints) {
    KVI_PtclSysPhys_LineCurv line;
    // Adding one to this count would wrap to 0 in 32 bits, so it has to be refused before any such
    // sum is used as a size.
    line.pointCount.value = 0xFFFFFFFFu;
    KVI_PtclSysPhys_FractalCurv fractal;
    // Forty levels would ask for 2^40 + 1 points.
    fractal.levels.value = 40;
    KVI_PtclSysPhys_PerlinCurv deep, wide, none;
    deep.octaves.value = 0xFFFFFFFFu;
    wide.cells.value = 0x7FFFFFFFu;
    none.cells.value = 0;  // no cells: nothing to interpolate
    KVI_PtclSysPhys_Curves* all[] = {&line, &fractal, &deep, &wide, &none};
    for (KVI_PtclSysPhys_Curves* c : all) {
        ParticleList parents = Parents(1);
        c->SpawnFor(parents);
        ASSERT_EQ(c->stripes.size(), 1u);
        // The stripe and its points object still exist, with an empty list, so code that walks the
        // stripes needs no null check for this case.
        EXPECT_TRUE(c->stripes[0].points->particles.empty());
        // There is no expectation after this call: it checks that a step copes with a stripe that
        // has no points.
        c->Advance(0.0f, 0.1f);
    }
}

TEST(CurveArchive, EachCurveClassReadsBackWhatItStores) {
    KVI_PtclSysPhys_LineCurv line;
    line.pointCount.value = 7;
    line.spin.spinMode.value = 2;
    line.spin.spinSpeed.value.SetValue(80u);
    line.widthGroup.value.SetValue(9u);
    line.endGroup.spread.SetValue(30u);
    KVI_PtclSysPhys_FractalCurv fractal;
    fractal.levels.value = 3;
    fractal.amplitude.SetValue(75u);
    fractal.opacityGroup.value.SetValue(4u);
    KVI_PtclSysPhys_PerlinCurv noise;
    // The noise settings differ from the defaults of 5 points, 2 octaves, 1 cell and speed 50, so
    // a field that is skipped on reading shows up as a wrong value.
    noise.pointCount.value = 2;
    noise.amplitude.value.SetValue(120u);
    noise.octaves.value = 3;
    noise.cells.value = 2;
    noise.speed.SetValue(10u);
    noise.scroll.SetValue(40u);
    auto* ramp = new KVI_VGraph_Line();
    // A graph that isn't constant makes the samples below tell something: it falls from 1 to 0.5,
    // giving 0.85 at 0.3 and 0.6 at 0.8.
    ramp->SetPoints({{0.0f, 1.0f}, {1.0f, 0.5f}});
    noise.scaleGroup.graph.SetValue(VX_SafePtr<KVI_VGraph>(ramp));

    for (KVI_PtclSys_Physics* original :
         std::initializer_list<KVI_PtclSys_Physics*>{&line, &fractal, &noise}) {
        scene_test::Recording rec;
        original->Store(rec.archive);
        // A marker behind the object. Reading it back shows that the reader took exactly as many
        // bytes as Store wrote.
        rec.writer.Int(0x77);
        scene_test::Reading r(rec.Bytes());
        std::unique_ptr<KVI_PtclSys_Physics> back(r->ReadPhysics());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(r->ReadInt(), 0x77);
        EXPECT_EQ(typeid(*back), typeid(*original));
        auto* a = static_cast<KVI_PtclSysPhys_Curves*>(original);
        auto* b = static_cast<KVI_PtclSysPhys_Curves*>(back.get());
        EXPECT_EQ(b->spin.spinMode.value, a->spin.spinMode.value);
        EXPECT_EQ(b->spin.spinSpeed.value.value, a->spin.spinSpeed.value.value);
        const GraphSpreadParams* groups[][2] = {{&a->scaleGroup, &b->scaleGroup},
                                                {&a->widthGroup, &b->widthGroup},
                                                {&a->opacityGroup, &b->opacityGroup},
                                                {&a->startGroup, &b->startGroup},
                                                {&a->endGroup, &b->endGroup}};
        for (auto& g : groups) {
            EXPECT_EQ(g[1]->value.value, g[0]->value.value);
            EXPECT_EQ(g[1]->spread.value, g[0]->spread.value);
            // The graph read back is a different object, so the two are compared by their values
            // at a few places.
            for (float x : {0.0f, 0.3f, 0.8f})
                EXPECT_FLOAT_EQ(g[1]->graph.value->Evaluate(x), g[0]->graph.value->Evaluate(x));
        }
    }
    // The loop above compares only what the three classes share. The noise curve is stored once
    // more to check the fields of its own.
    scene_test::Recording rec;
    noise.Store(rec.archive);
    scene_test::Reading r(rec.Bytes());
    std::unique_ptr<KVI_PtclSys_Physics> back(r->ReadPhysics());
    auto* n = dynamic_cast<KVI_PtclSysPhys_PerlinCurv*>(back.get());
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->pointCount.value, 2u);
    EXPECT_EQ(n->amplitude.value.value, 120u);
    // Raw 120 stands for 0.24, a factor of 0.002. Below, raw speed 10 gives 0.5 and raw scroll 40
    // gives 0.4.
    EXPECT_FLOAT_EQ(n->amplitude.value.Derived(), 0.24f);
    EXPECT_EQ(n->octaves.value, 3u);
    EXPECT_EQ(n->cells.value, 2u);
    EXPECT_FLOAT_EQ(n->speed.Derived(), 0.5f);
    EXPECT_FLOAT_EQ(n->scroll.Derived(), 0.4f);
}

TEST(CurveArchive, OlderNoiseAndCurveVersionsReadTheirOwnFields) {
    // Version 2: the amplitude as one raw value; no octaves, cells or speed. Curves version 1:
    // no start and end groups.
    tools::ArchiveWriter w;
    w.Header("KVI_PtclSysPhys_PerlinCurv", 2).UInt(6).UInt(90);
    w.Header("KVI_PtclSysPhys_Curves", 1).Int(1).Int(1).UInt(20).UInt(10).Int(1).UInt(45).UInt(5);
    // Group g gets value 2 + g and spread g, so two groups read in the wrong order would show.
    for (unsigned g = 0; g < 3; ++g)
        w.Header("KVI_VGraph_Const", 1).Header("KVI_VGraph", 1).UInt(2 + g).UInt(g);
    w.Header("KVI_PtclSysPhys_PntStripes", 1).Header("KVI_PtclSys_Physics", 2).WString("");
    scene_test::Reading r(w);
    std::unique_ptr<KVI_PtclSys_Physics> back(r->ReadPhysics());
    auto* n = dynamic_cast<KVI_PtclSysPhys_PerlinCurv*>(back.get());
    ASSERT_NE(n, nullptr);
    // Nothing may be left over, or an older section would have been read with too few fields.
    EXPECT_EQ(r->Remaining(), 0u);
    EXPECT_EQ(n->pointCount.value, 6u);
    EXPECT_EQ(n->amplitude.value.value, 90u);
    // The stream has no octaves or speed, so the defaults 2 and 50 must survive the load.
    EXPECT_EQ(n->octaves.value, 2u);
    EXPECT_EQ(n->speed.value, 50u);
    EXPECT_EQ(n->spin.directionMode.value, 1);
    EXPECT_FLOAT_EQ(n->spin.spinSpeed.value.Derived(), 1.0f);
    // A raw spread of 10 becomes 1 - 10 / 100 = 0.9 for the speed, while the start angle's spread
    // of 5 further down stays 5.
    EXPECT_FLOAT_EQ(n->spin.spinSpeed.spread.Derived(), 0.9f);
    EXPECT_EQ(n->spin.spinMode.value, 1);
    EXPECT_FLOAT_EQ(n->spin.startAngle.value.Derived(), 45.0f);
    EXPECT_FLOAT_EQ(n->spin.startAngle.spread.Derived(), 5.0f);
    EXPECT_EQ(n->scaleGroup.value.value, 2u);
    EXPECT_EQ(n->widthGroup.value.value, 3u);
    EXPECT_EQ(n->opacityGroup.value.value, 4u);
    EXPECT_EQ(n->opacityGroup.spread.value, 2u);
    EXPECT_EQ(n->startGroup.value.value, 1u);  // default kept
    // The groups in the stream carry KVI_VGraph_Const graphs, so a KVI_VGraph_Line here shows that
    // the start group was left as constructed.
    EXPECT_NE(dynamic_cast<KVI_VGraph_Line*>(n->startGroup.graph.value.Get()), nullptr);
}
