// The frame of a particle control at 1280x720 beside bare GL doing the same work in the same
// iterations: the picture drawn over the whole target, then as many textured, alpha-blended
// quads as the control drew, rewritten on the processor and uploaded each frame. Counters:
// "frame/bare" (the ratio), "frame_ms", "bare_ms", "quads".
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

#include "benchmarks/bare_quads.h"
#include "benchmarks/player/effect_bench.h"
#include "particles/controls/KVI_ParticleSystemCtrl.h"
#include "particles/controls/KVI_ParticleSystemMech.h"
#include "player/KVI_DocResManagerTmp.h"

namespace control_bench {

using Clock = std::chrono::steady_clock;
using bench::Milliseconds;
using effect_bench::H;
using effect_bench::W;

// The control's picture (64 x 64 noise) under its link in the player's document.
inline void GivePicture(effect_bench::Player& player, ParticleSysParams& block) {
    VX_NamedFileLinkData pictures;
    pictures.links.emplace_back(u"Q:\\dot.png", 1);
    block.pictures.value = pictures;
    TextureFrames& frames = player.document.textureFramesByLink[LinkKey(pictures.links[0])];
    if (frames.textures.empty()) {
        frames.textures.emplace_back();
        frames.textures.back().Attach(
            bench::ManagedTexture(player.device, 64, 64, bench::NoisePixels(64, 64, 0xC0)));
        frames.delays = {0.1f};
        frames.imageWidth = frames.imageHeight = frames.textureWidth = frames.textureHeight = 64;
    }
}

// Times the player's frame with the control against the bare frame of as many quads as the
// control drew in its first frames, and of the given half size.
inline void RunAgainstBare(benchmark::State& state, effect_bench::Player& player, KVI_ParticleSystemCtrl& made,
                    float halfSize) {
    player.objects.push_back(VX_SafePtr<KVI_RenderObj>(made.CreateRenderObject()));
    auto* mech = static_cast<KVI_ParticleSystemMech*>(player.objects.back().Get());
    float t = 0;
    // Two seconds first: the trails and fields reach their steady populations.
    for (int i = 0; i < 120; ++i) player.Frame(true, t += 0.016f);
    std::uint32_t quads = 0;
    for (std::uint8_t l = 0; l < mech->LayerCount(); ++l) quads += mech->QuadCount(l);
    bare_quads::BareQuads bare;
    bare_quads::Options look;
    look.width = 2 * halfSize;
    look.picture = true;
    look.ownContext = true;
    if (!bare.Make(quads, look)) {
        state.SkipWithError("no bare context");
        return;
    }
    double frameMs = 0, bareMs = 0;
    for (auto _ : state) {
        t += 0.016f;
        const auto t0 = Clock::now();
        player.Frame(true, t);
        const auto t1 = Clock::now();
        bare.Frame(0.016f);
        const auto t2 = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        frameMs += Milliseconds(t1 - t0);
        bareMs += Milliseconds(t2 - t1);
    }
    if (state.iterations() == 0 || bareMs <= 0) return;
    state.counters["frame/bare"] = frameMs / bareMs;
    state.counters["frame_ms"] = frameMs / double(state.iterations());
    state.counters["bare_ms"] = bareMs / double(state.iterations());
    state.counters["quads"] = double(quads);
}

}  // namespace control_bench
