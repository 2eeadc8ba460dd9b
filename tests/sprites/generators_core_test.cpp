// The generator particle and its processes, the generator clock, trail emission and the
// origin generators' emission, without a device.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "platform/win32/crt_random.h"
#include "scene/KVI_Timing.h"
#include "sprites/GenParticle.h"
#include "sprites/OriginParticle.h"
#include "sprites/VX_StaticGenerator.h"
#include "tests/sprites/generators_support.h"

namespace {

using generators_test::FadeLine, generators_test::Lcg;

class TestGenerator final : public VX_TexParticleGenerator {
public:
    void Draw(VX_ABRender*, VX_ParticlesObj*) override {}
    void BindRenderObject(VX_ParticlesObj*) override {}
    VX_ParticleGenerator* Clone() const override { return new TestGenerator(*this); }
};

class TestOrigin final : public VX_ParticleOriginGenerator {
public:
    void Draw(VX_ABRender*, VX_ParticlesObj*) override {}
    VX_ParticleGenerator* Clone() const override { return new TestOrigin(*this); }
};

GenParticle With(std::initializer_list<PProcess*> processes) {
    GenParticle p;
    for (PProcess* process : processes) p.processes.Add(process);
    return p;
}

TEST(GenParticle, LifeAndAgeEndTheParticleWhenTheyReachTheirLimit) {
    struct Case {
        const char* what;
        PProcess* process;
        float step;
        int stepsLived;  // steps after which the particle is still in the list
    };
    const Case cases[] = {
        // Channel 0 reaches 1.0 in the fourth half-second step: the particle goes then.
        {"life rate 0.5", new PLifeConst(0.5f), 0.5f, 3},
        // An age of exactly 2.0 ends a limit of 2.
        {"age limit 2", new PAgeConst(2.0f), 0.5f, 3},
        {"age limit 2.1", new PAgeConst(2.1f), 0.5f, 4},
    };
    for (const Case& c : cases) {
        GenParticleList list;
        list.push_back(With({c.process}));
        int lived = 0;
        while (!list.empty() && lived < 100) {
            UpdateParticleList(list, c.step);
            if (!list.empty()) ++lived;
        }
        EXPECT_EQ(lived, c.stepsLived) << c.what;
    }
}

TEST(GenParticle, FadeSpreadsItsAmountOverTheAgeWindow) {
    GenParticleList list;
    list.push_back(With({new PAgeConst(10.0f), new PFade(GenParticle::Alpha, 0.0f, 2.0f, -1.0f)}));
    const float steps[] = {0.5f, 0.7f, 1.0f};
    const float alphas[] = {0.75f, 0.40f, 0.0f};
    for (int i = 0; i < 3; ++i) {
        UpdateParticleList(list, steps[i]);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_NEAR(list[0].channel[GenParticle::Alpha], alphas[i], 1e-6f) << "step " << i;
    }
}

TEST(GenParticle, ProcessesThatChangeNothingOutsideTheirWindow) {
    struct Case {
        const char* what;
        std::vector<PProcess*> processes;
        float lifeChannel;
        int channel;
        float expected;
    };
    const Case cases[] = {
        // Without an age process the age stays 0 and a window from 0 adds nothing.
        {"fade without age", {new PFade(GenParticle::Alpha, 0.0f, 2.0f, -1.0f)}, 0.0f, 2, 1.0f},
        {"fade starting at 1", {new PAgeConst(9.0f), new PFade(5, 1.0f, 2.0f, 3.0f)}, 0.0f, 5, 1.0f},
        {"steady below the window", {new PSteady(6, 0.2f, 0.6f, 4.0f)}, 0.2f, 6, 1.0f},
        {"steady above the window", {new PSteady(6, 0.2f, 0.6f, 4.0f)}, 0.6f, 6, 1.0f},
        {"steady inside", {new PSteady(6, 0.2f, 0.6f, 4.0f)}, 0.4f, 6, 1.0f + 4.0f * 0.25f},
        {"spin", {new PSpin(2.0f)}, 0.0f, 4, 0.5f},
    };
    for (const Case& c : cases) {
        GenParticle p;
        for (PProcess* process : c.processes) p.processes.Add(process);
        p.channel[GenParticle::Life] = c.lifeChannel;
        EXPECT_TRUE(p.Step(0.25f)) << c.what;
        EXPECT_NEAR(p.channel[std::size_t(c.channel)], c.expected, 1e-6f) << c.what;
    }
}

TEST(GenParticle, KineticMovesUnderUniformAcceleration) {
    GenParticle p(1.0f, 2.0f, 0.0f);
    p.processes.Add(new PKinetic(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 10, 0)));
    ASSERT_TRUE(p.Step(1.0f));
    EXPECT_FLOAT_EQ(p.position.y, 7.0f);
    EXPECT_FLOAT_EQ(p.position.x, 1.0f);
    ASSERT_TRUE(p.Step(1.0f));  // now at 10 units per second: 10 + 5 more
    EXPECT_FLOAT_EQ(p.position.y, 22.0f);
}

TEST(GenParticle, ListRemovesTheDeadInPlaceAndKeepsTheRest) {
    GenParticleList list;
    list.push_back(With({new PAgeConst(0.1f)}));
    list.back().position.x = 1;
    list.push_back(With({new PAgeConst(5.0f)}));
    list.back().position.x = 2;
    list.emplace_back(3.0f, 0.0f, 0.0f);  // no processes: never removed
    list.push_back(With({new PAgeConst(0.1f)}));
    for (int i = 0; i < 100; ++i) UpdateParticleList(list, 0.2f);
    ASSERT_EQ(list.size(), 1u);  // the age-5 particle went at 5 s
    EXPECT_EQ(list[0].position.x, 3.0f);

    GenParticleList two;
    two.push_back(With({new PAgeConst(0.1f)}));
    two.push_back(With({new PAgeConst(5.0f)}));
    two.back().position.x = 2;
    UpdateParticleList(two, 0.2f);
    ASSERT_EQ(two.size(), 1u);
    EXPECT_EQ(two[0].position.x, 2.0f);
    EXPECT_NEAR(two[0].channel[GenParticle::Age], 0.2f, 1e-6f);
}

TEST(GenParticle, CopiesCloneTheProcessesAndThePoolTakesThemBack) {
    const std::size_t before = process_pool::BlocksInUse();
    {
        GenParticle a = With({new PAgeConst(1.0f), new PKinetic(D3DXVECTOR3(1, 0, 0), {})});
        for (int i = 0; i < 7; ++i) a.processes.Add(new PSpin(1.0f));  // past the inline room
        GenParticle b = a;
        ASSERT_EQ(b.processes.Size(), 9u);
        EXPECT_EQ(process_pool::BlocksInUse(), before + 18);
        // Each copy steps its own processes.
        b.Step(0.5f);
        EXPECT_FLOAT_EQ(b.channel[GenParticle::Age], 0.5f);
        EXPECT_FLOAT_EQ(a.channel[GenParticle::Age], 0.0f);
        a.Step(0.25f);
        EXPECT_FLOAT_EQ(a.position.x, 0.25f);
        EXPECT_FLOAT_EQ(b.position.x, 0.5f);
    }
    EXPECT_EQ(process_pool::BlocksInUse(), before);
    // Emitting and retiring particles over and over keeps the same number of blocks in use.
    GenParticleList list;
    for (int frame = 0; frame < 200; ++frame) {
        for (int k = 0; k < 5; ++k) list.push_back(With({new PAgeConst(0.1f), new PSpin(1.0f)}));
        UpdateParticleList(list, 0.05f);
    }
    EXPECT_EQ(process_pool::BlocksInUse(), before + 2 * list.size());
    EXPECT_EQ(list.size(), 5u);
}

TEST(GenParticle, TwinkleRestsOrFlashesByItsDraws) {
    for (std::uint32_t seed : {1u, 7u, 1234u, 99u}) {
        platform::SeedRand(seed);
        Lcg lcg{seed};
        GenParticle p;
        p.processes.Add(new PTwinkle(7, 0.0f, 0.8f, 0.3f));
        EXPECT_TRUE(p.Step(0.2f));  // within the wait: no draw
        EXPECT_FLOAT_EQ(p.channel[7], 1.0f);
        p.Step(0.2f);
        if (lcg.Next() % 3 != 0) {
            EXPECT_FLOAT_EQ(p.channel[7], 0.8f) << seed;
            lcg.Next();  // the new wait
        } else {
            EXPECT_FLOAT_EQ(p.channel[7], 0.8f * (lcg.Uniform() * 0.5f + 1.0f)) << seed;
        }
        EXPECT_EQ(platform::Rand(), lcg.Next()) << "draws made, seed " << seed;
    }
}

TEST(GenParticle, BrownianWalkReturnsIntoItsBoundsAndStaysFinite) {
    MediaQuad bounds;
    bounds.SetRect(200.0f, 100.0f, D3DXVECTOR3(0, 0, 0));
    // Steering times longer than a step, shorter than one (a course change within a frame) and 0.
    for (float accelerationTime : {0.5f, 0.02f, 0.0f}) {
        float k = 1.0f, interval = 1.0f, t = accelerationTime;
        BrownianSettings settings{&bounds, &k, &interval, &t};
        platform::SeedRand(5);
        GenParticle p(400.0f, 0.0f, 0.0f);  // far to the right of the bounds
        p.processes.Add(new PBrownian(&settings));
        bool entered = false;
        for (int i = 0; i < 2000 && !entered; ++i) {
            p.Step(0.05f);
            ASSERT_TRUE(std::isfinite(p.position.x) && std::isfinite(p.position.y)) << t;
            entered = std::fabs(p.position.x) <= 100.0f && std::fabs(p.position.y) <= 50.0f;
        }
        EXPECT_TRUE(entered) << "acceleration time " << t;
    }
}

TEST(OriginParticle, BehavioursChangeTheParticleInPlace) {
    OriginParticle p;
    p.life = 1.0f;
    p.AddBehaviour(OriginParticle::Move);
    p.AddBehaviour(OriginParticle::Grow, 40.0f);
    p.AddBehaviour(OriginParticle::FadeIn, 2.0f, 0.5f);   // life 1 > 0.5: fades in
    p.AddBehaviour(OriginParticle::FadeOut, 3.0f, 0.5f);  // life 1 not < 0.5: no change
    p.AddBehaviour(OriginParticle::Spin, 90.0f);
    p.acceleration = D3DXVECTOR3(0, 100, 0);
    p.Apply(0.5f);
    EXPECT_NEAR(p.position.y, -200.0f * 0.5f + 100.0f * 0.125f, 1e-4f);
    EXPECT_NEAR(p.velocity.y, -150.0f, 1e-4f);
    EXPECT_FLOAT_EQ(p.size, 120.0f);
    EXPECT_FLOAT_EQ(p.alpha, 2.0f);
    // 45 degrees about z: the x axis (1, 0) turns to (cos, sin).
    EXPECT_NEAR(p.axisX.x, std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(p.axisX.y, std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(p.axisY.x, -std::sqrt(0.5f), 1e-5f);
}

TEST(ParticleGenerator, ClockCutsLongStepsAndRestartsWhenTimeGoesBack) {
    TestGenerator g;  // speed raw 50: 1.0
    struct Step {
        float t;
        float expected;
    };
    const Step steps[] = {{0.1f, 0.1f}, {5.1f, 0.2f}, {2.0f, 0.0f}, {2.05f, 0.05f}};
    g.primary.push_back(With({new PAgeConst(100.0f)}));
    float age = 0.0f;
    for (const Step& s : steps) {
        g.Update(s.t, nullptr);
        age += s.expected;
        EXPECT_NEAR(g.speed.step, s.expected, 1e-5f) << s.t;
        EXPECT_NEAR(g.primary[0].channel[GenParticle::Age], age, 1e-5f) << s.t;
    }
    g.speed.SetValue(100u);  // 2.0
    g.Update(2.15f, nullptr);
    EXPECT_NEAR(g.speed.step, 0.2f, 1e-5f);
    EXPECT_NEAR(g.speed.running, 0.55f, 1e-5f);
}

TEST(ParticleGenerator, TrailsFillTheTravelledSegment) {
    TestGenerator g;
    g.rate.SetValue(10u);
    g.life.SetValue(3u);
    g.trail.value = 1;
    GenParticle moving(0, 0, 0);
    moving.position = D3DXVECTOR3(30, 60, 0);
    moving.channel[GenParticle::Alpha] = 0.5f;
    g.primary.push_back(moving);
    g.primary.emplace_back(5.0f, 5.0f, 0.0f);  // did not move
    g.EmitAlongTrails(0.1f);                     // one particle owed
    ASSERT_EQ(g.secondary.size(), 2u);
    EXPECT_EQ(g.secondary[0].position, D3DXVECTOR3(15, 30, 0));  // the midpoint
    EXPECT_EQ(g.secondary[1].position, D3DXVECTOR3(5, 5, 0));
    EXPECT_FLOAT_EQ(g.secondary[0].channel[GenParticle::Alpha], 0.5f);
    EXPECT_EQ(g.secondary[0].processes.Size(), 3u);  // age, fade, flight
    EXPECT_EQ(g.primary[0].start, g.primary[0].position);
    EXPECT_FLOAT_EQ(g.rate.lastEmission, 0.1f);

    g.primary[0].position = D3DXVECTOR3(30, 120, 0);
    g.EmitAlongTrails(0.4f);  // three owed, evenly spaced
    ASSERT_EQ(g.secondary.size(), 2u + 6u);
    EXPECT_EQ(g.secondary[2].position, D3DXVECTOR3(30, 75, 0));
    EXPECT_EQ(g.secondary[4].position, D3DXVECTOR3(30, 105, 0));

    // Trail off: the emission time still moves on, the start positions stay.
    g.trail.value = 0;
    g.primary[0].position = D3DXVECTOR3(0, 0, 0);
    g.EmitAlongTrails(1.0f);
    EXPECT_EQ(g.secondary.size(), 8u);
    EXPECT_FLOAT_EQ(g.rate.lastEmission, 1.0f);
    EXPECT_EQ(g.primary[0].start, D3DXVECTOR3(30, 120, 0));

    // A rate no list can hold emits no more than the list limit.
    g.trail.value = 1;
    g.rate.SetValue(4000000000u);
    g.EmitAlongTrails(100.0f);
    EXPECT_EQ(g.secondary.size(), VX_ParticleGenerator::MaxParticles);
}

TEST(ParticleGenerator, ScreenCopyForScreenAndColourDodgeOnly) {
    const bool expected[] = {false, true, true, false, false, false};
    for (int mode = 0; mode < 6; ++mode) {
        TestGenerator g;
        g.blendMode.value = mode == 5 ? -1 : mode;
        EXPECT_EQ(g.NeedsScreenCopy(), expected[mode]) << mode;
    }
}

TEST(ParticleOriginGenerator, EmitsByFadeAndRateAndOwesNothingWhileHidden) {
    TestOrigin g;
    g.emissionRate.value = 10;
    g.particleLife.SetValue(250u);  // 10 s
    g.originSpeed.SetValue(50u);    // 1.0
    g.position.value = D3DXVECTOR3(7, 8, 0);
    g.sector.value = 90;
    g.sector.Update();  // half-width 0: every particle leaves straight up the screen
    auto* line = new FadeLine(1.0f);
    g.timing.SetTimeLine(line);

    float t = 0.0f;
    for (int i = 0; i < 10; ++i) g.Update(t += 0.1f, nullptr);
    // One per 0.1 s after the first step (whether the tenth lands depends on rounding).
    EXPECT_GE(g.particles.size(), 9u);
    EXPECT_LE(g.particles.size(), 10u);
    ASSERT_FALSE(g.particles.empty());
    EXPECT_NEAR(g.particles[0].velocity.x, 0.0f, 1e-4f);
    EXPECT_NEAR(g.particles[0].velocity.y, -100.0f, 1e-4f);

    // Hidden for a minute: nothing emitted, nothing owed when the fade comes back.
    line->f = 0.0f;
    const std::size_t before = g.particles.size();
    for (int i = 0; i < 600; ++i) g.Update(t += 0.1f, nullptr);
    EXPECT_LE(g.particles.size(), before);
    line->f = 1.0f;
    g.Update(t += 0.1f, nullptr);
    EXPECT_LE(g.particles.size(), 2u);

    // A step longer than 0.2 s advances the particles by 0.2 s only.
    for (int i = 0; i < 3; ++i) g.Update(t += 0.1f, nullptr);
    ASSERT_FALSE(g.particles.empty());
    const float lifeBefore = g.particles[0].life;
    g.Update(t += 3.0f, nullptr);
    EXPECT_NEAR(g.particles[0].life, lifeBefore - 0.2f, 1e-4f);

    // A rate from the archive that no list can hold stops at the list limit.
    g.emissionRate.value = 4000000000u;
    g.Update(t += 0.1f, nullptr);
    EXPECT_EQ(g.particles.size(), VX_ParticleGenerator::MaxParticles);
}

}  // namespace
