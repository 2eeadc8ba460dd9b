// The falling stars: their record, their emission over a seeded generator, their life, and
// their cores and glows laid over the scene on the real layer.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "platform/win32/crt_random.h"
#include "scene/VX_IOF_Archive.h"
#include "sprites/VX_FallingStars.h"
#include "tests/sprites/generators_fixture.h"
#include "tools/ArchiveWriter.h"
#include "tools/scene_objects/generators.h"

namespace {

using namespace generators_test;
using tools::ArchiveWriter;
namespace so = tools::scene_objects;

// Writes a record with raw values, reads it back, clones it and checks the clone, so a field lost
// in reading or cloning shows here. The expected numbers pin each scale: fall speed raw 25 gives
// 200 (8 per unit), star rate raw 150 gives 3 (50 per star a second), times count in hundredths of
// a second.
TEST(FallingStarsRecord, FieldsRegionInlineAndTheTrailScales) {
    so::FallingStarsFields f;
    f.fallSpeedRaw = 25;
    f.rateRaw = 150;
    f.direction = 90;
    f.starSize = 14;
    f.glowRaw = 75;
    f.shownRaw = 120;
    f.fadeInRaw = 30;
    f.fadeOutRaw = 40;
    f.region = {1, 2, 0, 1, 50, 0, 80, 2, 0, 80, 50, 0};
    f.generator.generator.version = 2;  // the base's life raw 20 and rate raw 30
    ArchiveWriter w;
    so::FallingStars(w, f);
    const std::unique_ptr<VX_FallingStars> read = ReadRecord<VX_FallingStars>(w);
    ASSERT_TRUE(read);
    std::unique_ptr<VX_ParticleGenerator> copy(read->Clone());
    auto* g = static_cast<VX_FallingStars*>(copy.get());
    EXPECT_FLOAT_EQ(g->fallSpeed.Derived(), 200.0f);
    EXPECT_FLOAT_EQ(g->starRate.Derived(), 3.0f);  // derived on the copy
    // At 90 degrees the direction itself has y = +1, yet the flight test below expects such stars
    // to move towards smaller y.
    EXPECT_NEAR(g->fallDirection.Direction().y, 1.0f, 1e-6f);
    EXPECT_EQ(g->starSize.value, 14u);
    EXPECT_FLOAT_EQ(g->glowFactor.Derived(), 4.0f);
    EXPECT_FLOAT_EQ(g->shownTime.Derived(), 1.2f);
    EXPECT_FLOAT_EQ(g->fadeInTime.Derived(), 0.3f);
    EXPECT_FLOAT_EQ(g->fadeOutTime.Derived(), 0.4f);
    // The region is four corners of three floats each, so corner 3 is the last triple.
    EXPECT_EQ(g->region.Corner(3), D3DXVECTOR3(80, 50, 0));
    EXPECT_EQ(g->textureLinks.size(), 4u);
    EXPECT_FLOAT_EQ(g->life.Derived(), 0.2f);
    EXPECT_FLOAT_EQ(g->rate.Derived(), 60.0f);
    EXPECT_TRUE(g->NeedsScreenCopy());
}

class FallingStarsTest : public GeneratorTest {
protected:
    // The region is 40 x 20 about (32, 24), so x runs from 12 to 52 and y from 14 to 34. Shown raw
    // 1000 is 10 s, longer than the tests that keep it run, so no star dies there.
    static std::unique_ptr<VX_FallingStars> Stars() {
        auto g = std::make_unique<VX_FallingStars>();
        for (int i = 0; i < 3; ++i) UseWhite(*g);
        g->effectLink.Assign(u"common_res.dll", 260);
        g->fallSpeed.SetValue(10u);  // 80 per second
        g->fallDirection.value = 0;
        g->fallDirection.Update();
        g->starSize.value = 10;
        g->glowFactor.SetValue(25u);  // glows twice the star
        g->shownTime.SetValue(1000u);
        g->region.SetRect(40.0f, 20.0f, D3DXVECTOR3(32, 24, 0));
        return g;
    }
};

// Replays the generator's draws beside it, so the order of draws is part of what is checked: the
// count for the step, then y, x, angle and spin sign for each star.
TEST_F(FallingStarsTest, EmitsByTheSeededDrawsIntoTheRegion) {
    auto made = Stars();
    made->starRate.SetValue(100u);  // 2 per second
    auto object = Bind(*made);
    auto* g = static_cast<VX_FallingStars*>(object->Generator());
    // Both generators are seeded only after the bind, so that draws made while binding cannot put
    // them out of step.
    platform::SeedRand(9);
    Lcg lcg{9};
    float t = 0.0f;
    std::size_t expected = 0;
    float last = 0.0f;
    for (int frame = 0; frame < 40; ++frame) {
        object->Update(t);
        // The clock runs at speed 1 from the first update; the draws of this step by the formula.
        const float now = g->speed.running;
        // Whole stars owed since the last emission. At 2 a second, steps of 0.1 s owe nothing
        // until about 0.5 s has gathered; then n is 2 and the count is 0, 1 or 2, on average the
        // one owed. `last` stays put while n is 0, or the fractions would be lost.
        const int owed = int(2.0f * (now - last));
        const int n = 2 * owed;
        if (n != 0) last = now;
        // Drawn even when n is 0: the result is then 0, but the value is still used up.
        const int k = lcg.Next() % (n + 1);
        for (int i = 0; i < k; ++i) {
            const float y = lcg.Uniform() * 20.0f + 14.0f;
            const float x = lcg.Uniform() * 40.0f + 12.0f;
            const float angle = lcg.Uniform() * 2.0f * 3.14159265f;
            const bool negative = lcg.Next() % 2 != 0;
            ASSERT_LT(expected + std::size_t(i), g->primary.size());
            // New stars go to the end of the list and have not yet moved in the step that makes
            // them.
            const GenParticle& star = g->primary[expected + std::size_t(i)];
            EXPECT_FLOAT_EQ(star.position.x, x);
            EXPECT_FLOAT_EQ(star.position.y, y);
            EXPECT_FLOAT_EQ(star.channel[GenParticle::Angle], angle);
            EXPECT_FLOAT_EQ(star.channel[GenParticle::Alpha], 0.0f);
            ASSERT_EQ(star.processes.Size(), 5u);
            auto* spin = dynamic_cast<PSpin*>(star.processes[3]);
            ASSERT_TRUE(spin);
            EXPECT_FLOAT_EQ(spin->rate, negative ? -0.16f : 0.16f);
        }
        // Stars made earlier have flown on at 80 per second towards +x.
        expected += std::size_t(k);
        ASSERT_EQ(g->primary.size(), expected);
        t += 0.1f;
    }
    // Without this, a seed that made no stars would pass the loop unchecked.
    EXPECT_GT(expected, 0u);
    EXPECT_EQ(object->QuadCount(0), expected);
    EXPECT_EQ(object->QuadCount(2), expected);
}

TEST_F(FallingStarsTest, StarsLiveTheirThreeTimesAndFlyTheirDirection) {
    struct Case {
        unsigned direction;
        unsigned shown, fadeIn, fadeOut;
        float dx, dy;
    };
    const Case cases[] = {{0, 50, 20, 30, 1, 0}, {90, 50, 20, 30, 0, -1}, {0, 0, 0, 0, 1, 0}};
    for (const Case& c : cases) {
        auto made = Stars();
        // Raw 5000 is 100 a second, so a step of 0.1 s owes about ten stars.
        made->starRate.SetValue(5000u);  // plenty each step
        made->fallDirection.value = c.direction;
        made->fallDirection.Update();
        made->shownTime.SetValue(c.shown);
        made->fadeInTime.SetValue(c.fadeIn);
        made->fadeOutTime.SetValue(c.fadeOut);
        auto object = Bind(*made);
        auto* g = static_cast<VX_FallingStars*>(object->Generator());
        platform::SeedRand(4);
        object->Update(0.0f);
        object->Update(0.1f);
        ASSERT_FALSE(g->primary.empty());
        // A copy, because the next update moves the star in place and may grow the list.
        const GenParticle first = g->primary.front();
        object->Update(0.2f);
        const float life = float(c.shown + c.fadeIn + c.fadeOut) / 100.0f;
        if (life == 0.0f) {
            // Removed in the step after it was made: none of the earlier stars is left.
            for (const GenParticle& p : g->primary) EXPECT_EQ(p.channel[GenParticle::Age], 0.0f);
            continue;
        }
        // Still the same star: it lives 1 s and newer ones are added behind it. At 80 a second it
        // covers 8 units in the 0.1 s step.
        const GenParticle& moved = g->primary.front();
        EXPECT_NEAR(moved.position.x - first.position.x, 8.0f * c.dx, 1e-3f) << c.direction;
        EXPECT_NEAR(moved.position.y - first.position.y, 8.0f * c.dy, 1e-3f) << c.direction;
        // Runs past the first stars' end: for a life of 1 s the last update is near 1.4 s, when
        // stars made at 0.1 s would be 1.3 s old.
        for (float t = 0.3f; t < 0.1f + life + 0.35f; t += 0.1f) object->Update(t);
        for (const GenParticle& p : g->primary) EXPECT_LT(p.channel[GenParticle::Age], life + 1e-4f);
    }
}

TEST_F(FallingStarsTest, CoresOverGlowsOverTheScene) {
    auto made = Stars();
    made->starRate.SetValue(5000u);
    made->region.SetRect(0.0f, 0.0f, D3DXVECTOR3(32, 24, 0));  // every star starts at one point
    made->fallSpeed.SetValue(0u);
    made->fadeInTime.SetValue(0u);
    // These colours hold red in the low byte, whereas the pixels compared below hold it in bits 16
    // to 23.
    made->firstColour.value = 0x000000FF;   // red cores
    made->secondColour.value = 0x00FF0000;  // blue glows
    platform::SeedRand(2);
    const std::vector<D3DCOLOR> pixels = Draw(*made, {0.0f, 0.1f, 0.2f});
    // Pure red, with no blue, shows that the core covers the glow instead of adding to it.
    EXPECT_TRUE(d3d9_test::ColorNear(At(pixels, 32, 24), 0xFFFF0000u, 3));
    // Past the turned core (half-diagonal 7.1) and inside the glow (half side 10): the scene
    // with the glow added.
    EXPECT_TRUE(d3d9_test::ColorNear(At(pixels, 40, 24), 0xFF4040FFu, 3));
    EXPECT_TRUE(d3d9_test::ColorNear(At(pixels, 32, 32), 0xFF4040FFu, 3));
    // Each point lies at least 20 pixels from the centre along one axis, beyond even the glow's
    // half-diagonal of about 14.1.
    for (auto [x, y] : {std::pair{32u, 4u}, {5u, 24u}, {60u, 44u}})
        EXPECT_TRUE(d3d9_test::ColorNear(At(pixels, x, y), Grey, 2)) << x << "," << y;
}

}  // namespace
