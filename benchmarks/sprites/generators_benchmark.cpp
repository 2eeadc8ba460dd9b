// The particle generators' frames at a 1280x720 back buffer, as multiples of one bare
// full-screen pass. Every iteration times, back to back: the layer's frame with the
// generators (the measured time), the same frame without them, one bare GL pass (clear, then a
// textured quad over 1280x720) on a context of its own, and the bare passes the generators'
// frame needs: per mask, a clear of a back-buffer-sized target and a pass into it, then a
// full-screen composite over the back buffer; the generators that read the frame below (the
// glowing ones, and the screened fans) add the layer's copy into its target of three times the
// back buffer and a second mask. Counters as in the effect benchmarks: "fx/pass",
// "effect/pass", "plain/pass", "fx/needed" and "pass_ms"; "fx_ms" is the frame with the
// generators in milliseconds (60 frames per second leave 16.7).
#include <benchmark/benchmark.h>

#include <memory>

#include "benchmarks/player/effect_bench.h"
#include "sprites/VX_AirBrush.h"
#include "sprites/VX_FallingStars.h"
#include "sprites/VX_Firework.h"
#include "sprites/VX_LightningGN.h"
#include "sprites/VX_Plant.h"
#include "sprites/VX_StaticAnimation.h"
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

// The bare passes a generators' frame needs: a generator that draws straight into the frame,
// one blended pass over the back buffer; otherwise, when it reads the frame below, the
// layer's copy into its target of three times the back buffer and readMasks passes into a
// mask, then per mask a pass into it and its composite over the back buffer.
struct NeededPasses {
    bool masked = true;
    bool copy = false;
    int readMasks = 0;
    int masks = 1;
};

// The player's frames with its generators (the first one's effect and, when masked, its
// back-buffer-sized mask loaded) against one bare pass and the needed passes; "fx_ms" is the
// frame with the generators.
void RunGenerators(benchmark::State& state, Player& player, const NeededPasses& needed) {
    auto* first = static_cast<VX_TexParticleGenerator*>(
        static_cast<VX_ABObj*>(player.objects.front().Get())->Constructor());
    if (!first->Effect() || (needed.masked && (!first->MaskTarget() || first->MaskTarget()->width != W))) {
        state.SkipWithError("the generator effect or its back-buffer-sized mask did not load");
        return;
    }
    BarePasses bare;
    if (!bare.Ready(state, false, "no bare GL context")) return;
    GLuint mask = 0, maskFbo = 0;
    bench::BareTarget(W, H, &mask, &maskFbo);
    effect_bench::RunEffectFrames(state, player, bare, true, [&](BarePasses& b) {
        if (!needed.masked) {
            // One blended pass over the back buffer stands for the sprites drawn into it.
            b.Pass(b.fbo, W, H, b.picture, false);
            return;
        }
        if (needed.copy) b.Pass(b.targetFbo, 3 * W, 3 * H, b.picture, true);
        for (int i = 0; i < needed.readMasks; ++i) b.Pass(maskFbo, W, H, b.picture, true);
        for (int i = 0; i < needed.masks; ++i) {
            b.Pass(maskFbo, W, H, b.picture, true);
            b.Pass(b.fbo, W, H, mask, false);
        }
    });
    if (state.iterations() > 0)
        state.counters["fx_ms"] = state.counters["fx/pass"] * state.counters["pass_ms"];
    bare.context->MakeCurrent();
    glDeleteFramebuffers(1, &maskFbo);
    glDeleteTextures(1, &mask);
}

void RadialRays(benchmark::State& state) {
    const int fans = int(state.range(0));
    const int blendMode = int(state.range(1));
    Player player;
    if (!player.OpenPlain(state)) return;
    AddBuiltInFans(player, fans, blendMode);
    // The screened fans read the frame below: the copy, then a mask per fan.
    RunGenerators(state, player, {true, blendMode == 1 || blendMode == 2, 0, fans});
}

enum Case {
    Bling, CustomAirBrush, TwinklingStars, Aurora, FallingStars, Fireworks, Lightning,
    Plant, Smoke, AnimatedFont, StaticAnimation, BrownAnimation, PathAnimation
};
const char* const CaseNames[] = {"bling",         "custom_airbrush", "twinkling_stars",
                                 "aurora",        "falling_stars",   "fireworks",
                                 "lightning",     "plant",           "smoke",
                                 "animated_font", "static_animation", "brown_animation",
                                 "path_animation"};
// The direct-draw generators draw straight into the frame: no mask.
bool Masked(Case c) { return c < Plant; }

// A generator of type G on the player's layer: `pictures` of the layer's picture as its
// textures, the effect of common_res.dll numbered effect (none for 0), then set(g).
template <class G, class Set>
void Add(Player& player, int pictures, int effect, const Set& set) {
    G g;
    for (int i = 0; i < pictures; ++i) g.textureLinks.emplace_back(player.layer->backgroundLink);
    if (effect) g.effectLink = VX_HLSLEffectFile(effect, u"common_res.dll");
    set(g);
    player.objects.push_back(VX_SafePtr<KVI_RenderObj>(g.CreateRenderObject()));
}

// A painting generator of type G over the picture (two of its textures, effect 260): 600
// painted particles in rows, then set(g).
template <class G, class Set>
void AddPainted(Player& player, const Set& set) {
    Add<G>(player, 2, 260, [&](G& g) {
        g.brushSize.value = 24;
        for (int i = 0; i < 600; ++i) {
            g.painted.emplace_back(float(40 + (i % 30) * 32), float(40 + (i / 30) * 34), 0.0f);
            g.painted.back().channel[GenParticle::Life] = float(i) * 0.05f;
        }
        set(g);
    });
}

// The case's generator on the player's layer; whether it reads the frame below.
bool MakeGenerator(Player& player, Case which) {
    const int sprites = GeneratorSpritesEffectId;
    switch (which) {
        case Bling:
            AddPainted<VX_Bling>(player, [](VX_Bling& g) {
                g.growTime.SetValue(80u);
                g.shrinkTime.SetValue(120u);
            });
            return false;
        case CustomAirBrush:
            AddPainted<VX_CustomAirBrush>(
                player, [&](VX_CustomAirBrush& g) { g.image = player.layer->backgroundLink; });
            return false;
        case TwinklingStars:
            AddPainted<VX_TwinklingStars>(player, [](VX_TwinklingStars&) {});
            return false;
        case Aurora:
            AddPainted<VX_Aurora>(player, [](VX_Aurora& g) {
                g.height.value = 120;
                g.wave1Amplitude.SetValue(30u);
                g.wave2Amplitude.SetValue(40u);
                g.wave3Amplitude.SetValue(20u);
            });
            return false;
        case FallingStars:
            Add<VX_FallingStars>(player, 4, 260, [](VX_FallingStars& g) {
                g.fallSpeed.SetValue(40u);
                g.starRate.SetValue(1000u);  // 20 a second
                g.starSize.value = 16;
                g.glowFactor.SetValue(50u);
                g.shownTime.SetValue(150u);
                g.fadeInTime.SetValue(30u);
                g.fadeOutTime.SetValue(30u);
                g.region.SetRect(1000.0f, 600.0f, D3DXVECTOR3(512, 384, 0));
                g.trail.value = 1;
                g.rate.SetValue(20u);
                g.life.SetValue(60u);
                g.size.SetValue(40u);
            });
            return true;
        case Fireworks:
            Add<VX_FireworkSimple>(player, 1, 260, [](VX_FireworkSimple& g) {
                g.position.value = D3DXVECTOR3(512, 384, 0);
                g.originSpeed.SetValue(50u);
                g.shellCount.value = 20;
                g.shellSpeed.SetValue(50u);
                g.coreSize.value = 8;
                g.glowFactor.SetValue(50u);
                g.trail.value = 1;
                g.rate.SetValue(30u);
                g.life.SetValue(80u);
                g.size.SetValue(10u);
            });
            return true;
        case Lightning:
            Add<VX_LightningGN>(player, 1, 260, [](VX_LightningGN& g) {
                g.startPoint.value = D3DXVECTOR3(500, 0, 0);
                g.endPoint.value = D3DXVECTOR3(400, 760, 0);
                g.coreWidth.value = 6;
                g.glowWidth.value = 24;
                g.detail.value = 7;
                g.jaggedness.SetValue(50u);
                g.branchLength.SetValue(50u);
                g.branchAngle.SetValue(30u);
                g.branches.value = 8;
                g.secondBranches.value = 8;
                g.thirdBranches.value = 8;
                g.flicker.SetValue(30u);
            });
            return true;
        case Plant:
            Add<VX_Plant>(player, 1, VX_Plant::PlantEffectId, [](VX_Plant& g) {
                g.quad.SetRect(600.0f, 500.0f, D3DXVECTOR3(512, 384, 0));
                g.swaySpeed.SetValue(50u);
                g.frequency.SetValue(5u);
                g.wMagnitude.SetValue(40u);
                g.bMagnitude.SetValue(10u);
            });
            return false;
        case Smoke:
            Add<VX_Smoke>(player, 1, sprites, [](VX_Smoke& g) {
                g.position.value = D3DXVECTOR3(512, 700, 0);
                g.emissionRate.value = 60;
                g.particleLife.SetValue(100u);  // 4 s: about 240 puffs in the air
                g.particleSize.value = 120;
                g.sector.value = 90;
                g.sector.halfWidth.value = 20;
                g.sector.Update();
                g.originSpeed.SetValue(50u);
                g.wind.SetValue(55u);
            });
            return false;
        case AnimatedFont:
            Add<VX_AnimatedFont>(player, 0, sprites, [&](VX_AnimatedFont& g) {
                // Forty letters of one picture, so neighbours share a texture.
                for (int i = 0; i < 40; ++i) {
                    g.letterImages.push_back(player.layer->backgroundLink);
                    g.primary.emplace_back(float(20 + (i % 10) * 100), float(40 + (i / 10) * 180),
                                           0.0f);
                }
                g.position.value = D3DXVECTOR3(512, 384, 0);
                g.scale.SetValue(10u);
            });
            return false;
        case StaticAnimation:
            Add<VX_StaticAnimation>(player, 1, 0, [](VX_StaticAnimation& g) {
                g.quad.SetRect(600.0f, 500.0f, D3DXVECTOR3(512, 384, 0));
            });
            return false;
        case BrownAnimation:
            Add<VX_BrownAnimation>(player, 1, sprites, [](VX_BrownAnimation& g) {
                g.particleCount.value = 200;
                g.pictureSize.SetValue(8u);
                g.speedFactor.SetValue(25u);
                g.region.SetRect(1000.0f, 700.0f, D3DXVECTOR3(512, 384, 0));
            });
            return false;
        case PathAnimation:
            Add<VX_PathAnimtion>(player, 1, sprites, [](VX_PathAnimtion& g) {
                g.path = {D3DXVECTOR3(50, 700, 0), D3DXVECTOR3(512, 100, 0),
                          D3DXVECTOR3(970, 700, 0)};
                g.pictureSize.SetValue(30u);
                g.orientationMode.value = 1;
                g.motionSpeed.SetValue(40u);
            });
            return false;
    }
    return false;
}

void Generator(benchmark::State& state) {
    const Case which = effect_bench::LabelledCase<Case>(state, CaseNames);
    Player player;
    if (!player.OpenPlain(state)) return;
    // The glowing ones read the frame below: the copy and a second mask.
    const bool reads = MakeGenerator(player, which);
    RunGenerators(state, player, {Masked(which), reads, reads ? 1 : 0, 1});
}

}  // namespace

// One row per generator: the mask-composite family, then those that draw straight.
BENCHMARK(Generator)->DenseRange(0, 12)->UseManualTime()->Unit(benchmark::kMillisecond);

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
