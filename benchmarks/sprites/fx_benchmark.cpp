// The effect-drawn sprite systems at 1280x720 beside bare GL in the same run. The explosion: its
// 250 x 250 quad with the noise effect, after 0 and after 36,000 whole seconds of showing (its
// seeded offsets walked on, not replayed, so the frame costs the same). The discharge glow: a
// bolt of 12 segments, its glow gathered in the 512 x 512 target once per frame, composited
// over the frame, the segments drawn on top. Bare references: one full-screen pass, and the
// passes the frame needs ("needed": the picture, the quad; for the glow the picture off-screen,
// a 512 x 512 pass, the composite and the bolt's strip).
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include "benchmarks/player/effect_bench.h"
#include "sprites/VX_DischargeFXConstructor.h"
#include "sprites/VX_ExplosionConstructor.h"
#include "sprites/VX_FXObj.h"

namespace {

using effect_bench::H;
using effect_bench::W;

void BM_Explosion(benchmark::State& state) {
    effect_bench::Player player;
    if (!player.OpenPlain(state)) return;
    VX_ExplosionConstructor e;
    e.centre.value = {640, 360, 0};
    e.seed.value = 5;
    e.effectLink.Assign(u"common_res.dll", 290);
    e.image.Assign(u"common_res.dll", 291);
    e.secondImage.Assign(u"common_res.dll", 292);
    player.objects.push_back(VX_SafePtr<KVI_RenderObj>(e.CreateRenderObject()));
    auto& obj = static_cast<VX_FXObj&>(*player.objects.back());
    auto& control = static_cast<VX_ExplosionConstructor&>(obj.Control());
    if (!control.effect) {
        state.SkipWithError("effect 290 did not load");
        return;
    }
    // As after that many offset changes while shown.
    for (int i = 0; i < state.range(0); ++i) control.NextOffsets();
    effect_bench::BarePasses bare;
    if (!bare.Ready(state, false, "no bare GL context")) return;
    effect_bench::RunEffectFrames(state, player, bare, true, [&](effect_bench::BarePasses& b) {
        b.Pass(b.fbo, W, H, b.picture, true);
        b.Pass(b.fbo, 250, 250, b.picture, false);
    });
    state.counters["shown_s"] = double(state.range(0));
}
BENCHMARK(BM_Explosion)->Arg(0)->Arg(36000)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_DischargeGlow(benchmark::State& state) {
    effect_bench::Player player;
    if (!player.OpenPlain(state)) return;
    VX_DischargeFXConstructor d;
    d.keepGuid = true;
    d.start.value = {100, 360, 0};
    d.end.value = {1180, 300, 0};
    d.spriteCount.value = 12;
    d.secondImage.Assign(u"common_res.dll", 271);
    player.objects.push_back(VX_SafePtr<KVI_RenderObj>(d.CreateRenderObject()));
    auto& obj = static_cast<VX_GlowingObj&>(*player.objects.back());
    if (!obj.Control().effect) {
        state.SkipWithError("effect 97 did not load");
        return;
    }
    effect_bench::BarePasses bare;
    if (!bare.Ready(state, true, "no bare GL context")) return;
    effect_bench::RunEffectFrames(state, player, bare, true, [&](effect_bench::BarePasses& b) {
        b.Pass(b.targetFbo, 3 * W, 3 * H, b.picture, true);
        b.Pass(b.targetFbo2, 512, 512, b.picture, true);
        b.Pass(b.fbo, W, H, b.target, false);
        b.Pass(b.fbo, 1080, 50, b.picture, false);
    });
}
BENCHMARK(BM_DischargeGlow)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
