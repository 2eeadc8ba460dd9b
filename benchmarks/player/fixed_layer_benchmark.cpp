// The fixed-function layers: the processor's work per frame (the ripple field at its default
// size and at its cap; the matrix code over a 1920x1080 picture at glyph size 16 and at size 1)
// and each layer's whole frame at a 1280x720 back buffer through the benchmark player. Every
// iteration also times one bare GL pass (clear, then a textured quad over 1280x720) on a
// context of its own, so that all see the same load; the counters are the ratios to it:
// "cpu/pass" and "fx/pass" (the layer's frame).
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "benchmarks/player/effect_bench.h"
#include "layers/FakeLake2D.h"
#include "layers/RippleField.h"
#include "layers/VX_GlassBallLight.h"
#include "layers/VX_MatrixCodeLight.h"
#include "layers/VX_WaterRingLight.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/gl/objects.h"
#include "platform/win32/crt_random.h"
#include "player/CurrentDevice.h"
#include "player/SceneTransform.h"
#include "player/VX_DocResManager.h"
#include "player/ViewState.h"
#include "scene/DocumentContext.h"

namespace {

using Clock = std::chrono::steady_clock;
using bench::Milliseconds;

using effect_bench::BarePasses;
using effect_bench::Player;

// Times, in every iteration, work() (the measured time) and one bare pass after it; the
// counter "cpu/pass" is the work over the pass.
template <class Work>
void TimeAgainstPass(benchmark::State& state, BarePasses& bare, Work&& work) {
    double cpu = 0, pass = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        work();
        const auto t1 = Clock::now();
        bare.Frame();
        const auto t2 = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        cpu += Milliseconds(t1 - t0);
        pass += Milliseconds(t2 - t1);
    }
    if (pass > 0) state.counters["cpu/pass"] = cpu / pass;
}

// Processor work of the ripple field per frame: the four passes and the vertices written to
// memory. Arg: the column factor (1 = the default 128 x 72 of a 16:9 picture, 4 = the cap).
void RippleCpu(benchmark::State& state) {
    BarePasses bare;
    if (!bare.Ready(state, false)) return;
    RippleField field;
    field.BuildRefractionTable();
    const float factor = float(state.range(0));
    field.Resize(30.0f / 0.5625f, 30.0f, factor, factor);
    state.SetLabel(std::to_string(field.Columns()) + "x" + std::to_string(field.Rows()));
    std::vector<RippleField::Vertex> vertices(field.VertexCount());
    int frame = 0;
    TimeAgainstPass(state, bare, [&] {
        if (++frame % 30 == 0) field.Drop();
        field.Simulate();
        field.WriteVertices(vertices.data(), 0.0f, 120.0f, 0.0f);
        benchmark::DoNotOptimize(vertices.data());
    });
    state.counters["points"] = double(field.CellCount());
}

// Processor work of the matrix code per frame over a 1920x1080 picture: feed, step and every
// quad slot written to memory. Arg: the glyph size.
void MatrixCpu(benchmark::State& state) {
    BarePasses bare;
    if (!bare.Ready(state, false)) return;
    MatrixCodeParams p;
    p.glyphSize = unsigned(state.range(0));
    p.density = 20;
    p.spinnerCount = 50;
    p.insertionMode = 2;
    p.glyphCount = 18;
    platform::SeedRand(1);
    MatrixCodeState grid(p, 1920, 1080);
    MatrixCodeCursor cursor(&grid);
    const unsigned int capacity = grid.columns * grid.rows;
    std::vector<DX_V::PCT> quads(std::size_t(capacity) * 4);
    GlyphStyle style;
    style.half = float(p.glyphSize) * 0.5f;
    style.glyphCount = 18;
    style.stripGlyphs = 16;
    // A running rain: the columns are filled before timing starts.
    for (int i = 0; i < 200; ++i) {
        cursor.Reset();
        grid.Feed(false);
        grid.Step();
        VX_MatrixCodeLight::FillQuads(cursor, style, capacity,
                                      [&](unsigned int i) { return &quads[4 * std::size_t(i)]; });
    }
    state.SetLabel(std::to_string(grid.columns) + "x" + std::to_string(grid.rows));
    TimeAgainstPass(state, bare, [&] {
        cursor.Reset();
        grid.Feed(cursor.previousCount >= capacity);
        grid.Step();
        VX_MatrixCodeLight::FillQuads(cursor, style, capacity,
                                      [&](unsigned int i) { return &quads[4 * std::size_t(i)]; });
        benchmark::DoNotOptimize(quads.data());
    });
    state.counters["quads"] = double(capacity);
}

enum Case { WaterRing, WaterRingFrame, MatrixCode, FakeLake, GlassBall };
const char* const CaseNames[] = {"water_ring", "water_ring_whole_frame", "matrix_code", "fake_lake",
                                 "glass_ball"};

// The layer of the case, with what it shows besides the picture.
std::unique_ptr<VX_2D_Light> MakeLayer(Case which, std::function<void(Player&)>& before) {
    switch (which) {
        case WaterRing:
        case WaterRingFrame: {
            auto l = std::make_unique<VX_WaterRingLight>();
            l->mode.value = which == WaterRingFrame ? 1 : 0;
            return l;
        }
        case MatrixCode: {
            auto l = std::make_unique<VX_MatrixCodeLight>();
            l->colour.value = 0x0000FF00u;
            VX_MatrixCodeLight* glyphs = l.get();
            before = [glyphs](Player& p) {
                p.Show(glyphs->glyphLink,
                       p.OwnedTexture(16, 256, bench::NoisePixels(16, 256, 0xFF)), 16, 256);
            };
            return l;
        }
        case FakeLake:
            return std::make_unique<FakeLake2D>();
        case GlassBall: {
            auto l = std::make_unique<VX_GlassBallLight>();
            l->showOverlayA.value = 0;
            l->showOverlayB.value = 0;
            return l;
        }
    }
    return nullptr;
}

// The layer's whole frame (no objects) against one bare pass: "fx/pass".
void LayerFrame(benchmark::State& state) {
    const Case which = effect_bench::LabelledCase<Case>(state, CaseNames);
    Player player;
    std::function<void(Player&)> before;
    std::unique_ptr<VX_2D_Light> layer = MakeLayer(which, before);
    const bool ready = player.Open(std::move(layer), false, before);
    effect_bench::RunCase(state, player, ready, "no device", false, false);
}

}  // namespace

BENCHMARK(RippleCpu)
    ->Arg(1)
    ->Arg(4)
    ->ArgName("factor")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(MatrixCpu)
    ->Arg(16)
    ->Arg(1)
    ->ArgName("glyph")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
EFFECT_BENCH_CASES(LayerFrame, WaterRing, GlassBall, "layer");

BENCHMARK_MAIN();
