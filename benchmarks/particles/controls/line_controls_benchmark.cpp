// The line controls' frame at 1280x720, one row per line: a growing line grown in full and a
// sliding line of a 400-unit segment along a two-segment curve across the view (200 samples),
// a waving line across the view, and shooting lines crossing the curve with 300-unit tails at
// two rates of fire. Each row times the layer's frame with the line, the same frame without
// it, and beside them a bare-GL frame of as many quads as the line draws (rewritten on the
// processor, uploaded and drawn in one blended pass) in the same iterations. Counters:
// "frame/bare", "line/bare" ((frame - plain frame) / bare), "frame_ms", "plain_ms", "bare_ms",
// "quads", and the heap allocations of the line's own update ("allocs/update", counted by this
// program's operator new over 60 updates once running; for the shooting lines with the firing
// paused, so only the heads and tails in flight run, and "allocs/update_firing" with it on).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>

#include "benchmarks/bare_quads.h"
#include "benchmarks/heap_blocks.h"
#include "benchmarks/player/effect_bench.h"
#include "particles/controls/KVI_LineCtrl.h"
#include "particles/controls/KVI_ParticleSystemMech.h"
#include "particles/controls/KVI_ShootingLine.h"
#include "particles/controls/KVI_WavingLine.h"
#include "player/KVI_DocResManagerTmp.h"
#include "scene/DX_SmartPnt.h"
#include "scene/KVI_Timing.h"

namespace {

using Clock = std::chrono::steady_clock;
using bench::Milliseconds;

// Shown for ever at full fade, its phase running once every `period` seconds of the clock the
// benchmark gives the frames.
class SweepTimeLine final : public KVI_Timing {
public:
    SweepTimeLine(const float* clock, float period) : clock(clock), period(period) {}
    float GetFade() const override { return 1.0f; }
    float GetPeriod() const override { return period; }
    int GetState() const override { return TimeLineShown; }
    float GetPhaseProgress() const override { return std::fmod(*clock, period) / period; }

    const float* clock;
    float period;
};

// Across the view and back down: (40, 560) up to (640, 160) and down to (1240, 560).
void Curve(SplinePath& path) {
    path.points.clear();
    const float xs[3] = {40, 640, 1240}, ys[3] = {560, 160, 560};
    for (int i = 0; i < 3; ++i) {
        DX_BSplinePnt p;
        p.value = D3DXVECTOR3(xs[i], ys[i], 0);
        p.outHandle.value = D3DXVECTOR3(200, i == 1 ? 0 : -200, 0);
        p.inHandle.value = D3DXVECTOR3(-200, i == 1 ? 0 : 200, 0);
        path.points.push_back(VX_SafePtr<DX_BSplinePnt>(new DX_BSplinePnt(p)));
    }
}

// A 16 x 16 noise picture for the block, under a link of its own in the document.
void Picture(effect_bench::Player& player, ParticleSysParams& block, std::int64_t id) {
    VX_NamedFileLinkData pictures;
    pictures.links.emplace_back(u"Q:\\line.png", id);
    block.pictures.value = pictures;
    TextureFrames& frames = player.document.textureFramesByLink[LinkKey(pictures.links[0])];
    frames.textures.clear();
    frames.textures.emplace_back();
    frames.textures.back().Attach(
        bench::ManagedTexture(player.device, 16, 16, bench::NoisePixels(16, 16, 0xC0)));
    frames.delays = {0.1f};
    frames.imageWidth = frames.imageHeight = frames.textureWidth = frames.textureHeight = 16;
    frames.aspect = 1;
}

void Look(effect_bench::Player& player, ParticleSysParams& ribbon, ParticleSysParams& head) {
    Picture(player, ribbon, 1);
    Picture(player, head, 2);
    head.size.value = 24;
}

// Makes the row's control with its pictures.
using RowMaker = std::function<KVI_ParticleSystemCtrl*(effect_bench::Player&)>;

KVI_ParticleSystemCtrl* Growing(effect_bench::Player& player) {
    auto* made = new KVI_GrovingLine();
    Curve(made->path);
    made->width.SetValue(24u);
    made->showHead.value = 1;
    Look(player, made->ribbonParams, made->params);
    return made;
}

KVI_ParticleSystemCtrl* Sliding(effect_bench::Player& player) {
    auto* made = new KVI_SlidingLine();
    Curve(made->path);
    made->width.SetValue(24u);
    made->segmentLength.value = 400;
    made->showHead.value = 1;
    Look(player, made->ribbonParams, made->params);
    return made;
}

KVI_ParticleSystemCtrl* Waving(effect_bench::Player& player) {
    auto* made = new KVI_WavingLine();
    made->startPoint.value = D3DXVECTOR3(40, 360, 0);
    made->endPoint.value = D3DXVECTOR3(1240, 360, 0);
    made->width.SetValue(24u);
    made->waveAmplitude.value = 150;
    made->bendFactor.SetValue(50u);
    made->showHead.value = 1;
    Look(player, made->ribbonParams, made->params);
    return made;
}

RowMaker Shooting(float minimum, float maximum) {
    return [minimum, maximum](effect_bench::Player& player) {
        auto* made = new KVI_ShootingLine();
        Curve(made->path);
        made->width.SetValue(16u);
        made->shotSpeed.SetValue(400u);
        made->tailLength.value = 300;
        made->swingWidth.value = 40;
        made->swingFrequency.SetValue(100u);
        made->shotCounter.minimum.value = minimum;
        made->shotCounter.maximum.value = maximum;
        made->showHead.value = 1;
        Look(player, made->ribbonParams, made->params);
        return made;
    };
}

// The allocations of `n` updates of the render object from time t on, 1/60 s apart.
double AllocationsPerUpdate(KVI_RenderObj& object, float& t, int n) {
    const std::uint64_t before = heap_blocks::taken.load();
    for (int i = 0; i < n; ++i) {
        t += 0.016f;
        object.Update(t);
    }
    return double(heap_blocks::taken.load() - before) / n;
}

// `sweep`: the render object's clone runs on a time line shown at full fade whose phase runs
// once every 4 s.
void BM_LineFrame(benchmark::State& state, const RowMaker& make, bool sweep) {
    effect_bench::Player player;
    if (!player.OpenPlain(state)) return;
    float clock = 0;
    std::unique_ptr<KVI_ParticleSystemCtrl> made(make(player));
    // A first render object compiles the effect into the document's cache, as the first
    // control of a scene does.
    delete made->CreateRenderObject();
    player.objects.push_back(VX_SafePtr<KVI_RenderObj>(made->CreateRenderObject()));
    auto* mech = static_cast<KVI_ParticleSystemMech*>(player.objects.back().Get());
    if (sweep) mech->Control()->timing.SetTimeLine(new SweepTimeLine(&clock, 4.0f));
    // Two seconds running: the shots' population has settled.
    for (int i = 0; i < 120; ++i) {
        clock += 0.016f;
        player.Frame(true, clock);
    }
    double firing = -1;
    if (auto* shots = dynamic_cast<KVI_ShootingLine*>(mech->Control())) {
        firing = AllocationsPerUpdate(*mech, clock, 60);
        const float next = shots->shotCounter.next;
        shots->shotCounter.next = 1e9f;
        state.counters["allocs/update"] = AllocationsPerUpdate(*mech, clock, 60);
        shots->shotCounter.next = next;
        state.counters["tails"] = double(shots->tails.size());
    } else {
        state.counters["allocs/update"] = AllocationsPerUpdate(*mech, clock, 60);
    }
    if (firing >= 0) state.counters["allocs/update_firing"] = firing;
    const int quads = int(mech->QuadCount(0) + mech->QuadCount(1));

    bare_quads::BareQuads bare;
    bare_quads::Options look;
    look.ownContext = true;
    if (!bare.Make(unsigned(quads), look)) {
        state.SkipWithError("no bare context");
        return;
    }
    double frameMs = 0, plainMs = 0, bareMs = 0;
    for (auto _ : state) {
        clock += 0.016f;
        const auto t0 = Clock::now();
        player.Frame(true, clock);
        const auto t1 = Clock::now();
        player.Frame(false, clock);
        const auto t2 = Clock::now();
        bare.Frame(0.016f);
        const auto t3 = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        frameMs += Milliseconds(t1 - t0);
        plainMs += Milliseconds(t2 - t1);
        bareMs += Milliseconds(t3 - t2);
    }
    if (state.iterations() == 0 || bareMs <= 0) return;
    const double n = double(state.iterations());
    state.counters["frame/bare"] = frameMs / bareMs;
    state.counters["line/bare"] = (frameMs - plainMs) / bareMs;
    state.counters["frame_ms"] = frameMs / n;
    state.counters["plain_ms"] = plainMs / n;
    state.counters["bare_ms"] = bareMs / n;
    state.counters["quads"] = quads;
}

BENCHMARK_CAPTURE(BM_LineFrame, growing_line, RowMaker(Growing), true)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK_CAPTURE(BM_LineFrame, sliding_line, RowMaker(Sliding), true)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK_CAPTURE(BM_LineFrame, waving_line, RowMaker(Waving), false)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK_CAPTURE(BM_LineFrame, shooting_line, Shooting(0.05f, 0.1f), false)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK_CAPTURE(BM_LineFrame, shooting_line_dense, Shooting(0.01f, 0.02f), false)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

}  // namespace
