// The fireworks: their record, the launches of continuous and cycling timing, the sparks they
// leave, and shells with their glows laid over the scene on the real layer.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "platform/win32/crt_random.h"
#include "scene/VX_IOF_Archive.h"
#include "sprites/VX_Firework.h"
#include "tests/sprites/generators_fixture.h"
#include "tools/ArchiveWriter.h"
#include "tools/scene_objects/generators.h"

namespace {

using namespace generators_test;
using tools::ArchiveWriter;
namespace so = tools::scene_objects;

// A cycling time line whose state, fade and period the test sets.
class CycleLine final : public KVI_Timing {
public:
    float GetFade() const override { return fade; }
    int GetState() const override { return shownState; }
    float GetPeriod() const override { return period; }
    float fade = 1.0f;
    int shownState = 0;
    float period = 2.0f;
};

TEST(FireworkRecord, FieldsAndTheSparkScales) {
    so::FireworkFields f;
    f.shellCount = 9;
    f.coreSize = 7;
    f.shellSpeedRaw = 30;
    f.glowRaw = 100;
    f.origin.position = {10, 20, 0};
    f.origin.speedRaw = 100;
    f.origin.generator.generator.version = 1;  // the base's life raw 20 and rate raw 30
    ArchiveWriter w;
    so::FireworkSimple(w, f);
    const std::unique_ptr<VX_FireworkSimple> read = ReadRecord<VX_FireworkSimple>(w);
    ASSERT_TRUE(read);
    VX_FireworkSimple* g = read.get();
    EXPECT_EQ(g->shellCount.value, 9u);
    EXPECT_EQ(g->coreSize.value, 7u);
    EXPECT_FLOAT_EQ(g->shellSpeed.Derived(), 120.0f);
    EXPECT_FLOAT_EQ(g->glowFactor.Derived(), 5.0f);
    EXPECT_FLOAT_EQ(g->gravity.Derived(), 0.0f);
    EXPECT_EQ(g->position.value, D3DXVECTOR3(10, 20, 0));
    EXPECT_FLOAT_EQ(g->originSpeed.Derived(), 2.0f);
    EXPECT_FLOAT_EQ(g->life.Derived(), 0.2f);
    EXPECT_FLOAT_EQ(g->rate.Derived(), 61.0f);
    EXPECT_TRUE(g->NeedsScreenCopy());  // whatever the blend mode
}

class FireworkTest : public GeneratorTest {
protected:
    static std::unique_ptr<VX_FireworkSimple> Firework() {
        auto g = std::make_unique<VX_FireworkSimple>();
        UseWhite(*g);
        g->position.value = D3DXVECTOR3(32, 24, 0);
        g->originSpeed.SetValue(50u);  // 1.0
        g->shellSpeed.SetValue(10u);   // 40 per second
        g->coreSize.value = 4;
        g->glowFactor.SetValue(25u);
        g->life.SetValue(50u);  // sparks live 0.5 s
        g->rate.SetValue(10u);  // 21 per second
        return g;
    }
};

TEST_F(FireworkTest, ContinuousTimingFiresAShellEveryIntervalAndNoneAfterCountZero) {
    auto made = Firework();
    made->shellCount.value = 4;  // one each 0.125 s, each living 0.5 s
    made->trail.value = 1;
    auto object = Bind(*made);
    auto* g = static_cast<VX_FireworkSimple*>(object->Generator());
    object->Update(0.0f);
    EXPECT_EQ(g->primary.size(), 0u);  // the clock has not run yet
    float t = 0.0f;
    for (int i = 0; i < 40; ++i) object->Update(t += 0.05f);
    // Shells live half a second: a steady two to five of them in the air.
    EXPECT_GE(g->primary.size(), 3u);
    EXPECT_LE(g->primary.size(), 5u);
    EXPECT_FALSE(g->secondary.empty());

    auto none = Firework();
    none->shellCount.value = 0;
    auto other = Bind(*none);
    auto* h = static_cast<VX_FireworkSimple*>(other->Generator());
    other->Update(0.0f);
    other->Update(0.05f);
    EXPECT_EQ(h->primary.size(), 1u);
    EXPECT_TRUE(std::isinf(h->nextLaunch));
    for (float s = 0.1f; s < 2.0f; s += 0.05f) other->Update(s);
    EXPECT_EQ(h->primary.size(), 0u);
}

TEST_F(FireworkTest, CyclingTimingBurstsOncePerAppearance) {
    auto made = Firework();
    made->shellCount.value = 6;
    made->timing.value = 1;  // random timing, set without creating its time line
    auto* line = new CycleLine();
    line->shownState = 1;  // hidden
    made->timing.SetTimeLine(line);
    auto object = Bind(*made);
    auto* g = static_cast<VX_FireworkSimple*>(object->Generator());
    float t = 0.0f;
    for (int i = 0; i < 5; ++i) object->Update(t += 0.1f);
    EXPECT_EQ(g->primary.size(), 0u);
    line->shownState = 2;  // fading in: the burst
    object->Update(t += 0.1f);
    EXPECT_EQ(g->primary.size(), 6u);
    line->shownState = 0;
    for (int i = 0; i < 5; ++i) object->Update(t += 0.1f);
    EXPECT_EQ(g->primary.size(), 6u);  // shown on: no second burst while the shells live
    for (int i = 0; i < 20; ++i) object->Update(t += 0.1f);
    EXPECT_EQ(g->primary.size(), 0u);  // they lived one period of 2 s
    line->shownState = 1;
    object->Update(t += 0.1f);
    line->shownState = 0;
    object->Update(t += 0.1f);
    EXPECT_EQ(g->primary.size(), 6u);
}

TEST_F(FireworkTest, SparksStartAtTheFadeAndFadeOut) {
    auto made = Firework();
    made->shellCount.value = 20;
    made->trail.value = 1;
    auto* line = new CycleLine();
    line->fade = 0.5f;
    made->timing.SetTimeLine(line);
    auto object = Bind(*made);
    auto* g = static_cast<VX_FireworkSimple*>(object->Generator());
    object->Update(0.0f);
    object->Update(0.05f);
    object->Update(0.1f);
    object->Update(0.15f);
    ASSERT_FALSE(g->secondary.empty());
    const GenParticle& first = g->secondary.back();  // made in the last step: not stepped yet
    EXPECT_FLOAT_EQ(first.channel[GenParticle::Alpha], 0.5f);
    ASSERT_EQ(first.processes.Size(), 4u);
    for (float t = 0.2f; t < 1.5f; t += 0.05f) {
        object->Update(t);
        for (const GenParticle& s : g->secondary) {
            EXPECT_LE(s.channel[GenParticle::Alpha], 0.5f + 1e-5f);
            EXPECT_LT(s.channel[GenParticle::Life], 1.0f);
        }
    }
    EXPECT_EQ(object->QuadCount(0), g->primary.size() + g->secondary.size());
}

TEST_F(FireworkTest, ShellsAndGlowsOverTheScene) {
    auto made = Firework();
    made->shellCount.value = 1;
    made->shellSpeed.SetValue(0u);  // the shell stays at the launch point
    made->coreSize.value = 8;
    made->firstColour.value = 0x000000FF;
    made->secondColour.value = 0x00FF0000;
    const std::vector<D3DCOLOR> pixels = Draw(*made, {0.0f, 0.05f, 0.1f});
    EXPECT_TRUE(d3d9_test::ColorNear(At(pixels, 32, 24), 0xFFFF0000u, 3));
    EXPECT_TRUE(d3d9_test::ColorNear(At(pixels, 38, 24), 0xFF4040FFu, 3));  // in the glow only
    for (auto [x, y] : {std::pair{32u, 4u}, {5u, 24u}, {60u, 44u}})
        EXPECT_TRUE(d3d9_test::ColorNear(At(pixels, x, y), Grey, 2)) << x << "," << y;
}

}  // namespace
