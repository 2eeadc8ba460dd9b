// The Brownian animation: its record, the population made at binding and after a restart, the
// walk of IPR_Brownian over a seeded generator (the first velocity and interval, the eased
// changes, the turn back once per exit, the speed factor), a long run that stays about its
// area, and the particles drawn through the real layer, moving.
#include <gtest/gtest.h>

#include <cmath>

#include "particles/controls/KVI_BrownAnimation.h"
#include "platform/win32/crt_random.h"
#include "player/ViewState.h"
#include "tests/particles/controls/control_fixture.h"
#include "tests/particles/controls/control_support.h"
#include "tests/particles/controls/rain_support.h"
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
    for (std::size_t cut : {std::size_t(40), whole.Size() / 2, whole.Size() - 4}) {
        MemoryArchive archive(whole.Data().data(), cut);
        std::unique_ptr<VX_IOF_Item> item(archive->ReadObject());
        EXPECT_FALSE(item) << "cut at " << cut;
    }
    // The defaults: raw 0 everywhere.
    KVI_BrownAnimation plain;
    EXPECT_EQ(plain.motionSpeed.Derived(), 0.0f);
    EXPECT_FLOAT_EQ(plain.changeRate.Derived(), 0.1f);
    EXPECT_FLOAT_EQ(plain.smoothing.Derived(), 0.02f);
}

TEST_F(Brownian, ThePopulationIsMadeAtBindingAndKeptAtCount) {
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
    const ViewState* view = GetCurrentViewState();
    ASSERT_TRUE(view);
    KVI_BrownAnimation fresh;
    fresh.keepGuid = false;
    fresh.count.value = 3;
    KVI_BrownAnimation& c = Build(fresh);
    EXPECT_EQ(c.areaEmitter.area.Corner(0), D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(c.areaEmitter.area.Corner(3), D3DXVECTOR3(view->sceneWidth, view->sceneHeight, 0));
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
    auto red = [](D3DCOLOR c) { return d3d9_test::Channel(c, 16) > 200 && d3d9_test::Channel(c, 8) < 40; };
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

}  // namespace
