// The splash and spray systems: their records in every version with the old phase times turned
// into a life and envelopes, the splash released with the time line's fade, the spray's steady
// rate, where the particles spawn and where they fly over a seeded generator, the defaults laid
// out over the view, and both drawn through the real layer.
#include <gtest/gtest.h>

#include <cmath>

#include "particles/controls/KVI_SplashPtclSys.h"
#include "platform/win32/crt_random.h"
#include "player/ViewState.h"
#include "scene/VX_IOF_Archive.h"
#include "tests/particles/controls/control_support.h"
#include "tests/particles/controls/control_fixture.h"
#include "tests/support/PixelFixture.h"
#include "tools/scene_objects/control_systems.h"

using namespace controls_test;
namespace so = tools::scene_objects;

namespace {

// Checks the splash, which releases a counted burst, and the spray, which releases particles at a
// rate, from the stored record to the drawn pixels. The record test writes fields with the scene
// writer and reads them back as objects; the others set the fields in code, pass the system to the
// fixture and look at its particles or the picture. Raw values are scaled on the way: a life of
// 150 is 1.5 s and a spray rate of 50 is 10 a second, while a speed of 33 stays 33.
class Splashes : public ControlPixels {};

TEST_F(Splashes, RecordsOfEveryVersion) {
    so::ParticleBlockFields block;
    so::SplashFields f;
    f.sectorPosition[0] = 40, f.sectorPosition[1] = 50;
    f.sectorRadius = 12, f.sectorAngle = 30, f.sectorSpan = 80, f.emitterMode = 1, f.count = 70;
    f.lifeRaw = 150, f.motionAngle = 45, f.motionHalfWidth = 20, f.speedRaw = 33;
    auto splash = Read<KVI_SplashPtclSys>([&](ArchiveWriter& w) { so::SplashSection(w, f, block); });
    ASSERT_TRUE(splash);
    // The fields above leave the rectangle alone, so this is the writer's default area, whose far
    // corner is (256, 256).
    EXPECT_EQ(splash->areaEmitter.area.Corner(3), D3DXVECTOR3(256, 256, 0));
    EXPECT_EQ(splash->sectorEmitter.centre.value, D3DXVECTOR3(40, 50, 0));
    EXPECT_EQ(splash->sectorEmitter.radius.value, 12u);
    EXPECT_EQ(splash->sectorEmitter.sector.value, 30u);
    EXPECT_EQ(splash->sectorEmitter.sector.halfWidth.value, 80u);
    EXPECT_EQ(splash->emitterMode.value, 1);
    EXPECT_EQ(splash->count.value, 70u);
    EXPECT_FLOAT_EQ(splash->life.Derived(), 1.5f);
    // The record holds an angle in degrees; the direction vector is already worked out when Read
    // returns.
    EXPECT_FLOAT_EQ(splash->motion.Direction().x, std::cos(45 * 3.14159265f / 180));
    EXPECT_EQ(splash->motion.halfWidth.value, 20u);
    EXPECT_FLOAT_EQ(splash->speedOfFlight.Derived(), 33.0f);

    auto spray = Read<KVI_SprayPtclSys>([&](ArchiveWriter& w) { so::SpraySection(w, 50, f, block); });
    ASSERT_TRUE(spray);
    // The raw rate is divided by 5: 50 becomes 10 a second.
    EXPECT_FLOAT_EQ(spray->counter.rate.Derived(), 10.0f);
    EXPECT_EQ(spray->count.value, 70u);
    EXPECT_FLOAT_EQ(spray->speedOfFlight.Derived(), 33.0f);

    // Version 1: three phase times become the life and the envelopes; any direction, no speed.
    struct Old {
        // Phase times in hundredths of a second, whose sum is the life: 25 + 50 + 25 makes 100, or
        // 1 s.
        std::uint32_t t1, t2, t3;
        // Chooses the envelope that takes the phase bounds: 0 the opacity, 1 the size. The other
        // one keeps the block's 0 and 100.
        std::int32_t flag;
        float life;
        // Bounds in percent of the life. For the chosen envelope they are t1 and t1 + t2 over the
        // sum: 10, 20, 70 gives 10 and 30.
        unsigned size0, size1, opacity0, opacity1;
    };
    // In the last row the life stops at the largest 32-bit count, 4294967295 hundredths, while the
    // fractions still come from the full sum: one third and two thirds, cut to 33 and 66.
    const Old olds[] = {
        {25, 50, 25, 0, 1.0f, 0, 100, 25, 75},
        {25, 50, 25, 1, 1.0f, 25, 75, 0, 100},
        {10, 20, 70, 0, 1.0f, 0, 100, 10, 30},
        // No phases: the envelopes stay as stored (the block's 0 and 100).
        {0, 0, 0, 0, 0.0f, 0, 100, 0, 100},
        // Huge times: no wrap in the sum, the fractions stay within 0 to 100.
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 42949672.95f, 0, 100, 33, 66},
    };
    for (const Old& o : olds) {
        SCOPED_TRACE(::testing::Message() << o.t1 << " " << o.t2 << " " << o.t3 << " flag " << o.flag);
        so::SplashFields old = f;
        old.t1 = o.t1, old.t2 = o.t2, old.t3 = o.t3, old.envelopeFlag = o.flag, old.sizeSpreadRaw = 40;
        for (int kind : {0, 1}) {
            // The spray derives from the splash, so one pointer type holds either kind and the
            // checks below are shared.
            std::unique_ptr<KVI_SplashPtclSys> s;
            if (kind == 0)
                s = Read<KVI_SplashPtclSys>([&](ArchiveWriter& w) { so::SplashSection(w, old, block, 1); });
            else
                s = Read<KVI_SprayPtclSys>([&](ArchiveWriter& w) { so::SpraySection(w, 50, old, block, 1); });
            ASSERT_TRUE(s) << (kind ? "spray" : "splash");
            EXPECT_FLOAT_EQ(s->life.Derived(), o.life);
            EXPECT_EQ(s->params.sizeEnvelope[0].value, o.size0);
            EXPECT_EQ(s->params.sizeEnvelope[1].value, o.size1);
            EXPECT_EQ(s->params.opacityEnvelope[0].value, o.opacity0);
            EXPECT_EQ(s->params.opacityEnvelope[1].value, o.opacity1);
            // The fields still ask for a half-width of 20 and a speed of 33; neither may show up
            // in a version 1 object.
            EXPECT_EQ(s->motion.halfWidth.value, 360u);
            EXPECT_EQ(s->speedOfFlight.Derived(), 0.0f);
            EXPECT_EQ(s->params.sizeSpread.value, 40u);
            // A version-1 spray has no sector, mode or count.
            EXPECT_EQ(s->count.value, kind ? 0u : 70u);
            EXPECT_EQ(s->emitterMode.value, kind ? 0 : 1);
        }
    }
}

TEST_F(Splashes, TheSplashFollowsTheFade) {
    KVI_SplashPtclSys made;
    made.count.value = 100;
    made.life.SetValue(1000u);  // 10 s
    made.speedOfFlight.SetValue(10u);
    made.areaEmitter.area.SetRect(100, 100, D3DXVECTOR3(50, 50, 0));
    KVI_SplashPtclSys& c = Build(made);
    EXPECT_TRUE(c.particles.Empty()) << "no pre-warm";
    EXPECT_EQ(c.preWarmSteps, 0);
    ExpectReleasedWithTheFade(c);
    c.Step(0.1f);
    // The whole count arrives in a single step, whatever its length, where a spray would release a
    // share of its rate.
    EXPECT_EQ(c.particles.Size(), 100u) << "re-armed by the restart";
}

TEST_F(Splashes, SpawnAndFlightOverASeededGenerator) {
    struct Case {
        const char* name;
        int mode;
        unsigned radius, halfWidth;
        // Runs on each particle of the burst, so the bounds must hold at the extremes of the
        // random range, not just on average.
        std::function<void(const RoutineParticle&)> check;
    };
    const Case cases[] = {
        {"sector of radius 0: at its position, half-width 0: along the angle", 1, 0, 0,
         [](const RoutineParticle& p) {
             EXPECT_EQ(p.position, D3DXVECTOR3(100, 100, 0));
             EXPECT_NEAR(p.velocity.x, 0.0f, 1e-4f);
             EXPECT_NEAR(p.velocity.y, -30.0f, 1e-4f);  // 90 degrees: up the screen
         }},
        {"sector of radius 20 and span 90 around 0 degrees", 1, 20, 0,
         [](const RoutineParticle& p) {
             // Screen y grows downwards, so dy is turned round to measure the angle anticlockwise.
             const float dx = p.position.x - 100, dy = 100 - p.position.y;
             EXPECT_LE(std::hypot(dx, dy), 20.0f + 1e-3f);
             // The span of 90 is the full opening, so 45 degrees (pi / 4) to each side. Next to
             // the centre rounding decides the angle, so such points are left out.
             if (std::hypot(dx, dy) > 1e-3f) { EXPECT_LE(std::abs(std::atan2(dy, dx)), 3.14159265f / 4 + 1e-3f); }
         }},
        {"area: inside the rectangle; half-width 45 around the angle", 0, 0, 45,
         [](const RoutineParticle& p) {
             // The rectangle is 50 by 70 about (35, 55): x runs from 35 - 25 to 35 + 25, y from 55
             // - 35 to 55 + 35.
             EXPECT_GE(p.position.x, 10.0f);
             EXPECT_LE(p.position.x, 60.0f);
             EXPECT_GE(p.position.y, 20.0f);
             EXPECT_LE(p.position.y, 90.0f);
             const float a = std::atan2(-p.velocity.y, p.velocity.x) * 180 / 3.14159265f;
             // The motion's half-width counts to each side: 90 - 45 to 90 + 45 degrees.
             EXPECT_GE(a, 45.0f - 1e-3f);
             EXPECT_LE(a, 135.0f + 1e-3f);
         }},
        {"half-width 180: any direction at the speed", 1, 0, 180,
         [](const RoutineParticle& p) { EXPECT_NEAR(std::hypot(p.velocity.x, p.velocity.y), 30.0f, 1e-3f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KVI_SplashPtclSys made;
        made.emitterMode.value = c.mode;
        made.areaEmitter.area.SetRect(50, 70, D3DXVECTOR3(35, 55, 0));
        made.sectorEmitter.centre.value = D3DXVECTOR3(100, 100, 0);
        made.sectorEmitter.radius.value = c.radius;
        // Holds the sector's full span here, unlike motion.halfWidth below, which reaches its
        // value to each side.
        made.sectorEmitter.sector.halfWidth.value = 90;
        made.motion.value = 90;
        // The angle was assigned directly, so Update has to carry it into the direction before the
        // system is built.
        made.motion.Update();
        made.motion.halfWidth.value = c.halfWidth;
        made.speedOfFlight.SetValue(30u);
        made.life.SetValue(250u);
        KVI_SplashPtclSys& sys = Build(made);
        // Seeded after Build, so that random draws made while building cannot shift the sequence
        // of the burst.
        platform::SeedRand(77);
        RoutineParticleList born = sys.EmitSplash(60);
        ASSERT_EQ(born.Size(), 60u);
        // The burst is both returned and kept in the system's own list.
        EXPECT_EQ(sys.particles.Size(), 60u);
        int left = 0, right = 0, down = 0;
        for (const ParticleHolder& p : born) {
            c.check(*p);
            EXPECT_FLOAT_EQ(p->MaximumAge(), 2.5f) << "the life";
            // A margin of 1 against a speed of 30 leaves out flights that are nearly vertical or
            // nearly level, which would count for neither side.
            left += p->velocity.x < -1, right += p->velocity.x > 1, down += p->velocity.y > 1;
        }
        if (c.halfWidth == 180) { EXPECT_TRUE(left && right && down) << "every way"; }
        // Copied by value, since the second burst is compared with it after the generator is set
        // back to the same seed.
        const D3DXVECTOR3 first = born[0]->velocity;
        platform::SeedRand(77);
        EXPECT_EQ(sys.EmitSplash(60)[0]->velocity, first) << "the same seed, the same flight";
    }
}

TEST_F(Splashes, TheSprayFlowsAtItsRate) {
    KVI_SprayPtclSys made;
    // With a life of 2 s the flow balances at about 20 * 2 = 40 living particles.
    made.counter.rate.SetValue(100u);  // 20 per second
    made.life.SetValue(200u);          // 2 s
    made.speedOfFlight.SetValue(5u);
    made.areaEmitter.area.SetRect(50, 50, D3DXVECTOR3(25, 25, 0));
    ExpectSteadyFlow(Build(made));
}

TEST_F(Splashes, DefaultsSpreadOverTheView) {
    const ViewState* view = GetCurrentViewState();
    ASSERT_TRUE(view);
    const float W = view->sceneWidth, H = view->sceneHeight;
    KVI_SplashPtclSys fresh;
    // Marks the object as one not taken from a loaded scene; this is what lets the view's size
    // replace the stored layout.
    fresh.keepGuid = false;
    KVI_SplashPtclSys& c = Build(fresh);
    EXPECT_EQ(c.areaEmitter.area.Corner(0), D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(c.areaEmitter.area.Corner(3), D3DXVECTOR3(W, H, 0));
    EXPECT_EQ(c.sectorEmitter.centre.value, D3DXVECTOR3(W / 2, H / 2, 0));
    // The radius is a whole number, so half of an odd width is cut down, not rounded.
    EXPECT_EQ(c.sectorEmitter.radius.value, unsigned(W / 2));
    EXPECT_EQ(c.sectorEmitter.sector.halfWidth.value, 90u);
    // keepGuid stays at its default here, so the radius of 7 must survive Build.
    KVI_SplashPtclSys loaded;
    loaded.sectorEmitter.radius.value = 7;
    EXPECT_EQ(Build(loaded).sectorEmitter.radius.value, 7u) << "a loaded object keeps its values";
}

TEST_F(Splashes, DrawnThroughTheLayer) {
    for (int spray : {0, 1}) {
        SCOPED_TRACE(spray ? "spray" : "splash");
        std::unique_ptr<KVI_SplashPtclSys> made(spray ? new KVI_SprayPtclSys() : new KVI_SplashPtclSys());
        // The rate belongs to the spray alone, and the cast is valid because the same flag chose
        // the type above. Raw 500 is 100 a second.
        if (spray) static_cast<KVI_SprayPtclSys&>(*made).counter.rate.SetValue(500u);
        made->emitterMode.value = 1;
        made->sectorEmitter.centre.value = D3DXVECTOR3(32, 40, 0);
        made->count.value = 200;
        // 1.5 s outlasts the 1 s before the drawing, so even the first particles are still alive
        // in the picture.
        made->life.SetValue(150u);
        // After 1 s the oldest particles have risen 20 pixels, from y 40 to about y 20.
        made->speedOfFlight.SetValue(20u);
        made->motion.value = 90;
        made->motion.Update();
        made->motion.halfWidth.value = 5;
        RedParticles(made->params);
        const std::vector<D3DCOLOR> px = DrawAfter(*made, 1.0f);
        const int red = RedRowsAboveThePoint(px);
        // The splash flies as one cluster 20 up after its second; the spray fills the way.
        EXPECT_GE(red, spray ? 10 : 3) << (spray ? "spray" : "splash") << ": the flight up from the point";
    }
}

}  // namespace
