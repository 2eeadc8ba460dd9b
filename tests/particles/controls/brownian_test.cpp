// The Brownian animation: its record, the population made at binding and after a restart, the
// walk of IPR_Brownian over a seeded generator (the first velocity and interval, the eased
// changes, the turn back once per exit, the speed factor), a long run that stays about its
// area, and the particles drawn through the real layer, moving. The fireflies: their record of
// both versions, their trail behind them, and both drawn through the layer, glowing too.
#include <gtest/gtest.h>

#include <cmath>

#include "particles/controls/KVI_BrownAnimation.h"
#include "platform/win32/crt_random.h"
#include "player/ViewState.h"
#include "tests/particles/controls/control_fixture.h"
#include "tests/particles/controls/control_support.h"
#include "tests/particles/controls/rain_support.h"
#include "tests/support/record_cuts.h"
#include "tools/scene_objects/particle_rain.h"

using namespace controls_test;
namespace so = tools::scene_objects;

namespace {

float Length(const D3DXVECTOR3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// The parameters a walk refers to: the area (0, 0)-(200, 100), speed 1, change rate raw 45
// (one a second), smoothing raw 24 (0.5 s).
struct WalkParams {
    WalkParams() { area.SetRect(200, 100, D3DXVECTOR3(100, 50, 0)); }
    IPR_Brownian Make() { return IPR_Brownian(area, speed, changeRate, smoothing); }

    MediaQuad area;
    UINTSclaleTo<float> speed{0.04f, 0.0f, 25u};
    UINTSclaleTo<float> changeRate{0.02f, 0.1f, 45u};
    UINTSclaleTo<float> smoothing{0.02f, 0.02f, 24u};
};

class Brownian : public ControlPixels {};

TEST_F(Brownian, ReadsItsRecord) {
    so::BrownAnimationFields f;
    f.count = 12, f.speedRaw = 50, f.changeRateRaw = 10, f.smoothingRaw = 4;
    f.area = so::RectQuad(5, 6, 70, 80);
    so::ParticleBlockFields block;
    block.size = 150;
    auto brown = Read<KVI_BrownAnimation>([&](ArchiveWriter& w) { so::BrownAnimationSection(w, f, block); });
    ASSERT_TRUE(brown);
    EXPECT_EQ(brown->count.value, 12u);
    EXPECT_FLOAT_EQ(brown->motionSpeed.Derived(), 2.0f);
    EXPECT_FLOAT_EQ(brown->changeRate.Derived(), 0.3f);
    EXPECT_FLOAT_EQ(brown->smoothing.Derived(), 0.1f);
    EXPECT_FLOAT_EQ(brown->clock.Derived(), 1.0f);
    EXPECT_EQ(brown->areaEmitter.area.Corner(0), D3DXVECTOR3(5, 6, 0));
    EXPECT_EQ(brown->areaEmitter.area.Corner(3), D3DXVECTOR3(75, 86, 0));
    EXPECT_EQ(brown->params.size.value, 150u);

    ArchiveWriter whole;
    so::BrownAnimationSection(whole, f, block);
    test_support::ExpectCutsGiveNoObject(whole, {40, whole.Size() / 2, whole.Size() - 4});
    // The defaults: raw 0 everywhere.
    KVI_BrownAnimation plain;
    EXPECT_EQ(plain.motionSpeed.Derived(), 0.0f);
    EXPECT_FLOAT_EQ(plain.changeRate.Derived(), 0.1f);
    EXPECT_FLOAT_EQ(plain.smoothing.Derived(), 0.02f);
}

TEST_F(Brownian, ThePopulationIsMadeAtBindingAndKeptAtCount) {
    platform::SeedRand(15);
    KVI_BrownAnimation made;
    made.count.value = 30;
    made.areaEmitter.area.SetRect(200, 100, D3DXVECTOR3(100, 50, 0));
    made.timing.value = 1;
    KVI_BrownAnimation& c = Build(made);
    ASSERT_EQ(c.particles.Size(), 30u);
    EXPECT_EQ(mech->LayerCount(), 1u);
    std::vector<RoutineParticle*> first;
    for (const ParticleHolder& p : c.particles) {
        first.push_back(p.Get());
        ASSERT_EQ(p->routines.size(), 1u);
        auto* walk = dynamic_cast<IPR_Brownian*>(p->routines[0].Get());
        ASSERT_TRUE(walk);
        EXPECT_EQ(&walk->area, &c.areaEmitter.area) << "the walk refers to its animation's own area";
        EXPECT_GE(p->position.x, 0.0f);
        EXPECT_LE(p->position.x, 200.0f);
        EXPECT_GE(p->position.y, 0.0f);
        EXPECT_LE(p->position.y, 100.0f);
        EXPECT_EQ(p->values[ValueSize], 1.0f);
    }
    // A smaller count cuts the list from its end; a larger one tops it up.
    c.count.value = 10;
    c.FillParticles();
    ASSERT_EQ(c.particles.Size(), 10u);
    for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(c.particles[i].Get(), first[i]);
    c.count.value = 25;
    c.FillParticles();
    EXPECT_EQ(c.particles.Size(), 25u);
    EXPECT_EQ(c.particles[9].Get(), first[9]);
    // A stored count beyond what a layer draws is held there.
    c.count.value = 0xFFFFFFFFu;
    c.FillParticles();
    EXPECT_EQ(c.particles.Size(), std::size_t(KVI_BrownAnimation::MaxCount));
    c.count.value = 0;
    c.FillParticles();
    EXPECT_TRUE(c.particles.Empty());

    // A restart in a timing mode that clears the particles makes the population again; mode 0
    // keeps it and runs it on for the pre-warm.
    c.count.value = 8;
    c.Restart();
    EXPECT_EQ(c.particles.Size(), 8u);
    RoutineParticle* kept = c.particles[0].Get();
    const D3DXVECTOR3 at = kept->position;
    c.timing.value = 0;
    c.motionSpeed.SetValue(25u);
    c.Restart();
    EXPECT_EQ(c.particles.Size(), 8u);
    EXPECT_EQ(c.particles[0].Get(), kept);
    EXPECT_NE(kept->position, at);
    EXPECT_EQ(c.preWarmSteps, 51);
}

TEST_F(Brownian, TheAreaIsTheViewUnlessStored) {
    KVI_BrownAnimation fresh;
    fresh.keepGuid = false;
    fresh.count.value = 3;
    ExpectTheViewsArea(Build(fresh).areaEmitter.area);
    KVI_BrownAnimation stored;
    stored.areaEmitter.area.SetRect(10, 10, D3DXVECTOR3(5, 5, 0));
    EXPECT_EQ(Build(stored).areaEmitter.area.Corner(3), D3DXVECTOR3(10, 10, 0));
}

TEST_F(Brownian, TheFirstVelocityAndIntervalOverASeededGenerator) {
    struct Case {
        unsigned changeRateRaw;
        float shortest, longest;
    };
    // Change rate raw 0 is 0.1 a second: intervals of 5 to 15 s.
    for (const Case& k : {Case{0, 5, 15}, Case{45, 0.5f, 1.5f}, Case{95, 0.25f, 0.75f}}) {
        SCOPED_TRACE(::testing::Message() << "change rate raw " << k.changeRateRaw);
        WalkParams params;
        params.changeRate.SetValue(k.changeRateRaw);
        platform::SeedRand(9);
        int left = 0, right = 0, up = 0, down = 0;
        float shortest = 1e9f, longest = 0;
        for (int i = 0; i < 300; ++i) {
            IPR_Brownian walk = params.Make();
            const float l = Length(walk.velocity);
            EXPECT_GE(l, 75.0f - 1e-3f);
            EXPECT_LE(l, 100.0f + 1e-3f);
            EXPECT_EQ(walk.velocity.z, 0.0f);
            left += walk.velocity.x < -30, right += walk.velocity.x > 30;
            up += walk.velocity.y < -30, down += walk.velocity.y > 30;
            shortest = std::min(shortest, walk.changeTimer);
            longest = std::max(longest, walk.changeTimer);
            EXPECT_EQ(walk.acceleration, D3DXVECTOR3(0, 0, 0));
            EXPECT_TRUE(walk.inside);
        }
        EXPECT_GE(shortest, k.shortest - 1e-4f);
        EXPECT_LE(longest, k.longest + 1e-4f);
        EXPECT_LT(shortest, k.shortest + (k.longest - k.shortest) * 0.1f) << "the whole range is used";
        EXPECT_GT(longest, k.longest - (k.longest - k.shortest) * 0.1f);
        EXPECT_TRUE(left > 30 && right > 30 && up > 30 && down > 30) << "every way";
        platform::SeedRand(9);
        IPR_Brownian a = params.Make();
        platform::SeedRand(9);
        IPR_Brownian b = params.Make();
        EXPECT_EQ(a.velocity, b.velocity) << "the same seed, the same walk";
        EXPECT_EQ(a.changeTimer, b.changeTimer);
    }
}

TEST_F(Brownian, TheWalkEasesIntoNewVelocitiesAtItsIntervals) {
    WalkParams params;
    params.area.SetRect(1000, 1000, D3DXVECTOR3(100, 50, 0));  // no exit on the way
    platform::SeedRand(4);
    IPR_Brownian walk = params.Make();
    RoutineParticle p(D3DXVECTOR3(100, 50, 0));
    const D3DXVECTOR3 v0 = walk.velocity;
    walk.changeTimer = 0.3f;
    // Before the interval ends: straight on at the velocity.
    EXPECT_TRUE(walk.Update(0.1f, p));
    EXPECT_NEAR(p.position.x, 100 + v0.x * 0.1f, 1e-3f);
    EXPECT_NEAR(p.position.y, 50 + v0.y * 0.1f, 1e-3f);
    EXPECT_EQ(walk.velocity, v0);
    walk.Update(0.1f, p);
    // The interval ends: a new target, reached over the smoothing time of 0.5 s.
    walk.Update(0.15f, p);
    EXPECT_GE(walk.changeTimer, 0.5f - 1e-4f);
    EXPECT_LE(walk.changeTimer, 1.5f + 1e-4f);
    const D3DXVECTOR3 a = walk.acceleration;
    ASSERT_GT(Length(a), 0.0f);
    EXPECT_NEAR(walk.accelerationTime, 0.5f - 0.15f, 1e-4f);
    const D3DXVECTOR3 target = v0 + a * 0.5f;
    EXPECT_GE(Length(target), 75.0f - 1e-2f);
    EXPECT_LE(Length(target), 100.0f + 1e-2f);
    walk.changeTimer = 10.0f;
    for (int i = 0; i < 8; ++i) walk.Update(0.05f, p);
    EXPECT_EQ(walk.acceleration, D3DXVECTOR3(0, 0, 0)) << "the change is over";
    EXPECT_EQ(walk.accelerationTime, 0.0f);
    // Reached, within the one step the clock may cut short.
    EXPECT_LE(Length(walk.velocity - target), Length(a) * 0.05f + 1e-2f);
}

TEST_F(Brownian, AParticleThatLeavesIsTurnedBackOncePerExit) {
    WalkParams params;
    platform::SeedRand(6);
    IPR_Brownian walk = params.Make();
    walk.changeTimer = 100.0f;
    walk.velocity = D3DXVECTOR3(80, 0, 0);
    RoutineParticle p(D3DXVECTOR3(205, 50, 0));  // beyond the right edge, level with the middle
    walk.Update(0.05f, p);
    EXPECT_FALSE(walk.inside);
    // Towards the middle at 100: from (80, 0) to (-100, 0) over 0.5 s.
    EXPECT_NEAR(walk.acceleration.x, -360.0f, 1e-2f);
    EXPECT_NEAR(walk.acceleration.y, 0.0f, 1e-3f);
    EXPECT_NEAR(walk.accelerationTime, 0.45f, 1e-5f);
    // Still outside with the turn running: no new target.
    const D3DXVECTOR3 a = walk.acceleration;
    walk.Update(0.05f, p);
    EXPECT_EQ(walk.acceleration, a);
    EXPECT_NEAR(walk.accelerationTime, 0.4f, 1e-5f);
    // The turn over and still outside (taken far off by hand): a new turn home.
    p.position = D3DXVECTOR3(100, 300, 0);
    walk.accelerationTime = 0.01f;
    walk.Update(0.05f, p);
    EXPECT_EQ(walk.acceleration, D3DXVECTOR3(0, 0, 0));
    const D3DXVECTOR3 before = walk.velocity;
    p.position = D3DXVECTOR3(100, 300, 0);
    walk.Update(0.05f, p);
    EXPECT_GT(Length(walk.acceleration), 0.0f);
    const D3DXVECTOR3 home = before + walk.acceleration * 0.5f;
    EXPECT_NEAR(home.x, 0.0f, 1e-2f);
    EXPECT_NEAR(home.y, -100.0f, 1e-2f) << "up, towards the middle";
    // An interval that ends outside renews the timer without a new target.
    walk.changeTimer = 0.01f;
    const D3DXVECTOR3 turning = walk.acceleration;
    walk.Update(0.05f, p);
    EXPECT_GT(walk.changeTimer, 0.4f);
    EXPECT_EQ(walk.acceleration, turning);
    // Back inside, the next exit turns it again.
    p.position = D3DXVECTOR3(100, 50, 0);
    walk.Update(0.05f, p);
    EXPECT_TRUE(walk.inside);
}

TEST_F(Brownian, TheSpeedScalesEveryDisplacement) {
    struct Case {
        unsigned speedRaw;
        float factor;
    };
    for (const Case& k : {Case{0, 0.0f}, Case{25, 1.0f}, Case{100, 4.0f}}) {
        SCOPED_TRACE(::testing::Message() << "speed raw " << k.speedRaw);
        WalkParams params;
        params.speed.SetValue(k.speedRaw);
        platform::SeedRand(8);
        IPR_Brownian walk = params.Make();
        walk.changeTimer = 0.05f;
        RoutineParticle p(D3DXVECTOR3(100, 50, 0));
        D3DXVECTOR3 travelled(0, 0, 0);
        for (int i = 0; i < 20; ++i) {
            const D3DXVECTOR3 before = p.position;
            const D3DXVECTOR3 v = walk.velocity;
            walk.Update(0.02f, p);
            const D3DXVECTOR3 a = walk.acceleration;
            const D3DXVECTOR3 expected = (v * 0.02f + a * (0.02f * 0.02f / 2)) * k.factor;
            EXPECT_NEAR(p.position.x - before.x, expected.x, 1e-3f);
            EXPECT_NEAR(p.position.y - before.y, expected.y, 1e-3f);
            travelled += p.position - before;
        }
        if (k.factor == 0.0f) {
            EXPECT_EQ(p.position, D3DXVECTOR3(100, 50, 0)) << "frozen in place";
            EXPECT_GT(Length(walk.acceleration), 0.0f) << "while its velocity still changes";
        } else {
            EXPECT_GT(Length(travelled), 0.5f * k.factor);
        }
    }
}

TEST_F(Brownian, ALongRunWandersAboutTheArea) {
    KVI_BrownAnimation made;
    made.count.value = 40;
    made.areaEmitter.area.SetRect(256, 128, D3DXVECTOR3(128, 64, 0));
    made.motionSpeed.SetValue(25u);
    made.changeRate.SetValue(45u);
    made.smoothing.SetValue(24u);
    made.timing.value = 1;
    platform::SeedRand(17);
    KVI_BrownAnimation& c = Build(made);
    int leftHalf = 0, rightHalf = 0;
    for (int frame = 1; frame <= 3600; ++frame) {
        c.Update(float(frame) / 30.0f);
        if (frame % 300 != 0) continue;
        for (const ParticleHolder& p : c.particles) {
            // At 100 a second turned back over 0.5 s a particle strays some 50 beyond.
            EXPECT_GT(p->position.x, -80.0f);
            EXPECT_LT(p->position.x, 336.0f);
            EXPECT_GT(p->position.y, -80.0f);
            EXPECT_LT(p->position.y, 208.0f);
            (p->position.x < 128 ? leftHalf : rightHalf)++;
        }
    }
    EXPECT_EQ(c.particles.Size(), 40u) << "none dies";
    EXPECT_GT(leftHalf, 100);
    EXPECT_GT(rightHalf, 100);
    // The animation's own clock: a frame's step is held to 0.2 s, time going back steps nothing.
    EXPECT_FLOAT_EQ(c.ClockStep(200.0f), 0.2f);
    EXPECT_FLOAT_EQ(c.ClockStep(100.0f), 0.0f);
    EXPECT_NEAR(c.ClockStep(100.05f), 0.05f, 1e-4f);
}

TEST_F(Brownian, DrawnThroughTheLayerAndMoving) {
    platform::SeedRand(12);
    StartLayer();
    KVI_BrownAnimation made;
    made.count.value = 6;
    made.areaEmitter.area.SetRect(40, 30, D3DXVECTOR3(32, 24, 0));
    made.motionSpeed.SetValue(25u);
    made.params.size.value = 50;  // half the picture's 16: quads of 8
    made.params.colours.colours.value = {0x000000FFu};
    made.timing.value = 1;
    VX_NamedFileLinkData pictures;
    pictures.links.emplace_back(u"Q:\\firefly.png", 8);
    made.params.pictures.value = pictures;
    PutPicture(document, device.get(), pictures.links[0], 16, 16, [](UINT, UINT) { return 0xFFFFFFFFu; });
    test_support::ObjectList list;
    list.push_back(VX_SafePtr<KVI_RenderObj>(made.CreateRenderObject()));
    auto* object = static_cast<KVI_ParticleSystemMech*>(list[0].Get());
    auto& c = static_cast<KVI_BrownAnimation&>(*object->Control());
    ASSERT_TRUE(c.params.effect);
    list[0]->Update(0.05f);
    EXPECT_EQ(object->QuadCount(0), 6u);
    DrawFrame(list);
    const std::vector<D3DCOLOR> first = BackBuffer();
    // The picture under them is blue at half strength everywhere.
    auto red = [](D3DCOLOR c) {
        return d3d9_test::Channel(c, 16) > 200 && d3d9_test::Channel(c, 8) < 40 && d3d9_test::Channel(c, 0) < 40;
    };
    // Each particle is an unrotated red square of 8 about its position.
    for (const ParticleHolder& p : c.particles) {
        const auto x = UINT(std::lround(p->position.x)), y = UINT(std::lround(p->position.y));
        ASSERT_LT(x, W);
        ASSERT_LT(y, H);
        EXPECT_TRUE(red(At(first, x, y))) << "at " << x << ", " << y;
    }
    int redPixels = 0;
    for (D3DCOLOR px : first) redPixels += red(px);
    EXPECT_GE(redPixels, 64) << "at least one whole square";
    EXPECT_LE(redPixels, 6 * 81);
    EXPECT_TRUE(test_support::ColorNear(At(first, 1, 1), test_support::GradientPixel(1, 1), 2));
    for (int i = 2; i <= 20; ++i) list[0]->Update(0.05f * float(i));
    DrawFrame(list);
    const std::vector<D3DCOLOR> later = BackBuffer();
    int changed = 0;
    for (std::size_t i = 0; i < later.size(); ++i) changed += red(first[i]) != red(later[i]);
    EXPECT_GT(changed, 20) << "they wandered";
}


TEST_F(Brownian, FirefliesReadTheirRecordOfBothVersions) {
    so::TracerFields trail;
    trail.block.size = 7;
    trail.block.colours = {0x0000FF00u};
    trail.rateRaw = 150, trail.lifeRaw = 80, trail.radiusRaw = 30, trail.spreadRaw = 75;
    so::BrownAnimationFields f;
    f.count = 9;
    so::ParticleBlockFields block;
    block.pictures = {{u"a.png", 0}, {u"b.png", 0}};
    block.colours = {0x000000FFu, 0x00FF0000u};
    block.effect = {u"glow.vxfx", 5};
    auto fly = Read<KVI_Firefly>([&](ArchiveWriter& w) { so::FireflySection(w, trail, f, block); });
    ASSERT_TRUE(fly);
    EXPECT_EQ(fly->count.value, 9u);
    EXPECT_FLOAT_EQ(fly->tracer.counter.rate.Derived(), 30.0f);
    EXPECT_FLOAT_EQ(fly->tracer.life.Derived(), 0.8f);
    EXPECT_FLOAT_EQ(fly->tracer.radius.Derived(), 0.3f);
    EXPECT_FLOAT_EQ(fly->tracer.spread.Derived(), 0.5f);
    EXPECT_EQ(fly->tracer.params.size.value, 7u);
    EXPECT_EQ(fly->tracer.params.colours.colours.value, (std::vector<ULONG>{0x0000FF00u}));
    EXPECT_EQ(fly->params.pictures.value.links.size(), 2u) << "version 2 keeps both lists as stored";

    // Version 1: the one picture list is shared out, the first to the trail, the second to the
    // fireflies; the trail takes the fireflies' colours and effect.
    struct Case {
        std::vector<so::StoredLink> pictures;
        std::vector<std::u16string> trail, own;
    };
    const Case cases[] = {
        {{{u"a.png", 0}, {u"b.png", 0}}, {u"a.png"}, {u"b.png"}},
        {{{u"a.png", 0}}, {u"a.png"}, {}},
        {{}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.pictures.size() << " pictures");
        so::ParticleBlockFields old = block;
        old.pictures = c.pictures;
        auto v1 = Read<KVI_Firefly>([&](ArchiveWriter& w) { so::FireflySection(w, trail, f, old, 1); });
        ASSERT_TRUE(v1);
        auto paths = [](const VX_NamedFileLinkData& d) {
            std::vector<std::u16string> out;
            for (const VX_ImageFileLink& l : d.links) out.push_back(l.GetPath());
            return out;
        };
        EXPECT_EQ(paths(v1->tracer.params.pictures.value), c.trail);
        EXPECT_EQ(paths(v1->params.pictures.value), c.own);
        EXPECT_EQ(v1->tracer.params.pictures.value.path, c.trail.empty() ? u"" : c.trail[0]);
        EXPECT_EQ(v1->tracer.params.colours.colours.value, (std::vector<ULONG>{0x000000FFu, 0x00FF0000u}));
        EXPECT_EQ(v1->tracer.params.effectFile.GetPath(), u"glow.vxfx");
        EXPECT_EQ(v1->tracer.params.effectFile.GetValue(), 5);
    }
}

TEST_F(Brownian, FirefliesLeaveTrails) {
    platform::SeedRand(13);
    KVI_Firefly made;
    made.count.value = 5;
    made.areaEmitter.area.SetRect(200, 100, D3DXVECTOR3(100, 50, 0));
    made.motionSpeed.SetValue(25u);
    made.params.size.value = 10;
    made.params.colours.colours.value = {0x000000FFu};
    made.tracer.counter.rate.SetValue(100u);  // 20 a second behind each
    made.tracer.life.SetValue(50u);           // for half a second
    made.tracer.radius.SetValue(100u);        // round the firefly within its drawn size
    made.tracer.spread.SetValue(50u);         // left where they are born
    made.tracer.params.size.value = 4;
    made.timing.value = 1;
    KVI_Firefly& c = Build(made);
    EXPECT_EQ(mech->LayerCount(), 2u);
    ASSERT_EQ(c.particles.Size(), 5u);
    for (const ParticleHolder& p : c.particles) EXPECT_EQ(p->colour, 0x000000FFu) << "in their own colour";
    for (int frame = 1; frame <= 60; ++frame) c.Update(float(frame) / 30.0f);
    EXPECT_EQ(mech->QuadCount(1), 5u) << "the fireflies over";
    // 5 x 20 a second, each living half a second.
    EXPECT_NEAR(double(c.tracer.trail.Size()), 50.0, 8.0);
    EXPECT_EQ(mech->QuadCount(0), std::uint32_t(c.tracer.trail.Size())) << "the trail under";
    // The newest trail particles lie round a firefly's drawn point, within its size.
    const ParticleHolder& newest = c.tracer.trail[c.tracer.trail.Size() - 1];
    float nearest = 1e9f;
    for (const ParticleHolder& p : c.particles)
        nearest = std::min(nearest, Length(newest->position - p->EffectivePoint()));
    EXPECT_LT(nearest, 5.0f + 100.0f / 30.0f);

    // A firefly block that glows over the screen, or a trail block that does, reads the frame.
    struct Glow {
        int trail, own;
        bool reads;
    };
    for (const Glow& g : {Glow{0, 0, false}, Glow{2, 0, true}, Glow{0, 2, true}, Glow{1, 1, false}, Glow{2, 2, true}}) {
        c.tracer.params.glowMode.value = g.trail;
        c.params.glowMode.value = g.own;
        EXPECT_EQ(c.NeedsScreenCopy(), g.reads) << g.trail << " " << g.own;
    }
}

TEST_F(Brownian, FirefliesAndTrailsDrawnThroughTheLayer) {
    struct Glow {
        int trail, own;
        std::uint32_t colour;  // COLORREF of both glows
    };
    const Glow glows[] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {2, 2, 0}, {1, 2, 0}, {2, 2, 0x00FF0000u}};
    long blueWithout = -1;
    for (const Glow& glow : glows) {
        platform::SeedRand(14);
        SCOPED_TRACE(::testing::Message() << "glow modes " << glow.trail << " and " << glow.own << " colour " << glow.colour);
        StartLayer();
        KVI_Firefly made;
        made.count.value = 4;
        made.areaEmitter.area.SetRect(40, 30, D3DXVECTOR3(32, 24, 0));
        made.motionSpeed.SetValue(3u);  // some 10 a second: they stay in view
        made.params.size.value = 6;
        made.params.colours.colours.value = {0x000000FFu};  // red fireflies
        made.params.glowMode.value = glow.own;
        made.tracer.params.size.value = 4;
        made.tracer.params.colours.colours.value = {0x0000FF00u};  // green trail
        made.tracer.params.glowMode.value = glow.trail;
        // A black glow adds nothing: what shows is whether both blocks came through the swaps.
        made.params.glowColour.value = made.tracer.params.glowColour.value = glow.colour;
        made.tracer.params.opacityEnvelope[0].SetValue(0u);
        made.tracer.counter.rate.SetValue(200u);
        made.tracer.life.SetValue(100u);
        made.tracer.radius.SetValue(100u);
        made.tracer.spread.SetValue(50u);
        made.timing.value = 1;
        VX_NamedFileLinkData pictures;
        pictures.links.emplace_back(u"Q:\\firefly.png", 8);
        made.params.pictures.value = pictures;
        made.tracer.params.pictures.value = pictures;
        PutPicture(document, device.get(), pictures.links[0], 16, 16, [](UINT, UINT) { return 0xFFFFFFFFu; });
        test_support::ObjectList list;
        list.push_back(VX_SafePtr<KVI_RenderObj>(made.CreateRenderObject()));
        auto& c = static_cast<KVI_Firefly&>(*static_cast<KVI_ParticleSystemMech*>(list[0].Get())->Control());
        ASSERT_TRUE(c.params.effect);
        ASSERT_TRUE(c.tracer.params.effect);
        for (int i = 1; i <= 20; ++i) list[0]->Update(0.05f * float(i));
        // Trail particles fade in over their whole life without an envelope: full strength.
        for (ParticleHolder& p : c.tracer.trail) p->values[ValueOpacity] = 1.0f;
        list[0]->Update(1.05f);
        DrawFrame(list);
        EXPECT_FALSE(layer->IsOffscreen()) << "the frame reached the back buffer";
        const std::vector<D3DCOLOR> px = BackBuffer();
        int red = 0, green = 0;
        for (D3DCOLOR p : px) {
            // The picture under them is blue at half strength everywhere.
            const int r = d3d9_test::Channel(p, 16), g = d3d9_test::Channel(p, 8), b = d3d9_test::Channel(p, 0);
            red += r > 200 && g < 100 && b < 60;
            green += g > 200 && r < 100 && b < 60;
        }
        EXPECT_GT(red, 30) << "the fireflies";
        EXPECT_GT(green, 30) << "their trails";
        int picture = 0;
        for (UINT y = 0; y < H; ++y)
            for (UINT x = 0; x < W; ++x) picture += test_support::ColorNear(At(px, x, y), test_support::GradientPixel(x, y), 12);
        if (glow.colour == 0) { EXPECT_GT(picture, int(W * H) / 3) << "the picture round them"; }
        long blue = 0;
        for (D3DCOLOR p : px) blue += d3d9_test::Channel(p, 0);
        if (glow.colour == 0 && glow.trail == 2 && glow.own == 2) blueWithout = blue;
        if (glow.colour != 0) { EXPECT_GT(blue, blueWithout + 2000) << "a blue glow round both"; }
        // Over a firefly's middle the firefly is drawn, not the trail under it.
        for (const ParticleHolder& fly : c.particles) {
            const D3DXVECTOR3 q = fly->EffectivePoint();
            ASSERT_TRUE(q.x > 1 && q.y > 1 && q.x < W - 1 && q.y < H - 1);
            EXPECT_GT(int(d3d9_test::Channel(At(px, UINT(q.x), UINT(q.y)), 16)), 200);
        }
    }
}

}  // namespace
