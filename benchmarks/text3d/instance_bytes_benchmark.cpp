// The memory that one 3D model instance (a butterfly) and one 3D copy in 2D (a leaf) cost: an
// object of each at its highest stored count, read from its record as a scene stores it, its
// render object made as a slide makes it with a device current (so its meshes and pictures
// load), and stepped until it holds what it may (its own ceiling of 10,000 when it is alone);
// the process's resident growth (and the heap's) from before the render object over those
// steps, divided by what it holds. Beside it, in the same run, the reference: as many heap
// blocks of the frames' world and local matrices an instance needs at least (three frames for a
// butterfly, one for a copy).
//
// Counters: "bytes_per_item" (resident growth / items), "heap_bytes_per_item" (heap in use
// growth / items), "items", and for the reference "reference_bytes" and
// "reference_heap_bytes". Run each in a process of its own (--benchmark_filter=BM_Butterfly
// and so on): freed memory stays mapped for the next.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <functional>
#include <memory>
#include <vector>

#include "benchmarks/bench_support.h"
#include "benchmarks/player/effect_bench.h"
#include "scene/VX_IOF_Archive.h"
#include "tests/player/hostile_scenes.h"
#include "text3d/VX_3D_Obj_Ctrl.h"
#include "text3d/VX_3D_in_2D_array.h"

namespace {

double HeapBytes() {
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks) + double(m.hblkhd);
}

void Settle() { malloc_trim(0); }

std::unique_ptr<VX_IOF_Item> Read(const tools::ObjectWriter& write) {
    tools::ArchiveWriter w;
    write(w);
    MemoryArchive archive(w.Data().data(), w.Size());
    std::unique_ptr<VX_IOF_Item> item(archive->ReadObject());
    if (archive->Failed()) return nullptr;
    return item;
}

// Makes the render object of the record, steps it until what it holds stops growing, and
// reports the growth per item held (`held` counts them).
void Measure(benchmark::State& state, const tools::ObjectWriter& write,
             const std::function<std::size_t(KVI_RenderObj&)>& held) {
    effect_bench::Player player;
    if (!player.OpenPlain(state)) return;
    const std::unique_ptr<VX_IOF_Item> item = Read(write);
    auto* record = dynamic_cast<VX_ABObj_Constructor*>(item.get());
    if (!record) {
        state.SkipWithError("the record did not load");
        return;
    }
    for (auto _ : state) {
        Settle();
        const double resident0 = bench::ResidentBytes(), heap0 = HeapBytes();
        std::unique_ptr<KVI_RenderObj> object(record->CreateRenderObject());
        float t = 0.0f;
        for (std::size_t last = ~std::size_t(0); held(*object) != last;) {
            last = held(*object);
            object->Update(t += 0.05f);
        }
        const std::size_t items = held(*object);
        const double resident = bench::ResidentBytes() - resident0, heap = HeapBytes() - heap0;
        if (items == 0) {
            state.SkipWithError("it holds nothing");
            return;
        }
        state.counters["items"] = double(items);
        state.counters["bytes_per_item"] = resident / double(items);
        state.counters["heap_bytes_per_item"] = heap / double(items);
        object.reset();
        Settle();
    }
}

void BM_ButterflyInstanceBytes(benchmark::State& state) {
    Measure(state, hostile_scenes::CountlessButterflies(0), [](KVI_RenderObj& o) {
        return static_cast<VX_3DObjArray&>(o).frames.size();
    });
}
BENCHMARK(BM_ButterflyInstanceBytes)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_LeafCopyBytes(benchmark::State& state) {
    Measure(state, hostile_scenes::CountlessCopies(0), [](KVI_RenderObj& o) {
        return static_cast<VX_3D_in_2D_array&>(o).part.mesh.children.size();
    });
}
BENCHMARK(BM_LeafCopyBytes)->Iterations(1)->Unit(benchmark::kMillisecond);

// Argument: the frames an item has (3 for a butterfly, 1 for a copy).
void BM_FrameMatricesReference(benchmark::State& state) {
    constexpr std::size_t Items = 10000;
    const std::size_t frames = std::size_t(state.range(0));
    for (auto _ : state) {
        Settle();
        const double resident0 = bench::ResidentBytes(), heap0 = HeapBytes();
        std::vector<std::unique_ptr<KVI_Frame>> blocks;
        blocks.reserve(Items * frames);
        for (std::size_t i = 0; i < Items * frames; ++i) blocks.push_back(std::make_unique<KVI_Frame>());
        benchmark::DoNotOptimize(blocks.data());
        const double resident = bench::ResidentBytes() - resident0, heap = HeapBytes() - heap0;
        state.counters["items"] = double(Items);
        state.counters["reference_bytes"] = resident / double(Items);
        state.counters["reference_heap_bytes"] = heap / double(Items);
        blocks.clear();
        Settle();
    }
}
BENCHMARK(BM_FrameMatricesReference)->ArgName("frames")->Arg(3)->Arg(1)->Iterations(1)->Unit(
    benchmark::kMillisecond);

}  // namespace
