// The cost of each shader effect of the layer at a 1280x720 back buffer, as a multiple of one
// bare full-screen pass. Every iteration times three frames back to back, so all see the same
// load: the layer's frame with the effect (the measured time), the same frame without it,
// one bare GL pass (clear, then a textured quad over 1280x720) on a context of its own, and
// the bare GL passes the effect's frame needs (the picture into an off-screen target of three
// times the back buffer and one pass reading it back, for the effects that read the frame;
// two passes over the back buffer for the one that does not). Counters: "fx/pass" (the frame
// with the effect), "effect/pass" (what the effect adds) and "plain/pass" (the frame without
// it), each over the bare pass, and "fx/needed", the frame over its bare passes.
#include <benchmark/benchmark.h>

#include <memory>

#include "benchmarks/player/effect_bench.h"
#include "layers/FakeUndervater.h"
#include "layers/VX_BackgroundCopy.h"
#include "layers/VX_PatternBrush.h"
#include "layers/VX_WaterFX.h"
#include "layers/VX_WavesFX.h"

namespace {

using effect_bench::BarePasses;
using effect_bench::H;
using effect_bench::Player;
using effect_bench::W;

enum Case { BackgroundCopy, Waves, Pattern, Water, Underwater };
const char* const CaseNames[] = {"background_copy", "waves", "pattern", "water", "fake_underwater"};

// The case's effect on the player's layer; whether it loaded.
bool MakeEffect(Player& player, Case which) {
    switch (which) {
        case BackgroundCopy: {
            VX_BackgroundCopy fx;
            fx.placementRect.extra1.value = 40;
            return player.AddReading(fx);
        }
        case Waves: {
            VX_WavesFX fx;
            return player.AddReading(fx);
        }
        case Pattern: {
            VX_PatternBrush fx;
            fx.pattern.Assign(u"Q:\\tile.png", 1);
            player.Show(fx.pattern, player.tile, 64, 64);
            return player.Add(fx);
        }
        case Water: {
            VX_WaterFX fx;
            return player.AddReading(fx);
        }
        case Underwater:
            return static_cast<bool>(static_cast<FakeUndervater&>(*player.layer).effect.effect);
    }
    return false;
}

void EffectFrame(benchmark::State& state) {
    const Case which = effect_bench::LabelledCase<Case>(state, CaseNames);
    Player player;
    const bool ready = player.Open(effect_bench::LayerOr<FakeUndervater>(which == Underwater)) &&
                       MakeEffect(player, which);
    const bool offscreen = which != Pattern;  // the others read the frame, or the layer does
    // The fake-underwater layer has no frame without its effect.
    effect_bench::RunCase(state, player, ready, "no device, or the effect file did not load", false,
                          which != Underwater, [&](BarePasses& b) { b.EffectPasses(offscreen); });
}

}  // namespace

EFFECT_BENCH_CASES(EffectFrame, BackgroundCopy, Underwater, "effect");
