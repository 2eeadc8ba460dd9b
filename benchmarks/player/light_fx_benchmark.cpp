// The cost of each light, blur, fire, day-to-night, heat-distortion and bump effect and of
// the flame layer at a 1280x720 back buffer, as a multiple of one bare full-screen pass. Every
// iteration times three frames back to back, so all see the same load: the layer's frame with the
// effect (the measured time), the same frame without it, one bare GL pass (clear, then a textured
// quad over 1280x720) on a context of its own, and the bare GL passes the effect's frame needs (the
// picture into an off-screen target of three times the back buffer and one pass reading it back,
// for the effects that read the frame; two passes over the back buffer for those that do not; the
// blur adds its two passes into targets of three times the back buffer, the flame layer its fire
// over the back buffer). Counters: "fx/pass" (the frame with the effect), "effect/pass" (what the
// effect adds) and "plain/pass" (the frame without it), each over the bare pass, and "fx/needed",
// the frame over its bare passes.
#include <benchmark/benchmark.h>

#include <memory>

#include "benchmarks/player/effect_bench.h"
#include "layers/VX_BlureFX.h"
#include "layers/VX_BumpFX.h"
#include "layers/VX_DayToNight.h"
#include "layers/VX_FireFX.h"
#include "layers/VX_FlameLight.h"
#include "layers/VX_HeatDistortion.h"
#include "layers/VX_LightFX.h"

namespace {

using effect_bench::BarePasses;
using effect_bench::H;
using effect_bench::PictureH;
using effect_bench::PictureW;
using effect_bench::Player;
using effect_bench::W;

enum Case { Light, LightBlend, LightWave, Blur, Fire, DayToNight, Heat, Bump, FlameLayer };
const char* const CaseNames[] = {"light",        "light_screen", "light_wave", "blur",       "fire",
                                 "day_to_night", "heat",         "bump",       "flame_layer"};
// What the bare frame of each case draws: reads the frame off-screen, the blur's two extra
// passes, the flame's fire pass.
bool ReadsFrame(Case c) { return c != LightWave && c != Fire; }

// The case's effect on the player's layer; whether it loaded.
bool MakeEffect(Player& player, Case which) {
    const char16_t* module = VX_FX_Constructor::Module;
    switch (which) {
        case Light: {
            VX_LightFX fx;
            return player.AddReading(fx);
        }
        case LightBlend: {
            VX_LightFX_II fx;
            fx.effectFile = VX_HLSLEffectFile(190, module);
            fx.blendMode.value = 1;
            fx.amount.SetValue(60u);
            fx.colour.value = 0x00FF8040u;
            return player.AddReading(fx);
        }
        case LightWave: {
            VX_LightWaveFX fx;
            fx.effectFile = VX_HLSLEffectFile(241, module);
            fx.end.value = D3DXVECTOR3(float(PictureW), 0, 0);
            fx.waveLength.value = 200;
            fx.amount.SetValue(80u);
            fx.colour.value = 0x00FFFFFFu;
            return player.Add(fx);
        }
        case Blur: {
            VX_BlureFX fx;
            fx.effectFile = VX_HLSLEffectFile(242, module);
            fx.radius.value = 12;
            const bool made = player.AddReading(fx);
            return made && static_cast<VX_BlureFX*>(player.LastBrush()->Effect())->HasTargets();
        }
        case Fire: {
            VX_FireFX fx;
            const float q[4][2] = {{0, 300},
                                   {0, float(PictureH)},
                                   {float(PictureW), 300},
                                   {float(PictureW), float(PictureH)}};
            for (int i = 0; i < 4; ++i) fx.placement.corners[i].value = {q[i][0], q[i][1], 0};
            return player.Add(fx);
        }
        case DayToNight: {
            VX_DayToNight fx;
            fx.effectFile = VX_HLSLEffectFile(243, module);
            fx.desaturation.SetValue(60u);
            return player.AddReading(fx);
        }
        case Heat: {
            VX_HeatDistortion fx;
            fx.effectFile = VX_HLSLEffectFile(244, module);
            fx.strength.SetValue(100u);
            return player.AddReading(fx);
        }
        case Bump: {
            VX_BumpFX fx;
            fx.effectFile = VX_HLSLEffectFile(245, module);
            fx.bumpLink = VX_ImageFileLink(62, module);
            return player.AddReading(fx);
        }
        case FlameLayer: {
            auto& flame = static_cast<VX_FlameLight&>(*player.layer);
            return flame.fire.effect && flame.distortion.effect;
        }
    }
    return false;
}

// The passes an effect's frame needs: the picture into the off-screen target and the effect
// reading it back over the back buffer (offscreen), or the picture and the effect both over
// the back buffer.
void NeededFrame(BarePasses& bare, Case c) {
    if (ReadsFrame(c)) {
        bare.Pass(bare.targetFbo, 3 * W, 3 * H, bare.picture, true);
        if (c == Blur) {
            bare.Pass(bare.targetFbo2, 3 * W, 3 * H, bare.target, true);
            bare.Pass(bare.targetFbo, 3 * W, 3 * H, bare.target2, true);
        }
        if (c == FlameLayer) bare.Pass(bare.targetFbo, 3 * W, 3 * H, bare.picture, false);
        bare.Pass(bare.fbo, W, H, bare.target, true);
    } else {
        bare.Pass(bare.fbo, W, H, bare.picture, true);
        bare.Pass(bare.fbo, W, H, bare.picture, false);
    }
}

void EffectFrame(benchmark::State& state) {
    const Case which = effect_bench::LabelledCase<Case>(state, CaseNames);
    Player player;
    const bool ready = player.Open(effect_bench::LayerOr<VX_FlameLight>(which == FlameLayer)) &&
                       MakeEffect(player, which);
    // The flame layer's frame is its own: it has no frame without its fire and shimmer.
    effect_bench::RunCase(state, player, ready, "no device, or the effect file did not load", true,
                          which != FlameLayer, [&](BarePasses& b) { NeededFrame(b, which); });
}

}  // namespace

EFFECT_BENCH_CASES(EffectFrame, Light, FlameLayer, "effect");
