// The ten particle-system presets: each read by its class name over its base's section, their
// own fields and scales, the fog's pre-warm, the fire's flames accelerating along the
// direction, the smoke's wind, and the smoke 2's reversed default channel.
#include <gtest/gtest.h>

#include <cmath>

#include "particles/controls/ParticlePresets.h"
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

// Each preset is written as a section under its class name, read back as a plain particle system
// and checked by casting it to its own type and its base's. The remaining tests build a preset and
// look at what it changes in its base: the particles present at the start, the acceleration or
// wind given to those it emits, or the channel laid out for a new object. Particles are emitted
// directly by EmitBurst where only their motion matters.
class Presets : public ControlPixels {};

TEST_F(Presets, EachIsReadOverItsBase) {
    so::ParticleBlockFields block;
    so::BurstFields burst;
    // The base sections get values of their own, such as 77, 33 and 9. Finding them again shows
    // that the preset's fields before or after them were read at the right length.
    burst.range = 77;
    so::SplashFields splash;
    splash.count = 33, splash.speedRaw = 100, splash.lifeRaw = 120;
    so::StreamFields stream;
    stream.spreadRaw = 9;
    auto fountain = [&](ArchiveWriter& w) { so::FountainSection(w, 50, burst, block); };
    auto spray = [&](ArchiveWriter& w) { so::SpraySection(w, 50, splash, block); };
    auto streamed = [&](ArchiveWriter& w) { so::StreamSection(w, stream, block); };
    auto words = [](std::vector<std::uint32_t> u) {
        // The list is captured by value because the returned writer outlives this call.
        return [u](ArchiveWriter& w) { for (std::uint32_t v : u) w.UInt(v); };
    };
    struct Case {
        const char* name;
        std::int32_t version;
        // The own writer may be null, for presets that add no fields to their base.
        std::function<void(ArchiveWriter&)> own, base;
        std::function<void(KVI_ParticleSystemCtrl&)> check;
    };
    auto asFountain = [](KVI_ParticleSystemCtrl& c) {
        auto* f = dynamic_cast<KVI_FontainPtclSys*>(&c);
        // A failed ASSERT leaves only this lambda; the calling check goes on to its own cast.
        ASSERT_TRUE(f);
        EXPECT_EQ(f->range.value, 77u);
        EXPECT_FLOAT_EQ(f->counter.rate.Derived(), 10.0f);
    };
    auto asSpray = [](KVI_ParticleSystemCtrl& c) {
        auto* s = dynamic_cast<KVI_SprayPtclSys*>(&c);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->count.value, 33u);
        // The same raw 100 that is 100 here is 1 in the fog, which has finer scales; likewise the
        // raw rate 50 is 10 here and 0.5 there.
        EXPECT_FLOAT_EQ(s->speedOfFlight.Derived(), 100.0f);
        EXPECT_FLOAT_EQ(s->counter.rate.Derived(), 10.0f);
    };
    const Case cases[] = {
        {"VX_PtclFog", 1, words({5}), spray,
         [](KVI_ParticleSystemCtrl& c) {
             // A cast to a reference throws when the type is wrong, so no separate check is
             // needed.
             auto& f = dynamic_cast<VX_PtclFog&>(c);
             EXPECT_EQ(f.value.value, 5u);
             EXPECT_FLOAT_EQ(f.speedOfFlight.Derived(), 1.0f) << "raw 100 at scale 0.01";
             EXPECT_FLOAT_EQ(f.counter.rate.Derived(), 0.5f);
             EXPECT_FLOAT_EQ(f.PreWarmTime(), 8.0f);
         }},
        {"VX_PtclFire", 1, [](ArchiveWriter& w) { w.Int(-1).UInt(1).UInt(2).UInt(3); }, fountain,
         [&](KVI_ParticleSystemCtrl& c) {
             asFountain(c);
             auto& f = dynamic_cast<VX_PtclFire&>(c);
             EXPECT_EQ(f.flag.value, -1);
             EXPECT_EQ(f.values[2].value, 3u);
         }},
        {"VX_WaterJet", 0, nullptr, fountain, asFountain},
        {"VX_BokehLights", 1, [](ArchiveWriter& w) { w.Int(4); }, spray,
         [&](KVI_ParticleSystemCtrl& c) {
             asSpray(c);
             EXPECT_EQ(dynamic_cast<VX_BokehLights&>(c).flag.value, 4);
         }},
        {"VX_LightBeams", 1, nullptr, fountain, asFountain},
        {"VX_PtclSmoke", 1, words({6, 80}), fountain,
         [&](KVI_ParticleSystemCtrl& c) {
             asFountain(c);
             auto& s = dynamic_cast<VX_PtclSmoke&>(c);
             EXPECT_EQ(s.value.value, 6u);
             EXPECT_FLOAT_EQ(s.wind.Derived(), 300.0f) << "80 * 10 - 500";
         }},
        {"VX_PtclFireStream", 1, words({7}), fountain,
         [&](KVI_ParticleSystemCtrl& c) {
             asFountain(c);
             EXPECT_EQ(dynamic_cast<VX_PtclFireStream&>(c).value.value, 7u);
         }},
        {"VX_PtclSmoke2", 1, [](ArchiveWriter& w) { w.UInt(1).UInt(2).Int(3); }, streamed,
         [](KVI_ParticleSystemCtrl& c) {
             auto& s = dynamic_cast<VX_PtclSmoke2&>(c);
             EXPECT_EQ(s.values[1].value, 2u);
             EXPECT_EQ(s.flag.value, 3);
             EXPECT_EQ(s.spread.value, 9u);
         }},
        {"VX_PtclSmoke3", 1, words({8}), spray,
         [&](KVI_ParticleSystemCtrl& c) {
             asSpray(c);
             EXPECT_EQ(dynamic_cast<VX_PtclSmoke3&>(c).value.value, 8u);
         }},
        {"VX_Shimmer", 1, nullptr, spray, asSpray},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::unique_ptr<KVI_ParticleSystemCtrl> c =
            Read([&](ArchiveWriter& w) { so::PresetSection(w, k.name, k.version, k.own, k.base); });
        ASSERT_TRUE(c);
        k.check(*c);
        // A copy keeps every value, scales included.
        std::unique_ptr<KVI_ParticleSystemCtrl> copy(c->Clone());
        k.check(*copy);
    }
}

TEST_F(Presets, TheFogPreRunsEightSeconds) {
    VX_PtclFog made;
    made.counter.rate.SetValue(1000u);  // 10 a second
    // A long life, so nothing born in the pre-run has died when the particles are counted.
    made.life.SetValue(10000u);
    KVI_SprayPtclSys& c = Build(made);
    EXPECT_EQ(c.preWarmSteps, 81);
    // 8 s at 10 a second gives 80; the tolerance covers the births at either end of the run.
    EXPECT_NEAR(double(c.particles.Size()), 80.0, 2.0);
}

TEST_F(Presets, FlamesAccelerateAlongTheDirection) {
    for (unsigned gravityRaw : {0u, 4u}) {
        SCOPED_TRACE(gravityRaw);
        VX_PtclFire made;
        made.flightSpeed.SetValue(5u);
        made.range.value = 100;
        made.directions.value = 90;
        // Called after the angle is set, so that what is derived from it belongs to 90 degrees,
        // straight up.
        made.directions.Update();
        // Raw 4 gives 20, expected as -20 because y grows downwards. Raw 0 checks that no
        // acceleration is left when gravity is off.
        made.params.gravity.SetValue(gravityRaw);  // 5 per raw
        VX_PtclFire& c = Build(made);
        platform::SeedRand(3);
        for (const ParticleHolder& p : c.EmitBurst(10)) {
            EXPECT_NEAR(p->acceleration.x, 0.0f, 1e-4f);
            EXPECT_NEAR(p->acceleration.y, -5.0f * float(gravityRaw), 1e-4f) << "up, as the flight";
        }
    }
}

TEST_F(Presets, SmokeDriftsWithTheWind) {
    struct Case {
        unsigned windRaw;
        float settle;  // the horizontal speed the smoke settles to
    };
    // Raw 50 is 50 x 10 - 500 = 0, still air, and raw 52 is 20 to the right.
    for (const Case& k : {Case{50, 0.0f}, Case{52, 20.0f}}) {
        SCOPED_TRACE(k.windRaw);
        VX_PtclSmoke made;
        made.flightSpeed.SetValue(5u);  // 20 a second, upwards
        made.range.value = 10000;
        made.directions.value = 90;
        made.directions.Update();
        made.wind.SetValue(k.windRaw);
        made.params.airResistance.SetValue(100u);  // k = 1
        // Gravity and the physics option are switched on so that the test can see them taken out.
        // With resistance 1, gravity left in would end in a steady fall instead of a vertical
        // speed of 0.
        made.params.gravity.SetValue(10u);
        made.params.options |= ParticleSysParams::OptionPhysics;
        VX_PtclSmoke& c = Build(made);
        RoutineParticleList born = c.EmitBurst(1);
        ASSERT_EQ(born.Size(), 1u);
        EXPECT_FALSE(c.params.options & ParticleSysParams::OptionPhysics) << "the block's physics off";
        RoutineParticle& p = *born[0];
        // The particle is updated alone for 10 s. At k = 1 the difference from the wind shrinks by
        // e^-10, to far below the tolerance of 0.5.
        for (int i = 0; i < 1000; ++i) p.Update(0.01f);
        EXPECT_NEAR(p.velocity.x, k.settle, 0.5f);
        EXPECT_NEAR(p.velocity.y, 0.0f, 0.5f) << "no gravity: the rise dies away";
    }
    // A new smoke has raw wind 0, which is the strongest wind to the left and not still air.
    EXPECT_FLOAT_EQ(VX_PtclSmoke().wind.Derived(), -500.0f);
}

TEST_F(Presets, SmokeTwoRunsItsDefaultChannelTheOtherWay) {
    const ViewState* view = GetCurrentViewState();
    ASSERT_TRUE(view);
    const float W = view->sceneWidth, H = view->sceneHeight;
    VX_PtclSmoke2 fresh;
    // Both objects are marked as not placed, so Build lays out the default channel for each.
    fresh.keepGuid = false;
    VX_StreamPtclSys plainFresh;
    plainFresh.keepGuid = false;
    VX_PtclSmoke2& s = Build(fresh);
    // Copied before the second Build, so the comparison does not depend on what that does to the
    // first object.
    const MediaQuad reversed = s.channel;
    VX_StreamPtclSys& p = Build(plainFresh);
    EXPECT_EQ(p.channel.Corner(0), D3DXVECTOR3(0.1f * W, 0.1f * H, 0));
    // i ^ 1 swaps corners 0 with 1 and 2 with 3, which turns the channel's ends round while it
    // covers the same area.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(reversed.Corner(i), p.channel.Corner(i ^ 1)) << i;
    VX_PtclSmoke2 loaded;
    // keepGuid stays at its default here, so the channel counts as placed and must not be laid out
    // or reversed again.
    loaded.channel.SetRect(10, 10, D3DXVECTOR3(5, 5, 0));
    const D3DXVECTOR3 c0 = loaded.channel.Corner(0);
    EXPECT_EQ(Build(loaded).channel.Corner(0), c0) << "a loaded object keeps its channel";
}

}  // namespace
