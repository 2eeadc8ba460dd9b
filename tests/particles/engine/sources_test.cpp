/*
 * Checks how motion laws start particles and how sources emit them, on bare objects without a
 * scene or a device. A law is applied to a particle together with a figure and leaves a velocity
 * and a transform on it. A source is driven in two steps: SpawnFor registers the parents as
 * records and returns no particles, then Advance emits from those records as time passes. The
 * archive tests read back stored or hand-written sources and laws and run the sources they get, so
 * loading and emission are covered together.
 */
#include "particles/engine/KVI_PtclSysPhys_Source.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine_support.h"
#include "particles/engine/KVI_PtclSysPhys_Groups.h"
#include "particles/engine/PtclTr_Basic.h"
#include "particles/engine/PtclTr_Motion.h"
#include "scene/ReaderRegistry.h"
#include "scene/VX_IOF_Archive.h"
#include "tests/scene/RecordingStream.h"

using namespace engine_test;

namespace {

std::unique_ptr<KVI_VGeom2D_Figure> Figure() {
    return std::unique_ptr<KVI_VGeom2D_Figure>(
        dynamic_cast<KVI_VGeom2D_Figure*>(CreateVGeom2D("KVI_VGeom2D_Rect")));
}

}  // namespace

TEST(MotionLaws, VectorAndRadialLawsSetTheStartVelocity) {
    auto figure = Figure();
    ASSERT_NE(figure, nullptr);
    struct Case {
        unsigned angleDegrees;
        D3DXVECTOR3 direction;
    } cases[] = {{0, {1, 0, 0}}, {90, {0, -1, 0}}};
    // Angles turn from +x towards -y: 90 degrees at speed 30 must give the velocity (0, -30, 0).
    for (const Case& c : cases) {
        KVI_PtclSysMLaw_Vector law;
        law.angle.SetValue(c.angleDegrees);
        law.speed.value.SetValue(30u);
        TransformParticle p;
        law.Apply(p, *figure);
        ExpectNear(p.direction, c.direction);
        ExpectNear(p.velocity, c.direction * 30.0f);
        EXPECT_NE(dynamic_cast<PtclTr_Kinematic*>(p.transforms.back().Get()), nullptr);
    }
    // Speed 0: resting at a point of the figure.
    KVI_PtclSysMLaw_Kinematic still;
    TransformParticle rest;
    still.Apply(rest, *figure);
    ExpectNear(rest.velocity, D3DXVECTOR3(0, 0, 0));

    // Mode 1 sends particles toward the centre.
    KVI_PtclSysMLaw_Radial radial;
    radial.directionMode.AssignValue(1);
    radial.speed.value.SetValue(10u);
    for (int i = 0; i < 5; ++i) {
        TransformParticle p;
        radial.Apply(p, *figure);
        // The direction is worked out from where the particle stands after Apply. The positive dot
        // product only shows that it moves inward; the length check pins the speed to 10.
        const D3DXVECTOR3 toCentre = figure->position.value - p.position;
        EXPECT_GT(D3DXVec3Dot(&toCentre, &p.velocity), 0.0f);
        EXPECT_NEAR(D3DXVec3Length(&p.velocity), 10.0f, 1e-3f);
    }
}

TEST(MotionLaws, TheSpiralLawTurnsAboutHalfItsParticlesEachWay) {
    auto figure = Figure();
    KVI_PtclSysMLaw_Spiral law;
    int negative = 0;
    for (int i = 0; i < 200; ++i) {
        TransformParticle p;
        law.Apply(p, *figure);
        auto* spiral = dynamic_cast<PtclTr_Spiral*>(p.transforms.back().Get());
        ASSERT_NE(spiral, nullptr);
        // The transform points at the law's own spiral, not at a copy, so the law must outlive its
        // particles.
        EXPECT_EQ(spiral->spiral, &law.spiral);
        negative += spiral->sign < 0;
    }
    // A fair choice between the two signs gives 100 negatives in 200 with a standard deviation of
    // about 7, so the limits of 70 and 130 lie more than four deviations out and chance failures
    // are rare.
    EXPECT_GT(negative, 70);
    EXPECT_LT(negative, 130);
}

TEST(SourcePhysics, EmitsAtTheRateWithTheFirstParticleAtOnce) {
    struct Case {
        float period, step;
        std::vector<std::size_t> perAdvance;
    } cases[] = {
        {1.0f, 0.05f, {1, 1, 0, 1, 0, 1}},  // one every 0.1 s after the first
        {0.0f, 0.05f, {1, 0, 0, 0}},        // no period: only the first
        {1.0f, 0.37f, {4, 4, 4, 3}},        // 1 + 3.7, 0.7 + 3.7, 0.4 + 3.7, 0.1 + 3.7
    };
    // At 10 a second a step of 0.05 s earns half a particle, and the start counts as one whole.
    // The sums run 1.5, 1.0, 0.5, 1.0, 0.5, 1.0; the whole part is emitted and the fraction
    // carried over, which gives 1, 1, 0, 1, 0, 1.
    for (const Case& c : cases) {
        KVI_PtclSysPhys_Source source;
        source.period.value = c.period;
        ParticleList parents{ParticleHolder(new TransformParticle())};
        EXPECT_TRUE(source.SpawnFor(parents).empty());
        for (std::size_t i = 0; i < c.perAdvance.size(); ++i) {
            const ParticleList made = source.Advance(0.0f, c.step);
            EXPECT_EQ(made.size(), c.perAdvance[i]) << c.period << " " << c.step << " #" << i;
            for (const ParticleHolder& p : made) {
                EXPECT_EQ(p->Parent(), parents[0].Get());
                EXPECT_NE(dynamic_cast<PtclTr_MaxAge*>(p->transforms.front().Get()), nullptr);
            }
        }
    }
}

TEST(SourcePhysics, ADeadParentsRecordGoesAndItsParticlesLiveOn) {
    KVI_PtclSysPhys_Source source;
    source.life.value.SetValue(100u);  // 10 s
    ParticleList parents{ParticleHolder(new TransformParticle()),
                         ParticleHolder(new TransformParticle())};
    source.SpawnFor(parents);
    EXPECT_EQ(source.Advance(0.0f, 0.01f).size(), 2u);
    parents[0]->flags |= ParticleDead;
    // The step is too short to earn another particle, so the two counted below are from the call
    // before, one of them from the parent that is now dead.
    source.Advance(0.0f, 0.01f);
    EXPECT_EQ(source.records.size(), 1u);
    EXPECT_EQ(source.records[0]->parent.Get(), parents[1].Get());
    EXPECT_EQ(source.particles.size(), 2u);

    // A rate far beyond any scene's emits a bounded number in one step.
    source.rate.value.SetValue(0xFFFFFFFFu);
    const ParticleList burst = source.Advance(0.0f, 0.2f);
    EXPECT_LE(burst.size(), std::size_t(KVI_PtclSysPhys_Source::MaxPerStep));
    source.Clear();
    EXPECT_TRUE(source.records.empty());
    EXPECT_TRUE(source.particles.empty());
}

TEST(SourcePhysics, TheFigureSourceReadsItsFigureAndLawAndPlacesItsParticles) {
    KVI_PtclSysPhys_SourceFig stored;
    auto* law = new KVI_PtclSysMLaw_Vector();
    law->angle.SetValue(90u);
    law->speed.value.SetValue(5u);
    stored.motionLaw = VX_SafePtr<KVI_PtclSys_MotionLaw>(law);
    stored.rate.value.SetValue(20u);
    stored.period.value = 2.0f;
    const std::unique_ptr<KVI_PtclSysPhys_SourceFig> read =
        StoredAndRead<KVI_PtclSysPhys_SourceFig>(stored, &VX_IOF_Archive::ReadPhysics);
    ASSERT_TRUE(read);
    KVI_PtclSysPhys_SourceFig* back = read.get();
    EXPECT_FLOAT_EQ(back->period.value, 2.0f);
    EXPECT_EQ(back->rate.value.value, 20u);
    auto* readLaw = dynamic_cast<KVI_PtclSysMLaw_Vector*>(back->motionLaw.Get());
    ASSERT_NE(readLaw, nullptr);
    EXPECT_EQ(readLaw->angle.value, 90u);

    ParticleList parents{ParticleHolder(new TransformParticle())};
    back->SpawnFor(parents);
    // The count fits 20 particles per period of 2 s, so 10 a second: the first one at once plus
    // half a particle makes 1.5, and one comes out.
    const ParticleList made = back->Advance(0.0f, 0.05f);
    ASSERT_EQ(made.size(), 1u);
    ExpectNear(made[0]->velocity, D3DXVECTOR3(0.0f, -5.0f, 0.0f));

    // Every law class reads back as itself.
    for (KVI_PtclSys_MotionLaw* each :
         {static_cast<KVI_PtclSys_MotionLaw*>(new KVI_PtclSysMLaw_Kinematic()),
          static_cast<KVI_PtclSys_MotionLaw*>(new KVI_PtclSysMLaw_Radial()),
          static_cast<KVI_PtclSys_MotionLaw*>(new KVI_PtclSysMLaw_Spiral())}) {
        std::unique_ptr<KVI_PtclSys_MotionLaw> owned(each);
        scene_test::Recording lawRec;
        each->Store(lawRec.archive);
        scene_test::Reading lr(lawRec.Bytes());
        std::unique_ptr<KVI_IOF_Item> again(lr->ReadItem<KVI_IOF_Item>());
        ASSERT_NE(again, nullptr);
        // typeid on the dereferenced pointers compares the exact classes, where a dynamic_cast
        // would also accept a derived one. The null check has to come first because `again` is
        // dereferenced here.
        EXPECT_EQ(typeid(*again), typeid(*each));
        EXPECT_EQ(lr->Remaining(), 0u);
    }
}

TEST(SourcePhysics, OldRadialAndVectorSectionsAndALawOfAnotherClassReadSafely) {
    // Version 1 laws have no mode and no spread.
    tools::ArchiveWriter w;
    // Sections nest from the derived class to the base: the vector law's angle, then the kinematic
    // section with a constant graph holding speed 7, then the bare base section.
    w.Header("KVI_PtclSysMLaw_Vector", 1).UInt(90);
    w.Header("KVI_PtclSysMLaw_Kinematic", 1).Header("KVI_VGraph_Const", 1).Header("KVI_VGraph", 1);
    w.UInt(7).UInt(0).Header("KVI_PtclSys_MotionLaw", 1);
    scene_test::Reading r(w);
    std::unique_ptr<KVI_IOF_Item> law(r->ReadItem<KVI_IOF_Item>());
    auto* v = dynamic_cast<KVI_PtclSysMLaw_Vector*>(law.get());
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->angleSpread.value, 0u);
    EXPECT_FLOAT_EQ(v->speed.value.Derived(), 7.0f);
    EXPECT_EQ(r->Remaining(), 0u);

    // A source whose law slot holds a physics object keeps no law and gives its particles only
    // their maximum age.
    KVI_PtclSysPhys_SourceFig plain;
    scene_test::Recording lawless;
    {
        auto figure = Figure();
        WriteSectionHeader(lawless.archive, u"KVI_PtclSysPhys_SourceFig", 1);
        figure->Store(lawless.archive);
        // This fills the law slot. It is a complete stored object, so the reader can take all of
        // it and find the source section right behind.
        KVI_PtclSysPhys_ConstPntGroup().Store(lawless.archive);
        WriteSectionHeader(lawless.archive, u"KVI_PtclSysPhys_Source", 1);
        WriteGraphValueSpread(lawless.archive, plain.rate);
        lawless.archive.Stream()->WriteFloat(&plain.period.value);
        WriteSectionHeader(lawless.archive, u"KVI_PtclSysPhys_LifeLimit", 1);
        WriteGraphValueSpread(lawless.archive, plain.life);
        KVI_PtclSysPhys_Points().Store(lawless.archive);
    }
    scene_test::Reading lr(lawless.Bytes());
    std::unique_ptr<KVI_PtclSys_Physics> read(lr->ReadPhysics());
    auto* back = dynamic_cast<KVI_PtclSysPhys_SourceFig*>(read.get());
    ASSERT_NE(back, nullptr) << lr->Error();
    EXPECT_FALSE(back->motionLaw);
    ParticleList parents{ParticleHolder(new TransformParticle())};
    back->SpawnFor(parents);
    const ParticleList made = back->Advance(0.0f, 0.05f);
    ASSERT_EQ(made.size(), 1u);
    // The one transform is the age limit; a law would have added its own.
    EXPECT_EQ(made[0]->transforms.size(), 1u);
}
