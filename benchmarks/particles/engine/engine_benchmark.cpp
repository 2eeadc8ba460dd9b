// The processor's step of a steady population of transform particles (a point list whose
// particles each run a chain of kinematics, spin, jitter, a harmonic swing and a colour) at
// 1,000 and 100,000 particles, and in the same iteration a bare loop that writes one quad of four
// position-colour-texture vertices per particle from plain arrays. Counters: nanoseconds per
// particle for both, their ratio "step/quads", and the heap allocations per step once the
// population is steady ("allocs/step", counted by this program's operator new).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "particles/engine/KVI_PtclSys_Physics.h"
#include "particles/engine/PtclTr_Basic.h"
#include "scene/OscillationParams.h"
#include "scene/ParticleColorParams.h"

namespace {
std::atomic<std::uint64_t> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using Clock = std::chrono::steady_clock;

struct Vertex {
    float x, y, z;
    std::uint32_t colour;
    float u, v;
};

// The creator's parameter groups the transforms point at.
struct Groups {
    SpinParams spin;
    ValueSpreadPair jitter;
    OscillationParams swing;
    ParticleColorParams colours;
    Groups() {
        spin.spinMode.value = 2;
        jitter.value.SetValue(2u);
        jitter.spread.SetValue(50u);
        swing.mode.value = 1;
        colours.colours.value = {0x00FF8040u, 0x002040FFu};
        colours.firstMode.value = 1;
    }
};

void Populate(KVI_PtclSysPhys_Points& points, const Groups& g, int count) {
    for (int i = 0; i < count; ++i) {
        ParticleHolder p(new TransformParticle(D3DXVECTOR3(float(i % 1280), float(i % 720), 0.0f)));
        p->velocity = D3DXVECTOR3(10.0f + float(i % 7), -5.0f, 0.0f);
        p->transforms.push_back(TransformHolder(new PtclTr_MaxAge(1e9f)));
        p->transforms.push_back(TransformHolder(new PtclTr_Kinematic()));
        p->transforms.push_back(TransformHolder(new PtclTr_StandardSpin(&g.spin, 0.3f, 0.7f, 0.0f, 1)));
        p->transforms.push_back(TransformHolder(new PtclTr_JitterCtrl(FloatScale, &g.jitter)));
        p->transforms.push_back(TransformHolder(new PtclTr_Harmonic(FloatOpacity, &g.swing, 1.0f)));
        p->transforms.push_back(TransformHolder(new PtclTr_Color(&g.colours, 0.0f)));
        points.particles.push_back(std::move(p));
    }
}

// One quad per particle from plain arrays, as a renderer would write it.
void WriteQuads(const std::vector<float>& xs, const std::vector<float>& ys,
                const std::vector<float>& sizes, std::vector<Vertex>& out) {
    const std::size_t n = xs.size();
    for (std::size_t i = 0; i < n; ++i) {
        const float h = sizes[i] * 0.5f;
        const std::uint32_t c = 0xFF000000u | std::uint32_t(i & 0xFFFFFF);
        Vertex* v = &out[i * 4];
        v[0] = {xs[i] - h, ys[i] - h, 0.0f, c, 0.0f, 0.0f};
        v[1] = {xs[i] - h, ys[i] + h, 0.0f, c, 0.0f, 1.0f};
        v[2] = {xs[i] + h, ys[i] - h, 0.0f, c, 1.0f, 0.0f};
        v[3] = {xs[i] + h, ys[i] + h, 0.0f, c, 1.0f, 1.0f};
    }
}

void BM_ProcessorStep(benchmark::State& state) {
    const int count = int(state.range(0));
    Groups groups;
    KVI_PtclSysPhys_Points points;
    Populate(points, groups, count);
    points.Advance(0.0f, 0.016f);  // steady from here on

    const std::size_t n = static_cast<std::size_t>(count);
    std::vector<float> xs(n), ys(n), sizes(n);
    for (int i = 0; i < count; ++i) {
        xs[std::size_t(i)] = float(i % 1280);
        ys[std::size_t(i)] = float(i % 720);
        sizes[std::size_t(i)] = 8.0f + float(i % 5);
    }
    std::vector<Vertex> quads(n * 4);

    double stepSeconds = 0.0, quadSeconds = 0.0;
    std::uint64_t stepAllocations = 0;
    std::int64_t steps = 0;
    for (auto _ : state) {
        const std::uint64_t before = allocations.load();
        const auto t0 = Clock::now();
        points.Advance(0.0f, 0.016f);
        const auto t1 = Clock::now();
        stepAllocations += allocations.load() - before;
        WriteQuads(xs, ys, sizes, quads);
        benchmark::DoNotOptimize(quads.data());
        const auto t2 = Clock::now();
        stepSeconds += std::chrono::duration<double>(t1 - t0).count();
        quadSeconds += std::chrono::duration<double>(t2 - t1).count();
        ++steps;
    }
    const double perStep = 1e9 / double(steps) / double(count);
    state.counters["step ns/particle"] = stepSeconds * perStep;
    state.counters["quads ns/particle"] = quadSeconds * perStep;
    state.counters["step/quads"] = quadSeconds > 0.0 ? stepSeconds / quadSeconds : 0.0;
    state.counters["allocs/step"] = double(stepAllocations) / double(steps);
    if (points.particles.size() != std::size_t(count)) state.SkipWithError("population changed");
}

BENCHMARK(BM_ProcessorStep)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
