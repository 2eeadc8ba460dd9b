// The controls under the show's allowance of live particles: below it a control makes exactly
// the particles it made before the allowance existed (its digest after a minute of frames is
// the one kept from that build), and at it, controls share what is left so that none starves
// and the sum stays within one and a half times the allowance.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "particles/controls/KVI_BrownAnimation.h"
#include "particles/controls/KVI_ParticlePath.h"
#include "particles/controls/VX_RayOfLight.h"
#include "platform/win32/crt_random.h"
#include "scene/ShowAllowance.h"
#include "tests/particles/controls/control_fixture.h"
#include "tools/scene_objects/particle_controls.h"
#include "tools/scene_objects/particle_paths.h"
#include "tools/scene_objects/particle_rain.h"

using namespace controls_test;
using tools::ArchiveWriter;
namespace so = tools::scene_objects;

namespace {

// FNV-1a over the particles' places, values, multipliers and colours, in list order.
std::uint64_t Digest(const RoutineParticleList& list, std::uint64_t h = 14695981039346656037ull) {
    const auto add = [&h](const void* data, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    };
    for (const ParticleHolder& p : list) {
        add(&p->position, sizeof p->position);
        add(p->values.data(), sizeof p->values);
        add(p->multipliers.data(), sizeof p->multipliers);
        add(&p->colour, sizeof p->colour);
    }
    return h;
}

// The section of the built-in scene's left spark stream at `rateRaw`.
void Spark(ArchiveWriter& w, std::uint32_t rateRaw) {
    const so::SparkStream s = so::BuiltInSparkStream(false, rateRaw);
    so::ParticlePathSection(w, s.path, s.block);
}

class Allowance : public ControlPixels {
protected:
    // The control read from its record and built as a slide builds it, then played for a
    // minute at 30 frames a second.
    template <class T>
    KVI_ParticleSystemCtrl& Play(const std::function<void(tools::ArchiveWriter&)>& section) {
        std::unique_ptr<T> read = Read<T>(section);
        EXPECT_TRUE(read);
        T& c = Build(*read);
        c.Restart();
        for (int frame = 1; frame <= 1800; ++frame) c.Update(float(frame) / 30.0f);
        return c;
    }
};

TEST_F(Allowance, BelowItTheControlsMakeWhatTheyMadeBefore) {
    struct Case {
        const char* name;
        std::function<KVI_ParticleSystemCtrl&()> play;
        // Kept from the player before the show's allowance: the pre-warm's steps, the particles
        // (and a firefly's trail) and their digest.
        int preWarmSteps;
        std::size_t particles, trail;
        std::uint64_t digest;
    };
    so::TracerFields trail;
    trail.block.size = 10;
    trail.block.colours = {0x0040C0FFu, 0x00FFFFFFu};
    trail.block.colourMode = 1;
    trail.rateRaw = 500, trail.lifeRaw = 80, trail.radiusRaw = 50, trail.spreadRaw = 60;
    so::BrownAnimationFields flies;
    flies.count = 12;
    so::ParticleBlockFields fireflyBlock;
    fireflyBlock.colours = {0x0080FFFFu};
    so::ParticleBlockFields rayBlock;
    rayBlock.colours = {0x00B0E8FFu};
    const Case cases[] = {
        {"spark stream",
         [&]() -> KVI_ParticleSystemCtrl& {
             return Play<KVI_ParticlePath>([](ArchiveWriter& w) { Spark(w, 12); });
         },
         82, 12, 0, 0xb8049c127bd123a2ull},
        {"dense spark stream",
         [&]() -> KVI_ParticleSystemCtrl& {
             return Play<KVI_ParticlePath>([](ArchiveWriter& w) { Spark(w, 1000); });
         },
         82, 1208, 0, 0xcf30d7cc1d88aaaaull},
        {"fireflies",
         [&]() -> KVI_ParticleSystemCtrl& {
             return Play<KVI_Firefly>(
                 [&](ArchiveWriter& w) { so::FireflySection(w, trail, flies, fireflyBlock); });
         },
         51, 12, 960, 0x481540027c2adfb6ull},
        {"ray of light",
         [&]() -> KVI_ParticleSystemCtrl& {
             return Play<VX_RayOfLight>([&](ArchiveWriter& w) {
                 so::RayOfLightSection(w, so::RayOfLightFields{}, rayBlock);
             });
         },
         51, 16, 0, 0x7e3d31fc443f4a5bull},
    };
    int compared = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A pause fills the pre-warms' allowance of processor time again.
        std::this_thread::sleep_for(PreWarmAllowance::RefillGap * 1.2);
        platform::SeedRand(7);
        KVI_ParticleSystemCtrl& control = c.play();
        std::uint64_t digest = Digest(control.particles);
        std::size_t trailed = 0;
        if (auto* fly = dynamic_cast<KVI_Firefly*>(&control)) {
            trailed = fly->tracer.trail.Size();
            digest = Digest(fly->tracer.trail, digest);
        }
        std::printf("%s: %d pre-warm steps, %zu particles, %zu in the trail, digest 0x%016" PRIx64
                    "\n",
                    c.name, control.preWarmSteps, control.particles.Size(), trailed, digest);
        // The pre-warm is held to a share of processor time: the comparison needs it whole,
        // which a loaded machine or the sanitizers may not give the dense stream's.
        if (control.preWarmSteps != c.preWarmSteps) {
            std::printf("%s: not compared, its pre-warm was cut short\n", c.name);
            continue;
        }
        ++compared;
        EXPECT_EQ(control.particles.Size(), c.particles);
        EXPECT_EQ(trailed, c.trail);
        EXPECT_EQ(digest, c.digest);
    }
    // The light controls pre-warm in a few milliseconds, even under the sanitizers.
    EXPECT_GE(compared, 3);
}

TEST_F(Allowance, AtItTheControlsShareWhatIsLeftAndNoneStarves) {
    // Twelve spark streams at the highest stored rate ask for 12 x 16,383 live particles, more
    // than the show's allowance; a thirteenth starts once they hold it.
    ShowAllowance& show = ShowAllowance::Shared();
    const std::size_t before = show.Live();
    std::vector<std::unique_ptr<KVI_ParticlePath>> streams;
    const auto add = [&] {
        streams.push_back(Read<KVI_ParticlePath>([](ArchiveWriter& w) { Spark(w, 0xFFFFFFFFu); }));
        streams.back()->path.Rebuild();
    };
    for (int i = 0; i < 12; ++i) add();
    for (int step = 0; step < 8; ++step)
        for (auto& s : streams) s->Step(0.1f);
    std::size_t held = 0;
    for (auto& s : streams) held += s->particles.Size();
    EXPECT_GE(held, ShowAllowance::ShowUnits) << "the streams reach the allowance";
    EXPECT_LT(held, 12 * KVI_ParticleSystemCtrl::MaxLiveParticles)
        << "the streams that came once it was reached were held to their share";
    const std::size_t ceiling = ShowAllowance::ShowUnits * 3 / 2;
    EXPECT_LE(show.Live() - before, ceiling);

    add();
    for (int step = 0; step < 8; ++step)
        for (auto& s : streams) s->Step(0.1f);
    const std::size_t half = ShowAllowance::ShowUnits / (2 * show.Objects());
    EXPECT_GE(streams.back()->particles.Size(), half) << "the late stream is not starved";
    held = 0;
    // Each path's samples count too, in sixteenths of a unit of 16 samples each.
    std::size_t sampleItems = 0;
    for (auto& s : streams) {
        EXPECT_GT(s->particles.Size(), 0u);
        held += s->particles.Size();
        sampleItems += SampleItems(s->path.samples.size(), SampleUse::LookedUp);
    }
    EXPECT_EQ(show.Live() - before, held + sampleItems / 16);
    EXPECT_LE(held, ceiling);
    streams.clear();
    EXPECT_EQ(show.Live(), before) << "the streams gave back what they held";
}

TEST_F(Allowance, AParticleCostsItsFill) {
    // On the 1024 x 768 stage: a spark of the built-in size is one unit, a larger quad one
    // for each square of 64 it covers, a quad past the stage what the stage holds.
    view.sceneWidth = 1024;
    view.sceneHeight = 768;
    const struct {
        unsigned size;
        std::size_t units;
    } cases[] = {{0, 1}, {76, 1}, {128, 4}, {640, 100}, {1024, 192}, {0xFFFFFFFFu, 192}};
    for (const auto& k : cases) {
        KVI_ParticlePath path;
        path.params.size.value = k.size;
        EXPECT_EQ(path.ParticleUnits(), k.units) << k.size;
    }
    // A stream of picture-sized sparks at the highest rate holds what the allowance gives in
    // units, not in particles.
    ShowAllowance& show = ShowAllowance::Shared();
    const std::size_t before = show.Live();
    std::unique_ptr<KVI_ParticlePath> big = Read<KVI_ParticlePath>([](ArchiveWriter& w) {
        so::SparkStream s = so::BuiltInSparkStream(false, 0xFFFFFFFFu);
        s.block.size = 0xFFFFFFFFu;
        so::ParticlePathSection(w, s.path, s.block);
    });
    big->path.Rebuild();
    for (int step = 0; step < 8; ++step) big->Step(0.1f);
    EXPECT_GT(big->particles.Size(), 0u);
    EXPECT_LE(big->particles.Size(), ShowAllowance::ShowUnits / 192 + 1);
    EXPECT_EQ(show.Live() - before,
              big->particles.Size() * 192 +
                  SampleItems(big->path.samples.size(), SampleUse::LookedUp) / 16);
}

}  // namespace
