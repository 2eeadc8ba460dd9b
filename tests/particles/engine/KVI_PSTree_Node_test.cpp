#include "particles/engine/KVI_PSTree_Node.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_support.h"
#include "particles/engine/KVI_PSGeometry_Direct.h"
#include "particles/engine/KVI_PSGeometry_Emitter.h"
#include "tests/scene/RecordingStream.h"
#include "tools/scene_objects/particles_engine.h"

namespace so = tools::scene_objects;

namespace {

// A drawing node for the walks: one mesh element, its spawns and steps recorded in a log shared
// by the whole test tree.
class LogLeaf : public KVI_PSTree_Node {
public:
    LogLeaf(std::string tag, std::vector<std::string>* log)
        : KVI_PSTree_Node(VX_SafePtr<KVI_PtclSys_Geometry>(new KVI_PSGeometry_Point())),
          tag(std::move(tag)),
          log(log) {}
    void Store(VX_IOF_Archive&) const override {}
    void SpawnForParticle(const ParticleHolder& parent) override {
        log->push_back("spawn " + tag);
        KVI_PSTree_Node::SpawnForParticle(parent);
    }
    int Advance(float step, const ParticleList& parents) override {
        log->push_back("advance " + tag + " " + std::to_string(parents.size()));
        geometry->UpdateParticles(step);
        return 1;
    }
    void UpdateParticles(KVI_PtclSys_Mesh*, int& index) override {
        log->push_back("fill " + tag + " " + std::to_string(index++));
    }
    void Render(KVI_PtclSys_Mesh*, int& index, ID3DXEffect*, VX_ABRender&, int) override {
        log->push_back("draw " + tag + " " + std::to_string(index++));
    }
    std::string tag;
    std::vector<std::string>* log;
};

// A stem whose geometry emits one particle per parent every step.
VX_SafePtr<KVI_PSTree_Node> Stem(unsigned perStep) {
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
    void SpawnChild(KVI_PSTree_Node& child) override { child.SpawnForParticle(particle); }
    void SetParent(KVI_PSTree_Node_Parent* link) override { parentLink = link; }
    ParticleHolder particle{new TransformParticle()};
};

}  // namespace

TEST(TreeNodes, AStemEmitsSpawnsItsChildrenForTheNewbornAndWalksThemLastToFirst) {
    std::vector<std::string> log;
    VX_SafePtr<KVI_PSTree_Node> stem = Stem(1);
    stem->children.value.push_back(VX_SafePtr<KVI_PSTree_Node>(new LogLeaf("A", &log)));
    stem->children.value.push_back(VX_SafePtr<KVI_PSTree_Node>(new LogLeaf("B", &log)));
    ParticleList parents{ParticleHolder(new TransformParticle()), ParticleHolder(new TransformParticle())};
    for (auto& p : parents) p->age = 0.5f;
    // A step of a whole second emits one particle per parent.
    EXPECT_EQ(stem->Advance(1.0f, parents), 2);
    EXPECT_EQ(stem->Particles().size(), 2u);
    const std::vector<std::string> stepOrder = {"spawn A", "spawn A", "spawn B", "spawn B",
                                                "advance A 2", "advance B 2"};
    EXPECT_EQ(log, stepOrder);
    log.clear();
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
    outer->SetParent(&top);
    inner->SetParent(outer.Get());
    EXPECT_EQ(outer->geometry->nestingLevel, 0);
    EXPECT_EQ(inner->geometry->nestingLevel, 1);
    top.particle->age = 0.5f;
    EXPECT_EQ(outer->Advance(1.0f, {top.particle}), 0);
    EXPECT_EQ(outer->Particles().size(), 1u);
    EXPECT_EQ(inner->Particles().size(), 1u);
    // Restart: every particle dead, then a spawn for the parent's particles (a stem spawns
    // nothing of its own for a parent; the emitter emits over time).
    outer->Restart();
    outer->Advance(0.0f, {});
    EXPECT_TRUE(outer->Particles().empty());
    outer->ClearParticles();
    EXPECT_TRUE(inner->Particles().empty());
}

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
    EXPECT_EQ(r->Remaining(), 0u);
    EXPECT_EQ(back->name, u"trunk");
    auto* emitter = dynamic_cast<KVI_PSGeomEmit_Sector*>(back->geometry.Get());
    ASSERT_NE(emitter, nullptr);
    EXPECT_EQ(emitter->count.value, 3u);
    ASSERT_EQ(back->children.value.size(), 1u);
    EXPECT_EQ(back->children.selectedIndex.value, 0);
    KVI_PSTree_Node& b = *back->children.value[0];
    EXPECT_EQ(b.name, u"branch");
    EXPECT_EQ(b.parentLink, back.get());
}

TEST(TreeNodes, ChildCountsThatCannotBeRealReadNothingAndNonNodesAreSkipped) {
    for (std::int32_t count : {-1, -2147483647 - 1, 2000000000}) {
        tools::ArchiveWriter w;
        w.Header("KVI_PSTree_Stem", 1).Header("KVI_PSTree_Node", 1).WString("n");
        so::PointGeometry(w);
        w.Int(count);
        scene_test::Reading r(w);
        std::unique_ptr<KVI_PSTree_Node> node(r->ReadTreeNode());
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
    so::LineCurve(w, 4);
    scene_test::Reading r(w);
    std::unique_ptr<KVI_PSTree_Node> node(r->ReadTreeNode());
    ASSERT_NE(node, nullptr) << r->Error();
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
    g.Header("KVI_PSTree_Stem", 1).Header("KVI_PSTree_Node", 1).WString("n");
    so::LineCurve(g, 2);
    g.Int(0);
    scene_test::Reading rg(g);
    std::unique_ptr<KVI_PSTree_Node> bare(rg->ReadTreeNode());
    ASSERT_NE(bare, nullptr);
    EXPECT_FALSE(bare->geometry);
    EXPECT_EQ(bare->Advance(1.0f, {parent}), 0);
    EXPECT_TRUE(bare->Particles().empty());
}
