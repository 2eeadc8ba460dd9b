// The concrete particle controls: each read from its archive section by class name, then run
// on its clone as the slide runs it, checked on its particles and the quads it writes.
#include <gtest/gtest.h>

#include <cmath>

#include "particles/controls/KVI_ParticlePath.h"
#include "particles/controls/KVI_StaticObject.h"
#include "particles/controls/KVI_ThroughSpaceCtrl.h"
#include "particles/controls/VX_RayOfLight.h"
#include "platform/win32/crt_random.h"
#include "scene/VX_IOF_Archive.h"
#include "tests/particles/controls/control_fixture.h"
#include "tests/particles/controls/control_support.h"
#include "tests/support/PixelFixture.h"
#include "tests/support/spent_allowance.h"
#include "tools/scene_objects/particle_controls.h"

using namespace controls_test;
namespace so = tools::scene_objects;

namespace {

class Controls : public ControlPixels {};

TEST_F(Controls, RayOfLightReadsItsSectionAndKeepsItsBeams) {
    so::ParticleBlockFields block;
    block.colours = {0x0080C0FFu};
    auto ray = Read<VX_RayOfLight>([&](ArchiveWriter& w) {
        so::RayOfLightSection(w, so::RayOfLightFields{}, block);
    });
    ASSERT_TRUE(ray);
    EXPECT_EQ(ray->count.value, 16u);
    EXPECT_FLOAT_EQ(ray->life.Derived(), 4.0f);
    EXPECT_FLOAT_EQ(ray->life.jitter.Derived(), 0.5f);
    EXPECT_FLOAT_EQ(ray->drift.Derived(), 0.006f);
    EXPECT_FLOAT_EQ(ray->widening.Derived(), 4.65f);
    EXPECT_FLOAT_EQ(ray->edgeBand.Derived(), 0.25f);
    EXPECT_EQ(ray->area.Corner(3), D3DXVECTOR3(1152, 660, 0));
    EXPECT_TRUE(ray->keepGuid) << "a stored object keeps its area";

    VX_RayOfLight& c = Build(*ray);
    EXPECT_EQ(c.particles.Size(), 16u) << "pre-warmed full";
    for (int frame = 1; frame <= 120; ++frame) {
        c.Update(frame / 30.0f);
        ASSERT_EQ(c.particles.Size(), 16u);
    }
    EXPECT_EQ(mech->QuadCount(0), 48u);
    for (const ParticleHolder& beam : c.particles) {
        EXPECT_GE(beam->values[ValueOpacity], -1e-5f);
        EXPECT_LE(beam->values[ValueOpacity], 1.0f + 1e-5f);
        EXPECT_GE(beam->values[ValueSize], 10.0f);
        EXPECT_LE(beam->values[ValueSize], 20.0f);
    }
    const std::vector<DX_V::PCT> v = Vertices();
    ASSERT_EQ(v.size(), 192u);
    for (std::size_t b = 0; b < 16; ++b) {
        const DX_V::PCT* q = &v[12 * b];
        // The ends fade to nothing: the head's two vertices at T and the tail's at B.
        for (int k : {5, 7, 8, 10}) EXPECT_EQ(q[k].color >> 24, 0u) << "beam " << b;
        EXPECT_EQ(q[0].color & 0xFFFFFF, 0xFFC080u) << "COLORREF 0x0080C0FF as R G B";
        // Wider at the lower edge: the tail's half width is 4.65 times the head's.
        const float top = std::hypot(q[7].x - q[5].x, q[7].y - q[5].y);
        const float bottom = std::hypot(q[10].x - q[8].x, q[10].y - q[8].y);
        EXPECT_NEAR(bottom, top * 4.65f, 1e-2f);
        EXPECT_NEAR(q[5].y, 60.0f, 1e-3f);
        EXPECT_NEAR(q[8].y, 660.0f, 1e-3f);
    }
}

TEST_F(Controls, RayOfLightBrightensAndDimsOverItsLife) {
    VX_RayOfLight ray;
    ray.count.value = 1;
    ray.life.SetValue(20u);  // 2 s, no jitter
    ray.width.SetValue(10u);
    ray.timing.value = 1;  // no pre-warm: the beam is born in the first update
    VX_RayOfLight& c = Build(ray);
    c.Update(0.0f);
    ASSERT_EQ(c.particles.Size(), 1u);
    RoutineParticle* first = c.particles[0].Get();
    EXPECT_EQ(first->values[ValueOpacity], 0.0f);
    // Each frame advances a living beam twice: 0.25 s per frame of 0.125 s.
    std::vector<float> brightness;
    for (int i = 1; i <= 7; ++i) {
        c.Update(0.125f * float(i));
        brightness.push_back(c.particles[0]->values[ValueOpacity]);
    }
    const std::vector<float> expected = {0.25f, 0.5f, 0.75f, 1.0f, 0.75f, 0.5f, 0.25f};
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(brightness[i], expected[i], 1e-4f) << "frame " << i + 1;
    EXPECT_EQ(c.particles[0].Get(), first);
    c.Update(1.0f);
    c.Update(1.125f);
    ASSERT_EQ(c.particles.Size(), 1u) << "a dead beam is replaced in the same frame";
    EXPECT_EQ(c.particles[0]->Age(), 0.0f);
    EXPECT_EQ(c.particles[0]->values[ValueOpacity], 0.0f);
}

TEST_F(Controls, RayOfLightEdgeFadeStaysANumber) {
    // Edge band 0 and beams drifting far out of the area: every alpha is a clamped number.
    for (unsigned band : {0u, 50u, 200u}) {
        VX_RayOfLight ray;
        ray.count.value = 8;
        ray.life.SetValue(100u);
        ray.width.SetValue(10u);
        ray.drift.SetValue(20000u);  // 4 t per second
        ray.edgeBand.SetValue(band);
        ray.headLength.SetValue(0u);
        ray.tailLength.SetValue(0u);
        VX_RayOfLight& c = Build(ray);
        for (int i = 1; i <= 30; ++i) c.Update(0.1f * float(i));
        for (const DX_V::PCT& v : Vertices()) {
            EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y)) << "band " << band;
            if (band == 0) continue;
        }
        for (const ParticleHolder& beam : c.particles) {
            const float t = beam->position.x;
            if (t < 0 || t > 1) {
                // Out of the area: dark.
                const std::size_t i = std::size_t(&beam - &c.particles[0]);
                EXPECT_EQ(Vertices()[12 * i].color >> 24, 0u) << "band " << band << " t " << t;
            }
        }
    }
    VX_RayOfLight none;
    none.count.value = 0;
    Build(none).Update(0.5f);
    EXPECT_EQ(mech->QuadCount(0), 0u);
}

TEST_F(Controls, RayOfLightDrawsOnlyTheBeamsItHolds) {
    // The rest of the show holds the allowance, so the ray gets fewer beams than its count:
    // the quads drawn are those of the beams it holds, never leftovers of earlier frames.
    const allowance_test::SpentAllowance others(600);
    VX_RayOfLight ray;
    ray.count.value = 16;
    ray.life.SetValue(100u);
    ray.width.SetValue(10u);
    VX_RayOfLight& c = Build(ray);
    for (int frame = 1; frame <= 60; ++frame) {
        c.Update(float(frame) / 30.0f);
        ASSERT_GT(c.particles.Size(), 0u);
        ASSERT_LT(c.particles.Size(), 16u);
        ASSERT_EQ(mech->QuadCount(0), 3 * c.particles.Size()) << "frame " << frame;
    }
    // A count of 2^32 - 1 the show never gives: the layer's buffers follow the beams held, not
    // the count (doubling as they grow), where they held the ceiling's 16,383 quads.
    VX_RayOfLight countless;
    countless.count.value = 0xFFFFFFFFu;
    countless.life.SetValue(100u);
    VX_RayOfLight& d = Build(countless);
    for (int frame = 1; frame <= 30; ++frame) d.Update(float(frame) / 30.0f);
    ASSERT_GT(d.particles.Size(), 0u);
    EXPECT_EQ(mech->QuadCount(0), 3 * d.particles.Size());
    EXPECT_LE(mech->Capacity(0), 6 * d.particles.Size());
}

TEST_F(Controls, RayOfLightLaysOutADefaultAreaOnlyForUnplacedObjects) {
    view.sceneWidth = 1000;
    view.sceneHeight = 500;
    VX_RayOfLight placed;
    EXPECT_EQ(Build(placed).area.Corner(3), D3DXVECTOR3(0, 0, 0));
    VX_RayOfLight fresh;
    fresh.keepGuid = false;
    const MediaQuad& a = Build(fresh).area;
    EXPECT_FLOAT_EQ(a.Corner(1).x, 100);
    EXPECT_FLOAT_EQ(a.Corner(3).x, 900);
    EXPECT_FLOAT_EQ(a.Corner(0).x, 260);
    EXPECT_FLOAT_EQ(a.Corner(2).x, 740);
    EXPECT_FLOAT_EQ(a.Corner(0).y, 50);
    EXPECT_FLOAT_EQ(a.Corner(3).y, 450);
}

so::ParticlePathFields StraightPath() {
    so::ParticlePathFields f;
    f.points = {{0, 100, 0}, {400, 100, 0}};
    return f;
}

TEST_F(Controls, PathParticlesRunAlongThePathWithinTheirSwing) {
    platform::SeedRand(3);
    so::ParticleBlockFields block;
    auto path = Read<KVI_ParticlePath>([&](ArchiveWriter& w) {
        so::ParticlePathSection(w, StraightPath(), block);
    });
    ASSERT_TRUE(path);
    EXPECT_EQ(path->path.GetPointCount(), 2);
    EXPECT_FLOAT_EQ(path->counter.rate.Derived(), 2.4f);
    EXPECT_FLOAT_EQ(path->pathSpeed.Derived(), 42.0f);
    EXPECT_FLOAT_EQ(path->speedSpread.Derived(), 0.22f);
    EXPECT_EQ(path->width.value, 164u);
    EXPECT_FLOAT_EQ(path->frequency.Derived(), 0.0072f);
    KVI_ParticlePath& c = Build(*path);
    EXPECT_NEAR(c.path.GetLength(), 400.0f, 0.5f);
    // Pre-warm: L / speed = 9.5 s in 0.1 s steps.
    EXPECT_EQ(c.preWarmSteps, 96);
    EXPECT_GT(c.particles.Size(), 15u);
    for (const ParticleHolder& p : c.particles) {
        const float along = p->position.x, off = p->position.y - 100;
        EXPECT_GE(along, -0.5f);
        EXPECT_LE(along, 400.5f);
        // |offset| <= width * |PathOffsetFactor| * envelope <= 164 / 2.
        EXPECT_LE(std::fabs(off), 82.0f + 1e-3f);
        // Swing envelope: 0 at both ends.
        if (along < 4 || along > 396) { EXPECT_LT(std::fabs(off), 4.0f) << along; }
        // Speed factors 1 .. 1.78: age (distance) never beyond what the steps allow.
        EXPECT_NEAR(p->Age(), along, 1.0f);
    }
    // They leave at the end: after a long run without emission every particle is gone.
    c.counter.rate.SetValue(0u);
    for (int i = 0; i < 200; ++i) c.Step(0.1f);
    EXPECT_TRUE(c.particles.Empty());
}

TEST_F(Controls, PathSwingEnvelopeAndSpread) {
    // Fade-out start not above fade-in end: start and end factors 0 whatever is stored.
    KVI_ParticlePath made;
    auto* a = new DX_BSplinePnt();
    a->value = D3DXVECTOR3(0, 0, 0);
    auto* b = new DX_BSplinePnt();
    b->value = D3DXVECTOR3(100, 0, 0);
    made.path.points = {VX_SafePtr<DX_BSplinePnt>(a), VX_SafePtr<DX_BSplinePnt>(b)};
    made.startScale.SetValue(100u);
    made.endScale.SetValue(100u);
    made.fadeInEnd.SetValue(50u);
    made.fadeOutStart.SetValue(50u);
    made.width.value = 10;
    made.timing.value = 1;
    made.params.colours.colours.value = {0x0000A0FFu, 0x00FFFFFFu};
    made.params.colours.firstMode.value = 1;
    KVI_ParticlePath& c = Build(made);
    ParticleHolder p(new RoutineParticle(D3DXVECTOR3(0, 0, 0)));
    c.InitPathParticle(p);
    EXPECT_EQ(p->colour, 0x0000A0FFu) << "the colour by distance: the first at the start";
    p->Age() = 50;
    p->routines[3]->Update(0, *p);
    EXPECT_EQ(p->colour, 0x007FCFFFu) << "half-way along the path";
    // Routines: swing, two ramps, colour (the tracker is the age routine).
    ASSERT_EQ(p->routines.size(), 4u);
    auto* rise = dynamic_cast<IPR_IncrementM*>(p->routines[1].Get());
    auto* fall = dynamic_cast<IPR_IncrementM*>(p->routines[2].Get());
    ASSERT_TRUE(rise && fall);
    EXPECT_EQ(rise->first, 0.0f);
    EXPECT_FLOAT_EQ(rise->endAge, 50.0f);
    EXPECT_EQ(fall->last, 0.0f);
    EXPECT_FLOAT_EQ(fall->startAge, 50.0f);
    auto* tracker = dynamic_cast<IPR_PathTracker*>(p->ageRoutine.Get());
    ASSERT_TRUE(tracker);
    EXPECT_EQ(tracker->factor, 1.0f) << "spread raw 0: exactly the speed";
    EXPECT_GE(p->values[ValuePathOffset], -0.5f);
    EXPECT_LE(p->values[ValuePathOffset], 0.5f);
    // Frequency 0: the swing is cos(phase) for the whole life.
    auto* swing = dynamic_cast<IPR_Harmonic*>(p->routines[0].Get());
    ASSERT_TRUE(swing);
    EXPECT_EQ(swing->frequency, 0.0f);
    EXPECT_EQ(swing->base, 0.0f);

    // No emission while the fade is 0; the counter keeps its remainder.
    KVI_ParticlePath stopped;
    stopped.path.points = made.path.points;
    stopped.timing.value = 1;
    KVI_ParticlePath& s = Build(stopped);
    s.timing.SetTimeLine(new FixedTimeLine(0.0f, 0.0f));
    for (int i = 0; i < 10; ++i) s.Step(0.2f);
    EXPECT_TRUE(s.particles.Empty());

    KVI_ParticlePath shortPath;
    shortPath.path.points = {made.path.points[0]};
    EXPECT_TRUE(Build(shortPath).particles.Empty()) << "one point emits nothing";
}

TEST_F(Controls, TraceDropsCountParticlesPerSweep) {
    so::ParticleBlockFields block;
    so::ParticleTraceFields f;
    f.points = {{0, 0, 0}, {300, 0, 0}};
    f.count = 4;
    f.lifeRaw = 1000;
    f.scatterRadius = 0;
    f.sideSpeedRaw = 0;
    auto trace = Read<KVI_ParticleTrace>([&](ArchiveWriter& w) {
        so::ParticleTraceSection(w, f, block);
    });
    ASSERT_TRUE(trace);
    EXPECT_EQ(trace->count.value, 4u);
    EXPECT_FLOAT_EQ(trace->life.Derived(), 10.0f);
    // A continuous time line has no period: nothing is swept.
    KVI_ParticleTrace& still = Build(*trace);
    EXPECT_EQ(still.preWarmSteps, 0) << "a trace does not pre-warm";
    still.Update(0.1f);
    EXPECT_TRUE(still.particles.Empty());

    // With a period of 2 s: one at the start, then one per 100 units of sweep.
    trace->timing.SetTimeLine(new FixedTimeLine(1.0f, 2.0f));
    KVI_ParticleTrace& c = Build(*trace);
    for (int i = 1; i <= 10; ++i) c.Update(0.2f * float(i));
    ASSERT_GE(c.particles.Size(), 3u);
    std::vector<float> xs;
    for (const ParticleHolder& p : c.particles) xs.push_back(p->position.x);
    EXPECT_NEAR(xs[0], 0.0f, 0.5f);
    EXPECT_NEAR(xs[1], 100.0f, 0.5f);
    EXPECT_NEAR(xs[2], 200.0f, 0.5f);
    for (const ParticleHolder& p : c.particles) EXPECT_NEAR(p->position.y, 0.0f, 1e-3f);
}

TEST_F(Controls, ThroughSpaceDrawsInPerspectiveAboutItsCentre) {
    so::ParticleBlockFields block;
    block.size = 10;
    so::ThroughSpaceFields f;
    f.centre[0] = 100, f.centre[1] = 100;
    f.turnSpeedRaw = 0;
    auto space = Read<KVI_ThroughSpaceCtrl>([&](ArchiveWriter& w) {
        so::ThroughSpaceSection(w, f, block);
    });
    ASSERT_TRUE(space);
    EXPECT_FLOAT_EQ(space->flightSpeed.Derived(), 1.0f);
    space->timing.value = 1;
    space->rate.rate.SetValue(0u);
    KVI_ThroughSpaceCtrl& c = Build(*space);
    ParticleHolder& p = c.particles.AddParticle(D3DXVECTOR3(120, 100, 0.5f));
    p->multipliers[MultOpacity] = 1;
    c.Update(0.0f);
    const std::vector<DX_V::PCT> v = Vertices();
    ASSERT_EQ(v.size(), 4u);
    // Twice the size and twice as far from the centre: x 140 -+ 10, y 100 -+ 10.
    EXPECT_NEAR(v[0].x, 130, 1e-3f);
    EXPECT_NEAR(v[2].x, 150, 1e-3f);
    EXPECT_NEAR(v[0].y, 110, 1e-3f);
    EXPECT_NEAR(v[1].y, 90, 1e-3f);
    // At z 0 the scale is held finite.
    p->position.z = 0;
    c.Update(0.0f);
    for (const DX_V::PCT& q : Vertices()) EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y));
}

TEST_F(Controls, ThroughSpaceParticlesComeTowardsTheViewerAndTheLayerTurns) {
    KVI_ThroughSpaceCtrl space;
    space.area.area.SetRect(100, 100, D3DXVECTOR3(50, 50, 0));
    space.flightSpeed.SetValue(100u);
    space.timing.value = 1;
    space.rate.rate.SetValue(50u);  // 10 per second
    KVI_ThroughSpaceCtrl& c = Build(space);
    c.Update(0.0f);
    c.Update(0.1f);
    ASSERT_EQ(c.particles.Size(), 1u);
    const RoutineParticle& p = *c.particles[0];
    EXPECT_NEAR(p.velocity.z, -0.2f, 1e-6f);
    EXPECT_LE(p.position.z, 1.0f);
    // New particles go to the front (they are farther away).
    c.Update(0.2f);
    ASSERT_EQ(c.particles.Size(), 2u);
    EXPECT_GT(c.particles[0]->position.z, c.particles[1]->position.z);
    // Living particles advance twice per frame: 0.2 of depth per second, twice.
    const float before = c.particles[1]->position.z;
    c.Update(0.3f);
    EXPECT_NEAR(c.particles.items.back()->position.z, before - 2 * 0.2f * 0.1f, 1e-5f);

    // The turn: 0.4 degrees per second at raw 1, the other way when backwards.
    for (int backwards : {0, 1}) {
        KVI_ThroughSpaceCtrl turning;
        turning.turnSpeed.SetValue(25u);  // 10 degrees per second
        turning.turnBackwards.value = backwards;
        turning.timing.value = 1;
        KVI_ThroughSpaceCtrl& t = Build(turning);
        for (int i = 0; i <= 10; ++i) t.Update(0.1f * float(i));
        EXPECT_NEAR(t.turn, backwards ? -10.0f : 10.0f, 1e-3f);
    }
    // With a fade of 0 nothing is born.
    KVI_ThroughSpaceCtrl faded;
    faded.timing.value = 1;
    KVI_ThroughSpaceCtrl& d = Build(faded);
    d.timing.SetTimeLine(new FixedTimeLine(0.0f, 0.0f));
    for (int i = 0; i < 10; ++i) d.Update(0.1f * float(i));
    EXPECT_TRUE(d.particles.Empty());
}

TEST_F(Controls, ThroughSpaceOldestVersionTakesItsFlightSpeedFromThePictureSpeed) {
    so::ParticleBlockFields block;
    block.frameSpeedRaw = 250;
    so::ThroughSpaceFields f;
    f.outwards = true;
    auto space = Read<KVI_ThroughSpaceCtrl>([&](ArchiveWriter& w) {
        so::ThroughSpaceSection(w, f, block, 1);
    });
    ASSERT_TRUE(space);
    EXPECT_FLOAT_EQ(space->flightSpeed.Derived(), 2.5f);
    EXPECT_FLOAT_EQ(space->params.frameSpeed.Derived(), 1.0f);
    EXPECT_TRUE(space->outwards);
}

TEST_F(Controls, StaticObjectQuadSpinAndFade) {
    so::ParticleBlockFields block;
    block.colours = {0x000000FFu};
    so::StaticObjectFields f;
    f.spinSpeedRaw = 25;  // 10 degrees per second
    f.quad = so::RectQuad(10, 20, 40, 60);
    auto object = Read<KVI_StaticObject>([&](ArchiveWriter& w) {
        so::StaticObjectSection(w, f, block);
    });
    ASSERT_TRUE(object);
    EXPECT_FLOAT_EQ(object->spinSpeed.Derived(), 10.0f);
    KVI_StaticObject& c = Build(*object);
    std::vector<DX_V::PCT> v = Vertices();
    ASSERT_EQ(v.size(), 4u);
    // Vertex 0 = corner 1 (10, 80), 1 = corner 0 (10, 20), 2 = corner 3 (50, 80), 3 = corner 2.
    EXPECT_EQ(v[0].x, 10.0f);
    EXPECT_EQ(v[0].y, 80.0f);
    EXPECT_EQ(v[1].y, 20.0f);
    EXPECT_EQ(v[2].x, 50.0f);
    EXPECT_EQ(v[0].v, 1.0f);
    EXPECT_EQ(v[1].v, 0.0f);
    for (int i = 0; i <= 10; ++i) c.Update(0.1f * float(i));
    EXPECT_NEAR(c.angle, 10.0f, 1e-4f);
    // The world turns about the quad's centre (30, 50): the centre stays put.
    D3DXVECTOR3 centre(30, 50, 0), moved;
    D3DXVec3TransformCoord(&moved, &centre, &mech->Layer(0).world);
    EXPECT_NEAR(moved.x, 30, 1e-4f);
    EXPECT_NEAR(moved.y, 50, 1e-4f);
    c.Update(5.0f);
    EXPECT_NEAR(c.angle, 12.0f, 1e-4f) << "a jump advances at most 0.2 s";
    v = Vertices();
    EXPECT_EQ(v[0].color, 0xFFFF0000u) << "fade 1: the first colour, opaque";
    c.spinSpeed.SetValue(0u);
    c.Update(5.1f);
    EXPECT_EQ(c.angle, 0.0f) << "speed 0 snaps back upright";
    c.timing.SetTimeLine(new FixedTimeLine(0.0f, 0.0f));
    c.Update(5.2f);
    EXPECT_EQ(Vertices()[0].color, 0x00FF0000u);
}

}  // namespace
