// The memory that one more live particle of a particle path costs: one of the built-in scene's
// particle paths at the highest stored rate, read from its record as a scene stores it, its
// render object made as a slide makes it (which pre-warms it), and stepped until it holds its
// ceiling of 16,383 live particles, within the show's allowance, so that every particle it
// ever held is live at the end; the process's resident growth (and the heap's) from before the
// render object over those steps divided by the live particles: without a device (the
// particles alone), and with one (each particle's quad too). Beside it, in the same run, the
// reference: as many plain particles of the controls' particle class, each with a routine list
// of the path particle's length of one trivial routine shared by all, and a shared age routine:
// the plain fields and the routine list a particle holds at least.
//
// The same for a live particle of the particle engine with its transform chain
// (EngineParticleBytes): a particle tree made as a scene makes it, a stem whose spray emits 4,000
// particles a second that live 10 s, each with one leaf particle, its render object made and
// stepped for two seconds of show at 60 steps a second (about 16,000 live particles, within the
// tree's bound of 16,383 and the show's allowance, none of them dead yet), without a device;
// the resident growth (and the heap's) over that divided by the live particles of the stem and
// the leaf. It reads only the tree's public update and its geometries' particle counts, so it
// measures whatever way the engine stores its particles and their chains.
//
// Counters: "bytes_per_particle" (resident growth / live), "heap_bytes_per_particle" (heap in
// use growth / live), the same with the quads ("with_quads_..."), "live" (the live particles
// measured: the path's own ceiling, or the tree's population), and for the reference
// "reference_bytes" and "reference_heap_bytes". Each runs once; run each in a process of its own
// (--benchmark_filter=BM_PathParticleBytes/ and so on): the blocks of freed particles stay in
// their slabs for the next ones. With a device, the figure also holds the render object's own
// pictures, effect and buffers.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <string>

#include "benchmarks/bench_support.h"
#include "benchmarks/particles/controls/engine_tree.h"
#include "benchmarks/player/effect_bench.h"
#include "particles/controls/KVI_ParticlePath.h"
#include "particles/controls/KVI_ParticleSystemMech.h"
#include "particles/controls/RoutineParticle.h"
#include "scene/VX_IOF_Archive.h"
#include "tests/player/hostile_scenes.h"

namespace {

// What the reference is measured against: the path at its own ceiling.
constexpr std::size_t Population = KVI_ParticleSystemCtrl::MaxLiveParticles;
// The path particle's routines: the swing, the two ramps of its amplitude and the colour by
// distance (the path tracker is its age routine).
constexpr int RoutinesPerParticle = 4;

// The heap's bytes in use (small blocks and mapped ones).
double HeapBytes() {
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks) + double(m.hblkhd);
}

// Gives the freed pages back, so that what a phase takes shows as resident growth.
void Settle() { malloc_trim(0); }

std::unique_ptr<KVI_ParticlePath> ReadPath() {
    tools::ArchiveWriter w;
    hostile_scenes::BuiltInPath(false, 0xFFFFFFFFu)(w);
    MemoryArchive archive(w.Data().data(), w.Size());
    std::unique_ptr<VX_IOF_Item> item(archive->ReadObject());
    auto* path = dynamic_cast<KVI_ParticlePath*>(item.get());
    if (!path || archive->Failed()) return nullptr;
    item.release();
    return std::unique_ptr<KVI_ParticlePath>(path);
}

// Makes the path's render object, steps it until it holds what it may, and reports the growth
// over the steps per live particle under `prefix` ("bytes_per_particle" and
// "heap_bytes_per_particle" after it).
void MeasurePath(benchmark::State& state, const std::string& prefix) {
    const std::unique_ptr<KVI_ParticlePath> record = ReadPath();
    if (!record) {
        state.SkipWithError("the path's record did not load");
        return;
    }
    for (auto _ : state) {
        Settle();
        const double resident0 = bench::ResidentBytes(), heap0 = HeapBytes();
        // The render object around a clone, as a slide makes it, before any step.
        std::unique_ptr<KVI_ParticleSystemMech> mech(
            static_cast<KVI_ParticleSystemMech*>(record->CreateRenderObject()));
        // Two seconds of show in 0.1 s steps: the path emits up to its ceiling in the first
        // few; none of its particles reaches its end this soon.
        float t = 0.0f;
        for (int step = 0; step < 20; ++step) mech->Update(t += 0.1f);
        const std::size_t live = mech->Control()->particles.Size();
        const double resident = bench::ResidentBytes() - resident0, heap = HeapBytes() - heap0;
        if (live == 0) {
            state.SkipWithError("no particle lived");
            return;
        }
        state.counters["live"] = double(live);
        state.counters[prefix + "bytes_per_particle"] = resident / double(live);
        state.counters[prefix + "heap_bytes_per_particle"] = heap / double(live);
        mech.reset();
        Settle();
    }
}

// The particles alone: no device, so the render objects write no quads.
void BM_PathParticleBytes(benchmark::State& state) { MeasurePath(state, ""); }
BENCHMARK(BM_PathParticleBytes)->Iterations(1)->Unit(benchmark::kMillisecond);

// With a device current (its layer started as a slide starts it): each live particle also has
// its quad in the render object's vertex buffer, as in a show.
void BM_PathParticleBytesWithQuads(benchmark::State& state) {
    effect_bench::Player player;
    if (!player.OpenPlain(state)) return;
    MeasurePath(state, "with_quads_");
}
BENCHMARK(BM_PathParticleBytesWithQuads)->Iterations(1)->Unit(benchmark::kMillisecond);

// The trivial routine of the reference: lets the particle live and changes nothing.
class StillRoutine : public InnerParticleRoutine {
public:
    bool Update(float, RoutineParticle&) override { return true; }
};

void BM_PlainParticleBytes(benchmark::State& state) {
    const RoutineHolder still(new StillRoutine);
    const RoutineHolder age(new IPR_ConstantAge(10.0f));
    for (auto _ : state) {
        Settle();
        const double resident0 = bench::ResidentBytes(), heap0 = HeapBytes();
        RoutineParticleList list;
        for (std::size_t i = 0; i < Population; ++i) {
            ParticleHolder& p = list.AddParticle(D3DXVECTOR3(float(i % 1024), 0, 0));
            for (int r = 0; r < RoutinesPerParticle; ++r) p->AddRoutine(still, false);
            p->SetAgeRoutine(age);
        }
        const double resident = bench::ResidentBytes() - resident0, heap = HeapBytes() - heap0;
        state.counters["live"] = double(list.Size());
        state.counters["reference_bytes"] = resident / double(list.Size());
        state.counters["reference_heap_bytes"] = heap / double(list.Size());
        list.Clear();
        Settle();
    }
}
BENCHMARK(BM_PlainParticleBytes)->Iterations(1)->Unit(benchmark::kMillisecond);

// The engine's tree (engine_tree.h; the engine's particle classes live apart from the controls'
// ones, so its own file makes it), played from before its render object is made.
void EngineParticleBytes(benchmark::State& state) {
    engine_tree::Tree tree;
    for (auto _ : state) {
        Settle();
        const double resident0 = bench::ResidentBytes(), heap0 = HeapBytes();
        const std::size_t live = tree.Play();
        const double resident = bench::ResidentBytes() - resident0, heap = HeapBytes() - heap0;
        if (live == 0) {
            state.SkipWithError("no particle lived");
            return;
        }
        state.counters["live"] = double(live);
        state.counters["bytes_per_particle"] = resident / double(live);
        state.counters["heap_bytes_per_particle"] = heap / double(live);
        tree.Stop();
        Settle();
    }
}
BENCHMARK(EngineParticleBytes)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
