// The lightning: its record with the old timing values, the bolt's shape and repetition by
// its seed, its bounds on detail and branches, finite quads for degenerate input, what it and a
// firework hold of the show's allowance, quads kept while the light does not change, and the
// bolt over the scene on the real layer.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "platform/win32/crt_random.h"
#include "scene/VX_IOF_Archive.h"
#include "sprites/VX_Firework.h"
#include "sprites/VX_LightningGN.h"
#include "tests/sprites/generators_fixture.h"
#include "tests/support/spent_allowance.h"
#include "tools/ArchiveWriter.h"
#include "tools/scene_objects/generators.h"

namespace {

using namespace generators_test;
using tools::ArchiveWriter;
namespace so = tools::scene_objects;

std::unique_ptr<VX_LightningGN> Read(const so::LightningFields& f) {
    ArchiveWriter w;
    so::Lightning(w, f);
    return ReadRecord<VX_LightningGN>(w);
}

void Flatten(const std::vector<BoltNode>& list, std::vector<BoltNode>& out) {
    for (const BoltNode& n : list) {
        out.push_back(n);
        Flatten(n.children, out);
    }
}

TEST(LightningRecord, FieldsAndTheOldTimingValues) {
    so::LightningFields f;
    f.coreWidth = 5;
    f.detail = 6;
    f.jaggednessRaw = 25;
    f.seed = 99;
    f.branchLengthRaw = 60;
    f.branchAngleRaw = 100;
    f.startWidthRaw = 30;
    f.branches = 4;
    f.secondBranches = 3;
    f.thirdBranches = 2;
    f.flickerRaw = 40;
    f.glowWidth = 15;
    f.random = 7;
    for (std::int32_t version : {2, 1}) {
        f.version = version;
        auto g = Read(f);
        ASSERT_TRUE(g) << version;
        EXPECT_EQ(g->coreWidth.value, 5u);
        EXPECT_EQ(g->detail.value, 6u);
        EXPECT_FLOAT_EQ(g->jaggedness.Derived(), 0.1f);
        EXPECT_EQ(g->seed.value, 99u);
        EXPECT_FLOAT_EQ(g->branchLength.Derived(), 0.6f);
        EXPECT_FLOAT_EQ(g->branchAngle.Derived(), 1.5707964f);
        EXPECT_FLOAT_EQ(g->startWidth.Derived(), 0.7f);
        EXPECT_EQ(g->branches.value, 4u);
        EXPECT_EQ(g->secondBranches.value, 3u);
        EXPECT_EQ(g->thirdBranches.value, 2u);
        EXPECT_FLOAT_EQ(g->flicker.Derived(), 0.4f);
        EXPECT_EQ(g->glowWidth.value, 15u);
        EXPECT_EQ(g->random.value, 7);
        EXPECT_EQ(g->endPoint.value, D3DXVECTOR3(100, 200, 0));
        auto* line = dynamic_cast<KVI_RandomTimeLine*>(g->timing.Current());
        if (version == 2) {
            EXPECT_FALSE(line);
            continue;
        }
        ASSERT_TRUE(line);
        EXPECT_EQ(g->timing.Mode(), 1);
        EXPECT_FLOAT_EQ(line->fadeInTime.Derived(), 0.5f);
        EXPECT_FLOAT_EQ(line->fadeOutTime.Derived(), 0.7f);
        EXPECT_EQ(line->shownRange.low.value, 150u);
        EXPECT_EQ(line->shownRange.high.value, 150u);
        EXPECT_EQ(line->hiddenRange.low.value, 200u);
        EXPECT_EQ(line->hiddenRange.high.value, 400u);
    }
}

VX_LightningGN Bolt() {
    VX_LightningGN g;
    g.startPoint.value = D3DXVECTOR3(10, 10, 0);
    g.endPoint.value = D3DXVECTOR3(160, 90, 0);
    g.coreWidth.value = 4;
    g.glowWidth.value = 10;
    g.detail.value = 5;
    g.jaggedness.SetValue(60u);
    g.seed.value = 21;
    g.branchLength.SetValue(50u);
    g.branchAngle.SetValue(30u);
    g.branches.value = 4;
    g.secondBranches.value = 3;
    g.thirdBranches.value = 2;
    return g;
}

TEST(LightningBolt, DetailZeroIsAStraightStrokeTwoThirdsOfTheWay) {
    VX_LightningGN g = Bolt();
    g.detail.value = 0;
    g.branches.value = 0;
    g.startWidth.SetValue(100u);
    g.BuildBolt();
    ASSERT_EQ(g.bolt.size(), 2u);
    EXPECT_EQ(g.bolt[0].position, D3DXVECTOR3(10, 10, 0));
    EXPECT_NEAR(g.bolt[1].position.x, 10 + 0.67f * 150, 1e-3f);
    EXPECT_NEAR(g.bolt[1].position.y, 10 + 0.67f * 80, 1e-3f);
    EXPECT_EQ(g.bolt[0].width, 0.0f);  // start width raw 100: from nothing
    EXPECT_FLOAT_EQ(g.bolt[1].width, 0.5f);
    EXPECT_FLOAT_EQ(g.bolt[1].phase, 1.0f);
}

TEST(LightningBolt, TheSeedRepeatsTheBoltAndBranchesFollowTheCounts) {
    VX_LightningGN g = Bolt();
    platform::SeedRand(1);
    g.BuildBolt();
    std::vector<BoltNode> first;
    Flatten(g.bolt, first);
    // 5 passes: 33 nodes, cut to 64; branches hang from some of them.
    EXPECT_EQ(g.bolt.size(), 64u);
    EXPECT_GT(first.size(), 64u);
    platform::SeedRand(12345);
    g.BuildBolt();
    std::vector<BoltNode> again;
    Flatten(g.bolt, again);
    ASSERT_EQ(again.size(), first.size());
    for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(again[i].position, first[i].position);
    for (std::size_t i = 1; i < g.bolt.size(); ++i) EXPECT_GE(g.bolt[i].width, g.bolt[i - 1].width);

    g.random.value = 1;  // no reseeding: another bolt
    g.BuildBolt();
    std::vector<BoltNode> other;
    Flatten(g.bolt, other);
    bool differs = other.size() != first.size();
    for (std::size_t i = 0; !differs && i < first.size(); ++i)
        differs = other[i].position != first[i].position;
    EXPECT_TRUE(differs);

    g.branches.value = 0;  // no branches, whatever the other counts say
    g.BuildBolt();
    for (const BoltNode& n : g.bolt) EXPECT_TRUE(n.children.empty());
}

class LightningTest : public GeneratorTest {};

TEST_F(LightningTest, DetailAndBranchesAreBoundedAndDegenerateInputStaysFinite) {
    struct Case {
        const char* what;
        unsigned detail, branches, coreWidth;
        bool zeroLength;
    };
    const Case cases[] = {
        {"huge detail and counts", 4000000000u, 4000000000u, 4, false},
        {"no length", 6, 5, 4, true},
        {"no core width", 6, 5, 0, false},
    };
    for (const Case& c : cases) {
        VX_LightningGN made = Bolt();
        UseWhite(made);
        made.detail.value = c.detail;
        made.branches.value = c.branches;
        made.secondBranches.value = c.branches;
        made.thirdBranches.value = c.branches;
        made.coreWidth.value = c.coreWidth;
        if (c.zeroLength) made.endPoint.value = made.startPoint.value;
        auto object = Bind(made);
        auto* g = static_cast<VX_LightningGN*>(object->Generator());
        EXPECT_LE(g->NodeCount(), VX_LightningGN::MaxNodes) << c.what;
        object->Update(0.1f);
        for (std::size_t b = 0; b < 3; ++b) {
            EXPECT_LE(object->QuadCount(b), VX_IndexedMesh<DX_V::PCT>::MaxQuads);
            for (const DX_V::PCT& v : Vertices(*object, b)) {
                ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.u)) << c.what;
            }
        }
    }
}

// A bolt holds a unit of the show's allowance for each of its quads, and their fill. Alone the
// largest bolt keeps its nodes; once the rest of the show holds the allowance it is made with
// fewer passes within half an even share; with no room for a segment it is not drawn and asks
// for no copy of the frame below, as a firework without room for its glow's passes.
TEST_F(LightningTest, TheBoltAndTheGlowHoldTheirWorkOfTheShowsAllowance) {
    ShowAllowance& shared = ShowAllowance::Shared();
    VX_LightningGN made = Bolt();
    UseWhite(made);
    made.detail.value = made.branches.value = made.secondBranches.value = made.thirdBranches.value =
        4000000000u;
    VX_FireworkSimple firework;
    UseWhite(firework);
    const auto nodes = [](VX_ParticlesObj& o) { return static_cast<VX_LightningGN*>(o.Generator())->NodeCount(); };
    std::size_t alone = 0;
    {
        const std::size_t before = shared.Live();
        auto object = Bind(made);
        alone = nodes(*object);
        EXPECT_GT(alone, VX_LightningGN::MaxNodes / 2);
        EXPECT_GE(shared.Live() - before, 2 * alone - 4) << "a unit a quad, two quads a node";
        EXPECT_TRUE(object->NeedsScreenCopy());
        EXPECT_TRUE(Bind(firework)->NeedsScreenCopy());
    }
    {
        allowance_test::SpentAllowance spent(50);
        auto object = Bind(made);
        const std::size_t fewer = nodes(*object);
        EXPECT_GT(fewer, 1u);
        EXPECT_LT(fewer, alone / 8);
        EXPECT_LE(fewer, allowance_test::HalfShare());
    }
    allowance_test::SpentAllowance spent(5000);
    auto object = Bind(made);
    EXPECT_EQ(nodes(*object), 0u);
    object->Update(0.1f);
    EXPECT_EQ(object->QuadCount(0) + object->QuadCount(1), 0u);
    EXPECT_FALSE(object->NeedsScreenCopy());
    EXPECT_FALSE(Bind(firework)->NeedsScreenCopy());
}

TEST_F(LightningTest, QuadsAreRewrittenOnlyWhenTheLightChanges) {
    for (unsigned flickerRaw : {0u, 50u}) {
        VX_LightningGN made = Bolt();
        UseWhite(made);
        made.flicker.SetValue(flickerRaw);
        auto object = Bind(made);
        object->Update(0.1f);
        // Mark the first core vertex, then update at a later time.
        auto* v = object->Batch(0).vertices.LockAs<DX_V::PCT>();
        ASSERT_TRUE(v);
        v[0].color = 0x12345678u;
        object->Batch(0).vertices.Unlock();
        object->Update(0.137f);
        const std::vector<DX_V::PCT> after = Vertices(*object, 0);
        ASSERT_FALSE(after.empty());
        if (flickerRaw == 0)
            EXPECT_EQ(after[0].color, 0x12345678u) << "a static bolt keeps its quads";
        else
            EXPECT_NE(after[0].color, 0x12345678u) << "a flickering bolt is rewritten";
    }
}

TEST_F(LightningTest, CoreAndGlowOverTheScene) {
    VX_LightningGN made;
    UseWhite(made);
    made.startPoint.value = D3DXVECTOR3(8, 24, 0);
    made.endPoint.value = D3DXVECTOR3(62, 24, 0);  // the stroke ends two thirds of the way
    made.coreWidth.value = 6;
    made.glowWidth.value = 16;
    made.firstColour.value = 0x000000FF;
    made.secondColour.value = 0x00FF0000;
    const std::vector<D3DCOLOR> pixels = Draw(made, {0.1f});
    EXPECT_TRUE(d3d9_test::ColorNear(At(pixels, 24, 24), 0xFFFF0000u, 3));
    EXPECT_TRUE(d3d9_test::ColorNear(At(pixels, 24, 29), 0xFF4040FFu, 3));  // the glow only
    for (auto [x, y] : {std::pair{24u, 40u}, {58u, 24u}, {24u, 6u}})
        EXPECT_TRUE(d3d9_test::ColorNear(At(pixels, x, y), Grey, 2)) << x << "," << y;
}

}  // namespace
