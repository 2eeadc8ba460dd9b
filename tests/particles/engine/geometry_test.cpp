/*
 * Checks the geometries that create and move particles: their envelopes and transform chain, the
 * direct geometries, the timed, perspective and path emitters, and their archive sections. A test
 * sets raw parameters, lets SpawnFor or Emit create particles for a parent, steps them with
 * UpdateParticles and compares positions, velocities or counts with hand-worked values. Emitters
 * take their clock from the parent's age, which several tests set themselves. Particles share the
 * transforms of their geometry and keep their own drawn values beside them, so the number and
 * order of random draws is checked too.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine_support.h"
#include "particles/engine/KVI_PSGeomEmit_Perspective.h"
#include "particles/engine/KVI_PSGeometry_Direct.h"
#include "particles/engine/KVI_PSGeometry_Emitter.h"
#include "particles/engine/KVI_PSGeometry_Line.h"
#include "particles/engine/PtclTr_Motion.h"
#include "scene/DX_SmartPnt.h"
#include "scene/VX_IOF_Archive.h"
#include "tests/scene/RecordingStream.h"

using namespace engine_test;

namespace {

constexpr float Pi = 3.14159265f;

// The holder takes over the new particle. It is made without a parent of its own, so the position
// given is already its place in the scene.
ParticleHolder Parent(float x = 0.0f, float y = 0.0f) {
    return ParticleHolder(new TransformParticle(D3DXVECTOR3(x, y, 0.0f)));
}

// The generator's state after n more draws from `state`.
std::uint32_t After(std::uint32_t state, int n) {
    // Repeats the step of the generator behind platform::RandState, one per draw. Comparing states
    // thus counts the draws of a call: one draw more or fewer gives another state.
    for (int i = 0; i < n; ++i) state = state * 214013u + 2531011u;
    return state;
}

// Inserts the two points in order, start first, since the emitters ride from the first point to
// the last. Rebuild comes after both are in, so that the path's samples and length cover the whole
// line.
void StraightPath(SplinePath& path, float x0, float y0, float x1, float y1) {
    DX_SmartPnt a, b;
    a.value = D3DXVECTOR3(x0, y0, 0.0f);
    b.value = D3DXVECTOR3(x1, y1, 0.0f);
    path.InsertPoint(a, nullptr);
    path.InsertPoint(b, nullptr);
    path.Rebuild();
}

// The figure takes over the new rectangle; the returned pointer is a view for further settings and
// lasts as long as the figure holds it. A size of 0 x 0 makes an emitter start its particles at
// one point.
KVI_VFigure_Rect* RectFigure(KVI_CustomFigure& figure, unsigned w, unsigned h) {
    auto* rect = new KVI_VFigure_Rect();
    rect->width.value = w;
    rect->height.value = h;
    figure.SetFigure(VX_SafePtr<KVI_VFigure>(rect), nullptr);
    return rect;
}

}  // namespace

// The envelope rises from the start level to full, holds, and falls to the end level, and the
// result is multiplied by the level in entry 6. With a fade-in end of 0.2, x = 0.1 is half way up
// and gives 0.5; with a fade-out start of 0.8, x = 0.9 is half way down, (1 - 0.9) / 0.2 = 0.5.
TEST(GeometryBase, EnvelopesRiseHoldAndFallOverTheParentsLife) {
    PercentParams7 e;
    UseAsEnvelope(e);
    // As set up by UseAsEnvelope the curve is flat at 1 over the whole life, ends included.
    for (float x : {0.0f, 0.3f, 1.0f}) EXPECT_FLOAT_EQ(EnvelopeAt(e, x), 1.0f);
    e[1].SetValue(20u);  // fade-in end 0.2, start level 0
    e[2].SetValue(80u);  // fade-out start 0.8, end level 0
    const struct {
        float x, expected;
    } cases[] = {{0.0f, 0.0f}, {0.1f, 0.5f}, {0.5f, 1.0f}, {0.9f, 0.5f}, {1.0f, 0.0f}};
    for (const auto& c : cases) EXPECT_NEAR(EnvelopeAt(e, c.x), c.expected, 1e-5f) << c.x;
    e[6].SetValue(2u);  // level 2 doubles every value
    for (const auto& c : cases) EXPECT_NEAR(EnvelopeAt(e, c.x), 2.0f * c.expected, 1e-5f);
    e[4].SetValue(50u);  // start level 0.5
    // The level applies to the start level as well: 0.5 * 2 = 1.
    EXPECT_NEAR(EnvelopeAt(e, 0.0f), 1.0f, 1e-5f);
    // A fade-out that starts at the very end never divides by zero.
    e[2].SetValue(100u);
    EXPECT_TRUE(std::isfinite(EnvelopeAt(e, 1.5f)));
}

// Other code finds transforms and their values by position, so the order of the chain matters:
// jitter control, jitter updater, four oscillators at 2 to 5, then the spin at 6. Putting a
// transform in between would shift the indices used here and in the emitter tests.
TEST(GeometryBase, TheStandardChainInOrderWithItsDrawsAndSpriteCells) {
    KVI_PSGeometry_Point geometry;
    const std::uint32_t before = platform::RandState();
    ParticleHolder p = geometry.NewParticle(ParticleHolder());
    // Two for the constructor, two for the cell, a phase and a noise seed per oscillation, three
    // for the spin.
    EXPECT_EQ(platform::RandState(), After(before, 2 + 2 + 4 * 2 + 3));
    ASSERT_EQ(p->transforms.size(), 7u);
    EXPECT_NE(dynamic_cast<PtclTr_JitterCtrl*>(p->transforms[0].Get()), nullptr);
    EXPECT_NE(dynamic_cast<PtclTr_JitterUpdater*>(p->transforms[1].Get()), nullptr);
    const int fields[] = {FloatScale, FloatOpacity, FloatForwardOffset, FloatLateralOffset};
    for (int i = 0; i < 4; ++i) {
        auto* o = dynamic_cast<PtclTr_Oscilator*>(p->transforms[std::size_t(2 + i)].Get());
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->harmonic.index, fields[i]);
        // Scale and opacity are multiplied, so they rest at 1; the two offsets are added and rest
        // at 0.
        EXPECT_EQ(o->harmonic.base, i < 2 ? 1.0f : 0.0f);
        // Its phase and noise seed are the particle's, beside it.
        const auto* v = static_cast<const OscillationValues*>(p->ValuesOf(std::size_t(2 + i)));
        ASSERT_NE(v, nullptr);
        const float phase = v->phase;
        EXPECT_GE(phase, 0.0f);
        EXPECT_LE(phase, 2.0f * Pi);
    }
    EXPECT_NE(dynamic_cast<PtclTr_StandardSpin*>(p->transforms[6].Get()), nullptr);
    EXPECT_EQ(geometry.particles.size(), 1u);
    // Entries 0 and 1 of the sprite cell are its width and height as fractions of the sheet, and 2
    // and 3 its left and top. A single cell covers the whole sheet.
    EXPECT_EQ(p->spriteCell[0], 1.0f);
    EXPECT_EQ(p->spriteCell[2], 0.0f);

    geometry.SetCells(4, 2);
    for (int i = 0; i < 20; ++i) geometry.NewParticle(ParticleHolder());
    // The loop also covers the particle made before SetCells, so a new grid has to reach existing
    // particles and not just those made later.
    for (const auto& q : geometry.particles) {
        EXPECT_FLOAT_EQ(q->spriteCell[0], 0.25f);
        EXPECT_FLOAT_EQ(q->spriteCell[1], 0.5f);
        // Scaled by the number of columns and rows, the corner has to be a whole number, 0 to 3
        // across and 0 or 1 down; anything else would cut through two cells.
        const float left = q->spriteCell[2] * 4.0f, top = q->spriteCell[3] * 2.0f;
        EXPECT_EQ(left, std::floor(left));
        EXPECT_LT(left, 4.0f);
        EXPECT_TRUE(top == 0.0f || top == 1.0f);
    }
    // A sheet of no columns or rows is held at one cell.
    geometry.SetCells(0, -3);
    EXPECT_EQ(geometry.columns, 1);
    EXPECT_EQ(geometry.rows, 1);
    for (const auto& q : geometry.particles) EXPECT_EQ(q->spriteCell[0], 1.0f);
    // The list is looked at after an update has followed KillAll, the step that lets dead
    // particles leave it.
    geometry.KillAll();
    geometry.UpdateParticles(0.1f);
    EXPECT_TRUE(geometry.particles.empty());
}

// The oscillator and the jitter updater hold pointers to their parameter groups and read them when
// applied. That is why the test can change the mode after constructing the oscillator and see the
// change in the next Apply.
TEST(GeometryBase, OscillatorsFollowTheirGroupsModeAndJitterScalesByTheParameter) {
    OscillationParams group;
    group.frequency.SetValue(10u);   // 1 radian per second
    group.amplitude.SetValue(100u);  // 0.5
    PtclTr_Oscilator o(FloatOpacity, &group, 1.0f, 0.0f);
    TransformParticle p;
    o.Apply(Pi, p);  // mode 0: nothing
    EXPECT_EQ(p.opacity, 1.0f);
    group.mode.value = 1;
    // Two steps of pi have been passed in by now, yet the result has to be that of half a cycle
    // and not of a full one. The full raw amplitude takes the opacity all the way down to 0.
    o.Apply(Pi, p);  // cos(pi) = -1: factor 0
    EXPECT_NEAR(p.opacity, 0.0f, 1e-5f);
    group.mode.value = 2;
    p.opacity = 1.0f;
    o.Apply(0.3f, p);
    EXPECT_NE(p.opacity, 1.0f);

    KVI_JitterParam alpha;
    // Configured with slope -0.01 and offset 1.0, raw 20 becomes 1.0 - 0.01 * 20 = 0.8.
    alpha.Configure(-0.01f, 1.0f, 20u);  // 0.8
    alpha.jitter.SetValue(50u);           // s = 0.5
    PtclTr_JitterUpdater j(FloatOpacity, &alpha);
    TransformParticle q;
    q.random[2] = 0.5f;
    j.Apply(0.0f, q);
    // The spread factor is 0.5 + 0.5 * 0.5 = 0.75, so the opacity ends at 0.6. The random number
    // used for the opacity is entry 2 of the particle's random values.
    EXPECT_FLOAT_EQ(q.opacity, 0.75f * 0.8f);
}

TEST(GeometryBase, AParticleOfThePlanMovesAsOneWithTransformsOfItsOwn) {
    // The same draws, once into a particle of the geometry's plan and once into transforms of a
    // particle's own, in every oscillation mode, spinning: the two particles stay alike.
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        KVI_PSGeometry_Point geometry;
        for (OscillationParams* g : {&geometry.sizeOscillation, &geometry.opacityOscillation,
                                     &geometry.forwardOscillation, &geometry.lateralOscillation}) {
            g->mode.value = mode;
            g->frequency.SetValue(30u);
            g->amplitude.SetValue(80u);
        }
        geometry.spin.spinMode.value = 2;
        geometry.spin.directionMode.value = 2;
        geometry.size.spread.SetValue(40u);
        // The same seed before both set-ups makes the draws equal; any difference later then comes
        // from the way the transforms are held and not from chance.
        platform::SeedRand(77u);
        ParticleHolder planned = geometry.NewParticle(ParticleHolder());
        const std::uint32_t after = platform::RandState();
        platform::SeedRand(77u);
        // Constructed after the reseeding, because the constructor itself draws two values.
        // Declared earlier, it would put the two sequences out of step.
        TransformParticle own;
        geometry.SetupParticle(own);
        EXPECT_EQ(platform::RandState(), after);
        own.position = planned->position;
        // Makes sure that two different things are compared: the planned particle uses the
        // geometry's transforms, this one has objects of its own.
        ASSERT_NE(planned->transforms[2].Get(), own.transforms[2].Get());
        for (int step = 0; step < 30; ++step) {
            planned->Update(0.05f);
            own.Update(0.05f);
        }
        // Compared exactly and without a tolerance: both ways have to do the same arithmetic in
        // the same order over the 30 steps.
        EXPECT_EQ(planned->scale, own.scale);
        EXPECT_EQ(planned->opacity, own.opacity);
        EXPECT_EQ(planned->forwardOffset, own.forwardOffset);
        EXPECT_EQ(planned->lateralOffset, own.lateralOffset);
        EXPECT_TRUE(planned->orientation == own.orientation);
        // In modes 1 and 2 the scale must have left 1, so the equalities above do not hold merely
        // because nothing moved.
        if (mode != 0) {
            EXPECT_NE(planned->scale, 1.0f);
        }
    }
}

// A point with a parent copies the parent's life, is placed relative to it and dies with it.
// Without a parent the life stays at 0 and the point remains.
TEST(DirectGeometries, APointFollowsItsParentsLifeWhenThereIsOne) {
    KVI_PSGeometry_Point geometry;
    geometry.sizeEnvelope[1].SetValue(50u);  // rises over the first half of the parent's life
    geometry.position.value = D3DXVECTOR3(5.0f, 0.0f, 0.0f);
    ParticleHolder parent = Parent(100.0f, 100.0f);
    parent->life = 0.25f;
    parent->direction = D3DXVECTOR3(1.0f, 0.0f, 0.0f);
    ParticleList made = geometry.SpawnFor(parent);
    ASSERT_EQ(made.size(), 1u);
    TransformParticle& p = *made[0];
    EXPECT_EQ(p.flags, std::uint32_t(ParticleRelativeToParent | ParticleDiesWithParent));
    // The seven standard transforms, then InheritAge at index 7 and three more. The orphan below
    // has 10, as it has no parent to take an age from.
    ASSERT_EQ(p.transforms.size(), 11u);
    EXPECT_NE(dynamic_cast<PtclTr_InheritAge*>(p.transforms[7].Get()), nullptr);
    geometry.UpdateParticles(0.1f);
    // The life is the parent's 0.25 and does not depend on the 0.1 s just passed.
    EXPECT_FLOAT_EQ(p.life, 0.25f);
    ExpectNear(p.WorldPosition(), D3DXVECTOR3(105.0f, 100.0f, 0.0f));
    // scale: jitter (size value 0 by default) would hide it, so look at the envelope alone.
    EXPECT_NEAR(EnvelopeAt(geometry.sizeEnvelope, p.life), 0.5f, 1e-5f);

    ParticleList orphan = geometry.SpawnFor(ParticleHolder());
    ASSERT_EQ(orphan[0]->transforms.size(), 10u);
    geometry.UpdateParticles(0.5f);
    EXPECT_EQ(orphan[0]->life, 0.0f);
    // Marking the parent dead is enough: the next update removes its point and leaves the orphan
    // as the single particle in the list.
    parent->flags |= ParticleDead;
    geometry.UpdateParticles(0.1f);
    ASSERT_EQ(geometry.particles.size(), 1u);
    EXPECT_EQ(geometry.particles[0].Get(), orphan[0].Get());
}

// The trace lays points behind a moving parent. The newest point, the head, is moved along until
// the parent is 10 units or more from the point before it; then the head stays and a new one
// begins. At 3 units a step the head slides to 3, 6 and 9, and at 12 a new one starts.
TEST(DirectGeometries, TracePointsAreUnderTenUnitsApartAndTheHeadSlidesWithTheParent) {
    KVI_PSGeometry_Trace trace;
    ParticleHolder parent = Parent();
    parent->velocity = D3DXVECTOR3(30.0f, 0.0f, 0.0f);
    for (int i = 0; i < 40; ++i) {
        parent->position.x = 3.0f * float(i);
        trace.Emit(0.1f, parent);
    }
    // Moving 3 units a step, a point stays where it last slid (9 units on) once the parent is 10
    // or more from the point before it: points at 0, 9, 18 ... 108 and the head at 117.
    const ParticleList& points = trace.particles;
    // The parent ends at 39 * 3 = 117. Points at 0 to 108 in steps of 9 are 13, and the head makes
    // 14.
    ASSERT_EQ(points.size(), 14u);
    for (std::size_t i = 1; i + 1 < points.size(); ++i) {
        const float gap = points[i]->position.x - points[i - 1]->position.x;
        EXPECT_FLOAT_EQ(gap, 9.0f);
        // The sprite cell's width entry holds the distance to the previous point instead of a
        // fraction of a sheet.
        EXPECT_FLOAT_EQ(points[i]->spriteCell[0], gap);
    }
    // The head sits on the parent with its distance to the point before it.
    const TransformParticle& head = *points.back();
    EXPECT_FLOAT_EQ(head.position.x, 117.0f);
    EXPECT_FLOAT_EQ(head.spriteCell[0], 117.0f - points[points.size() - 2]->position.x);
    ExpectNear(head.direction, D3DXVECTOR3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(head.transforms.size(), 1u);  // its life only: no standard chain

    // A parent that stands still keeps two points, which die together after 2 s.
    KVI_PSGeometry_Trace still;
    ParticleHolder resting = Parent(50.0f, 50.0f);
    for (int i = 0; i < 5; ++i) still.Emit(0.1f, resting);
    EXPECT_EQ(still.particles.size(), 2u);
    EXPECT_EQ(still.particles[1]->spriteCell[0], 0.0f);
    // 21 steps make 2.1 s, one step past the 2 s lifetime, so rounding in the summed age cannot
    // leave a point alive.
    for (int i = 0; i < 21; ++i) still.UpdateParticles(0.1f);
    EXPECT_TRUE(still.particles.empty());
    // With the list empty the trace starts over: the first call gives one point, and a second
    // point would come with the next call.
    still.Emit(0.1f, resting);
    EXPECT_EQ(still.particles.size(), 1u);
}

// A swarm spreads its count of particles over width x height around the parent, so the local
// positions lie within half of each size. Its motion is the last transform in the chain.
TEST(DirectGeometries, ASwarmScattersOverItsAreaAndStaysNearIt) {
    KVI_PSGeometry_Swarm swarm;
    ParticleHolder parent = Parent(400.0f, 300.0f);
    EXPECT_TRUE(swarm.SpawnFor(parent).empty());  // count 0
    swarm.count.value = 30;
    swarm.width.value = 200;
    swarm.height.value = 100;
    swarm.speedFactor.SetValue(25u);  // 1.0
    swarm.changeRate.SetValue(50u);
    swarm.steeringTime.SetValue(10u);
    ParticleList made = swarm.SpawnFor(parent);
    ASSERT_EQ(made.size(), 30u);
    for (const auto& p : made) {
        EXPECT_LE(std::fabs(p->position.x), 100.0f);
        EXPECT_LE(std::fabs(p->position.y), 50.0f);
        EXPECT_EQ(p->flags, std::uint32_t(ParticleRelativeToParent | ParticleDiesWithParent));
        EXPECT_NE(dynamic_cast<PtclTr_Brownian*>(p->transforms.back().Get()), nullptr);
    }
    // Flying for 20 s at up to 100 units per second, every particle is turned back each time it
    // leaves the area: none is ever far outside it.
    float farthest = 0.0f;
    // 400 steps of 0.05 s are the 20 s. Just the x distance beyond the half width of 100 is
    // followed, and the limit of 60 below leaves room for the overshoot while a particle is
    // turning back.
    for (int step = 0; step < 400; ++step) {
        swarm.UpdateParticles(0.05f);
        for (const auto& p : swarm.particles)
            farthest = std::max(farthest, std::fabs(p->position.x) - 100.0f);
    }
    EXPECT_LT(farthest, 60.0f);
    // The world position minus the particle's own position has to be the parent's place: positions
    // in the swarm stay relative even after the long flight.
    ExpectNear(swarm.particles[0]->WorldPosition() - swarm.particles[0]->position,
               D3DXVECTOR3(400.0f, 300.0f, 0.0f));
}

// A group makes rows x columns particles on the grid of its figure, row by row, and gives them
// oscillation phases from their grid place instead of random ones. Zero rows or columns give no
// particles.
TEST(DirectGeometries, AGroupLaysItsGridWithTheWavePhases) {
    KVI_PSSource_Group group;
    RectFigure(group.figure, 300, 200);
    ParticleHolder parent = Parent();
    group.rowCount.value = 0;
    group.columnCount.value = 3;
    EXPECT_TRUE(group.SpawnFor(parent).empty());
    group.rowCount.value = 2;
    group.rowPhaseSpan.SetValue(180u);
    group.columnPhaseSpan.SetValue(90u);
    group.sizeOscillation.mode.value = 1;
    const std::uint32_t before = platform::RandState();
    ParticleList made = group.SpawnFor(parent);
    // No phase draws: constructor 2, cell 2, four noise seeds, spin 3 per particle.
    EXPECT_EQ(platform::RandState(), After(before, 6 * (2 + 2 + 4 + 3)));
    ASSERT_EQ(made.size(), 6u);
    // The row span of 180 degrees over 2 rows adds pi / 2 per row, and the column span of 90
    // degrees over 3 columns adds pi / 6 per column. Particle 4, in row 1 and column 1, gets pi /
    // 2 + pi / 6 = 2 pi / 3.
    const float phases[] = {0.0f, Pi / 6, Pi / 3, Pi / 2, 2 * Pi / 3, 5 * Pi / 6};
    for (std::size_t d = 0; d < 6; ++d) {
        // Chain places 2 to 5 are the four oscillators. All of them get the phase of the grid
        // place, also those whose group is switched off.
        for (std::size_t k = 2; k < 6; ++k) {
            ASSERT_NE(dynamic_cast<PtclTr_Oscilator*>(made[d]->transforms[k].Get()), nullptr);
            const auto* o = static_cast<const OscillationValues*>(made[d]->ValuesOf(k));
            ASSERT_NE(o, nullptr);
            const float phase = o->phase;
            EXPECT_NEAR(phase, phases[d], 1e-5f) << d;
        }
        D3DXVECTOR3 cell;
        group.figure.value->GridPoint(&cell, int(d), 2, 3);
        ExpectNear(made[d]->position, cell);
    }
}

// EmissionCount tells how many particles fall due in a step that starts at the given age. Within a
// period of duration + pause they are due at multiples of duration / count. With 5 in 1 s the
// interval is 0.2 s, so a step of 0.05 from 0.15 reaches 0.2 and gives one, while the same step
// from 0.10 ends at 0.15 and gives none.
TEST(TimedEmitters, TheEmissionCountTable) {
    const struct {
        unsigned count;
        float duration, pause, delay, step, age;
        int expected;
    } cases[] = {
        {5, 1, 0, 0, 0.05f, 0.15f, 1},   // the step ends on a multiple of the interval
        {5, 1, 0, 0, 0.05f, 0.10f, 0},
        {5, 1, 0, 0, 0.05f, 0.00f, 0},
        {5, 1, 0, 0, 0.20f, 0.00f, 1},
        {5, 1, 0, 0, 3.00f, 0.50f, 3},   // up to the count, not three periods' worth
        {4, 2, 0, 0, 0.20f, 0.90f, 1},
        {5, 1, 1, 0, 0.10f, 1.50f, 0},   // in the pause
        {5, 1, 1, 0, 0.10f, 2.15f, 1},   // the next period
        {5, 1, 0, 1, 0.10f, 0.50f, 0},   // before the delay
        {5, 1, 0, 1, 0.10f, 1.15f, 1},
        {0, 1, 0, 0, 1.00f, 0.50f, 0},   // no count
        {5, 0, 0, 0, 1.00f, 0.50f, 0},   // no emission time
        {5, 0, 1, 0, 1.00f, 0.50f, 0},
        {5, -1, 0, 0, 1.00f, 0.50f, 0},
        {5, 1, -3, 0, 0.20f, 0.50f, 1},  // a pause below zero counts as none
        {4000000000u, 1, 0, 0, 1.0f, 0.0f, int(MaxParticlesPerCall)},
    };
    // One emitter serves the whole table, as every row sets the four fields the rows differ in;
    // the count follows from those fields and the two arguments.
    KVI_PSGeomEmit_Sector emitter;
    for (const auto& c : cases) {
        emitter.count.value = c.count;
        emitter.duration.value = c.duration;
        emitter.pause.value = c.pause;
        emitter.delay.value = c.delay;
        EXPECT_EQ(emitter.EmissionCount(c.step, c.age), c.expected)
            << c.count << " " << c.duration << " " << c.pause << " " << c.delay << " " << c.step
            << " " << c.age;
    }
    emitter.count.value = 5;
    // A duration that is not a number has to be treated as no emission time: compared with zero it
    // is neither greater nor smaller, so a plain test for <= 0 would let it through.
    emitter.duration.value = std::nanf("");
    EXPECT_EQ(emitter.EmissionCount(0.1f, 0.5f), 0);
}

// 80 steps of 0.05 s are 4 s. Without a pause that is four periods of 5 particles, 20 in all; with
// a pause of 1 s a period takes 2 s, and two of them give 10.
TEST(TimedEmitters, OverASimulatedClockFivePerSecondAndSilentInThePause) {
    for (float pauseTime : {0.0f, 1.0f}) {
        KVI_PSGeomEmit_Sector emitter;
        emitter.pause.value = pauseTime;
        ParticleHolder parent = Parent();
        int total = 0, firstSecond = 0;
        for (int i = 0; i < 80; ++i) {
            // Nothing updates the parent here, so the test advances its age by hand. The age is
            // the emitter's clock; left at 0, the same step would be asked for again and again.
            parent->age = 0.05f * float(i);
            const int n = int(emitter.Emit(0.05f, parent).size());
            EXPECT_LE(n, 1);
            total += n;
            if (i < 20) firstSecond += n;
        }
        EXPECT_EQ(firstSecond, 5);
        EXPECT_EQ(total, pauseTime == 0.0f ? 20 : 10);
        // No UpdateParticles call is made in between, so no particle has aged or been removed and
        // the list holds the full total.
        EXPECT_EQ(emitter.particles.size(), std::size_t(total));
    }
}

TEST(TimedEmitters, RelativeParticlesMoveWithTheirParentAndOthersStayInTheScene) {
    for (int relative : {0, 1}) {
        KVI_PSGeomEmit_Sector emitter;
        emitter.relative.value = relative;
        emitter.position.value = D3DXVECTOR3(10.0f, 0.0f, 0.0f);
        emitter.count.value = 1;
        // A figure without extent, so the start is exactly the parent's place plus the emitter's
        // position: 100 + 10 = 110.
        RectFigure(emitter.figure, 0, 0);
        ParticleHolder parent = Parent(100.0f, 50.0f);
        ParticleList made = emitter.Emit(1.0f, parent);
        ASSERT_EQ(made.size(), 1u);
        ExpectNear(made[0]->WorldPosition(), D3DXVECTOR3(110.0f, 50.0f, 0.0f));
        // The parent moves by 200 after the birth. A relative particle follows to 310, the other
        // keeps the place it was born at.
        parent->position = D3DXVECTOR3(300.0f, 50.0f, 0.0f);
        ExpectNear(made[0]->WorldPosition(),
                   relative ? D3DXVECTOR3(310.0f, 50.0f, 0.0f) : D3DXVECTOR3(110.0f, 50.0f, 0.0f));
        // Lifetime, chain, forces, kinematics, the two birth factors.
        ASSERT_EQ(made[0]->transforms.size(), 1u + 7u + 4u);
        EXPECT_NE(dynamic_cast<PtclTr_MaxAge*>(made[0]->transforms[0].Get()), nullptr);
        auto* factor = dynamic_cast<PtclTr_PrmMultiplicator*>(made[0]->transforms.back().Get());
        ASSERT_NE(factor, nullptr);
        EXPECT_EQ(factor->index, int(FloatOpacity));
    }
}

// Angles are measured with 90 degrees up the screen, which is -y, and a raw speed of 20 is 20
// units per second. With no sector width the directions are exact, not random, and can be compared
// directly.
TEST(TimedEmitters, SectorAndPointDirectionsAndTheForces) {
    KVI_PSGeomEmit_Sector sector;
    sector.sector.SetValue(90u);  // up the screen, no width
    sector.speed.SetValue(20u);
    sector.count.value = 3;
    ParticleHolder parent = Parent();
    for (const auto& p : sector.Emit(1.0f, parent)) {
        ExpectNear(p->direction, D3DXVECTOR3(0.0f, -1.0f, 0.0f));
        ExpectNear(p->velocity, D3DXVECTOR3(0.0f, -20.0f, 0.0f));
    }
    // The parent's orientation turns the emission (a quarter turn takes up the screen to +x).
    D3DXMatrixRotationZ(&parent->orientation, Pi / 2.0f);
    ParticleHolder older = Parent();
    older->orientation = parent->orientation;
    older->age = 0.0f;
    for (const auto& p : sector.Emit(1.0f, older)) ExpectNear(p->direction, D3DXVECTOR3(1.0f, 0.0f, 0.0f));

    ForceParams forces;
    forces.dragMode.value = 3;
    forces.gravityMode.value = 2;
    forces.gravity.SetValue(2u);  // 10 toward -y
    PtclTr_StandardForces f(&forces, nullptr);
    TransformParticle p;
    p.velocity = D3DXVECTOR3(4.0f, 2.0f, 0.0f);
    f.Apply(0.1f, p);
    // In drag mode 3 the drag is proportional to the velocity, here -0.5 * (4, 2), and gravity
    // mode 2 pulls toward -y.
    ExpectNear(p.acceleration, D3DXVECTOR3(-2.0f, -1.0f - 10.0f, 0.0f));
    forces.dragMode.value = 2;
    forces.gravityMode.value = 1;
    TransformParticle q;
    q.velocity = D3DXVECTOR3(3.0f, 4.0f, 0.0f);
    q.direction = D3DXVECTOR3(0.6f, 0.8f, 0.0f);
    f.Apply(0.1f, q);
    // In drag mode 2 the drag grows with the square of the speed, 0.01 * 5 * 5 = 0.25 against the
    // direction, and gravity mode 1 pulls toward +y. The sum is (-0.15, 9.8).
    ExpectNear(q.acceleration, D3DXVECTOR3(0.6f * -0.01f * 25.0f, 0.8f * -0.01f * 25.0f + 10.0f, 0.0f));

    KVI_PSGeomEmit_Point point;
    // With a figure of no size the particles start on one point, so their place gives no
    // direction; the direction must still have length 1 and the velocity the full speed of 10.
    auto* rect = RectFigure(point.figure, 0, 0);
    rect->offset.value = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    point.count.value = 4;
    point.inward.value = 1;
    point.speed.SetValue(10u);
    for (const auto& p2 : point.Emit(1.0f, Parent())) {
        EXPECT_NEAR(D3DXVec3Length(&p2->velocity), 10.0f, 1e-3f);
        const D3DXVECTOR3 back = p2->direction * -1.0f;
        EXPECT_NEAR(D3DXVec3Length(&back), 1.0f, 1e-4f);
    }
}

// The lifetime is transform 0 and the standard chain takes 1 to 7, so the circling motion sits at
// index 8, and its values under the same index. The centre is expected in scene coordinates, at
// the parent's place.
TEST(TimedEmitters, CircularParticlesCircleTheirEmissionPoint) {
    KVI_PSGeomEmit_Circular circular;
    RectFigure(circular.figure, 100, 100);
    circular.count.value = 5;
    circular.speed.SetValue(90u);
    ParticleHolder parent = Parent(200.0f, 200.0f);
    ParticleList made = circular.Emit(1.0f, parent);
    ASSERT_EQ(made.size(), 5u);
    for (const auto& p : made) {
        ASSERT_NE(dynamic_cast<PtclTr_Circular*>(p->transforms[8].Get()), nullptr);
        const auto* c = static_cast<const CircularValues*>(p->ValuesOf(8));
        ASSERT_NE(c, nullptr);
        ExpectNear(c->centre, D3DXVECTOR3(200.0f, 200.0f, 0.0f));
        const D3DXVECTOR3 r0 = p->position - c->centre;
        const float radius = D3DXVec3Length(&r0);
        // The velocity is tangential: its dot product with the radius is zero, so the particle
        // moves neither inward nor outward.
        EXPECT_NEAR(D3DXVec3Dot(&r0, &p->velocity), 0.0f, 1e-2f);
        // After 1 s of motion the radius has to be what it was. Steps along the tangent would let
        // it grow with each update, which the tolerance of 0.01 would not let pass.
        for (int i = 0; i < 5; ++i) p->Update(0.2f);
        const D3DXVECTOR3 r1 = p->position - c->centre;
        EXPECT_NEAR(D3DXVec3Length(&r1), radius, 1e-2f);
    }
}

// In this emitter a particle's velocity holds its place in the field: x across and y in depth, as
// fractions from -0.5 to 0.5. The position is worked out from them on update, which is why the
// tests compare against velocity.x and velocity.y.
TEST(PerspectiveEmitters, AFlatFieldIsARectangleAndATiltedOneNarrowsWithDepthInOrder) {
    KVI_PSGeomEmit_Field field;
    field.width.value = 400;
    field.depth.value = 200;
    field.position.value = D3DXVECTOR3(50.0f, 60.0f, 0.0f);
    field.count.value = 50;
    ParticleHolder parent = Parent();
    field.Emit(1.0f, parent);
    // An update of no duration works out the positions from the field coordinates without letting
    // time pass.
    field.UpdateParticles(0.0f);
    for (const auto& p : field.particles) {
        EXPECT_LE(std::fabs(p->position.x - 50.0f), 200.0f);
        EXPECT_LE(std::fabs(p->position.y - 60.0f), 100.0f);
        EXPECT_NEAR(p->position.x - 50.0f, 400.0f * p->velocity.x, 1e-3f);
    }
    field.tilt.SetValue(100u);  // T = 0: every particle on the centre line, sizes 2/3 to 2
    // Three more rounds of 50 bring the list to 200. After each one the list still has to be in
    // order of depth, so new particles are placed among the older ones and not just appended.
    for (int round = 0; round < 3; ++round) {
        // Age 0 and a step of 1 s cover one whole emission period, so each round gives the full
        // count of 50.
        parent->age = 0.0f;
        field.Emit(1.0f, parent);
        for (std::size_t i = 1; i < field.particles.size(); ++i)
            ASSERT_LE(field.particles[i - 1]->velocity.y, field.particles[i]->velocity.y);
    }
    EXPECT_EQ(field.particles.size(), 200u);
    for (const auto& p : field.particles) {
        // The transform is applied by hand to a scale of 1, which leaves the bare perspective
        // factor 1 / (1 + depth). Depth 0.5 gives 2/3 and depth -0.5 gives 2.
        PtclTr_PerspectiveField t(&field);
        p->scale = 1.0f;
        t.Apply(0.0f, *p);
        EXPECT_FLOAT_EQ(p->position.y, 60.0f);
        EXPECT_NEAR(p->scale, 1.0f / (1.0f + p->velocity.y), 1e-5f);
        EXPECT_GE(p->scale, 2.0f / 3.0f - 1e-5f);
        EXPECT_LE(p->scale, 2.0f + 1e-5f);
    }
    // A field of no size puts its particles on its position (no 0 / 0).
    KVI_PSGeomEmit_Field empty;
    empty.tilt.SetValue(50u);
    ParticleList made = empty.Emit(1.0f, Parent());
    empty.UpdateParticles(0.1f);
    for (const auto& p : made) EXPECT_TRUE(Finite(p->position));
}

// A stream starts its particles along the segment from start to end and blends their direction
// between the two ends. Start equal to end is the case without a length to divide by, tried first
// without perspective and then with it.
TEST(PerspectiveEmitters, StreamsFlowInTheBlendedDirectionAndSlowAwayFromTheirSegment) {
    KVI_PSGeomEmit_Stream stream;
    stream.start.value = D3DXVECTOR3(100.0f, 100.0f, 0.0f);
    stream.end.value = D3DXVECTOR3(100.0f, 100.0f, 0.0f);  // one point
    stream.speed.SetValue(50u);
    stream.count.value = 10;
    ParticleHolder parent = Parent();
    for (const auto& p : stream.Emit(1.0f, parent)) {
        ExpectNear(p->position, D3DXVECTOR3(100.0f, 100.0f, 0.0f));
        ExpectNear(p->direction, D3DXVECTOR3(1.0f, 0.0f, 0.0f));  // 0 degrees: +x
    }
    stream.UpdateParticles(0.5f);
    for (const auto& p : stream.particles) ExpectNear(p->velocity, D3DXVECTOR3(50.0f, 0.0f, 0.0f));
    // Switched on after the particles were emitted, which shows that the flow reads the emitter's
    // settings at each update and keeps no copy from birth.
    stream.perspective.value = 1;  // a segment of no length: k = 1
    stream.UpdateParticles(0.5f);
    for (const auto& p : stream.particles) {
        ExpectNear(p->velocity, D3DXVECTOR3(50.0f, 0.0f, 0.0f));
        EXPECT_TRUE(Finite(p->position));
    }

    // A vertical segment streaming right at the start and up-right at the end: with perspective
    // a particle far from the segment is slower and smaller than one near it.
    KVI_PSGeomEmit_Stream wide;
    wide.start.value = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    wide.end.value = D3DXVECTOR3(0.0f, 100.0f, 0.0f);
    wide.endDirection.SetValue(45u);
    wide.speed.SetValue(50u);
    wide.perspective.value = 1;
    // The flow is applied directly to two particles that differ in their distance from the
    // segment, so chance plays no part in the comparison.
    PtclTr_PerspectiveFlow flow(&wide, 1.0f);
    TransformParticle near, far;
    near.position = D3DXVECTOR3(1.0f, 50.0f, 0.0f);
    far.position = D3DXVECTOR3(60.0f, 50.0f, 0.0f);
    near.direction = far.direction = D3DXVECTOR3(1.0f, 0.0f, 0.0f);
    flow.Apply(0.1f, near);
    flow.Apply(0.1f, far);
    EXPECT_LT(far.velocity.x, near.velocity.x);
    EXPECT_LT(far.scale, near.scale);
    EXPECT_NEAR(near.scale, 1.0f - 0.01f * 1.0f, 1e-4f);  // dist = 1/100, q1 - q2 = 1
}

// A line particle lives until it reaches the end of the path. The lifetime of 0.1 s is set far
// below the 2 s ride, so an emitter that applied it would empty the list after a step or two.
TEST(PathEmitters, TheLineEmitterRidesThePathToItsEndWhateverTheLifetime) {
    KVI_PSGeomEmit_Line line;
    StraightPath(line.path, 0.0f, 0.0f, 200.0f, 0.0f);
    line.speed.SetValue(100u);
    line.lifetime.value = 0.1f;
    line.count.value = 1;
    ParticleHolder parent = Parent();
    ParticleList made = line.Emit(1.0f, parent);
    ASSERT_EQ(made.size(), 1u);
    ExpectNear(made[0]->position, D3DXVECTOR3(0.0f, 0.0f, 0.0f), 1e-3f);
    int steps = 0;
    // The limit of 100 steps ends the loop if the particle should fail to die; the check of steps
    // below then fails instead of the test hanging.
    while (!line.particles.empty() && steps < 100) {
        line.UpdateParticles(0.1f);
        ++steps;
    }
    EXPECT_GE(steps, 20);  // 2 s along 200 units, far past the 0.1 s lifetime
    // 200 units at 100 per second are 20 steps of 0.1 s; one more is allowed for rounding in the
    // summed distance.
    EXPECT_LE(steps, 21);
}

// Start places are spread over the length of the path. No particle may lie beyond 300, and out of
// 200 at least one has to lie beyond 250, which fails if just the first part of the path is used.
TEST(PathEmitters, ThePathEmitterUsesThePathsWholeLengthAndItsSector) {
    KVI_PSGeomEmit_Path path;
    StraightPath(path.path, 0.0f, 0.0f, 300.0f, 0.0f);
    EXPECT_NEAR(path.path.GetLength(), 300.0f, 1e-2f);
    path.count.value = 200;
    path.absolute.value = 1;
    path.sector.SetValue(90u);
    path.speed.SetValue(10u);
    ParticleList made = path.Emit(1.0f, Parent());
    float farthest = 0.0f;
    for (const auto& p : made) {
        farthest = std::max(farthest, p->position.x);
        EXPECT_LE(p->position.x, 300.0f + 1e-2f);
        ExpectNear(p->velocity, D3DXVECTOR3(0.0f, -10.0f, 0.0f));
    }
    EXPECT_GT(farthest, 250.0f);
    // Relative to the tangent: a quarter turn from +x along the path.
    path.absolute.value = 0;
    // The tangent of this path is +x, the direction of 0 degrees, so the relative setting is
    // expected to give the same direction up the screen as the absolute one.
    for (const auto& p : path.Emit(1.0f, Parent())) {
        ExpectNear(p->direction, D3DXVECTOR3(0.0f, -1.0f, 0.0f), 1e-3f);
    }
    // A path without samples starts everything at the cursor's place for distance 0.
    KVI_PSGeomEmit_Path empty;
    empty.count.value = 3;
    for (const auto& p : empty.Emit(1.0f, Parent())) EXPECT_TRUE(Finite(p->position));
}

// Works in two passes. The loop stores each geometry, reads it back and compares the class and the
// fields common to all of them; the round trips after it compare fields that belong to one class.
// A new geometry class needs an entry in the list to be covered.
TEST(GeometryArchive, EveryGeometryReadsBackWhatItStores) {
    KVI_PSGeometry_Point point;
    point.name = u"tip";
    point.position.value = D3DXVECTOR3(1.0f, 2.0f, 3.0f);
    point.size.value.SetValue(70u);
    point.sizeEnvelope[1].SetValue(30u);
    point.spin.spinMode.value = 1;
    KVI_PSGeometry_Trace trace;
    KVI_PSGeometry_Swarm swarm;
    swarm.count.value = 9;
    swarm.width.value = 33;
    KVI_PSSource_Group group;
    group.rowCount.value = 4;
    group.columnPhaseSpan.SetValue(45u);
    RectFigure(group.figure, 70, 80);
    KVI_PSGeomEmit_Point ePoint;
    ePoint.inward.value = 1;
    ePoint.forces.dragMode.value = 2;
    ePoint.lifetime.value = 3.5f;
    KVI_PSGeomEmit_Circular circular;
    circular.radialSpeed.SetValue(12u);
    KVI_PSGeomEmit_Sector sector;
    sector.sector.SetValue(45u);
    sector.sector.halfWidth.value = 20;
    KVI_PSGeomEmit_Rect rect;
    rect.mode.value = 1;
    KVI_PSGeomEmit_Field field;
    field.tilt.SetValue(25u);
    KVI_PSGeomEmit_Stream stream;
    stream.end.value = D3DXVECTOR3(5.0f, 6.0f, 7.0f);
    stream.endDirection.SetValue(30u);
    KVI_PSGeomEmit_Line line;
    StraightPath(line.path, 0.0f, 0.0f, 50.0f, 0.0f);
    KVI_PSGeomEmit_Path pathEmitter;
    StraightPath(pathEmitter.path, 0.0f, 0.0f, 80.0f, 10.0f);
    pathEmitter.absolute.value = 1;

    KVI_PtclSys_Geometry* all[] = {&point, &trace, &swarm, &group, &ePoint, &circular, &sector,
                                   &rect, &field, &stream, &line, &pathEmitter};
    for (KVI_PtclSys_Geometry* original : all) {
        scene_test::Recording rec;
        original->Store(rec.archive);
        // Written straight behind the geometry: it reads back as 0x31 if the reader took exactly
        // the bytes that Store wrote.
        rec.writer.Int(0x31);
        scene_test::Reading r(rec.Bytes());
        std::unique_ptr<KVI_PtclSys_Geometry> back(r->ReadGeometry());
        ASSERT_NE(back, nullptr) << typeid(*original).name();
        EXPECT_EQ(typeid(*back), typeid(*original));
        EXPECT_EQ(r->ReadInt(), 0x31) << typeid(*original).name();
        EXPECT_EQ(back->name, original->name);
        ExpectNear(back->position.value, original->position.value);
        EXPECT_EQ(back->size.value.value, original->size.value.value);
        EXPECT_EQ(back->sizeEnvelope[1].value, original->sizeEnvelope[1].value);
        // Entry 6 is the envelope's level. No test object changes it, so it has to come back as 1;
        // a 0 here would make the particles vanish.
        EXPECT_FLOAT_EQ(back->sizeEnvelope[6].Derived(), 1.0f);
        EXPECT_EQ(back->spin.spinMode.value, original->spin.spinMode.value);
    }
    // The geometry is returned after the archive it was read from is gone, so the checks below
    // also need it to stand on its own.
    auto roundTrip = [](const KVI_PtclSys_Geometry& g) {
        scene_test::Recording rec;
        g.Store(rec.archive);
        scene_test::Reading r(rec.Bytes());
        return std::unique_ptr<KVI_PtclSys_Geometry>(r->ReadGeometry());
    };
    auto s = roundTrip(swarm);
    // The static_casts rely on the loop above, which has already compared the classes read back
    // with those stored.
    EXPECT_EQ(static_cast<KVI_PSGeometry_Swarm&>(*s).count.value, 9u);
    EXPECT_EQ(static_cast<KVI_PSGeometry_Swarm&>(*s).width.value, 33u);
    auto g = roundTrip(group);
    auto& gg = static_cast<KVI_PSSource_Group&>(*g);
    EXPECT_EQ(gg.rowCount.value, 4u);
    // Stored as raw degrees and compared in radians, so the derived value has to be worked out
    // again after reading.
    EXPECT_FLOAT_EQ(gg.columnPhaseSpan.Derived(), 45.0f * 0.017453292f);
    EXPECT_EQ(static_cast<KVI_VFigure_Rect*>(gg.figure.value.Get())->height.value, 80u);
    auto e = roundTrip(ePoint);
    auto& ee = static_cast<KVI_PSGeomEmit_Point&>(*e);
    EXPECT_EQ(ee.inward.value, 1);
    EXPECT_EQ(ee.forces.dragMode.value, 2);
    EXPECT_FLOAT_EQ(ee.lifetime.value, 3.5f);
    auto st = roundTrip(stream);
    auto& ss = static_cast<KVI_PSGeomEmit_Stream&>(*st);
    ExpectNear(ss.end.value, D3DXVECTOR3(5.0f, 6.0f, 7.0f));
    // Compares a vector derived from the end direction of 30 degrees, so reading has to bring back
    // the angle and what follows from it.
    ExpectNear(ss.EndVector(), stream.EndVector());
    auto pe = roundTrip(pathEmitter);
    auto& pp = static_cast<KVI_PSGeomEmit_Path&>(*pe);
    EXPECT_EQ(pp.absolute.value, 1);
    // The length comes from the rebuilt path, about 80.6 for a line of 80 by 10, so reading the
    // points without rebuilding the path would show here.
    EXPECT_NEAR(pp.path.GetLength(), pathEmitter.path.GetLength(), 1e-3f);
    EXPECT_EQ(pp.path.stepsPerSegment, 30);
}

TEST(GeometryArchive, OldVersionsTakeTheirFiguresAndForceModesFromTheirOwnSections) {
    // Writes the two sections that end the emitter records below, the emitter's own and then that
    // of the geometry base. The order and type of each field are what the reader expects; a field
    // left out would shift the rest of the record.
    auto baseSections = [](tools::ArchiveWriter& w) {
        w.Header("KVI_PSGeometry_Emitter", 1);
        w.Float(2.0f).UInt(5).Float(1.0f).Float(0.0f).Float(0.0f).UInt(0).UInt(0).Int(0);
        w.Header("KVI_PtclSys_Geometry", 1).WString("").Vector3(0, 0, 0);
        for (int i = 0; i < 2; ++i) w.UInt(100).UInt(50).Long(0);
        w.UInt(0).UInt(0).UInt(0).UInt(0);
        // Two envelopes, each a Long followed by seven raw values in the order of PercentParams7:
        // fade-in end 0 at entry 1, fade-out start 100 at entry 2 and level 1 at entry 6, which is
        // the flat curve.
        for (int i = 0; i < 2; ++i) w.Long(1).UInt(0).UInt(0).UInt(100).UInt(100).UInt(0).UInt(0).UInt(1);
        for (int i = 0; i < 2; ++i) w.UInt(50).UInt(50).Long(0);
        w.Int(1).Int(0).UInt(50).UInt(0).Int(0).UInt(0).UInt(0);
    };
    {
        tools::ArchiveWriter w;
        // In version 1 the sector's sizes stand directly in the emitter's section. Reading has to
        // build a sector figure from them, with 150 as its outer radius.
        w.Header("KVI_PSGeomEmit_Point", 1).UInt(30).UInt(60).UInt(150).Int(1);
        w.Int(1).Int(1).UInt(4).UInt(50);  // forces version 1: no drag mode
        baseSections(w);
        // ReadWhole also checks the class and that no bytes are left over, so the checks below can
        // keep to the values.
        const std::unique_ptr<KVI_PSGeomEmit_Point> g =
            ReadWhole<KVI_PSGeomEmit_Point>(w.Data(), &VX_IOF_Archive::ReadGeometry);
        ASSERT_TRUE(g);
        KVI_PSGeomEmit_Point* p = g.get();
        // The bytes hold no drag mode, so this value is supplied by the reader: 3, the drag
        // proportional to the velocity.
        EXPECT_EQ(p->forces.dragMode.value, 3);
        EXPECT_EQ(p->forces.gravityMode.value, 1);
        EXPECT_FLOAT_EQ(p->forces.gravity.Derived(), 20.0f);
        EXPECT_EQ(p->inward.value, 0);
        auto* sectorFigure = dynamic_cast<KVI_VFigure_Sector*>(p->figure.value.Get());
        ASSERT_NE(sectorFigure, nullptr);
        EXPECT_EQ(sectorFigure->outerRadius.value, 150u);
    }
    {
        tools::ArchiveWriter w;
        // The first two values become the width and height of a rectangle figure, and the next two
        // the emission sector: direction 10 and half width 20.
        w.Header("KVI_PSGeomEmit_Rect", 1).UInt(120).UInt(90).UInt(10).UInt(20);
        w.Int(2).Int(0).Int(0).UInt(0).UInt(50);
        baseSections(w);
        scene_test::Reading r(w);
        std::unique_ptr<KVI_PtclSys_Geometry> g(r->ReadGeometry());
        // A typed view for the checks; g keeps the ownership. A null pointer here means either a
        // failed read or another class, and the archive's error text tells which.
        auto* p = dynamic_cast<KVI_PSGeomEmit_Rect*>(g.get());
        ASSERT_NE(p, nullptr) << r->Error();
        EXPECT_EQ(p->mode.value, 0);
        EXPECT_EQ(p->sector.value, 10u);
        EXPECT_EQ(p->sector.halfWidth.value, 20u);
        auto* rectFigure = dynamic_cast<KVI_VFigure_Rect*>(p->figure.value.Get());
        ASSERT_NE(rectFigure, nullptr);
        EXPECT_EQ(rectFigure->width.value, 120u);
    }
    {
        tools::ArchiveWriter w;
        // The count of 0 has to be accepted as an empty path, after which reading goes on with the
        // emitter section and uses up the record.
        w.Header("KVI_PSGeomEmit_Line", 1).Int(0);  // no path points, then the emitter section
        baseSections(w);
        scene_test::Reading r(w);
        std::unique_ptr<KVI_PtclSys_Geometry> g(r->ReadGeometry());
        ASSERT_NE(dynamic_cast<KVI_PSGeomEmit_Line*>(g.get()), nullptr) << r->Error();
        EXPECT_EQ(r->Remaining(), 0u);
    }
    {
        tools::ArchiveWriter w;
        w.Header("KVI_PtclSysPhys_LineCurv", 1);  // an item that is no geometry
        scene_test::Reading r(w);
        // The header names a physics class, so ReadGeometry has to answer null and not hand the
        // object out as a geometry.
        EXPECT_EQ(r->ReadGeometry(), nullptr);
    }
}
