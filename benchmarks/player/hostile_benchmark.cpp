// Scenes whose stored values ask for unbounded work (nested particle trees, a tree emitter of
// 2^31 - 1 particles, the rain on glass at its highest rate, 300 particle paths at theirs, an
// airbrush of 100,000 points, 2^32 - 1 radial rays), each played by the saver application in
// its test window on one simulated 1024x768 monitor on the real clock, beside one bare-GL
// full-screen textured pass of the same size drawn after every frame. Counters: frames per
// second over the run, the median and the longest frame (the longest is what keeps the saver
// from answering input), the bare pass, the time from the start of the load to the scene's
// first frame, the resident memory at the end, and the time the saver's shutdown and the
// application's destruction take (what an end signal waits for). Each plays six seconds (a
// scene that reaches 3 GB is stopped there, and its label says so). Then the same for scenes of
// many objects at their highest rates (hundreds of particle paths, many trees, a mix) beside
// one of as many objects well under their bounds; and scenes of objects of long stored paths,
// for what a stored path point costs. Run one scene per process
// (--benchmark_filter=HostileScene/scene:N/, ManyObjectScene/scene:N/ or
// StoredPointScene/scene:N/), since freed memory stays mapped.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "benchmarks/bench_support.h"
#include "benchmarks/player/effect_bench.h"
#include "benchmarks/player/saver_bench.h"
#include "platform/d3d9/gl/objects.h"
#include "platform/win32/display.h"
#include "platform/win32/process.h"
#include "platform/win32/resource_pack.h"
#include "platform/win32/resources.h"
#include "player/CZedezScreensaver.h"
#include "tests/player/hostile_scenes.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int Width = 1024, Height = 768;
constexpr std::chrono::seconds PlaySeconds{6};
constexpr double MemoryCeiling = 3.0 * 1024 * 1024 * 1024;
// Within one frame (a load or a frame of a scene of many objects can take a minute and several
// gigabytes): past this the process ends at once, saying so, to spare the machine.
constexpr double ProcessCeiling = 4.0 * 1024 * 1024 * 1024;

// Watches the process's resident memory every 50 ms while it lives; past ProcessCeiling it
// names the scene on the standard error and ends the process (status 3).
class CeilingWatch {
public:
    explicit CeilingWatch(std::string name)
        : thread([this, name = std::move(name)] {
              std::unique_lock<std::mutex> lock(mutex);
              while (!wake.wait_for(lock, std::chrono::milliseconds(50), [this] { return stop; })) {
                  if (bench::ResidentBytes() > ProcessCeiling) {
                      std::fprintf(stderr, "%s: past %.0f GB within one frame, stopped\n",
                                   name.c_str(), ProcessCeiling / (1024.0 * 1024 * 1024));
                      std::fflush(stdout);
                      std::_Exit(3);
                  }
              }
          }) {}
    ~CeilingWatch() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        wake.notify_all();
        thread.join();
    }

private:
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    std::thread thread;
};

// Plays the scene (named `name`) as the header says.
void Play(benchmark::State& state, const std::string& name,
          const std::vector<std::uint8_t>& scene) {
    state.SetLabel(name);
    const CeilingWatch watch(name);

    using platform::resources::PackItem;
    using platform::resources::ResourceKey;
    const std::vector<BYTE> pack = platform::resources::WritePack(
        {{ResourceKey::Name(u"DDS"), ResourceKey::Number(107),
          std::vector<BYTE>(scene.begin(), scene.end())}});
    platform::resources::SetProgramPackForTesting(pack.data(), pack.size());
    auto app = saver_bench::StartSaver(state, Width, Height, "/t");
    if (!app) return;
    app->RenderFrame();  // the splash
    const auto loadStart = Clock::now();
    app->RenderFrame();  // the load
    app->RenderFrame();  // the scene's first frame
    const double firstScene = std::chrono::duration<double>(Clock::now() - loadStart).count();

    auto bare = bench::BareContext(state);
    if (!bare) return;
    GLuint colour = 0, fbo = 0, vbo = 0;
    bench::BareTarget(Width, Height, &colour, &fbo);
    const GLuint texture = bench::BareTexture(256, 256, bench::NoisePixels(256, 256, 0xC0));
    std::string error;
    const GLuint program = platform::d3d9::gl::LinkProgram(effect_bench::BareVertex, effect_bench::BareFragment, &error);
    const GLuint vao = bench::BareUnitQuad(&vbo);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const float black[4] = {0, 0, 0, 1};

    // One iteration: frames for PlaySeconds of the real clock, or until the process holds
    // MemoryCeiling (a scene that would take the machine's memory is stopped there and says so).
    std::vector<double> frames, passes;
    const auto runStart = Clock::now();
    bool ceiling = false;
    double peakResident = bench::ResidentBytes();
    for (auto _ : state) {
        while (Clock::now() - runStart < PlaySeconds) {
            const auto t0 = Clock::now();
            app->RenderFrame();
            glFinish();  // the device's context is current after its frame
            const auto t1 = Clock::now();
            bare->MakeCurrent();
            glBindVertexArray(vao);
            bench::BarePass(fbo, Width, Height, program, texture, black);
            glFinish();
            const auto t2 = Clock::now();
            frames.push_back(bench::Milliseconds(t1 - t0));
            passes.push_back(bench::Milliseconds(t2 - t1));
            const double resident = bench::ResidentBytes();
            peakResident = std::max(peakResident, resident);
            if (resident > MemoryCeiling) {
                ceiling = true;
                break;
            }
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - runStart).count());
    }
    if (ceiling) state.SetLabel(name + " (stopped at the memory ceiling)");
    const double run = std::chrono::duration<double>(Clock::now() - runStart).count();
    const double passMs = bench::Median(passes);
    state.counters["fps"] = double(frames.size()) / run;
    state.counters["frame_ms"] = bench::Median(frames);
    state.counters["longest_frame_ms"] = frames.empty() ? 0 : *std::max_element(frames.begin(), frames.end());
    state.counters["bare_pass_ms"] = passMs;
    state.counters["frame/pass"] = passMs > 0 ? bench::Median(frames) / passMs : 0;
    state.counters["first_scene_s"] = firstScene;
    state.counters["rss_mb"] = bench::ResidentBytes() / (1024.0 * 1024.0);
    state.counters["peak_rss_mb"] = peakResident / (1024.0 * 1024.0);

    bare->MakeCurrent();
    bench::DeleteBare(program, {vbo}, {vao}, {texture, colour}, {fbo});
    bare.reset();
    // The end: what an end signal waits for before the process can exit.
    const auto endStart = Clock::now();
    app->ShutdownSaver();
    app.reset();
    state.counters["end_s"] = std::chrono::duration<double>(Clock::now() - endStart).count();
    platform::resources::SetProgramPackForTesting(nullptr, 0);
    platform::display::ConfigureHeadless({});
}

// Plays the scene of the row's argument: its index in the list `scenes` makes, or -1 for the
// plain scene (`plain` makes it). Only that scene is kept while it plays: the list's others
// would count in the resident memory measured.
void PlayRow(benchmark::State& state, std::vector<hostile_scenes::HostileScene> (*scenes)(),
             std::vector<std::uint8_t> (*plain)() = hostile_scenes::PlainScene) {
    const int index = int(state.range(0));
    if (index < 0) return Play(state, "plain", plain());
    const hostile_scenes::HostileScene s = scenes().at(std::size_t(index));
    Play(state, s.name, s.scene);
}

// Plays the plain scene over the sky for PlaySeconds as Play does, outside the row's timing,
// and hands back the process's resident bytes before the saver ends (0, with the row skipped,
// when the saver could not start).
double PlainSkyResident(benchmark::State& state) {
    const std::vector<std::uint8_t> scene = hostile_scenes::PlainSkyScene();
    const std::vector<BYTE> pack = platform::resources::WritePack(
        {{platform::resources::ResourceKey::Name(u"DDS"), platform::resources::ResourceKey::Number(107),
          std::vector<BYTE>(scene.begin(), scene.end())}});
    platform::resources::SetProgramPackForTesting(pack.data(), pack.size());
    auto app = saver_bench::StartSaver(state, Width, Height, "/t");
    double resident = 0;
    if (app) {
        const auto start = Clock::now();
        while (Clock::now() - start < PlaySeconds) {
            app->RenderFrame();
            glFinish();
        }
        resident = bench::ResidentBytes();
        app->ShutdownSaver();
        app.reset();
    }
    platform::resources::SetProgramPackForTesting(nullptr, 0);
    platform::display::ConfigureHeadless({});
    return resident;
}

void HostileScene(benchmark::State& state) { PlayRow(state, hostile_scenes::AllScenes); }

void ManyObjectScene(benchmark::State& state) { PlayRow(state, hostile_scenes::ManyObjectScenes); }

// Six seconds of frames in one run per row, timed by hand; the argument is the scene.
void SceneRuns(benchmark::internal::Benchmark* b) {
    b->ArgName("scene")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
}

// The resident memory of a row over the plain scene's, divided by the objects, is what one
// object of the kind holds.
void OwnBufferScene(benchmark::State& state) { PlayRow(state, hostile_scenes::OwnBufferScenes); }

// The points each scene of hostile_scenes::StoredPointScenes holds: 10 objects of 20,000.
constexpr double StoredPoints = 10 * 20000;

// The row's scene after the plain scene over the sky in the same process: the resident memory
// at the scene's end over the plain scene's, divided by the points its objects hold, is what a
// stored path point of the kind costs ("bytes_per_point"; "plain_rss_mb" is the reference).
// The row -1 is the plain sky scene alone, in a process of its own, to set beside it.
void StoredPointScene(benchmark::State& state) {
    const int index = int(state.range(0));
    if (index < 0) return Play(state, "plain-sky", hostile_scenes::PlainSkyScene());
    const double plain = PlainSkyResident(state);
    if (plain <= 0) return;
    const hostile_scenes::HostileScene s =
        hostile_scenes::StoredPointScenes().at(std::size_t(index));
    Play(state, s.name, s.scene);
    const double megabyte = 1024.0 * 1024.0;
    state.counters["plain_rss_mb"] = plain / megabyte;
    state.counters["bytes_per_point"] =
        (double(state.counters["rss_mb"]) * megabyte - plain) / StoredPoints;
}

}  // namespace

// The scenes of hostile_scenes::AllScenes, six seconds of frames each: long enough for the
// trees to reach what they hold.
BENCHMARK(HostileScene)->DenseRange(-1, 7)->Apply(SceneRuns);

// The scenes of hostile_scenes::ManyObjectScenes: many objects at their highest rates, and the
// reference of as many objects well under their bounds (the last).
BENCHMARK(ManyObjectScene)->DenseRange(-1, 15)->Apply(SceneRuns);

// The scenes of hostile_scenes::OwnBufferScenes: 100 objects of each kind that fills buffers of
// its own within its draw or samples its path, and the plain scene they are measured against.
BENCHMARK(OwnBufferScene)->DenseRange(-1, 4)->Apply(SceneRuns);

// The scenes of hostile_scenes::StoredPointScenes: 10 objects of 20,000 path points of each kind
// that holds a path (particle paths and traces, the engine's line, path and B-spline figure
// emitters, growing and shooting lines), each after the plain sky scene in its process, and
// the plain sky scene alone.
BENCHMARK(StoredPointScene)->DenseRange(-1, 6)->Apply(SceneRuns);

int main(int argc, char** argv) { return bench::RunHeadless(argc, argv); }
