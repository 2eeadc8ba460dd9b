// Flow sprites at 1280x720: the layer's frame with 10,000 sprites of a flow system (motion,
// side rules and vertex fill on the processor, one draw) against bare GL drawing the same
// 10,000 textured, coloured quads over the same picture in the same run, their vertices moved
// and written on the processor every frame as well. Counters: "fx/needed" is the player's
// frame over the bare frame with the quads; "fx/pass" over one bare full-screen pass.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include "benchmarks/bare_quads.h"
#include "benchmarks/player/effect_bench.h"
#include "sprites/SpriteArrayRenderObj.h"
#include "sprites/VX_FlowConstructor.h"

namespace {

constexpr unsigned int Count = 10000;
constexpr float Size = 24.0f;

void BM_FlowSprites(benchmark::State& state) {
    effect_bench::Player player;
    if (!player.OpenPlain(state)) return;
    VX_FlowConstructor flow;
    flow.spriteCount.value = Count;
    flow.spriteSize.value = unsigned(Size);
    flow.direction.SetValue(270u);
    flow.speed = 100.0f;
    flow.swayAmplitude.SetValue(5u);
    flow.swayFrequency.SetValue(4u);
    flow.image.Assign(u"flake.png", 1);
    IDirect3DTexture9* flake = player.Texture(32, 32);
    player.Show(flow.image, flake, 32, 32);
    flake->Release();
    player.objects.push_back(VX_SafePtr<KVI_RenderObj>(flow.CreateRenderObject()));

    effect_bench::BarePasses bare;
    bare_quads::BareQuads quads;
    bare_quads::Options look;
    look.width = Size;
    look.picture = true;
    if (!bare.Make(false) || !quads.Make(Count, look)) {
        state.SkipWithError("no bare GL context");
        return;
    }
    effect_bench::RunEffectFrames(state, player, bare, true,
                                  [&](effect_bench::BarePasses& b) { quads.Draw(b.fbo, 0.016f); });
    state.counters["sprites"] = Count;
}
BENCHMARK(BM_FlowSprites)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
