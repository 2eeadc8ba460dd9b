// The particle generators' frames at a 1280x720 back buffer, as multiples of one bare
// full-screen pass. Every iteration times, back to back: the layer's frame with the
// generators (the measured time), the same frame without them, one bare GL pass (clear, then a
// textured quad over 1280x720) on a context of its own, and the bare passes the generators'
// frame needs: per mask, a clear of a back-buffer-sized target and a pass into it, then a
// full-screen composite over the back buffer. Counters as in the effect benchmarks: "fx/pass",
// "effect/pass", "plain/pass", "fx/needed" and "pass_ms"; "fx_ms" is the frame with the
// generators in milliseconds (60 frames per second leave 16.7).
#include <benchmark/benchmark.h>

#include <memory>

#include "benchmarks/player/effect_bench.h"
#include "sprites/VX_RadialRays.h"

namespace {

using effect_bench::BarePasses;
using effect_bench::H;
using effect_bench::Player;
using effect_bench::W;

// The three fans of the built-in scene: lengths 439, 439 and 457, speeds raw 9, 9 and 10, 15
// seeded rays of width 33, the fade's floor at a half.
void AddBuiltInFans(Player& player, int fans, int blendMode) {
    const unsigned lengths[] = {439, 439, 457};
    const unsigned speeds[] = {9, 9, 10};
    const float x[] = {300, 640, 980};
    for (int i = 0; i < fans; ++i) {
        VX_RadialRays rays;
        rays.rayLength.value = lengths[i];
        rays.rayWidth.value = 33;
        rays.rayCount.value = 15;
        rays.random.value = 1;
        rays.seed.value = 0;
        rays.jitter.SetValue(50u);
        rays.turnSpeed.SetValue(speeds[i]);
        rays.fadeDepth.SetValue(50u);
        rays.swingAmplitude.SetValue(50u);
        rays.position.value = D3DXVECTOR3(x[i], 200, 0);
        rays.textureLinks.emplace_back(player.layer->backgroundLink);
        rays.effectLink = VX_HLSLEffectFile(260, u"common_res.dll");
        rays.blendMode.value = blendMode;
        rays.firstColour.value = 0x00C0E0FF;
        player.objects.push_back(VX_SafePtr<KVI_RenderObj>(rays.CreateRenderObject()));
    }
}

void RadialRays(benchmark::State& state) {
    const int fans = int(state.range(0));
    const int blendMode = int(state.range(1));
    Player player;
    if (!player.Open(std::make_unique<VX_2D_Light>())) {
        state.SkipWithError("no device");
        return;
    }
    AddBuiltInFans(player, fans, blendMode);
    auto* first = static_cast<VX_TexParticleGenerator*>(
        static_cast<VX_ABObj*>(player.objects.front().Get())->Constructor());
    if (!first->Effect() || !first->MaskTarget() || first->MaskTarget()->width != W) {
        state.SkipWithError("the generator effect or its back-buffer-sized mask did not load");
        return;
    }
    BarePasses bare;
    if (!bare.Make(false)) {
        state.SkipWithError("no bare GL context");
        return;
    }
    GLuint mask = 0, maskFbo = 0;
    bench::BareTarget(W, H, &mask, &maskFbo);
    const bool reads = blendMode == 1 || blendMode == 2;
    effect_bench::RunEffectFrames(state, player, bare, true, [&](BarePasses& b) {
        if (reads) b.Pass(b.targetFbo, 3 * W, 3 * H, b.picture, true);
        for (int i = 0; i < fans; ++i) {
            b.Pass(maskFbo, W, H, b.picture, true);
            b.Pass(b.fbo, W, H, mask, false);
        }
    });
    double total = 0;
    if (state.iterations() > 0) total = state.counters["fx/pass"] * state.counters["pass_ms"];
    state.counters["fx_ms"] = total;
    bare.context->MakeCurrent();
    glDeleteFramebuffers(1, &maskFbo);
    glDeleteTextures(1, &mask);
}

}  // namespace

// Fans 1 and 3 with the common composite (the built-in scene's three), and three screened
// fans, which also read the frame below.
BENCHMARK(RadialRays)
    ->ArgNames({"fans", "blend"})
    ->Args({1, 0})
    ->Args({3, 0})
    ->Args({3, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
