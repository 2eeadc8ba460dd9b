// The processor's step of a steady population of transform particles (a point list whose
// particles each run a chain of kinematics, spin, jitter, a harmonic swing and a colour) at
// 1,000 and 100,000 particles, and in the same iteration a bare loop that writes one quad of four
// position-colour-texture vertices per particle from plain arrays. Counters: nanoseconds per
// particle for both, their ratio "step/quads", and the heap allocations per step once the
// population is steady ("allocs/step", counted by this program's operator new).
//
// Then every emitter geometry with a steady population of 1,000 and 10,000 particles (a count
// per second and a lifetime that hold it there, warmed up for three lifetimes): one step is
// one parent's emission plus the update of the whole population; the same counters against the
// same bare quad loop.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "benchmarks/heap_blocks.h"
#include "particles/engine/KVI_PSGeomEmit_Perspective.h"
#include "particles/engine/KVI_PSGeometry_Direct.h"
#include "particles/engine/KVI_PSGeometry_Emitter.h"
#include "particles/engine/KVI_PSGeometry_Line.h"
#include "particles/engine/KVI_PtclSys_Physics.h"
#include "scene/DX_SmartPnt.h"
#include "particles/engine/PtclTr_Basic.h"
#include "scene/OscillationParams.h"
#include "scene/ParticleColorParams.h"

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
        const std::uint64_t before = heap_blocks::taken.load();
        const auto t0 = Clock::now();
        points.Advance(0.0f, 0.016f);
        const auto t1 = Clock::now();
        stepAllocations += heap_blocks::taken.load() - before;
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

enum EmitterKind { Point, Circular, Sector, Rect, Field, Stream, Line, Path, Swarm };

std::unique_ptr<KVI_PtclSys_Geometry> MakeEmitter(EmitterKind kind, int population) {
    std::unique_ptr<KVI_PtclSys_Geometry> g;
    switch (kind) {
        case Point: g = std::make_unique<KVI_PSGeomEmit_Point>(); break;
        case Circular: g = std::make_unique<KVI_PSGeomEmit_Circular>(); break;
        case Sector: g = std::make_unique<KVI_PSGeomEmit_Sector>(); break;
        case Rect: g = std::make_unique<KVI_PSGeomEmit_Rect>(); break;
        case Field: {
            auto f = std::make_unique<KVI_PSGeomEmit_Field>();
            f->width.value = 800;
            f->depth.value = 300;
            f->tilt.SetValue(40u);
            g = std::move(f);
            break;
        }
        case Stream: {
            auto s = std::make_unique<KVI_PSGeomEmit_Stream>();
            s->end.value = D3DXVECTOR3(0.0f, 400.0f, 0.0f);
            s->endDirection.SetValue(40u);
            s->perspective.value = 1;
            g = std::move(s);
            break;
        }
        case Line:
        case Path: {
            auto l = kind == Line ? std::unique_ptr<KVI_PSGeometry_Line>(new KVI_PSGeomEmit_Line())
                                  : std::unique_ptr<KVI_PSGeometry_Line>(new KVI_PSGeomEmit_Path());
            DX_SmartPnt a, b, c;
            a.value = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
            b.value = D3DXVECTOR3(600.0f, 200.0f, 0.0f);
            c.value = D3DXVECTOR3(1200.0f, 0.0f, 0.0f);
            l->path.InsertPoint(a, nullptr);
            l->path.InsertPoint(b, nullptr);
            l->path.InsertPoint(c, nullptr);
            l->path.Rebuild();
            g = std::move(l);
            break;
        }
        case Swarm: {
            auto w = std::make_unique<KVI_PSGeometry_Swarm>();
            w->count.value = unsigned(population);
            w->width.value = 800;
            w->height.value = 400;
            w->speedFactor.SetValue(25u);
            w->changeRate.SetValue(50u);
            w->steeringTime.SetValue(20u);
            w->SpawnFor(ParticleHolder(new TransformParticle()));
            return w;
        }
    }
    auto* e = static_cast<KVI_PSGeometry_Emitter*>(g.get());
    // population = count per second x lifetime.
    e->lifetime.value = 2.0f;
    e->duration.value = 1.0f;
    e->count.value = unsigned(population / 2);
    // Line particles live as long as the path takes them: its 1,280 units at 640 units a
    // second, the lifetime of the others.
    e->speed.SetValue(kind == Line ? 640u : 60u);
    auto* rect = new KVI_VFigure_Rect();
    rect->width.value = 200;
    rect->height.value = 100;
    e->figure.SetFigure(VX_SafePtr<KVI_VFigure>(rect), nullptr);
    return g;
}

void BM_EmitterStep(benchmark::State& state) {
    const auto kind = EmitterKind(state.range(0));
    const int population = int(state.range(1));
    auto geometry = MakeEmitter(kind, population);
    ParticleHolder parent(new TransformParticle(D3DXVECTOR3(640.0f, 360.0f, 0.0f)));
    const float dt = 1.0f / 60.0f;
    auto step = [&] {
        parent->Update(dt);
        geometry->Emit(dt, parent);
        geometry->UpdateParticles(dt);
    };
    for (int i = 0; i < 360; ++i) step();
    const std::size_t n = std::max<std::size_t>(geometry->particles.size(), 1);
    std::vector<float> xs(n, 100.0f), ys(n, 100.0f), sizes(n, 8.0f);
    std::vector<Vertex> quads(n * 4);
    double stepSeconds = 0.0, quadSeconds = 0.0;
    std::int64_t steps = 0;
    std::size_t particlesSeen = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        step();
        const auto t1 = Clock::now();
        WriteQuads(xs, ys, sizes, quads);
        benchmark::DoNotOptimize(quads.data());
        const auto t2 = Clock::now();
        stepSeconds += std::chrono::duration<double>(t1 - t0).count();
        quadSeconds += std::chrono::duration<double>(t2 - t1).count();
        particlesSeen += geometry->particles.size();
        ++steps;
    }
    const double perParticle = 1e9 / double(std::max<std::size_t>(particlesSeen, 1));
    state.counters["particles"] = double(particlesSeen) / double(steps);
    state.counters["step ns/particle"] = stepSeconds * perParticle;
    state.counters["quads ns/particle"] = quadSeconds * 1e9 / double(steps) / double(n);
    state.counters["step/quads"] = quadSeconds > 0.0 ? stepSeconds / quadSeconds : 0.0;
}

void EmitterCases(benchmark::internal::Benchmark* b) {
    const char* names[] = {"point", "circular", "sector", "rect", "field",
                           "stream", "line", "path", "swarm"};
    (void)names;
    for (int kind = Point; kind <= Swarm; ++kind)
        for (int population : {1000, 10000}) b->Args({kind, population});
}

BENCHMARK(BM_EmitterStep)->Apply(EmitterCases)->ArgNames({"emitter", "particles"})->Unit(benchmark::kMicrosecond);

}  // namespace
