// The rain on glass and the fireflies at 1280x720, each updated and drawn through the layer over
// its picture beside a bare-GL frame of the same work (the picture, then as many blended quads as
// the control drew) in the same iterations: "frame/bare", "frame_ms", "bare_ms", "quads". And
// the rain's overlap merge alone, over landed drops as densely spaced as on a wet pane, for
// growing numbers of drops: "sweep_ns_per_drop" for the whole merge (the keys, the sort and the
// column sweep), then on the same sorted boxes "walk_ns_per_drop" for the column sweep alone
// and "plain_ns_per_drop" for the plain walk over every later drop of the band;
// "pairs_per_drop" the overlapping pairs offered.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

#include "benchmarks/particles/controls/control_bench.h"
#include "particles/controls/KVI_BrownAnimation.h"
#include "particles/controls/OverlapSweep.h"
#include "particles/controls/VX_RainOnGlass.h"
#include "platform/win32/crt_random.h"

namespace {

using control_bench::Clock;
using control_bench::GivePicture;
using control_bench::RunAgainstBare;
using effect_bench::H;
using effect_bench::W;

// Drops of the first argument's size over the whole view at the second's raw rate (500: 100 a
// second), sliding down at 150 a second squared, pre-warmed 15 s.
void BM_RainFrame(benchmark::State& state) {
    effect_bench::Player player;
    if (!player.OpenPlain(state)) return;
    VX_RainOnGlass made;
    made.areaEmitter.area.SetRect(float(W), float(H), D3DXVECTOR3(W / 2.0f, H / 2.0f, 0));
    made.counter.rate.SetValue(unsigned(state.range(1)));
    made.slideAcceleration.SetValue(150u);
    made.slideDirection.SetValue(270u);
    made.params.size.value = unsigned(state.range(0));
    GivePicture(player, made.params);
    RunAgainstBare(state, player, made, float(state.range(0)) / 2);
}
BENCHMARK(BM_RainFrame)->Args({24, 500})->Args({12, 5000})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

// 100 fireflies over the view, each leaving 20 trail particles a second that live a second.
void BM_FireflyFrame(benchmark::State& state) {
    effect_bench::Player player;
    if (!player.OpenPlain(state)) return;
    KVI_Firefly made;
    made.count.value = 100;
    made.areaEmitter.area.SetRect(float(W), float(H), D3DXVECTOR3(W / 2.0f, H / 2.0f, 0));
    made.motionSpeed.SetValue(50u);
    made.changeRate.SetValue(45u);
    made.smoothing.SetValue(24u);
    made.params.size.value = 24;
    made.tracer.counter.rate.SetValue(100u);
    made.tracer.life.SetValue(100u);
    made.tracer.radius.SetValue(100u);
    made.tracer.spread.SetValue(75u);
    made.tracer.params.size.value = 12;
    GivePicture(player, made.params);
    GivePicture(player, made.tracer.params);
    RunAgainstBare(state, player, made, 8);
}
BENCHMARK(BM_FireflyFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

// n landed drops of size 0.5 to 1.3 (boxes of half size 0.45 x 24 each) over a square of
// 400 square units a drop, as the 1280x720 pane holds some 2300.
void BM_RainMerge(benchmark::State& state) {
    const auto n = std::size_t(state.range(0));
    const float side = std::sqrt(float(n) * 400.0f);
    platform::SeedRand(1);
    RoutineParticleList drops;
    for (std::size_t i = 0; i < n; ++i) {
        const float x = float(platform::Rand()) / 32767.0f * side;
        const float y = float(platform::Rand()) / 32767.0f * side;
        ParticleHolder& p = drops.AddParticle(D3DXVECTOR3(x, y, 0));
        p->values[ValueSize] = 0.5f + float(platform::Rand()) / 32767.0f * 0.8f;
    }
    // Offered pairs are counted and passed on; nothing merges, so every iteration sees the same drops.
    struct Count final : RoutineAction {
        bool Run(RoutineParticle&, ParticleHolder&) override {
            ++pairs;
            return true;
        }
        std::size_t pairs = 0;
    } count;
    const float scale = 0.9f * 24.0f;
    double sweepNs = 0, plainNs = 0, walkNs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        drops.MergeOverlapping(scale, count);
        const auto t1 = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        sweepNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        // The plain walk over the same sorted boxes.
        std::vector<OverlapBox> boxes(n);
        for (std::size_t i = 0; i < n; ++i)
            boxes[i] = {drops[i]->position.x, drops[i]->position.y, drops[i]->values[ValueSize] * scale * 0.5f};
        std::size_t plainPairs = 0, sweepPairs = 0;
        const auto t2 = Clock::now();
        OverlapSweep::RunPlain(boxes, [&](std::size_t, std::size_t) {
            ++plainPairs;
            return true;
        });
        const auto t3 = Clock::now();
        OverlapSweep sweep;
        sweep.Run(boxes, [&](std::size_t, std::size_t) {
            ++sweepPairs;
            return true;
        });
        const auto t4 = Clock::now();
        plainNs += std::chrono::duration<double, std::nano>(t3 - t2).count();
        walkNs += std::chrono::duration<double, std::nano>(t4 - t3).count();
        benchmark::DoNotOptimize(plainPairs);
        benchmark::DoNotOptimize(sweepPairs);
    }
    const double it = double(state.iterations());
    if (it == 0) return;
    state.counters["sweep_ns_per_drop"] = sweepNs / it / double(n);
    state.counters["plain_ns_per_drop"] = plainNs / it / double(n);
    state.counters["walk_ns_per_drop"] = walkNs / it / double(n);
    state.counters["pairs_per_drop"] = double(count.pairs) / it / double(n);
}
BENCHMARK(BM_RainMerge)->Arg(1000)->Arg(4000)->Arg(16000)->Arg(64000)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
