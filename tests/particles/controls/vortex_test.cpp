// The vortex and stream systems: their records, the vortex velocity from a particle's place
// about the centre, the arms and their spin over a seeded generator, a particle spiralling out,
// and the stream's crossings of its channel.
#include <gtest/gtest.h>

#include <cmath>

#include "particles/controls/KVI_VortexPtclSys.h"
#include "platform/win32/crt_random.h"
#include "scene/VX_IOF_Archive.h"
#include "tests/particles/controls/control_support.h"
#include "tests/particles/controls/control_fixture.h"
#include "tests/support/PixelFixture.h"
#include "tools/scene_objects/control_systems.h"

using namespace controls_test;
namespace so = tools::scene_objects;

namespace {

// Checks the vortex and the stream, from their records to the places and velocities of single
// particles. A vortex releases particles at its centre along an arm, and a motion object shared
// with them then resets their velocity from their place about that centre; a stream starts its
// particles on one edge of a channel and sends them to the opposite one. Most tests build a system
// with the fixture, clear what it already holds, set the rate and call EmitParticles by hand, so
// the number of births is known: raw 5000 is 1000 a second, or 100 in 0.1 s.
constexpr float Pi = 3.14159265f;

class Vortices : public ControlPixels {};

// Angle in degrees from -180 to 180, anticlockwise as seen on the screen. The y is negated because
// screen y grows downwards: (0, -1) gives 90.
float AngleOf(const D3DXVECTOR3& v) { return std::atan2(-v.y, v.x) * 180 / Pi; }

TEST_F(Vortices, Records) {
    so::ParticleBlockFields block;
    so::VortexFields v;
    v.rateRaw = 50, v.position[0] = 40, v.radialRaw = 7, v.angularRaw = 30, v.reverse = 1;
    v.armAngle = 45, v.armSpan = 20, v.armCount = 3, v.spinRaw = 5, v.spinReverse = 1, v.radius = 90;
    auto vortex = Read<KVI_VortexPtclSys>([&](ArchiveWriter& w) { so::VortexSection(w, v, block); });
    ASSERT_TRUE(vortex);
    EXPECT_FLOAT_EQ(vortex->counter.rate.Derived(), 10.0f);
    // Just the x was set above; 128 is the y that the fields hold by default.
    EXPECT_EQ(vortex->emitter.centre.value, D3DXVECTOR3(40, 128, 0));
    // Radial speed and spin are both stored at half their value: 7 reads as 14 and, below, 5 as
    // 10. The angular speed is in hundredths of a radian.
    EXPECT_FLOAT_EQ(vortex->RadialSpeed(), 14.0f);
    EXPECT_FLOAT_EQ(vortex->angularSpeed.Derived(), 0.3f);
    EXPECT_EQ(vortex->reverse.value, 1);
    EXPECT_FLOAT_EQ(vortex->arms.Direction().x, std::cos(45 * Pi / 180));
    EXPECT_EQ(vortex->arms.halfWidth.value, 20u);
    EXPECT_EQ(vortex->armCount.value, 3u);
    EXPECT_FLOAT_EQ(vortex->SpinRate(), 10.0f);
    EXPECT_EQ(vortex->spinReverse.value, 1);
    EXPECT_EQ(vortex->radius.value, 90u);

    so::StreamFields s;
    // The record holds two speed pairs. The first is filled with 99 so that a reader taking the
    // wrong one would give 198 instead of 30.
    s.lifeRaw = 250, s.firstSpeedRaw = 99, s.firstJitterRaw = 99, s.speedRaw = 15, s.jitterRaw = 40;
    s.spreadRaw = 50;
    auto stream = Read<VX_StreamPtclSys>([&](ArchiveWriter& w) { so::StreamSection(w, s, block); });
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->channel.Corner(3), D3DXVECTOR3(256, 256, 0));
    EXPECT_FLOAT_EQ(stream->life.Derived(), 2.5f);
    EXPECT_FLOAT_EQ(stream->Speed(), 30.0f) << "the second speed pair is kept";
    // The derived jitter is the lowest share of the speed a particle may get: 1 - 40 / 100 = 0.6.
    EXPECT_FLOAT_EQ(stream->speedOfFlow.jitter.Derived(), 0.6f);
    EXPECT_FLOAT_EQ(stream->spread.Derived(), 0.1f);
}

// Needs no system or drawing layer, since the routine works from the motion object and one
// particle.
TEST(VortexVelocity, FromThePlaceAboutTheCentre) {
    struct Case {
        const char* name;
        D3DXVECTOR3 at;
        float radial, angular;
        bool reverse;
        D3DXVECTOR3 expected;
    };
    // The outward part keeps its size at any distance, while the turning part grows with it: at 20
    // from the centre, 0.1 radians a second gives 2. Reversing flips the turning part alone.
    const Case cases[] = {
        {"no turning: straight out", {110, 100, 0}, 5, 0, false, {5, 0, 0}},
        // d = (10, 0): t = (0, -10); v = -t * 0.5 = (0, 5): down the screen.
        {"turning only", {110, 100, 0}, 0, 0.5f, false, {0, 5, 0}},
        {"reversed", {110, 100, 0}, 0, 0.5f, true, {0, -5, 0}},
        // d = (0, -20): out (0, -3), t = (-20, 0), -t * 0.1 = (2, 0).
        {"both, twice as far", {100, 80, 0}, 3, 0.1f, false, {2, -3, 0}},
        {"at the centre: unchanged", {100, 100, 0}, 3, 0.1f, false, {7, 8, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The routine holds the motion by shared pointer, which is how one change of centre or
        // speed can reach many particles.
        auto motion = std::make_shared<VortexMotion>();
        motion->centre = D3DXVECTOR3(100, 100, 0);
        motion->radialSpeed = c.radial, motion->angularSpeed = c.angular, motion->reverse = c.reverse;
        IPR_VortexVel routine(motion);
        RoutineParticle p(c.at);
        // A velocity found in no other expected result: it shows that the routine replaces the old
        // value instead of adding to it, and that it keeps it at the centre, where there is no
        // outward direction.
        p.velocity = D3DXVECTOR3(7, 8, 0);
        EXPECT_TRUE(routine.Update(0.1f, p));
        EXPECT_NEAR(p.velocity.x, c.expected.x, 1e-5f);
        EXPECT_NEAR(p.velocity.y, c.expected.y, 1e-5f);
    }
}

TEST_F(Vortices, ArmsAndTheirSpin) {
    KVI_VortexPtclSys made;
    made.emitter.centre.value = D3DXVECTOR3(100, 100, 0);
    made.radialSpeed.SetValue(5u);  // 10 a second
    // The life is the time to reach the radius: 50 / 10 = 5 s.
    made.radius.value = 50;         // 5 s of life
    made.armCount.value = 4;
    made.arms.value = 10;
    made.arms.Update();
    made.timing.SetTimeLine(nullptr);
    KVI_VortexPtclSys& c = Build(made);
    c.particles.Clear();
    platform::SeedRand(5);
    // Raised after Build, so that building does not run at this rate.
    c.counter.rate.SetValue(5000u);  // 1000 a second
    RoutineParticleList born = c.EmitParticles(0.1f);
    ASSERT_EQ(born.Size(), 100u);
    int perArm[4] = {};
    for (const ParticleHolder& p : born) {
        EXPECT_EQ(p->position, D3DXVECTOR3(100, 100, 0));
        EXPECT_FLOAT_EQ(p->MaximumAge(), 5.0f) << "radius / radial speed";
        EXPECT_NEAR(std::hypot(p->velocity.x, p->velocity.y), 10.0f, 1e-3f);
        // Four arms from 10 degrees stand at 10, 100, 190 and 280. Adding 720 keeps the remainder
        // positive, and a value just under 90 is a spoke too, missed by rounding.
        const float a = std::fmod(AngleOf(p->velocity) - 10 + 720, 90.0f);
        EXPECT_TRUE(a < 1e-2f || a > 90 - 1e-2f) << "on a spoke: " << AngleOf(p->velocity);
        // Rounded to the nearest arm before the remainder: -170 degrees gives (-170 - 10 + 720) /
        // 90 = 6, which is arm 2.
        ++perArm[int(std::lround((AngleOf(p->velocity) - 10 + 720) / 90)) % 4];
    }
    // An even share would be 25 of the 100; the low bound leaves room for chance.
    for (int n : perArm) EXPECT_GT(n, 10) << "every arm used";

    // Spin 10 degrees a second, turned by minus the total, the clock stepped before the births:
    // after 1.01 s the arm is at 10 - 10.1 degrees; reversed, after 1.02 s at 10 + 10.2.
    c.spin.SetValue(5u);
    c.armCount.value = 1;
    c.counter.accumulated = 0;
    // With no births the ten steps advance the spin alone: 10 * 0.1 s at 10 degrees a second is 10
    // degrees.
    c.counter.rate.SetValue(0u);
    for (int i = 0; i < 10; ++i) c.EmitParticles(0.1f);
    EXPECT_NEAR(c.spin.running, 10.0f, 1e-3f);
    c.counter.rate.SetValue(5000u);
    for (const ParticleHolder& p : c.EmitParticles(0.01f)) EXPECT_NEAR(AngleOf(p->velocity), -0.1f, 0.01f);
    // The running total keeps growing when reversed; the sign is applied at birth. The arm
    // therefore jumps from -0.1 to 10 + 10.2 = 20.2 degrees.
    c.spinReverse.value = 1;
    for (const ParticleHolder& p : c.EmitParticles(0.01f)) EXPECT_NEAR(AngleOf(p->velocity), 20.2f, 0.01f);

    // No arms is one arm; no radial speed lives the bounded time.
    c.spin.SetValue(0u);
    // Zero arms and zero radial speed are both divisors in the plain formulas (the spacing of the
    // arms, radius / speed), so each needs its own answer.
    c.armCount.value = 0;
    c.radialSpeed.SetValue(0u);
    for (const ParticleHolder& p : c.EmitParticles(0.01f)) {
        EXPECT_FLOAT_EQ(p->MaximumAge(), KVI_VortexPtclSys::StillLife);
        EXPECT_TRUE(std::isfinite(p->velocity.x));
    }
}

TEST_F(Vortices, AParticleSpiralsOut) {
    for (int reverse : {0, 1}) {
        SCOPED_TRACE(reverse ? "reversed" : "forward");
        KVI_VortexPtclSys made;
        made.emitter.centre.value = D3DXVECTOR3(100, 100, 0);
        made.radialSpeed.SetValue(5u);     // 10 a second
        made.angularSpeed.SetValue(100u);  // 1 radian a second
        made.reverse.value = reverse;
        // Far enough for a life of 100 s, so the particle outlives the 2 s followed below.
        made.radius.value = 1000;
        made.armCount.value = 1;
        KVI_VortexPtclSys& c = Build(made);
        c.particles.Clear();
        c.counter.rate.SetValue(0u);
        c.EmitParticles(0.01f);
        c.counter.rate.SetValue(5u);  // one a second
        // One hundredth short of a birth: the next 0.01 s at one a second completes it and
        // releases a single particle.
        c.counter.accumulated = 0.99f;
        RoutineParticleList born = c.EmitParticles(0.01f);
        ASSERT_EQ(born.Size(), 1u);
        RoutineParticle& p = *born[0];
        float turned = 0, last = AngleOf(D3DXVECTOR3(1, 0, 0));
        for (int i = 0; i < 200; ++i) {
            p.Update(0.01f);
            const float now = AngleOf(p.position - D3DXVECTOR3(100, 100, 0));
            float d = now - last;
            // Takes the short way across the jump at 180: from 179 to -179 the plain difference is
            // -358, but the turn is 2.
            if (d > 180) d -= 360;
            if (d < -180) d += 360;
            turned += d;
            last = now;
        }
        const float r = std::hypot(p.position.x - 100, p.position.y - 100);
        // 2 s at 10 a second lead to a distance of about 20.
        EXPECT_GT(r, 15.0f) << "outwards";
        // t = (d.y, -d.x) turns clockwise on the screen (angle falling); reversed, rising.
        EXPECT_NEAR(turned, reverse ? 114.6f : -114.6f, 15.0f) << "about 1 radian a second";
    }
}

TEST_F(Vortices, ACopyTurnsItsParticlesAboutItsOwnCentre) {
    KVI_VortexPtclSys original;
    original.emitter.centre.value = D3DXVECTOR3(100, 100, 0);
    original.radialSpeed.SetValue(5u);
    original.radius.value = 100;
    original.armCount.value = 1;
    original.counter.rate.SetValue(100u);
    RoutineParticleList born = original.EmitParticles(0.5f);
    ASSERT_FALSE(born.Empty());
    // Clone returns a base pointer and hands over ownership, hence the cast and the unique_ptr.
    std::unique_ptr<KVI_VortexPtclSys> copy(static_cast<KVI_VortexPtclSys*>(original.Clone()));
    copy->emitter.centre.value = D3DXVECTOR3(0, 0, 0);
    // Carries the new centre into the copy's motion object. Were that object shared with the
    // original, the particles already born would start turning about (0, 0).
    copy->RefreshMotion();
    // The original's particle, one step out along the arm, still heads away from (100, 100).
    RoutineParticle& p = *born[0];
    p.Update(0.1f);
    // The first step takes the particle off the centre, where its velocity is left alone; the
    // second has a place to work from.
    p.Update(0.1f);
    // The dot product of velocity and offset from the centre is positive while the particle moves
    // away from it.
    EXPECT_GT(p.velocity.x * (p.position.x - 100) + p.velocity.y * (p.position.y - 100), 0.0f);
}

TEST_F(Vortices, TheStreamCrossesItsChannel) {
    struct Case {
        const char* name;
        unsigned spreadRaw, jitterRaw;
    };
    const Case cases[] = {{"spread 0: straight across", 0, 0}, {"spread 0.2, jitter 0.5", 100, 50}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        VX_StreamPtclSys made;
        made.channel.SetRect(200, 100, D3DXVECTOR3(150, 100, 0));  // x 50..250, y 50..150
        made.life.SetValue(300u);
        made.speedOfFlow.SetValue(10u);  // 20 a second
        made.speedOfFlow.jitter.SetValue(k.jitterRaw);
        made.spread.SetValue(k.spreadRaw);
        // No births while building; the rate is set once the list has been cleared, so the 100
        // counted below come from one step.
        made.counter.rate.SetValue(0u);
        VX_StreamPtclSys& c = Build(made);
        c.particles.Clear();
        c.counter.rate.SetValue(5000u);
        platform::SeedRand(9);
        EXPECT_TRUE(c.EmitParticles(0.1f).Empty()) << "the stream keeps its newborns itself";
        ASSERT_EQ(c.particles.Size(), 100u);
        // The rectangle's corners run (-x,-y), (-x,+y), (+x,-y), (+x,+y): from the top edge
        // (corner 2 to corner 0, y 50) down to the bottom edge (corner 3 to corner 1, y 150).
        for (std::size_t i = 0; i < c.particles.Size(); ++i) {
            const RoutineParticle& p = *c.particles[i];
            const float v = std::hypot(p.velocity.x, p.velocity.y);
            EXPECT_LE(v, 20.0f + 1e-3f);
            // Jitter can only slow a particle: at 50 the speeds lie between 10 and 20.
            EXPECT_GE(v, 20.0f * (1 - k.jitterRaw / 100.0f) - 1e-3f);
            // Runs the particle back to its start. Births are 0.001 s apart, so number 50 has
            // flown 0.05 s, at most 1 pixel at 20 a second.
            const float startX = p.position.x - p.velocity.x * float(i) * 0.001f;
            EXPECT_GE(startX, 50.0f - 1e-3f);
            EXPECT_LE(startX, 250.0f + 1e-3f);
            // Advanced by its share of the step: i * 0.1 / 100 s from the edge.
            EXPECT_NEAR(p.position.y - 50, p.velocity.y * float(i) * 0.001f, 1e-3f);
            EXPECT_GT(p.velocity.y, 0.0f);
            if (k.spreadRaw == 0) { EXPECT_NEAR(p.velocity.x, 0.0f, 1e-3f); }
            // The target lies within the spread (0.2 of the 200 edge) of the start.
            EXPECT_LE(std::abs(p.velocity.x / p.velocity.y) * 100, 200 * 0.2f + 1e-2f);
        }
    }
}

}  // namespace
