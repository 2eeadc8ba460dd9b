/*
 * Checks the particle list that the physics classes build on, and the base section of their
 * archive format. Advance updates each particle through its transforms and removes those whose
 * update reports death, keeping the rest in order. Children refer to their parents by a counted
 * holder, so a parent taken out of its list can still be asked whether it is dead. The archive
 * tests vary the version, the class name and the stream's length, and watch both the returned
 * object and the reader's position afterwards.
 */
#include "particles/engine/KVI_PtclSys_Physics.h"

#include <gtest/gtest.h>

#include "engine_support.h"
#include "particles/engine/KVI_PtclSysPhys_Curves.h"
#include "particles/engine/PtclTr_Basic.h"
#include "scene/VX_IOF_Archive.h"
#include "tests/scene/RecordingStream.h"

using namespace engine_test;

namespace {

// The maximum age is the particle's only transform, so nothing else can end it, and x serves as a
// tag to recognise it by after removals.
ParticleHolder Aged(float maxAge, float x) {
    ParticleHolder p(new TransformParticle(D3DXVECTOR3(x, 0.0f, 0.0f)));
    p->transforms.push_back(TransformHolder(new PtclTr_MaxAge(maxAge)));
    return p;
}

}  // namespace

TEST(PointPhysics, AdvanceDropsTheDeadAndKeepsTheSurvivorsInBirthOrder) {
    KVI_PtclSysPhys_Points points;
    EXPECT_TRUE(points.Advance(0.0f, 0.1f).empty());
    EXPECT_TRUE(points.particles.empty());
    // Max ages per particle: the ones of 0.15 s die in the second step.
    const float ages[] = {1.0f, 0.15f, 0.15f, 1.0f, 0.15f, 1.0f};
    for (int i = 0; i < 6; ++i) points.particles.push_back(Aged(ages[i], float(i)));
    EXPECT_TRUE(points.Advance(0.0f, 0.1f).empty());
    EXPECT_EQ(points.particles.size(), 6u);
    // The age reaches 0.2 s, past 0.15 s but well short of 1 s.
    points.Advance(0.0f, 0.1f);
    ASSERT_EQ(points.particles.size(), 3u);
    EXPECT_EQ(points.particles[0]->position.x, 0.0f);
    EXPECT_EQ(points.particles[1]->position.x, 3.0f);
    // Skipping a particle after a removal, or visiting one twice, would leave an age of 0.1 or 0.3
    // s.
    EXPECT_EQ(points.particles[2]->position.x, 5.0f);
    // Every survivor was updated exactly twice.
    for (const auto& p : points.particles) EXPECT_FLOAT_EQ(p->age, 0.2f);
}

TEST(PointPhysics, WhenAllDieTheListEmptiesAndChildrenThatDieWithThemFollowInTheirNextUpdate) {
    KVI_PtclSysPhys_Points parents;
    for (int i = 0; i < 3; ++i) parents.particles.push_back(Aged(0.05f, float(i)));
    KVI_PtclSysPhys_Points children;
    for (int i = 0; i < 3; ++i) {
        ParticleHolder c(new TransformParticle());
        // The child's holder keeps its parent alive as an object after the parents' list has let
        // go of it.
        c->parent = parents.particles[std::size_t(i)];
        // The middle child lacks the flag and must outlive its parent.
        if (i != 1) c->flags |= ParticleDiesWithParent;
        children.particles.push_back(c);
    }
    // Parents have to be advanced first: the children notice the death in their own update, which
    // comes after it.
    parents.Advance(0.0f, 0.1f);
    EXPECT_TRUE(parents.particles.empty());
    children.Advance(0.0f, 0.1f);
    ASSERT_EQ(children.particles.size(), 1u);
    EXPECT_TRUE(children.particles[0]->Parent()->Dead());
}

TEST(PointPhysics, RebuildTransformsReachesEveryTransformAndClearDropsEverything) {
    // Counts its rebuilds through a pointer to the test's variable, because the particles own the
    // transforms and drop them in Clear.
    struct Rebuilt : KVI_PtclTransform {
        explicit Rebuilt(int* n) : n(n) {}
        bool Apply(float, TransformParticle&) override { return true; }
        void Rebuild() override { ++*n; }
        int* n;
    };
    int rebuilds = 0;
    KVI_PtclSysPhys_Points points;
    for (int i = 0; i < 3; ++i) {
        ParticleHolder p(new TransformParticle());
        p->transforms.push_back(TransformHolder(new Rebuilt(&rebuilds)));
        p->transforms.push_back(TransformHolder(new Rebuilt(&rebuilds)));
        points.particles.push_back(p);
    }
    ParticleHolder kept = points.particles[0];
    EXPECT_TRUE(points.RebuildTransforms().empty());
    // Three particles with two transforms each.
    EXPECT_EQ(rebuilds, 6);
    points.Clear();
    EXPECT_TRUE(points.particles.empty());
    // A count of 1 means the list gave up its reference and only the test's holder is left.
    EXPECT_EQ(kept.UseCount(), 1);  // a particle held elsewhere lives on there
}

TEST(PhysicsArchive, TheBaseSectionReadsTheControllerNameFromVersionTwoOnAndKeepsNoController) {
    for (int version : {1, 2}) {
        tools::ArchiveWriter w;
        w.Header("KVI_PtclSysPhys_LineCurv", 1).UInt(4);
        w.Header("KVI_PtclSysPhys_Curves", 1);
        w.Int(1).Int(0).UInt(50).UInt(0).Int(0).UInt(0).UInt(0);  // spin
        for (int g = 0; g < 3; ++g) w.Header("KVI_VGraph_Const", 1).Header("KVI_VGraph", 1).UInt(1).UInt(0);
        w.Header("KVI_PtclSysPhys_PntStripes", 1);
        w.Header("KVI_PtclSys_Physics", version);
        // Version 1 has no name field. Reading one there would swallow part of the marker written
        // next.
        if (version > 1) w.WString("");
        w.Int(0x5A5A);  // what follows the object
        scene_test::Reading r(w);
        std::unique_ptr<KVI_PtclSys_Physics> physics(r->ReadPhysics());
        ASSERT_NE(physics, nullptr) << version;
        EXPECT_FALSE(physics->controller);
        EXPECT_EQ(r->ReadInt(), 0x5A5A) << "the stream stays in step";
        EXPECT_FALSE(r->Failed());
    }
}

TEST(PhysicsArchive, AnUnknownPhysicsOrControllerClassGivesNullOrAnEmptyController) {
    tools::ArchiveWriter w;
    w.Header("KVI_PtclSysPhys_Nothing", 1).Int(0);
    scene_test::Reading r(w);
    EXPECT_EQ(r->ReadPhysics(), nullptr);

    KVI_PtclSysPhys_Points points;
    tools::ArchiveWriter named;
    named.WString("SomeController");
    scene_test::Reading rn(named);
    // The qualified call runs the base class's Load alone, as if the stream stood at a version 2
    // base section.
    EXPECT_TRUE(points.KVI_PtclSys_Physics::Load(*rn, 2));
    EXPECT_FALSE(points.controller);
    // An unknown controller name is not a read error: the name is consumed and the controller
    // stays empty.
    EXPECT_FALSE(rn->Failed());
    EXPECT_EQ(rn->Remaining(), 0u);
}

TEST(PhysicsArchive, ATruncatedSectionFailsTheReadInsteadOfGivingAHalfObject) {
    KVI_PtclSysPhys_FractalCurv fractal;
    scene_test::Recording rec;
    fractal.Store(rec.archive);
    const std::vector<std::uint8_t>& all = rec.Bytes();
    // The cuts fall near the start, in the middle and one byte before the end, so even a loss in
    // the last field read must be noticed.
    for (std::size_t cut : {std::size_t(3), all.size() / 2, all.size() - 1}) {
        scene_test::Reading r(std::vector<std::uint8_t>(all.begin(), all.begin() + long(cut)));
        EXPECT_EQ(r->ReadPhysics(), nullptr) << cut;
        EXPECT_TRUE(r->Failed());
    }
    // The uncut bytes must load, which shows that the failures above come from the cutting and not
    // from the data.
    scene_test::Reading whole(all);
    std::unique_ptr<KVI_PtclSys_Physics> back(whole->ReadPhysics());
    EXPECT_NE(back, nullptr);
}
