/*
 * Builds small particle trees by hand or from archive bytes, steps them and checks the result: the
 * order in which nodes spawn, advance and fill meshes, the clock that turns running time into
 * steps, the limits on how many particles a tree may hold, and the reading back of stored nodes,
 * roots and presets. Control enters at the root's Update, or at a node's Advance in the node
 * tests, and runs down to leaves defined here, which log their calls or just hold particles. A
 * root tree is built and set up before its first Update, and that first Update hands on a step of
 * zero.
 */
#include "particles/engine/KVI_PSTree_Node.h"
#include "particles/engine/KVI_PSTree_Root.h"
#include "particles/engine/KVI_PtclSysPreset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine_support.h"
#include "particles/engine/KVI_PSGeometry_Direct.h"
#include "particles/engine/KVI_PSGeometry_Emitter.h"
#include "particles/engine/KVI_PSTree_Curve.h"
#include "particles/engine/KVI_PtclSysPhys_Curves.h"
#include "tests/scene/RecordingStream.h"
#include "tests/support/spent_allowance.h"
#include "tools/scene_objects/particles_engine.h"
#include "tools/scene_objects/scene.h"

namespace so = tools::scene_objects;

namespace {

// A drawing node for the walks: one mesh element, its spawns and steps recorded in a log shared
// by the whole test tree.
class LogLeaf : public KVI_PSTree_Node {
public:
    // The point geometry gives one particle per parent. The log is borrowed, so it must outlive
    // all calls made on the leaf.
    LogLeaf(std::string tag, std::vector<std::string>* log)
        : KVI_PSTree_Node(VX_SafePtr<KVI_PtclSys_Geometry>(new KVI_PSGeometry_Point())),
          tag(std::move(tag)),
          log(log) {}
    // Writes nothing, so a tree with this leaf in it cannot be used for a store-and-read test.
    void Store(VX_IOF_Archive&) const override {}
    void SpawnForParticle(const ParticleHolder& parent) override {
        log->push_back("spawn " + tag);
        // The base call makes the particle. Without it the log would look right while Particles()
        // stayed empty.
        KVI_PSTree_Node::SpawnForParticle(parent);
    }
    // Returns 1 for the one mesh element this leaf needs. A stem passes on the sum of its
    // children, so two of these leaves make the stem's Advance return 2.
    int Advance(float step, const ParticleList& parents) override {
        log->push_back("advance " + tag + " " + std::to_string(parents.size()));
        geometry->UpdateParticles(step);
        return 1;
    }
    // The index is shared by the whole walk and each leaf takes the next number, so the logged
    // number shows the leaf's place in the walk as well as its mesh slot.
    void UpdateParticles(KVI_PtclSys_Mesh*, int& index) override {
        log->push_back("fill " + tag + " " + std::to_string(index++));
    }
    // Counts the same way as UpdateParticles, so a draw walk in the same order gives a leaf the
    // index it was filled under.
    void Render(KVI_PtclSys_Mesh*, int& index, ID3DXEffect*, VX_ABRender&, int&) override {
        log->push_back("draw " + tag + " " + std::to_string(index++));
    }
    std::string tag;
    std::vector<std::string>* log;
};

// A stem whose geometry emits one particle per parent every step.
VX_SafePtr<KVI_PSTree_Node> Stem(unsigned perStep) {
    // The count is spread over a duration of one second, so it is a number per step only when the
    // step is a whole second: Stem(1) advanced by 1.0 emits one particle per parent, while at 0.2
    // it takes several frames. The lifetime of 100 seconds is far longer than the five seconds the
    // longest tests run, so no stem particle dies of age and spoils a count.
    auto* emitter = new KVI_PSGeomEmit_Sector();
    emitter->count.value = perStep;
    emitter->duration.value = 1.0f;
    emitter->lifetime.value = 100.0f;
    auto* stem = new KVI_PSTree_Stem();
    stem->geometry = VX_SafePtr<KVI_PtclSys_Geometry>(emitter);
    return VX_SafePtr<KVI_PSTree_Node>(stem);
}

// Parent link of a tree's top: its children spawn for one particle.
struct TopLink : KVI_PSTree_Node_Parent {
    // Stands in for a parent node: the child is spawned for the single particle this link owns.
    void SpawnChild(KVI_PSTree_Node& child) override { child.SpawnForParticle(particle); }
    void SetParent(KVI_PSTree_Node_Parent* link) override { parentLink = link; }
    ParticleHolder particle{new TransformParticle()};
};

}  // namespace

// Two parents and a one-second step give the stem two newborn particles, which then act as the
// parents of both leaves.
TEST(TreeNodes, AStemEmitsSpawnsItsChildrenForTheNewbornAndWalksThemLastToFirst) {
    std::vector<std::string> log;
    VX_SafePtr<KVI_PSTree_Node> stem = Stem(1);
    stem->children.value.push_back(VX_SafePtr<KVI_PSTree_Node>(new LogLeaf("A", &log)));
    stem->children.value.push_back(VX_SafePtr<KVI_PSTree_Node>(new LogLeaf("B", &log)));
    ParticleList parents{ParticleHolder(new TransformParticle()), ParticleHolder(new TransformParticle())};
    for (auto& p : parents) p->age = 0.5f;
    // A step of a whole second emits one particle per parent.
    EXPECT_EQ(stem->Advance(1.0f, parents), 2);
    // These two particles are not what Advance counted above. That 2 came from the two leaves, and
    // a tree of stems alone returns 0 however many particles it holds.
    EXPECT_EQ(stem->Particles().size(), 2u);
    // One child is spawned for both newborns before the next child starts, and no child advances
    // until all spawning is done. The 2 after the leaf's name is the number of stem particles
    // handed down as parents.
    const std::vector<std::string> stepOrder = {"spawn A", "spawn A", "spawn B", "spawn B",
                                                "advance A 2", "advance B 2"};
    EXPECT_EQ(log, stepOrder);
    log.clear();
    // The walk adds to this index and never resets it, so the caller must start it at 0.
    int index = 0;
    stem->UpdateParticles(nullptr, index);
    EXPECT_EQ(log, (std::vector<std::string>{"fill B 0", "fill A 1"}));
    EXPECT_EQ(index, 2);
    // Each leaf made one particle per stem particle.
    for (const auto& child : stem->children.value) EXPECT_EQ(child->Particles().size(), 2u);
}

TEST(TreeNodes, AllStemsDrawNothingAndNestingLevelsCountTheLinksAbove) {
    TopLink top;
    VX_SafePtr<KVI_PSTree_Node> outer = Stem(1);
    VX_SafePtr<KVI_PSTree_Node> inner = Stem(1);
    outer->children.value.push_back(inner);
    // Pushing a node into the children list does not link it here, so both links are set by hand.
    // The top link has no parent of its own, which makes the outer stem level 0 and the inner one
    // level 1.
    outer->SetParent(&top);
    inner->SetParent(outer.Get());
    EXPECT_EQ(outer->geometry->nestingLevel, 0);
    EXPECT_EQ(inner->geometry->nestingLevel, 1);
    top.particle->age = 0.5f;
    // One particle at the top gives one in the outer stem, and that newborn gives one in the inner
    // stem within the same step. The result is still 0, as neither stem needs a mesh.
    EXPECT_EQ(outer->Advance(1.0f, {top.particle}), 0);
    EXPECT_EQ(outer->Particles().size(), 1u);
    EXPECT_EQ(inner->Particles().size(), 1u);
    // Restart: every particle dead, then a spawn for the parent's particles (a stem spawns
    // nothing of its own for a parent; the emitter emits over time).
    outer->Restart();
    // A step of length 0 with no parents can emit nothing new, so the list checked next shows only
    // what Restart left behind.
    outer->Advance(0.0f, {});
    EXPECT_TRUE(outer->Particles().empty());
    // Called on the outer stem but checked on the inner one, because clearing has to reach the
    // nodes below.
    outer->ClearParticles();
    EXPECT_TRUE(inner->Particles().empty());
}

// The two stems get different counts and names, so a mix-up between parent and child while reading
// would show.
TEST(TreeNodes, AStoredStemReadsBackWithItsChildrenAttached) {
    VX_SafePtr<KVI_PSTree_Node> stem = Stem(3);
    stem->name = u"trunk";
    VX_SafePtr<KVI_PSTree_Node> child = Stem(2);
    child->name = u"branch";
    stem->children.value.push_back(child);
    scene_test::Recording rec;
    stem->Store(rec.archive);
    scene_test::Reading r(rec.Bytes());
    std::unique_ptr<KVI_PSTree_Node> back(r->ReadTreeNode());
    ASSERT_NE(back, nullptr) << r->Error();
    // Nothing may be left over: if the reader took fewer bytes than Store wrote, whatever follows
    // a node in a larger record would be read from the wrong place.
    EXPECT_EQ(r->Remaining(), 0u);
    EXPECT_EQ(back->name, u"trunk");
    auto* emitter = dynamic_cast<KVI_PSGeomEmit_Sector*>(back->geometry.Get());
    ASSERT_NE(emitter, nullptr);
    EXPECT_EQ(emitter->count.value, 3u);
    ASSERT_EQ(back->children.value.size(), 1u);
    EXPECT_EQ(back->children.selectedIndex.value, 0);
    KVI_PSTree_Node& b = *back->children.value[0];
    EXPECT_EQ(b.name, u"branch");
    // The test never attaches the children itself, so this link was made by the reader. It is a
    // plain pointer to the enclosing node.
    EXPECT_EQ(b.parentLink, back.get());
}

TEST(TreeNodes, ChildCountsThatCannotBeRealReadNothingAndNonNodesAreSkipped) {
    // The smallest 32-bit integer is written as a subtraction because 2147483648 does not fit an
    // int. Its negation would have a wider type, and the list would no longer have one element
    // type.
    for (std::int32_t count : {-1, -2147483647 - 1, 2000000000}) {
        tools::ArchiveWriter w;
        // A stem record is its own header, the header of its base, the name, the geometry, the
        // child count and then the children. The count is the last thing written here, so no bytes
        // back it up.
        w.Header("KVI_PSTree_Stem", 1).Header("KVI_PSTree_Node", 1).WString("n");
        so::PointGeometry(w);
        w.Int(count);
        scene_test::Reading r(w);
        std::unique_ptr<KVI_PSTree_Node> node(r->ReadTreeNode());
        // A negative count reads as an empty list and the node survives. A huge positive count
        // makes the whole read fail and returns no node.
        if (count < 0) {
            ASSERT_NE(node, nullptr) << count;
            EXPECT_TRUE(node->children.value.empty());
        } else {
            EXPECT_EQ(node, nullptr);  // more children than bytes: the stream fails
            EXPECT_TRUE(r->Failed());
        }
    }
    // A child that is an item of another kind is kept as an empty holder that walks skip.
    tools::ArchiveWriter w;
    w.Header("KVI_PSTree_Stem", 1).Header("KVI_PSTree_Node", 1).WString("n");
    so::SectorEmitter(w, 0, 0);
    w.Int(1);
    // A line curve is a valid item, so the stream itself stays good, but it is not a tree node.
    so::LineCurve(w, 4);
    scene_test::Reading r(w);
    std::unique_ptr<KVI_PSTree_Node> node(r->ReadTreeNode());
    ASSERT_NE(node, nullptr) << r->Error();
    // The list keeps the stored length with an empty holder in that place, so code that walks
    // children must test a holder before using it.
    ASSERT_EQ(node->children.value.size(), 1u);
    EXPECT_FALSE(node->children.value[0]);
    ParticleHolder parent(new TransformParticle());
    parent->age = 0.5f;
    EXPECT_EQ(node->Advance(1.0f, {parent}), 0);
    int index = 0;
    node->UpdateParticles(nullptr, index);
    EXPECT_EQ(index, 0);
    // A node whose geometry slot holds something else has no particles and no steps.
    tools::ArchiveWriter g;
    // The same curve now stands where the geometry belongs, followed by a child count of 0.
    g.Header("KVI_PSTree_Stem", 1).Header("KVI_PSTree_Node", 1).WString("n");
    so::LineCurve(g, 2);
    g.Int(0);
    scene_test::Reading rg(g);
    std::unique_ptr<KVI_PSTree_Node> bare(rg->ReadTreeNode());
    ASSERT_NE(bare, nullptr);
    EXPECT_FALSE(bare->geometry);
    // With no geometry there is nothing to emit from, so even a whole second with a parent present
    // must pass without touching the empty holder.
    EXPECT_EQ(bare->Advance(1.0f, {parent}), 0);
    EXPECT_TRUE(bare->Particles().empty());
}

namespace {

// A root whose first generation is a stem over two log leaves A and B, with its render object.
struct RootTree {
    // The speed is a percentage, so the default of 100 plays at normal pace. Setup comes last
    // because it has to find the finished tree.
    explicit RootTree(unsigned speedRaw = 100u) {
        root.speed.SetValue(speedRaw);
        stem = Stem(1);
        stem->children.value.push_back(VX_SafePtr<KVI_PSTree_Node>(new LogLeaf("A", &log)));
        stem->children.value.push_back(VX_SafePtr<KVI_PSTree_Node>(new LogLeaf("B", &log)));
        root.children.value.push_back(stem);
        root.keepGuid = true;
        root.Setup();
    }
    KVI_PSTree_Root root;
    // The same node as the root's only child, kept here so tests can reach its particles and
    // children directly.
    VX_SafePtr<KVI_PSTree_Node> stem;
    // Destroyed before the stem and the root, being declared after them, so a leaf must not write
    // to it from a destructor. The leaves hold its address, so a copied RootTree would still log
    // into the first one.
    std::vector<std::string> log;
};

}  // namespace

TEST(TreeRoot, TheClockHandsNothingOnTheFirstFrameThenAtMostAFifthOfASecondTimesTheSpeed) {
    struct Case {
        unsigned speedRaw;
        std::vector<float> times;
        std::vector<float> handed;
    };
    // In the first row 5.0 to 5.1 gives 0.1, but 5.1 to 9.0 is a gap of 3.9 and is cut to 0.2. In
    // the second row the gap of 0.05 is doubled by the speed to 0.1, and a repeated time gives 0.
    const Case cases[] = {
        {100u, {5.0f, 5.1f, 9.0f}, {0.0f, 0.1f, 0.2f}},
        {200u, {1.0f, 1.05f, 1.05f}, {0.0f, 0.1f, 0.0f}},
        // Running time going back restarts the clock's reference without a negative step.
        {100u, {2.0f, 2.1f, 1.0f, 1.1f}, {0.0f, 0.1f, 0.0f, 0.1f}},
        {0u, {0.0f, 1.0f, 2.0f}, {0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        // The clock remembers the last running time, so each case needs a fresh tree to get its
        // own first frame.
        RootTree tree(c.speedRaw);
        for (std::size_t i = 0; i < c.times.size(); ++i) {
            tree.root.Update(c.times[i], nullptr);
            // The steps are differences of floats such as 5.1 and 5.0, so they are compared with a
            // tolerance.
            EXPECT_NEAR(tree.root.handedStep, c.handed[i], 1e-5f) << c.speedRaw << " frame " << i;
        }
    }
    // Speed 0: spawned at setup, never aged, nothing emitted.
    RootTree still(0u);
    // At normal speed these one-second gaps would hand on 0.2 each. Multiplied by 0 they leave the
    // root particle's age at exactly 0.
    for (float t : {0.0f, 1.0f, 2.0f}) still.root.Update(t, nullptr);
    EXPECT_TRUE(still.stem->Particles().empty());
    EXPECT_EQ(still.root.rootParticle->age, 0.0f);
}

TEST(TreeRoot, UpdateWritesTheRootParticleAndFillsOneMeshPerLeafInReverseChildOrder) {
    RootTree tree;
    tree.root.position.value = D3DXVECTOR3(10.0f, 20.0f, 0.0f);
    tree.root.size.SetValue(200u);
    tree.root.transparency.SetValue(25u);
    KVI_PtclSys_Mesh mesh(tree.root.Clone());
    // This first frame only sets the clock's reference. The log is cleared after it so that the
    // checks see the second frame.
    tree.root.Update(1.0f, &mesh);
    tree.log.clear();
    // The gap of 0.15 is below the 0.2 limit, so it arrives uncut and becomes the root particle's
    // age.
    tree.root.Update(1.15f, &mesh);
    const TransformParticle& rp = *tree.root.rootParticle;
    // Opacity is one minus the transparency: a raw 25 is 0.25, which leaves 0.75.
    EXPECT_FLOAT_EQ(rp.opacity, 0.75f);
    EXPECT_FLOAT_EQ(rp.age, 0.15f);
    EXPECT_FLOAT_EQ(rp.position.x, 10.0f);
    // Scaling by 2 about (10, 20): the point (11, 20) lands on (12, 20).
    D3DXVECTOR3 p(11.0f, 20.0f, 0.0f), q;
    // Kept in a named variable because the transform call takes the matrix by address.
    const D3DXMATRIX pointMatrix = rp.pointTransform.Matrix();
    D3DXVec3TransformCoord(&q, &p, &pointMatrix);
    EXPECT_FLOAT_EQ(q.x, 12.0f);
    EXPECT_FLOAT_EQ(q.y, 20.0f);
    // Two leaves, two meshes: the stem above them takes no slot.
    EXPECT_EQ(mesh.meshes.size(), 2u);
    // Only the end of the log is compared. The entries before it are the spawns and advances of
    // the same frame, and filling comes after all of them.
    ASSERT_GE(tree.log.size(), 2u);
    EXPECT_EQ(tree.log[tree.log.size() - 2], "fill B 0");
    EXPECT_EQ(tree.log.back(), "fill A 1");
    // Only stems: the mesh vector shrinks to nothing.
    tree.stem->children.value.clear();
    tree.root.Update(1.3f, &mesh);
    EXPECT_TRUE(mesh.meshes.empty());
}

TEST(TreeRoot, RestartClearsAndRespawnsOnlyWithTheRestartFlag) {
    for (int flag : {0, 1}) {
        RootTree tree;
        tree.root.restart.value = flag;
        // Sixteen frames 0.2 apart give fifteen steps right at the clock's limit, about three
        // seconds in all, which is long enough for Stem(1) to have emitted.
        for (int frame = 0; frame <= 15; ++frame) tree.root.Update(0.2f * float(frame), nullptr);
        const std::size_t before = tree.stem->Particles().size();
        ASSERT_GT(before, 0u);
        tree.root.Restart();
        EXPECT_EQ(tree.stem->Particles().size(), flag ? 0u : before) << flag;
        // Checks both directions: with the flag the age must be back at 0, and without it the age
        // must not be.
        EXPECT_EQ(tree.root.rootParticle->age == 0.0f, flag == 1) << flag;
    }
}

namespace {

// A drawing node that only holds the particles its geometry gives it.
class HoldingLeaf : public KVI_PSTree_Node {
public:
    // The smart pointer takes over the raw geometry pointer, so callers pass a new object and do
    // not delete it.
    explicit HoldingLeaf(KVI_PtclSys_Geometry* g) : KVI_PSTree_Node(VX_SafePtr<KVI_PtclSys_Geometry>(g)) {}
    void Store(VX_IOF_Archive&) const override {}
    // As a drawing leaf spawns: its own geometry's particles, counted by nobody here.
    void SpawnForParticle(const ParticleHolder& parent) override {
        if (geometry) geometry->SpawnFor(parent);
    }
    int Advance(float step, const ParticleList&) override {
        geometry->UpdateParticles(step);
        return 1;
    }
    void UpdateParticles(KVI_PtclSys_Mesh*, int& index) override { ++index; }
    void Render(KVI_PtclSys_Mesh*, int& index, ID3DXEffect*, VX_ABRender&, int&) override { ++index; }
};

// Adds up a node and everything below it by recursion. It follows child holders without testing
// them, so it suits trees built here but not one read with an empty holder in it. A curve's
// stripes are not included.
std::size_t TreeParticles(const KVI_PSTree_Node& node) {
    std::size_t n = node.Particles().size();
    for (const auto& child : node.children.value) n += TreeParticles(*child);
    return n;
}

}  // namespace

// Whatever the nesting and the stored counts, the whole tree holds the bound at most (and what
// one call makes for one parent past it), and the leaf under the innermost stem still gets
// particles to draw: the stems nearest the root cannot take the whole bound.
TEST(TreeRoot, NestedStemsAndHugeCountsStayWithinTheTreesBoundAndTheLeafGetsItsShare) {
    struct Case {
        const char* name;
        int stems;
        unsigned perSecond;
        unsigned swarm;        // the leaf's particles per parent (0: one)
        unsigned curvePoints;  // a curve leaf of a line of this many points instead (0: none)
    };
    // Each level multiplies the one above, so unbounded growth explodes: six levels with 20
    // children per parent would come to 20^6, or 64,000,000 particles. The other rows reach the
    // bound through one huge count, a large swarm or long stripes.
    const Case cases[] = {
        {"six stems", 6, 20, 0, 0},
        {"twelve stems", 12, 5, 0, 0},
        {"one stem of 2^31 - 1", 1, 0x7FFFFFFFu, 0, 0},
        {"a swarm of 10,000 for each of a stem's particles", 1, 100, 10000, 0},
        {"a curve of 16,000 points for each of a stem's particles", 1, 20, 0, 16000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KVI_PSTree_Root root;
        root.keepGuid = true;
        VX_SafePtr<KVI_PSTree_Node> top = Stem(c.perSecond), inner = top;
        // Starts at 1 because the top stem is already made. With a single stem the loop does not
        // run and the leaf hangs directly under the top.
        for (int i = 1; i < c.stems; ++i) {
            VX_SafePtr<KVI_PSTree_Node> next = Stem(c.perSecond);
            inner->children.value.push_back(next);
            // Linking follows the push, since only nodes already in the list can be given their
            // parent.
            AttachChildren(inner->children, inner.Get());
            inner = next;
        }
        KVI_PSTree_Curve* curve = nullptr;
        VX_SafePtr<KVI_PSTree_Node> leaf;
        if (c.curvePoints) {
            auto* line = new KVI_PtclSysPhys_LineCurv();
            line->pointCount.AssignValue(c.curvePoints);
            curve = new KVI_PSTree_Curve();
            curve->physics = VX_SafePtr<KVI_PtclSys_Physics>(line);
            curve->geometry = VX_SafePtr<KVI_PtclSys_Geometry>(new KVI_PSGeometry_Point());
            leaf = VX_SafePtr<KVI_PSTree_Node>(curve);
        } else if (c.swarm) {
            auto* swarm = new KVI_PSGeometry_Swarm();
            swarm->count.value = c.swarm;
            leaf = VX_SafePtr<KVI_PSTree_Node>(new HoldingLeaf(swarm));
        } else {
            leaf = VX_SafePtr<KVI_PSTree_Node>(new HoldingLeaf(new KVI_PSGeometry_Point()));
        }
        inner->children.value.push_back(leaf);
        AttachChildren(inner->children, inner.Get());
        root.children.value.push_back(top);
        AttachChildren(root.children, &root);
        root.Setup();
        // The nodes' particles, and a curve's stripes with their points.
        auto held = [&] {
            std::size_t n = TreeParticles(*top);
            if (curve)
                for (const CurveStripe& stripe : curve->Curves()->stripes)
                    n += 1 + stripe.points->particles.size();
            return n;
        };
        // The peak over all frames is kept, so a bound broken for a moment is caught even if the
        // number falls again.
        std::size_t most = 0;
        for (int frame = 0; frame <= 25; ++frame) {
            root.Update(0.2f * float(frame), nullptr);
            most = std::max(most, held());
        }
        // The largest overshoot is what one call makes for one parent. For the curve that is a
        // whole stripe of 16,001 particles if this exceeds the limit per call. In rows without a
        // curve the second term is just 1, so the limit per call applies.
        EXPECT_LE(most, MaxTreeParticles + std::max<std::size_t>(MaxParticlesPerCall, c.curvePoints + 1));
        // Guards against passing with an almost empty tree: the growth must really have pushed
        // against the bound.
        EXPECT_GT(most, MaxTreeParticles / 2);
        if (curve)
            EXPECT_FALSE(curve->Curves()->stripes.empty());
        else
            EXPECT_GT(leaf->Particles().size(), 0u);
    }
}

// A curve stripe asks for its root and points before it is made: in a show whose allowance the
// other objects hold, a stripe larger than the tree's half share is not made at all, and small
// ones are made while they fit, so the show's sum stays within its ceiling.
TEST(TreeRoot, CurveStripesAreMadeOnlyWholeWithinTheShowsAllowance) {
    struct Case {
        const char* name;
        unsigned points;
        bool spent;
        bool stripes;  // whether any stripe is made
    };
    const Case cases[] = {
        {"a curve of 16,000 points alone", 16000, false, true},
        {"a curve of 16,000 points in a full show", 16000, true, false},
        {"curves of 100 points in a full show", 100, true, true},
    };
    // One allowance serves all objects of the show, so it carries over from case to case and what
    // a case takes must be given back.
    ShowAllowance& shared = ShowAllowance::Shared();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KVI_PSTree_Root root;
        root.keepGuid = true;
        VX_SafePtr<KVI_PSTree_Node> stem = Stem(20);
        auto* line = new KVI_PtclSysPhys_LineCurv();
        line->pointCount.AssignValue(c.points);
        auto* curve = new KVI_PSTree_Curve();
        curve->physics = VX_SafePtr<KVI_PtclSys_Physics>(line);
        curve->geometry = VX_SafePtr<KVI_PtclSys_Geometry>(new KVI_PSGeometry_Point());
        stem->children.value.push_back(VX_SafePtr<KVI_PSTree_Node>(curve));
        AttachChildren(stem->children, stem.Get());
        root.children.value.push_back(stem);
        AttachChildren(root.children, &root);
        // Declared outside the condition so that the holding lasts through all frames of the case.
        // Being made after the root, it is also destroyed before it.
        std::unique_ptr<allowance_test::SpentAllowance> others;
        // Taken before Setup, so the tree finds the show full from its first spawn on.
        if (c.spent) others = std::make_unique<allowance_test::SpentAllowance>(15);
        root.Setup();
        std::size_t most = 0;
        for (int frame = 0; frame <= 25; ++frame) {
            root.Update(0.2f * float(frame), nullptr);
            most = std::max(most, root.budget.account.Held());
            // The ceiling is one and a half times the total, checked after each frame and not just
            // at the end.
            EXPECT_LE(shared.Live(), shared.Total() * 3 / 2);
        }
        EXPECT_EQ(curve->Curves()->stripes.empty(), !c.stripes);
        // A stripe has one particle more than its point count, so 100 points give 101. Any smaller
        // number would mean a stripe was cut to fit. With no stripes the loop checks nothing,
        // which the line above has already covered.
        for (const CurveStripe& stripe : curve->Curves()->stripes)
            EXPECT_EQ(stripe.points->particles.size(), c.points + 1) << "stripes are made whole";
        // In a full show the tree is held to its half share. Alone it may reach the tree's own
        // bound, plus what one call adds.
        if (c.spent) {
            EXPECT_LE(most, allowance_test::HalfShare());
        } else {
            EXPECT_LE(most, MaxTreeParticles + MaxParticlesPerCall);
        }
    }
}

TEST(TreeRoot, AStoredRootReadsBackWithItsSettingsAndChildrenAttached) {
    KVI_PSTree_Root root;
    root.position.value = D3DXVECTOR3(1.0f, 2.0f, 3.0f);
    root.storedWord = 77;
    // The default is 1, so 0 proves that the value came from the record. The size, transparency
    // and speed also differ from their defaults.
    root.restart.value = 0;
    root.size.SetValue(150u);
    root.transparency.SetValue(40u);
    root.speed.SetValue(300u);
    root.children.value.push_back(Stem(2));
    // The object's base sections are written by the scene writer (the base stores nothing).
    scene_test::Recording rec;
    root.Store(rec.archive);
    tools::ArchiveWriter w;
    w.Append(rec.Bytes());
    // Must follow the root's own bytes, as the reader expects the base section last.
    tools::scene_objects::ObjectSection(w, u"tree");
    const std::unique_ptr<KVI_PSTree_Root> object =
        engine_test::ReadWhole<KVI_PSTree_Root>(w.Data(), &VX_IOF_Archive::ReadObject);
    ASSERT_TRUE(object);
    KVI_PSTree_Root* back = object.get();
    EXPECT_EQ(back->position.value.z, 3.0f);
    EXPECT_EQ(back->storedWord, 77);
    EXPECT_EQ(back->restart.value, 0);
    EXPECT_FLOAT_EQ(back->size.Derived(), 1.5f);
    // The derived value is the remaining opacity: a raw 40 gives 1 - 0.4 = 0.6.
    EXPECT_FLOAT_EQ(back->transparency.Derived(), 0.6f);
    EXPECT_FLOAT_EQ(back->speed.Derived(), 3.0f);
    EXPECT_EQ(back->effectFile.GetValue(), root.effectFile.GetValue());
    ASSERT_EQ(back->children.value.size(), 1u);
    EXPECT_EQ(back->children.value[0]->parentLink, back);
    EXPECT_EQ(back->GetCategory(), 8);
    // The copy shares the nodes and the root particle.
    std::unique_ptr<KVI_PSTree_Root> copy(back->Clone());
    // Clone copies the holders, not the nodes, so a change to a node or to the root particle
    // through one root shows in the other.
    EXPECT_EQ(copy->children.value[0].Get(), back->children.value[0].Get());
    EXPECT_EQ(copy->rootParticle.Get(), back->rootParticle.Get());
}

TEST(TreeRoot, AFirstVersionRootKeepsTheDefaultsForTheLaterFields) {
    tools::ArchiveWriter w;
    // A version 1 record ends with the child count, here 0, and the base section follows at once.
    // Reading any later field would eat into that section.
    w.Header("KVI_PSTree_Root", 1).WString(u"").Int64(0).Vector3(4.0f, 5.0f, 6.0f).Long(9).Int(0);
    tools::scene_objects::ObjectSection(w, u"tree");
    const std::unique_ptr<KVI_PSTree_Root> object =
        engine_test::ReadWhole<KVI_PSTree_Root>(w.Data(), &VX_IOF_Archive::ReadObject);
    ASSERT_TRUE(object);
    KVI_PSTree_Root* back = object.get();
    EXPECT_EQ(back->position.value.y, 5.0f);
    EXPECT_EQ(back->restart.value, 1);
    EXPECT_FLOAT_EQ(back->size.Derived(), 1.0f);
    // A raw transparency of 0 derives to 1.0, which is fully opaque.
    EXPECT_FLOAT_EQ(back->transparency.Derived(), 1.0f);
    EXPECT_FLOAT_EQ(back->speed.Derived(), 1.0f);
    EXPECT_TRUE(back->children.value.empty());
}

TEST(TreeRoot, APresetKeepsItsStoredListsByVersionAndPlaysAsItsRoot) {
    KVI_PSTree_Root root;
    root.position.value = D3DXVECTOR3(1.0f, 2.0f, 3.0f);
    root.children.value.push_back(Stem(1));
    scene_test::Recording rootBytes;
    root.Store(rootBytes.archive);
    struct Case {
        int version;
        // The expected list lengths: version 1 stores neither list, version 2 adds the values and
        // version 3 adds the parameters as well.
        std::size_t values, parameters;
    } cases[] = {{1, 0, 0}, {2, 2, 0}, {3, 2, 3}};
    for (const Case& c : cases) {
        tools::ArchiveWriter w;
        w.Header("KVI_PtclSysPreset", c.version).UInt(42);
        // Both lists start with their own count. In older versions even the count is absent, so
        // the reader must go by the version and not look for a zero.
        if (c.version > 1) w.Int(2).Float(0.5f).Float(-1.0f);
        if (c.version > 2) w.Int(3).UInt(7).UInt(8).UInt(9);
        // A whole root record, header included, is nested after the preset's fields, and this is
        // where the position and children checked below come from.
        w.Append(rootBytes.Bytes());
        tools::scene_objects::ObjectSection(w, u"preset");
        const std::unique_ptr<KVI_PtclSysPreset> object =
            engine_test::ReadWhole<KVI_PtclSysPreset>(w.Data(), &VX_IOF_Archive::ReadObject);
        ASSERT_TRUE(object);
        KVI_PtclSysPreset* preset = object.get();
        EXPECT_EQ(preset->presetWord, 42u);
        EXPECT_EQ(preset->presetValues.size(), c.values) << c.version;
        ASSERT_EQ(preset->presetParameters.size(), c.parameters) << c.version;
        if (c.parameters) {
            EXPECT_EQ(preset->presetParameters[2]->value, 9u);
        }
        EXPECT_EQ(preset->GetCategory(), 3);
        EXPECT_EQ(preset->position.value.y, 2.0f);
        ASSERT_EQ(preset->children.value.size(), 1u);
        std::unique_ptr<KVI_PSTree_Root> copy(preset->Clone());
        // The copy is held as a root pointer, so the cast checks that Clone made a real preset and
        // not just its root part.
        EXPECT_NE(dynamic_cast<KVI_PtclSysPreset*>(copy.get()), nullptr);
    }
    // A parameter count larger than the bytes left reads nothing.
    tools::ArchiveWriter w;
    // The empty value list is valid, so reading gets as far as the parameter count before it
    // fails.
    w.Header("KVI_PtclSysPreset", 3).UInt(0).Int(0).Int(2000000000);
    scene_test::Reading r(w);
    std::unique_ptr<VX_IOF_Item> object(r->ReadObject());
    EXPECT_EQ(object, nullptr);
    EXPECT_TRUE(r->Failed());
}
