// The generators' births from the show's allowance of live particles, without a device: at
// their highest stored rates they grow to their list limit alone, to their even share once the
// rest of the show has spent the allowance, and on to the limit again as room frees.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/win32/crt_random.h"
#include "scene/KVI_Timing.h"
#include "sprites/VX_AirBrush.h"
#include "sprites/VX_FallingStars.h"
#include "sprites/VX_Firework.h"
#include "sprites/VX_Plant.h"
#include "sprites/VX_StaticAnimation.h"
#include "tests/support/spent_allowance.h"

namespace {

using allowance_test::HalfShare;
using allowance_test::SpentAllowance;

constexpr std::size_t Max = VX_ParticleGenerator::MaxParticles;
constexpr unsigned int HighestRate = 4000000000u;

class TrailGenerator final : public VX_TexParticleGenerator {
public:
    void Draw(VX_ABRender*, VX_ParticlesObj*) override {}
    void BindRenderObject(VX_ParticlesObj*) override {}
    VX_ParticleGenerator* Clone() const override { return new TrailGenerator(*this); }
};

// A cycling time line that the firework case hides and shows again for a burst every step.
class CycleLine final : public KVI_Timing {
public:
    int GetState() const override { return state; }
    float GetPeriod() const override { return 1000.0f; }
    int state = 1;
};

struct Case {
    const char* name;
    std::function<std::unique_ptr<VX_ParticleGenerator>()> make;
    // One step of the generator at time t.
    std::function<void(VX_ParticleGenerator&, float)> step;
    // The list its births grow.
    std::function<std::size_t(VX_ParticleGenerator&)> grown;
};

template <class G>
G& As(VX_ParticleGenerator& g) {
    return static_cast<G&>(g);
}

const Case cases[] = {
    {"trails",
     [] {
         auto g = std::make_unique<TrailGenerator>();
         g->rate.SetValue(HighestRate);
         g->life.SetValue(1000u);
         g->trail.value = 1;
         for (int i = 0; i < 10; ++i) g->primary.emplace_back(float(i), 0.0f, 0.0f);
         return g;
     },
     [](VX_ParticleGenerator& g, float t) {
         g.Update(t, nullptr);
         for (GenParticle& p : g.primary) p.position.y += 1.0f;
         g.EmitAlongTrails(g.speed.running);
     },
     [](VX_ParticleGenerator& g) { return g.secondary.size(); }},
    {"falling stars",
     [] {
         auto g = std::make_unique<VX_FallingStars>();
         g->starRate.SetValue(HighestRate);
         g->shownTime.SetValue(100000u);
         g->region.SetRect(40.0f, 20.0f, D3DXVECTOR3(32, 24, 0));
         return g;
     },
     [](VX_ParticleGenerator& g, float t) { g.Update(t, nullptr); },
     [](VX_ParticleGenerator& g) { return g.primary.size(); }},
    {"firework burst",
     [] {
         auto g = std::make_unique<VX_FireworkSimple>();
         g->shellCount.value = HighestRate;
         g->timing.value = 1;
         g->timing.SetTimeLine(new CycleLine());
         return g;
     },
     [](VX_ParticleGenerator& g, float t) {
         auto* line = static_cast<CycleLine*>(g.timing.Current());
         line->state = 1;  // hidden: armed again
         g.Update(t, nullptr);
         line->state = 2;  // appearing: the burst
         g.Update(t + 0.05f, nullptr);
     },
     [](VX_ParticleGenerator& g) { return g.primary.size(); }},
    {"smoke",
     [] {
         auto g = std::make_unique<VX_Smoke>();
         g->emissionRate.value = HighestRate;
         g->particleLife.SetValue(250u);  // 10 s
         return g;
     },
     [](VX_ParticleGenerator& g, float t) { g.Update(t, nullptr); },
     [](VX_ParticleGenerator& g) { return As<VX_Smoke>(g).particles.size(); }},
    {"brownian copies",
     [] {
         auto g = std::make_unique<VX_BrownAnimation>();
         g->particleCount.value = HighestRate;
         g->region.SetRect(40.0f, 30.0f, D3DXVECTOR3(32, 24, 0));
         return g;
     },
     [](VX_ParticleGenerator& g, float t) { g.Update(t, nullptr); },
     [](VX_ParticleGenerator& g) { return g.primary.size(); }},
};

TEST(GeneratorAllowance,
     AtTheHighestRatesAGeneratorGrowsToItsListLimitAloneAndToHalfItsShareInAFullShow) {
    ShowAllowance& shared = ShowAllowance::Shared();
    const std::size_t before = shared.Live();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::SeedRand(5);
        {
            // Alone in the show: what the list limit gave before there was an allowance.
            auto g = c.make();
            float t = 0.0f;
            for (int i = 0; i < 10; ++i) c.step(*g, t += 0.1f);
            EXPECT_EQ(c.grown(*g), Max);
            EXPECT_EQ(g->liveAccount.Held(), g->LiveCount());
            EXPECT_EQ(shared.Live(), before + g->LiveCount());
        }
        EXPECT_EQ(shared.Live(), before);  // an ended generator gives its particles back

        auto g = c.make();
        float t = 0.0f;
        {
            // Fifteen other objects hold the whole allowance: the generator, the sixteenth,
            // grows to half its share and no further, however long it runs.
            SpentAllowance others(15);
            for (int i = 0; i < 10; ++i) c.step(*g, t += 0.1f);
            const std::size_t share = HalfShare();
            ASSERT_LT(share, Max);
            EXPECT_EQ(g->LiveCount(), share);
            EXPECT_EQ(g->liveAccount.Held(), g->LiveCount());
        }
        // The others end: what the allowance held back is made as the generator runs on.
        for (int i = 0; i < 10; ++i) c.step(*g, t += 0.1f);
        EXPECT_EQ(c.grown(*g), Max);
        EXPECT_EQ(g->liveAccount.Held(), g->LiveCount());
    }
    EXPECT_EQ(shared.Live(), before);
}

// The airbrush kinds with the most painted particles a list keeps, bound without a device.
template <class G>
std::unique_ptr<VX_AirBrush> Painted() {
    auto g = std::make_unique<G>();
    g->brushSize.value = 8;
    for (std::size_t i = 0; i < Max; ++i)
        g->painted.emplace_back(float(i % 640), float(i / 640), 0.0f);
    return g;
}

const struct {
    const char* name;
    std::function<std::unique_ptr<VX_AirBrush>()> make;
    // Whether a shown particle has processes.
    bool started;
} airbrushes[] = {
    {"bling",
     [] {
         auto g = Painted<VX_Bling>();
         auto& bling = static_cast<VX_Bling&>(*g);
         bling.growTime.SetValue(100u);
         bling.shrinkTime.SetValue(100u);
         return g;
     },
     true},
    {"custom airbrush", Painted<VX_CustomAirBrush>, false},
    {"twinkling stars", Painted<VX_TwinklingStars>, true},
    {"aurora", Painted<VX_Aurora>, false},
};

TEST(GeneratorAllowance, AnAirbrushShowsItsPaintedParticlesAsTheAllowanceGivesInTheirOrder) {
    ShowAllowance& shared = ShowAllowance::Shared();
    const std::size_t before = shared.Live();
    for (const auto& kind : airbrushes) {
        SCOPED_TRACE(kind.name);
        platform::SeedRand(5);
        {
            // Alone in the show: every painted particle from the binding on.
            auto g = kind.make();
            g->BindRenderObject(nullptr);
            EXPECT_EQ(g->shown, Max);
            g->Update(0.1f, nullptr);
            EXPECT_EQ(g->liveAccount.Held(), Max);
            EXPECT_EQ(shared.Live(), before + Max);
        }
        EXPECT_EQ(shared.Live(), before);
        {
            // Two of a slide bound one after the other: the first takes no more than its even
            // share, so the second gets as much.
            auto first = kind.make(), second = kind.make();
            first->BindRenderObject(nullptr);
            second->BindRenderObject(nullptr);
            for (int i = 1; i <= 10; ++i) {
                first->Update(0.1f * float(i), nullptr);
                second->Update(0.1f * float(i), nullptr);
            }
            EXPECT_EQ(first->shown, shared.Total() / 2);
            EXPECT_EQ(second->shown, shared.Total() / 2);
        }
        auto g = kind.make();
        float t = 0.0f;
        {
            // The rest of the show holds the allowance: half an even share is shown, the first
            // ones stored; the others wait unstarted.
            SpentAllowance others(15);
            g->BindRenderObject(nullptr);
            for (int i = 0; i < 10; ++i) g->Update(t += 0.1f, nullptr);
            const std::size_t share = HalfShare();
            EXPECT_EQ(g->shown, share);
            EXPECT_EQ(g->liveAccount.Held(), g->LiveCount());
            if (kind.started) {
                EXPECT_FALSE(g->painted[share - 1].processes.Empty());
                EXPECT_TRUE(g->painted[share].processes.Empty());
            }
        }
        // Room frees: the rest are shown as the generator runs on.
        for (int i = 0; i < 10; ++i) g->Update(t += 0.1f, nullptr);
        EXPECT_EQ(g->shown, Max);
        EXPECT_EQ(g->liveAccount.Held(), Max);
    }
    EXPECT_EQ(shared.Live(), before);
}

}  // namespace
