// The cost of each direction, centre and line effect at a 1280x720 back buffer, as a multiple
// of one bare full-screen pass. Every iteration times three frames back to back, so all see the
// same load: the layer's frame with the effect (the measured time), the same frame without it,
// one bare GL pass (clear, then a textured quad over 1280x720) on a context of its own, and the
// bare GL passes the effect's frame needs (the picture into an off-screen target of three times
// the back buffer and one pass reading it back, for the effects that read the frame; two passes
// over the back buffer for the clouds, drawn over their quad without reading it). The waterfall
// draws its frame back, a noise pass and four layers over its grid. Counters: "fx/pass" (the
// frame with the effect), "effect/pass" (what the effect adds) and "plain/pass" (the frame
// without it), each over the bare pass, and "fx/needed", the frame over its bare passes.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "benchmarks/player/effect_bench.h"
#include "layers/VX_CloudFX.h"
#include "layers/VX_ExpandFX.h"
#include "layers/VX_KestrelFX.h"
#include "layers/VX_MoveFX.h"
#include "layers/VX_StretchFX.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/gl/objects.h"
#include "player/CurrentDevice.h"
#include "player/SceneTransform.h"
#include "player/VX_2D_Light.h"
#include "player/VX_DocResManager.h"
#include "player/ViewState.h"
#include "scene/DocumentContext.h"

namespace {

enum Case {
    Move,
    Waterfall,
    Cloud,
    Expand,
    RadialWave,
    Rotation,
    Bend,
    KestrelLinear,
    KestrelRadial,
    KestrelVortical,
    Stretch,
    Perspective
};
const char* const CaseNames[] = {"move",           "waterfall",        "cloud",   "expand",
                                 "radial_wave",    "rotation",         "bend",    "kestrel_linear",
                                 "kestrel_radial", "kestrel_vortical", "stretch", "perspective"};

using effect_bench::BarePasses;
using effect_bench::Player;
using effect_bench::PictureH;
using effect_bench::PictureW;

// The effect's render object on the player's layer. Every effect reads the frame (draw mode 1)
// but the clouds, drawn over a quad of the whole picture; the grid effects' quads cover the
// picture too.
bool MakeEffect(Player& player, Case which) {
    const D3DXVECTOR3 middle(PictureW * 0.5f, PictureH * 0.5f, 0);
    switch (which) {
        case Move: {
            VX_MoveFX fx;
            fx.moveMode.value = 3;
            return player.AddReading(fx);
        }
        case Waterfall: {
            VX_WaterfallFX fx;
            fx.layerCount.value = 4;
            fx.amplitude.SetValue(50u);
            fx.angle.value = 270;
            fx.noiseAmplitude.SetValue(20u);
            fx.noiseMap.Assign(u"Q:\\noise.png", 2);
            player.Show(fx.noiseMap, player.tile, 64, 64);
            fx.placement.SetRect(float(PictureW), float(PictureH), middle);
            return player.AddReading(fx);
        }
        case Cloud: {
            VX_CloudFX fx;
            fx.cloudImage.Assign(u"Q:\\clouds.png", 3);
            player.Show(fx.cloudImage, player.tile, 64, 64);
            fx.density.SetValue(50u);
            fx.perspective.depth.SetValue(50u);
            fx.perspective.height.SetValue(4u);
            fx.placement.SetRect(float(PictureW), float(PictureH), middle);
            return player.Add(fx);
        }
        case Expand: {
            VX_ExpandFX fx;
            fx.centre.value = middle;
            return player.AddReading(fx);
        }
        case RadialWave: {
            VX_RadialWaveFX fx;
            fx.centre.value = middle;
            return player.AddReading(fx);
        }
        case Rotation: {
            VX_RotationFX fx;
            fx.ellipseRatio.SetValue(1500u);
            fx.tiltAngle.value = 30;
            fx.centre.value = middle;
            return player.AddReading(fx);
        }
        case Bend: {
            VX_BendFX fx;
            fx.bendAngle.SetValue(200u);
            fx.bendStrength.SetValue(50u);
            fx.bendMode.value = 3;
            fx.centre.value = middle;
            return player.AddReading(fx);
        }
        case KestrelLinear: {
            VX_KestrelLinear fx;
            fx.amplitude.SetValue(50u);
            return player.AddReading(fx);
        }
        case KestrelRadial: {
            VX_KestrelRadial fx;
            fx.amplitude.SetValue(50u);
            fx.centre.value = middle;
            return player.AddReading(fx);
        }
        case KestrelVortical: {
            VX_KestrelVortical fx;
            fx.amplitude.SetValue(100u);
            fx.deformation.SetValue(300u);
            fx.centre.value = middle;
            return player.AddReading(fx);
        }
        case Stretch: {
            VX_StretchFX fx;
            fx.amplitude.SetValue(50u);
            fx.stretchMode.value = 3;
            fx.centre.value = middle;
            return player.AddReading(fx);
        }
        case Perspective: {
            VX_PerspectiveFX fx;
            fx.turn.SetValue(300u);
            fx.depth.SetValue(1u);
            fx.turnMode.value = 3;
            fx.centre.value = middle;
            return player.AddReading(fx);
        }
    }
    return false;
}

void EffectFrame(benchmark::State& state) {
    const Case which = effect_bench::LabelledCase<Case>(state, CaseNames);
    Player player;
    const bool ready = player.Open(std::make_unique<VX_2D_Light>()) && MakeEffect(player, which);
    const bool offscreen = which != Cloud;  // the others read the frame
    effect_bench::RunCase(state, player, ready, "no device, or the effect file did not load", false,
                          true, [&](BarePasses& b) { b.EffectPasses(offscreen); });
}

}  // namespace

EFFECT_BENCH_CASES(EffectFrame, Move, Perspective, "effect");
