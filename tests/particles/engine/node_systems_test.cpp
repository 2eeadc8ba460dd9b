/*
 * Exercises the particle node tree and the point groups that hold its particles, first built in
 * memory, then read from hand-written or stored section bytes. SpawnFor runs down the tree and
 * makes a group's new particles the parents of the group below. Emit then advances the groups by a
 * time step and returns how many picture nodes lie below. FillMeshes and Render come after it and
 * pass one running counter through the tree, which gives a picture node its place among the
 * meshes. The archive tests check both the fields read and that the reader stops at the right
 * byte.
 */
#include "particles/engine/KVI_PtclSys_Node.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine_support.h"
#include "particles/engine/CountedMesh.h"
#include "particles/engine/KVI_PtclSysEffects.h"
#include "particles/engine/KVI_PtclSysPhys_Groups.h"
#include "particles/engine/PtclTr_Motion.h"
#include "scene/ReaderRegistry.h"
#include "scene/VX_IOF_Archive.h"
#include "tests/scene/RecordingStream.h"

using namespace engine_test;

namespace {

// The emitter's own physics is replaced by a constant group, so a test knows exactly how many
// particles a parent gets. The node comes back as a raw pointer, which the tests hand on to Adopt.
KVI_PtclSysNode_Emitter* Group(unsigned count) {
    auto* node = new KVI_PtclSysNode_Emitter();
    auto* group = new KVI_PtclSysPhys_ConstPntGroup();
    group->count.AssignValue(count);
    node->physics = VX_SafePtr<KVI_PtclSysPhys_Points>(group);
    return node;
}

// Both directions of the link are set by hand, because pushing onto the children list leaves
// parentNode as it was. The walks down the tree need the list, and the way back to the root needs
// parentNode.
void Adopt(KVI_PtclSys_Node& parent, KVI_PtclSys_Node* child) {
    child->parentNode = &parent;
    parent.children.value.push_back(NodeHolder(child));
}

// Stands for a picture node: counts 1 and writes its name where it fills and draws.
class RecordingNode : public KVI_PtclSys_Node {
public:
    // The log is borrowed, not copied, so the string has to outlive the node. The nodes of one
    // test share it, which is what makes their order visible.
    RecordingNode(std::string* log, char id) : log(log), id(id) {}
    // The 1 is this node's share of the sum that the root's Emit returns.
    int Emit(float) override { return 1; }
    // Writes the counter as it was on entry and then raises it, so the log shows the index this
    // node took. Node c as the first one writes "Fc0" and leaves the counter at 1.
    void FillMeshes(std::vector<CountedMesh>&, int& counter) override {
        *log += std::string("F") + id + std::to_string(counter++);
    }
    // Takes its index in the same way as FillMeshes. The two walks have to visit the nodes in the
    // same order, or a node would draw the mesh of another.
    void Render(std::vector<CountedMesh>&, int& counter, VX_ABRender*, int&) override {
        *log += std::string("R") + id + std::to_string(counter++);
    }
    std::string* log;
    char id;
};

}  // namespace

TEST(PointGroups, AConstantGroupMakesItsCountPerParentInParentOrderAndDiesWithIt) {
    // The count is per parent and there are two parents, so 3 makes 6. A count one above MaxCount
    // makes none at all; it is not cut down to the maximum.
    struct Case {
        unsigned count;
        std::size_t made;
    } cases[] = {{3, 6}, {0, 0}, {KVI_PtclSysPhys_ConstPntGroup::MaxCount + 1, 0}};
    for (const Case& c : cases) {
        KVI_PtclSysPhys_ConstPntGroup group;
        group.count.AssignValue(c.count);
        ParticleList parents{ParticleHolder(new TransformParticle()),
                             ParticleHolder(new TransformParticle())};
        const ParticleList made = group.SpawnFor(parents);
        ASSERT_EQ(made.size(), c.made) << c.count;
        EXPECT_EQ(group.particles.size(), c.made);
        for (std::size_t i = 0; i < made.size(); ++i) {
            // The particles come grouped by parent: indices 0 to 2 belong to the first one (2 / 3
            // = 0), 3 to 5 to the second (3 / 3 = 1). The divisor fits the one row that makes
            // particles.
            EXPECT_EQ(made[i]->Parent(), parents[i / 3].Get()) << i;
            EXPECT_TRUE(made[i]->flags & ParticleDiesWithParent);
        }
        if (c.made == 0) continue;
        // The flag merely marks the parent. The group drops the children when it next advances,
        // which takes the list from 6 to 3.
        parents[0]->flags |= ParticleDead;
        group.Advance(0.0f, 0.1f);
        EXPECT_EQ(group.particles.size(), 3u) << "the first parent's particles die with it";
    }

    // A track's particles outlive their parent and follow the curve.
    KVI_PtclSysPhys_Track track;
    ParticleList parents{ParticleHolder(new TransformParticle())};
    const ParticleList made = track.SpawnFor(parents);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_FALSE(made[0]->flags & ParticleDiesWithParent);
    // The curve transform is looked for at the back of the list, behind whatever the particle
    // already carries.
    EXPECT_NE(dynamic_cast<PtclTr_FollowCurve*>(made[0]->transforms.back().Get()), nullptr);
    // The same steps as for the constant group, with the opposite result: without
    // ParticleDiesWithParent the particle stays after its parent is marked dead.
    parents[0]->flags |= ParticleDead;
    track.Advance(0.0f, 0.1f);
    EXPECT_EQ(track.particles.size(), 1u);
}

TEST(PointGroups, TheRootParticleSitsAtThePositionAndSurvivesClear) {
    KVI_PtclSysPhys_RootPnt root;
    // The root particle exists from construction, without a SpawnFor. Clear has to leave one as
    // well, since the groups below hang their particles on it.
    ASSERT_EQ(root.particles.size(), 1u);
    root.position.SetValue(D3DXVECTOR3(10.0f, 20.0f, 0.0f));
    root.alpha.SetValue(50u);
    root.Clear();
    ASSERT_EQ(root.particles.size(), 1u);
    // The set position and alpha are checked on the particle after this step, which carries them
    // over from the fields.
    EXPECT_TRUE(root.Advance(0.0f, 0.05f).empty());
    ExpectNear(root.Root().position, D3DXVECTOR3(10.0f, 20.0f, 0.0f));
    // A raw 50 gives 0.5 whether it counts as opacity or as transparency. The archive test below
    // tells them apart: there a raw 25 gives 0.75, so the raw value is what is taken away from
    // full opacity.
    EXPECT_FLOAT_EQ(root.Root().opacity, 0.5f);
}

TEST(PointGroupArchive, EveryGroupReadsItsSectionsAndStoresWhatItReads) {
    // The sections of the base classes, which follow the fields of the derived class. An object's
    // bytes thus run from the most derived class to the base.
    auto points = [](tools::ArchiveWriter& w) {
        w.Header("KVI_PtclSysPhys_Points", 1).Header("KVI_PtclSys_Physics", 2).WString("");
    };
    // Version 2 adds two values, size and alpha, after the angle group. A version 1 section leaves
    // both at their defaults, which derive to 1.
    for (int version : {1, 2}) {
        tools::ArchiveWriter w;
        w.Header("KVI_PtclSysPhys_RootPnt", version).Vector3(1, 2, 3);
        w.Int(1).Int(1).UInt(10).UInt(45);  // angle group
        // The size is a percentage, so 200 derives to 2.0. The alpha is a percentage taken off, so
        // 25 derives to 1 - 0.25 = 0.75.
        if (version > 1) w.UInt(200).UInt(25);
        points(w);
        scene_test::Reading r(w);
        std::unique_ptr<KVI_PtclSys_Physics> read(r->ReadPhysics());
        auto* root = dynamic_cast<KVI_PtclSysPhys_RootPnt*>(read.get());
        ASSERT_NE(root, nullptr) << version;
        EXPECT_EQ(r->Remaining(), 0u);
        EXPECT_EQ(root->position.value, D3DXVECTOR3(1, 2, 3));
        EXPECT_EQ(root->angle.startAngle.value, 45u);
        EXPECT_FLOAT_EQ(root->size.Derived(), version > 1 ? 2.0f : 1.0f);
        EXPECT_FLOAT_EQ(root->alpha.Derived(), version > 1 ? 0.75f : 1.0f);
    }
    // Both names share one layout, a count before the base sections, and both objects can be used
    // as a constant group.
    for (const char* name : {"KVI_PtclSysPhys_ConstPntGroup", "KVI_PtclSysPhys_PntCloud"}) {
        tools::ArchiveWriter w;
        w.Header(name, 1).UInt(4);
        points(w);
        scene_test::Reading r(w);
        std::unique_ptr<KVI_PtclSys_Physics> read(r->ReadPhysics());
        auto* group = dynamic_cast<KVI_PtclSysPhys_ConstPntGroup*>(read.get());
        ASSERT_NE(group, nullptr) << name;
        EXPECT_EQ(group->count.value, 4u);
    }
    // Stored objects read back to their class and fields.
    KVI_PtclSysPhys_TrackPerspective perspective;
    perspective.track.speed.SetValue(70u);
    perspective.count.AssignValue(2u);
    KVI_PtclSysPhys_RootPnt root;
    root.position.SetValue(D3DXVECTOR3(4, 5, 6));
    // Storing goes through the base pointer, so the object itself has to write the name of its
    // class. The comparison of the type ids below then asks for exactly that class, where a cast
    // would also accept a derived one.
    for (const KVI_PtclSys_Physics* stored : {static_cast<KVI_PtclSys_Physics*>(&perspective),
                                               static_cast<KVI_PtclSys_Physics*>(&root)}) {
        scene_test::Recording rec;
        stored->Store(rec.archive);
        scene_test::Reading back(rec.Bytes());
        std::unique_ptr<KVI_PtclSys_Physics> again(back->ReadPhysics());
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(typeid(*again), typeid(*stored));
        // Nothing may be left over: a field that is stored but not read would show here as
        // remaining bytes.
        EXPECT_EQ(back->Remaining(), 0u);
        if (auto* t = dynamic_cast<KVI_PtclSysPhys_TrackPerspective*>(again.get())) {
            EXPECT_EQ(t->track.speed.value, 70u);
            EXPECT_EQ(t->count.value, 2u);
            EXPECT_NE(t->curve.value.Get(), nullptr);
        } else {
            EXPECT_EQ(static_cast<KVI_PtclSysPhys_RootPnt&>(*again).position.value,
                      D3DXVECTOR3(4, 5, 6));
        }
    }
}

TEST(NodeTree, SpawnAndEmitWalkTheTreeAndGiveEveryParticleTheNodesEffects) {
    KVI_PtclSysNode_Root root;
    KVI_PtclSysNode_Emitter* outer = Group(2);
    KVI_PtclSysNode_Emitter* inner = Group(3);
    // The effect goes on the inner node alone, so the outer node serves as the counter-example
    // with an empty list of clones.
    inner->effects.value.push_back(EffectHolder(new KVI_PtclSysEffect<KVI_PtclSysEffect_Pulsation>()));
    Adopt(root, outer);
    Adopt(*outer, inner);

    // The root has no parents, hence the null. Its own particle becomes the parent of the outer
    // group: 1 x 2 = 2 particles there and 2 x 3 = 6 in the inner group.
    root.SpawnFor(nullptr);
    ASSERT_EQ(outer->physics->particles.size(), 2u);
    ASSERT_EQ(inner->physics->particles.size(), 6u);
    EXPECT_EQ(outer->physics->particles[0]->Parent(), root.RootParticle());
    // The last of the six comes from the second outer particle, as 5 / 3 = 1.
    EXPECT_EQ(inner->physics->particles[5]->Parent(), outer->physics->particles[1].Get());
    // The effects transform sits last in the list. It is present even on a node without effects,
    // where it holds no clones.
    auto* vector = dynamic_cast<PtclTr_EffectsVector*>(inner->physics->particles[0]->transforms.back().Get());
    ASSERT_NE(vector, nullptr);
    EXPECT_EQ(vector->clones.size(), 1u) << "the attach rebuilds the transforms";
    auto* none = dynamic_cast<PtclTr_EffectsVector*>(outer->physics->particles[0]->transforms.back().Get());
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->clones.empty());

    EXPECT_EQ(root.Emit(0.05f), 0) << "no picture node below";
    // The clone's clock has moved by exactly the one step given to Emit.
    EXPECT_FLOAT_EQ(vector->EffectTime(), 0.05f);

    // The fading root particle fades every particle of the tree.
    root.physics->alpha.SetValue(50u);
    // The new alpha reaches the root particle in this step. The effective opacity multiplies along
    // the parents, here 1 x 1 x 0.5.
    root.Emit(0.05f);
    EXPECT_FLOAT_EQ(inner->physics->particles[0]->EffectiveOpacity(), 0.5f);

    D3DXVECTOR3 point(15.0f, 0.0f, 0.0f);
    root.physics->position.SetValue(D3DXVECTOR3(10.0f, 0.0f, 0.0f));
    // No Emit lies between setting the position and this call, so the conversion has to use the
    // new value at once. The root is not turned or scaled, which leaves a plain difference: 15 -
    // 10 = 5.
    inner->ToRootSpace(point);
    ExpectNear(point, D3DXVECTOR3(5.0f, 0.0f, 0.0f));

    // Reset empties the groups below but keeps the root particle, so the next SpawnFor has a
    // parent to start from and makes 6 again, not 12.
    root.Reset();
    EXPECT_TRUE(inner->physics->particles.empty());
    EXPECT_TRUE(outer->physics->particles.empty());
    EXPECT_NE(root.RootParticle(), nullptr);
    root.SpawnFor(nullptr);
    EXPECT_EQ(inner->physics->particles.size(), 6u) << "the first generation again";
}

TEST(NodeTree, PictureNodesAreCountedFirstToLastAndFillAndDrawLastToFirst) {
    std::string log;
    KVI_PtclSysNode_Root root;
    KVI_PtclSysNode_Emitter* group = Group(1);
    Adopt(root, new RecordingNode(&log, 'a'));
    Adopt(root, group);
    Adopt(*group, new RecordingNode(&log, 'b'));
    Adopt(*group, new RecordingNode(&log, 'c'));
    // The three walks have to step over an empty holder without calling through it and without
    // counting it.
    root.children.value.push_back(NodeHolder());  // an entry that read no object

    EXPECT_EQ(root.Emit(0.05f), 3);
    std::vector<CountedMesh> meshes;
    int counter = 0;
    root.FillMeshes(meshes, counter);
    EXPECT_EQ(counter, 3);
    int depth = 0;
    // The counter starts again at 0 before drawing, so each picture node meets the index under
    // which it filled its mesh.
    counter = 0;
    root.Render(meshes, counter, nullptr, depth);
    // The root's list is a, group, empty. Backwards that is the empty entry, then the group with c
    // before b, then a. The letters carry the same digits in both halves.
    EXPECT_EQ(log, "Fc0Fb1Fa2Rc0Rb1Ra2");
}

TEST(NodeArchive, AStoredTreeReadsBackWithItsPhysicsEffectsAndParentLinks) {
    KVI_PtclSysNode_Root root;
    KVI_PtclSysNode_Emitter* emitter = Group(5);
    emitter->name = platform::Utf8ToUtf16("sparks");
    emitter->effects.value.push_back(EffectHolder(new KVI_PtclSysEffect<KVI_PtclSysEffect_ColorV>()));
    Adopt(root, emitter);
    auto* track = new KVI_PtclSysNode_Track();
    // A constant group in place of the node's usual track, with 7 where the emitter has 5, so that
    // a mix-up of the two physics would show.
    auto* stored = new KVI_PtclSysPhys_ConstPntGroup();
    stored->count.AssignValue(7u);
    track->physics = VX_SafePtr<KVI_PtclSysPhys_Points>(stored);
    Adopt(*emitter, track);

    const std::unique_ptr<KVI_PtclSysNode_Root> read =
        StoredAndRead<KVI_PtclSysNode_Root>(root, &VX_IOF_Archive::ReadNode);
    ASSERT_TRUE(read);
    KVI_PtclSysNode_Root* back = read.get();
    ASSERT_EQ(back->children.value.size(), 1u);
    auto* e = dynamic_cast<KVI_PtclSysNode_Emitter*>(back->children.value[0].Get());
    ASSERT_NE(e, nullptr);
    // The link to the parent is restored by the reader; the children would otherwise come back
    // without a way to the root.
    EXPECT_EQ(e->parentNode, back);
    EXPECT_EQ(e->name, platform::Utf8ToUtf16("sparks"));
    ASSERT_EQ(e->effects.value.size(), 1u);
    EXPECT_NE(dynamic_cast<KVI_PtclSysEffect_ColorV*>(e->effects.value[0].Get()), nullptr);
    ASSERT_EQ(e->children.value.size(), 1u);
    auto* t = dynamic_cast<KVI_PtclSysNode_Track*>(e->children.value[0].Get());
    ASSERT_NE(t, nullptr);
    auto* group = dynamic_cast<KVI_PtclSysPhys_ConstPntGroup*>(t->physics.Get());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(dynamic_cast<KVI_PtclSysPhys_Track*>(group), nullptr)
        << "the stored physics replaces the default track";
    EXPECT_EQ(group->count.value, 7u);
}

TEST(NodeArchive, OldNodesHaveNoEffectsAndMismatchedOrHostileEntriesReadSafely) {
    auto points = [](tools::ArchiveWriter& w, const char* cls) {
        w.Header(cls, 1);
        // The count belongs to the section of the constant group and has to stand before the base
        // sections.
        if (std::string(cls) == "KVI_PtclSysPhys_ConstPntGroup") w.UInt(1);
        w.Header("KVI_PtclSysPhys_Points", 1).Header("KVI_PtclSys_Physics", 2).WString("");
    };
    {
        // An emitter holding a curve physics (no point list) keeps none; a version 1 node section
        // has no effects.
        tools::ArchiveWriter w;
        w.Header("KVI_PtclSysNode_Emitter", 1);
        w.Header("KVI_PtclSysPhys_LineCurv", 1).UInt(4);
        w.Header("KVI_PtclSysPhys_Curves", 1).Int(1).Int(0).UInt(50).UInt(0).Int(0).UInt(0).UInt(0);
        for (int g = 0; g < 3; ++g) w.Header("KVI_VGraph_Const", 1).Header("KVI_VGraph", 1).UInt(1).UInt(0);
        w.Header("KVI_PtclSysPhys_PntStripes", 1).Header("KVI_PtclSys_Physics", 2).WString("");
        w.Header("KVI_PtclSys_Node", 1).WString("old").Int(0);
        // A marker behind the node. Reading it back intact proves that the reader took exactly the
        // node's bytes, even though it did not keep the physics.
        w.Int(0x5A5A);
        scene_test::Reading r(w);
        std::unique_ptr<KVI_PtclSys_Node> node(r->ReadNode());
        auto* e = dynamic_cast<KVI_PtclSysNode_Emitter*>(node.get());
        ASSERT_NE(e, nullptr);
        EXPECT_FALSE(e->physics);
        EXPECT_TRUE(e->effects.value.empty());
        EXPECT_EQ(r->ReadInt(), 0x5A5A);
        // Such a node walks without particles.
        e->SpawnFor(nullptr);
        EXPECT_EQ(e->Emit(0.1f), 0);
        e->Reset();
    }
    // The two bad counts end differently. A negative one reads as an empty list and the node is
    // kept; 1 << 30 promises more entries than there are bytes left, so the read fails and returns
    // no node.
    for (std::int32_t count : {-1, 1 << 30}) {
        tools::ArchiveWriter w;
        w.Header("KVI_PtclSysNode_Emitter", 1);
        points(w, "KVI_PtclSysPhys_ConstPntGroup");
        w.Header("KVI_PtclSys_Node", 2).WString("n").Int(count).WString("").Int(0);
        scene_test::Reading r(w);
        std::unique_ptr<KVI_PtclSys_Node> node(r->ReadNode());
        if (count < 0) {
            ASSERT_NE(node, nullptr);
            EXPECT_TRUE(node->children.value.empty());
        } else {
            EXPECT_EQ(node, nullptr) << "a count the bytes cannot hold fails the read";
            EXPECT_TRUE(r->Failed());
        }
    }
}

TEST(PointGroups, FigureGroupsPlaceTheirParticlesInTheFigureAndOutliveTheirParent) {
    KVI_PtclSysPhys_Swarm swarm;
    auto* rect = static_cast<KVI_VGeom2D_Rect*>(swarm.figure.value.Get());
    ASSERT_NE(rect, nullptr);
    // The position is the middle of the rectangle. With the default 600 x 400 it spans -200 to 400
    // across and -150 to 250 down.
    rect->position.SetValue(D3DXVECTOR3(100, 50, 0));
    swarm.count.AssignValue(20u);
    ParticleList parents{ParticleHolder(new TransformParticle())};
    // These have to be the values that the spawn then draws, so nothing may use the random
    // generator between this line and SpawnFor. A fourth value of 0 would put the first particle
    // at x = 100 - 300 = -200.
    const std::vector<int> next = NextRandoms(4);
    const ParticleList made = swarm.SpawnFor(parents);
    ASSERT_EQ(made.size(), 20u);
    // The new particle's own two draws, then a and b; the point at u = b, v = a.
    ExpectNear(made[0]->position, D3DXVECTOR3(100 + 600 * (next[3] / 32767.0f - 0.5f),
                                              50 + 400 * (next[2] / 32767.0f - 0.5f), 0),
               1e-3f);
    for (const ParticleHolder& p : made) {
        EXPECT_TRUE(rect->Contains(p->position));
        EXPECT_FALSE(p->flags & ParticleDiesWithParent);
        EXPECT_NE(dynamic_cast<PtclTr_RandomFly*>(p->transforms.back().Get()), nullptr);
    }
    KVI_PtclSysPhys_Flow flow;
    const ParticleList streamed = flow.SpawnFor(parents);
    // The stream's count is left at its default, which makes one particle for the one parent.
    ASSERT_EQ(streamed.size(), 1u);
    EXPECT_NE(dynamic_cast<PtclTr_Flow*>(streamed[0]->transforms.back().Get()), nullptr);
}

TEST(PointGroupArchive, TheFirstSwarmAndFlowVersionsReadTheFigureBeforeTheirGroup) {
    // Stores a real rectangle and appends its bytes, so the figure arrives as a complete object
    // with its own header. The width is the value the test recognises it by.
    auto rect = [](tools::ArchiveWriter& w, std::uint32_t width) {
        std::unique_ptr<KVI_VGeom2D_Rect> r(static_cast<KVI_VGeom2D_Rect*>(CreateVGeom2D("KVI_VGeom2D_Rect")));
        r->width.AssignValue(width);
        scene_test::Recording rec;
        r->Store(rec.archive);
        w.Append(rec.Bytes());
    };
    auto tail = [](tools::ArchiveWriter& w) {
        w.Header("KVI_PtclSysPhys_ConstPntGroup", 1).UInt(3);
        w.Header("KVI_PtclSysPhys_Points", 1).Header("KVI_PtclSys_Physics", 2).WString("");
    };
    for (const char* name : {"KVI_PtclSysPhys_Swarm", "KVI_PtclSysPhys_Flow"}) {
        const bool isSwarm = std::string(name) == "KVI_PtclSysPhys_Swarm";
        // One layout serves both classes. The 77 in second place is the value checked later, as
        // the swarm's speed scale or as the flow's speed.
        auto group = [&](tools::ArchiveWriter& w) { w.Int(1).UInt(77).UInt(100).UInt(50).UInt(20); };
        for (int version : {1, 2}) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(version));
            tools::ArchiveWriter w;
            w.Header(name, version);
            // Version 1 has the figure first and no section for the nest. Version 2 has the group
            // first, then the nest's own header and the figure inside it. Reading one in the order
            // of the other would take the rectangle's header for numbers.
            if (version == 1) {
                rect(w, 123);
                group(w);
            } else {
                group(w);
                w.Header("KVI_PtclSysPhys_PntNest", 1);
                rect(w, 123);
            }
            tail(w);
            const std::unique_ptr<KVI_PtclSysPhys_PntNest> read =
                ReadWhole<KVI_PtclSysPhys_PntNest>(w.Data(), &VX_IOF_Archive::ReadPhysics);
            ASSERT_TRUE(read);
            KVI_PtclSysPhys_PntNest* nest = read.get();
            EXPECT_EQ(static_cast<KVI_VGeom2D_Rect*>(nest->figure.value.Get())->width.value, 123u);
            EXPECT_EQ(nest->count.value, 3u);
            if (isSwarm) {
                EXPECT_EQ(static_cast<KVI_PtclSysPhys_Swarm&>(*nest).swarm.speedScale.value, 77u);
            } else {
                EXPECT_EQ(static_cast<KVI_PtclSysPhys_Flow&>(*nest).flow.speed.value.value, 77u);
            }
            // An object read from either version has to store in a form that reads back whole and
            // as the same class.
            scene_test::Recording rec;
            nest->Store(rec.archive);
            scene_test::Reading back(rec.Bytes());
            std::unique_ptr<KVI_PtclSys_Physics> again(back->ReadPhysics());
            ASSERT_NE(again, nullptr);
            EXPECT_EQ(typeid(*again), typeid(*nest));
            EXPECT_EQ(back->Remaining(), 0u);
        }
    }
}
