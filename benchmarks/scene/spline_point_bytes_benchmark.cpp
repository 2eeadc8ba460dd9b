// The memory one stored B-spline point with handles costs: a list of N points written in its
// archive form (tools/SceneWriter.h), read by ReadBSplinePointList into a SplinePath's points
// as a scene's path is read; the process's resident growth (and the heap's) over the read,
// divided by N. Beside it, in the same process and from the same bytes, the reference: the same
// points read field by field into a plain std::vector of 40-byte records (tag and nine floats),
// measured first and released before the points are read.
//
// Counters: "bytes_per_point" (resident growth / N: the point, its heap parts, its holder's
// cell and its slot in the list), "heap_bytes_per_point" (heap in use growth / N),
// "reference_bytes_per_point" and "reference_heap_bytes_per_point", "point_object_bytes"
// (sizeof(DX_BSplinePnt)) and "points".
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <vector>

#include "benchmarks/resident.h"
#include "scene/DX_SmartPnt.h"
#include "scene/SmartPath.h"
#include "scene/VX_IOF_Archive.h"
#include "tools/SceneWriter.h"
#include "tools/scene_objects/particle_controls.h"

namespace {

using bench::ResidentBytes;

double HeapBytes() {
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks) + double(m.hblkhd);
}

void Settle() { malloc_trim(0); }

// A point's archive form as plain data.
struct PlainPoint {
    std::int32_t tag;
    float position[3], out[3], in[3];
};
static_assert(sizeof(PlainPoint) == 40);

std::vector<std::uint8_t> PointListBytes(std::size_t count) {
    std::vector<tools::scene_objects::SplinePointFields> fields(count);
    for (std::size_t i = 0; i < count; ++i) {
        const float t = float(i);
        fields[i] = {t, t * 0.5f, 1.0f, {1.0f, 2.0f, 0.0f}, {-1.0f, -2.0f, 0.0f}};
    }
    tools::ArchiveWriter w;
    tools::scene_objects::WriteSplinePoints(w, fields);
    return w.Data();
}

void ReadPlain(VX_IOF_Archive& archive, std::vector<PlainPoint>& points) {
    const std::int32_t count = archive.ReadCount(BSplinePntBytes);
    points.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        PlainPoint p;
        p.tag = archive.ReadLong();
        for (float& f : p.position) f = archive.ReadFloat();
        for (float& f : p.out) f = archive.ReadFloat();
        for (float& f : p.in) f = archive.ReadFloat();
        points.push_back(p);
    }
}

void BM_SplinePointBytes(benchmark::State& state) {
    const std::size_t count = std::size_t(state.range(0));
    const std::vector<std::uint8_t> bytes = PointListBytes(count);
    for (auto _ : state) {
        Settle();
        double resident0 = ResidentBytes(), heap0 = HeapBytes();
        double referenceResident = 0, referenceHeap = 0;
        {
            std::vector<PlainPoint> plain;
            MemoryArchive archive(bytes.data(), bytes.size());
            ReadPlain(*archive, plain);
            referenceResident = ResidentBytes() - resident0;
            referenceHeap = HeapBytes() - heap0;
            if (plain.size() != count || archive->Failed()) {
                state.SkipWithError("the plain points did not load");
                return;
            }
        }
        Settle();
        resident0 = ResidentBytes();
        heap0 = HeapBytes();
        SplinePath path;
        MemoryArchive archive(bytes.data(), bytes.size());
        ReadBSplinePointList(*archive, path.points);
        const double resident = ResidentBytes() - resident0, heap = HeapBytes() - heap0;
        if (path.points.size() != count || archive->Failed()) {
            state.SkipWithError("the points did not load");
            return;
        }
        const double n = double(count);
        state.counters["points"] = n;
        state.counters["bytes_per_point"] = resident / n;
        state.counters["heap_bytes_per_point"] = heap / n;
        state.counters["reference_bytes_per_point"] = referenceResident / n;
        state.counters["reference_heap_bytes_per_point"] = referenceHeap / n;
        state.counters["point_object_bytes"] = double(sizeof(DX_BSplinePnt));
        ClearSafePtrList(path.points);
        Settle();
    }
}
BENCHMARK(BM_SplinePointBytes)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
