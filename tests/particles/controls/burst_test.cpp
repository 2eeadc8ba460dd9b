// The burst and fountain systems: their records in every version, the burst released with the
// time line's fade, the fountain's steady rate, the directions and starting points of the
// flights over a seeded generator, and both drawn through the real layer.
#include <gtest/gtest.h>

#include <cmath>

#include "particles/controls/KVI_BurstPtclSys.h"
#include "platform/win32/crt_random.h"
#include "scene/VX_IOF_Archive.h"
#include "tests/particles/controls/control_support.h"
#include "tests/particles/controls/control_fixture.h"
#include "tests/support/PixelFixture.h"
#include "tools/scene_objects/particle_controls.h"

using namespace controls_test;
namespace so = tools::scene_objects;

namespace {

// Record tests write a section with the tools' writer and read it back as a control. The flight
// and flow tests set fields on a local control and pass it to Build, which works on a clone, so
// every setting must be made before that call. The clone is reached through the fixture's mech,
// which holds one render object at a time.
class Bursts : public ControlPixels {};

TEST_F(Bursts, RecordsOfEveryVersion) {
    so::ParticleBlockFields block;
    so::BurstFields f;
    f.position[0] = 40, f.position[1] = 50;
    f.burstCount = 30, f.speedRaw = 5, f.range = 60, f.angle = 45, f.span = 20;
    f.gravityRaw = 7, f.gravityDown = 1, f.focus = 1, f.scatter = 9;
    // Each record version carries a different set of fields: focus and scatter appear from version
    // 2, the opacity envelope keeps its stored 60 from version 3 or is reset before it, and the
    // old gravity pair counts only below version 4.
    for (int v = 1; v <= 4; ++v) {
        SCOPED_TRACE("burst version " + std::to_string(v));
        auto b = Read<KVI_BurstPtclSys>([&](ArchiveWriter& w) {
            so::ParticleBlockFields old = block;
            // A block of version 1 keeps the envelopes the old versions reset.
            ArchiveWriter& out = w.Header("KVI_BurstPtclSys", v);
            so::BurstFields4(out, f, v);
            so::ParticleControlSection(out, old, 5, 1);
            so::ObjectSection(out, u"particles");
        });
        ASSERT_TRUE(b);
        EXPECT_EQ(b->emitter.centre.value, D3DXVECTOR3(40, 50, 0));
        EXPECT_EQ(b->burstCount.value, 30u);
        // The stored speed is scaled by 4: raw 5 gives 20 units per second.
        EXPECT_FLOAT_EQ(b->flightSpeed.Derived(), 20.0f);
        EXPECT_EQ(b->directions.value, 45u);
        EXPECT_FLOAT_EQ(b->directions.Direction().x, std::cos(45 * 3.14159265f / 180));
        EXPECT_EQ(b->directions.halfWidth.value, 20u);
        EXPECT_EQ(b->focus.value, v > 1 ? 1 : 0);
        EXPECT_EQ(b->scatter.value, v > 1 ? 9u : 0u);
        EXPECT_EQ(b->params.gravityMode.value, v < 4 ? 2 : 0);
        // The old gravity is scaled by 5, so raw 7 gives 35; version 4 reads as no gravity
        // although the same fields were passed to the writer.
        EXPECT_FLOAT_EQ(b->params.gravity.Derived(), v < 4 ? 35.0f : 0.0f);
        EXPECT_EQ(b->params.options & 1, v < 4 ? 1 : 0);
        EXPECT_EQ(b->params.opacityEnvelope[1].value, v < 3 ? 60u : 100u);
    }
    for (int v : {1, 2}) {
        auto fountain = Read<KVI_FontainPtclSys>([&](ArchiveWriter& w) {
            so::FountainSection(w, 50, f, block, v);
        });
        ASSERT_TRUE(fountain) << "fountain version " << v;
        // The rate is scaled by one fifth: raw 50 gives 10 particles per second.
        EXPECT_FLOAT_EQ(fountain->counter.rate.Derived(), 10.0f);
        EXPECT_EQ(fountain->burstCount.value, v >= 2 ? 30u : 0u);
        EXPECT_EQ(fountain->range.value, 60u);
        EXPECT_EQ(fountain->scatter.value, v >= 2 ? 9u : 0u);
    }
}

TEST_F(Bursts, TheBurstFollowsTheFade) {
    KVI_BurstPtclSys made;
    made.burstCount.value = 100;
    // Raw 10 is 40 units per second, so a range of 400 lasts 10 s. The helper steps 0.4 s in all,
    // so no particle dies of age while it counts them.
    made.flightSpeed.SetValue(10u);
    made.range.value = 400;  // 10 s of life
    KVI_BurstPtclSys& c = Build(made);
    EXPECT_TRUE(c.particles.Empty()) << "no pre-warm";
    ExpectReleasedWithTheFade(c);
    // Without a speed the life has no bound: nothing is made.
    KVI_BurstPtclSys still;
    still.burstCount.value = 10;
    still.range.value = 10;
    // This Build replaces the render object held in mech, so c must not be used from here on.
    Build(still).Step(0.1f);
    EXPECT_TRUE(mech->Control()->particles.Empty());
}

TEST_F(Bursts, FlightsOverASeededGenerator) {
    struct Case {
        const char* name;
        unsigned span, scatter;
        int focus;
        std::function<void(const RoutineParticle&)> check;
    };
    const D3DXVECTOR3 origin(100, 100, 0);
    const Case cases[] = {
        {"span 0: along the angle", 0, 0, 0,
         [&](const RoutineParticle& p) {
             EXPECT_NEAR(p.velocity.x, 0.0f, 1e-4f);
             EXPECT_NEAR(p.velocity.y, -20.0f, 1e-4f);  // 90 degrees: up the screen
             EXPECT_EQ(p.position, origin);
         }},
        {"span 60: within 30 degrees of the angle", 60, 0, 0,
         [&](const RoutineParticle& p) {
             // Screen y grows downwards, so y is negated to measure the angle counter-clockwise.
             const float a = std::atan2(-p.velocity.y, p.velocity.x) * 180 / 3.14159265f;
             EXPECT_GE(a, 60.0f - 1e-3f);
             EXPECT_LE(a, 120.0f + 1e-3f);
             EXPECT_NEAR(std::hypot(p.velocity.x, p.velocity.y), 20.0f, 1e-3f);
         }},
        {"scatter 10: up to 10 ahead", 0, 10, 0,
         [&](const RoutineParticle& p) {
             // The scatter moves the start along the flight, here straight up, so x stays at 100
             // while y falls between 90 and 100.
             EXPECT_NEAR(p.position.x, 100, 1e-3f);
             EXPECT_LE(p.position.y, 100.0f);
             EXPECT_GE(p.position.y, 90.0f - 1e-3f);
         }},
        {"focus, scatter 0: from the point along the angle", 40, 0, 1,
         [&](const RoutineParticle& p) {
             // With scatter 0 the distance k of the focus case below is 0 as well, so the focal
             // point falls on the start and gives no direction; the angle is used despite the span
             // of 40.
             EXPECT_EQ(p.position, origin);
             EXPECT_NEAR(p.velocity.y, -20.0f, 1e-4f);
         }},
        {"focus: towards the focal point", 60, 10, 1,
         [&](const RoutineParticle& p) {
             // k = 10 / sin(30 degrees) = 20 ahead: (100, 80).
             const D3DXVECTOR3 to(100 - p.position.x, 80 - p.position.y, 0);
             const float l = std::hypot(to.x, to.y);
             // The unit vector towards the focal point times the speed of 20.
             EXPECT_NEAR(p.velocity.x, to.x / l * 20, 1e-3f);
             EXPECT_NEAR(p.velocity.y, to.y / l * 20, 1e-3f);
         }},
        {"focus, span 360: parallel along the angle", 360, 10, 1,
         [&](const RoutineParticle& p) {
             // Half of 360 degrees has a sine of almost zero, so 10 / sin(180 degrees) gives no
             // usable focal point; the velocity must still be finite and keep its speed.
             EXPECT_TRUE(std::isfinite(p.velocity.x) && std::isfinite(p.velocity.y));
             EXPECT_NEAR(p.velocity.x, 0.0f, 1e-3f);
             EXPECT_NEAR(p.velocity.y, -20.0f, 1e-3f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KVI_BurstPtclSys made;
        made.emitter.centre.value = origin;
        made.burstCount.value = 40;
        made.flightSpeed.SetValue(5u);
        made.range.value = 100;
        made.directions.value = 90;
        // The angle was written straight into its field, so the direction derived from it is
        // refreshed before Build clones the control.
        made.directions.Update();
        // Despite its name the field holds the full width: 60 allows 30 degrees to either side of
        // 90, hence the limits 60 and 120 above.
        made.directions.halfWidth.value = c.span;
        made.scatter.value = c.scatter;
        made.focus.value = c.focus;
        KVI_BurstPtclSys& sys = Build(made);
        // Seeded after Build, so that numbers drawn while building cannot shift the flights.
        platform::SeedRand(1234);
        // Emitted directly, without a step, so the checks see particles at birth: still at their
        // starting points and with opacity 0.
        RoutineParticleList born = sys.EmitBurst(40);
        ASSERT_EQ(born.Size(), 40u);
        for (const ParticleHolder& p : born) {
            c.check(*p);
            EXPECT_EQ(p->values[ValueOpacity], 0.0f);
            EXPECT_FLOAT_EQ(p->MaximumAge(), 5.0f) << "range / speed";
        }
        // The same seed gives the same flights.
        const D3DXVECTOR3 first = born[0]->velocity;
        platform::SeedRand(1234);
        // One particle is emitted instead of 40, so this also shows that the first flight does not
        // depend on the size of the burst.
        EXPECT_EQ(sys.EmitBurst(1)[0]->velocity, first);
    }
}

TEST_F(Bursts, TheFountainFlowsAtItsRate) {
    KVI_FontainPtclSys made;
    made.counter.rate.SetValue(100u);  // 20 per second
    made.flightSpeed.SetValue(10u);
    // Raw speed 10 is 40 units per second and 80 / 40 = 2 s; at 20 births per second about 40
    // particles are alive, the count the helper expects.
    made.range.value = 80;  // 2 s of life
    ExpectSteadyFlow(Build(made));
}

TEST_F(Bursts, DrawnThroughTheLayer) {
    for (int fountain : {0, 1}) {
        SCOPED_TRACE(fountain ? "fountain" : "burst");
        std::unique_ptr<KVI_BurstPtclSys> made(fountain ? new KVI_FontainPtclSys() : new KVI_BurstPtclSys());
        if (fountain) static_cast<KVI_FontainPtclSys&>(*made).counter.rate.SetValue(500u);
        // RedRowsAboveThePoint counts rows 10 to 39 of column 32, so this point and that helper
        // must change together.
        made->emitter.centre.value = D3DXVECTOR3(32, 40, 0);
        made->burstCount.value = 200;
        made->flightSpeed.SetValue(5u);  // 20 per second
        // 30 / 20 = 1.5 s of life outlasts the 1.05 s that DrawAfter steps, so the burst's
        // particles are still alive when drawn, about 20 units above the point.
        made->range.value = 30;
        made->directions.value = 90;
        made->directions.Update();
        // 5 degrees to either side spreads the flights by less than 2 units at that height, so the
        // 4-pixel particles cover column 32.
        made->directions.halfWidth.value = 10;
        RedParticles(made->params);
        const std::vector<D3DCOLOR> px = DrawAfter(*made, 1.0f);
        const int red = RedRowsAboveThePoint(px);
        // At least a particle's size (4 pixels) of the column is red: the burst's ring
        // crosses it in a band of 4 to 6 rows, by where its particles fall on the pixels.
        EXPECT_GE(red, 4) << (fountain ? "fountain" : "burst") << ": the flight up from the point";
    }
}

}  // namespace
