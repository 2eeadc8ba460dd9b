// The program's frame: the built-in scene played by the saver application in full-screen mode
// on one simulated monitor of 1280x720 or 1920x1080, each frame rendered and presented, beside
// one bare-GL full-screen textured, alpha-blended pass of the same size timed in the same
// iterations. Counters: the median frame time, the median bare pass, their ratio (the frame
// as a number of full-screen passes), the time from process start to the first presented
// frame (the splash) and to the first frame of the scene, and the resident memory after the
// run. Run one size per process for the start-up and memory figures (--benchmark_filter).
// BareGLFrame is the memory reference, also run in a process of its own: a GL context drawing
// what the device draws at the least (a multisampled back buffer and depth buffer of the
// monitor's size, the full-screen pass, a resolve into a single-sampled copy), with its
// resident memory after as many frames.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "benchmarks/bench_support.h"
#include "benchmarks/player/saver_bench.h"
#include "platform/d3d9/gl/context.h"
#include "platform/d3d9/gl/objects.h"
#include "platform/win32/display.h"
#include "platform/win32/process.h"
#include "player/CZedezScreensaver.h"

namespace {

// Seconds since the process started, from the kernel's record of its start.
double SecondsSinceProcessStart() {
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 22; ++i) fields >> field;  // field 22: start time in clock ticks
    double started = std::stod(field) / double(sysconf(_SC_CLK_TCK));
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9 - started;
}

double ResidentMegabytes() { return bench::ResidentBytes() / (1024.0 * 1024.0); }

using bench::Median;

// One full-screen textured, blended pass into a w x h framebuffer, on a context of its own.
class BarePass {
public:
    bool Make(int width, int height) {
        w = width;
        h = height;
        std::string error;
        context = platform::d3d9::gl::CreateOffscreenContext(&error);
        if (!context || !context->MakeCurrent()) return false;
        bench::BareTarget(w, h, &colour, &fbo);
        // A picture the size of the scene's background.
        picture = bench::BareTexture(256, 256, bench::NoisePixels(256, 256, 0xC0));
        program =
            platform::d3d9::gl::LinkProgram(bench::PixelQuadVertex, bench::TextureFragment, &error);
        if (!program) return false;
        glUseProgram(program);
        glUniform2f(glGetUniformLocation(program, "screen"), float(w), float(h));
        vao = bench::BarePositionUvArray();
        glCreateBuffers(1, &vbo);
        const float quad[16] = {0, 0,        0, 1, float(w), 0,        1, 1,
                                0, float(h), 0, 0, float(w), float(h), 1, 0};
        glNamedBufferData(vbo, sizeof quad, quad, GL_STATIC_DRAW);
        glVertexArrayVertexBuffer(vao, 0, vbo, 0, 16);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        return true;
    }
    ~BarePass() {
        if (!context || !context->MakeCurrent()) return;
        bench::DeleteBare(program, {vbo}, {vao}, {picture, colour}, {fbo});
    }
    // Into the pass's own framebuffer, or into `target` and then resolved into the pass's own.
    void Draw(GLuint target = 0, bool resolve = false) {
        context->MakeCurrent();
        const GLuint into = target ? target : fbo;
        const float black[4] = {0, 0, 0, 1};
        glBindFramebuffer(GL_FRAMEBUFFER, into);
        glViewport(0, 0, w, h);
        glClearNamedFramebufferfv(into, GL_COLOR, 0, black);
        if (target) glClearNamedFramebufferfi(into, GL_DEPTH_STENCIL, 0, 1.0f, 0);
        glUseProgram(program);
        glBindVertexArray(vao);
        glBindTextureUnit(0, picture);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        if (target && resolve)
            glBlitNamedFramebuffer(target, fbo, 0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT,
                                   GL_NEAREST);
        glFinish();
    }

private:
    std::unique_ptr<platform::d3d9::gl::Context> context;
    int w = 0, h = 0;
    GLuint colour = 0, fbo = 0, picture = 0, vao = 0, vbo = 0, program = 0;
};

// The bare pass drawn as the device draws a frame: into a multisampled colour and depth
// buffer (four samples, as the device makes them when antialiasing is on), then resolved into a
// single-sampled copy, the window's stand-in.
class BareMultisampledFrame {
public:
    bool Make(int width, int height) {
        if (!pass.Make(width, height)) return false;
        w = width;
        h = height;
        GLint most = 0;
        glGetIntegerv(GL_MAX_SAMPLES, &most);
        const GLsizei samples = std::clamp(most, 0, 4);
        glCreateRenderbuffers(1, &colour);
        glNamedRenderbufferStorageMultisample(colour, samples, GL_RGBA8, w, h);
        glCreateRenderbuffers(1, &depth);
        glNamedRenderbufferStorageMultisample(depth, samples, GL_DEPTH24_STENCIL8, w, h);
        glCreateFramebuffers(1, &fbo);
        glNamedFramebufferRenderbuffer(fbo, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        glNamedFramebufferRenderbuffer(fbo, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
        return glCheckNamedFramebufferStatus(fbo, GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    ~BareMultisampledFrame() {
        glDeleteFramebuffers(1, &fbo);
        glDeleteRenderbuffers(1, &depth);
        glDeleteRenderbuffers(1, &colour);
    }
    void Draw() { pass.Draw(fbo, true); }

private:
    BarePass pass;
    int w = 0, h = 0;
    GLuint colour = 0, depth = 0, fbo = 0;
};

using Clock = std::chrono::steady_clock;

// Arguments: the monitor's width and height.
void BuiltInSceneFrame(benchmark::State& state) {
    const DWORD w = DWORD(state.range(0)), h = DWORD(state.range(1));
    double firstFrame = 0, firstScene = 0;
    auto app = saver_bench::StartSaver(state, w, h, "/s");
    if (!app) return;
    app->RenderFrame();  // the splash, presented
    firstFrame = SecondsSinceProcessStart();
    app->RenderFrame();  // the load
    app->RenderFrame();  // the scene's first frame
    firstScene = SecondsSinceProcessStart();

    BarePass bare;
    if (!bare.Make(int(w), int(h))) {
        state.SkipWithError("no GL context");
        return;
    }
    std::vector<double> frames, passes;
    for (auto _ : state) {
        auto t0 = Clock::now();
        app->RenderFrame();
        glFinish();  // the device's context is current after its frame
        auto t1 = Clock::now();
        bare.Draw();
        auto t2 = Clock::now();
        frames.push_back(bench::Milliseconds(t1 - t0));
        passes.push_back(bench::Milliseconds(t2 - t1));
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["frame_ms"] = Median(frames);
    state.counters["bare_pass_ms"] = Median(passes);
    state.counters["frame/pass"] = Median(frames) / Median(passes);
    state.counters["fps"] = 1000.0 / Median(frames);
    state.counters["first_frame_s"] = firstFrame;
    state.counters["first_scene_s"] = firstScene;
    state.counters["rss_mb"] = ResidentMegabytes();
    if (getenv("VX_EXIT_AT_MEASURE")) _exit(0);
    app->ShutdownSaver();
    app.reset();
    platform::display::ConfigureHeadless({});
}

// Arguments: the monitor's width and height.
void BareGLFrame(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    BareMultisampledFrame frame;
    if (!frame.Make(w, h)) {
        state.SkipWithError("no GL context or multisampled framebuffer");
        return;
    }
    std::vector<double> frames;
    for (auto _ : state) {
        auto t0 = Clock::now();
        frame.Draw();
        auto t1 = Clock::now();
        frames.push_back(bench::Milliseconds(t1 - t0));
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["frame_ms"] = Median(frames);
    state.counters["rss_mb"] = ResidentMegabytes();
}

// A row per monitor size, 300 frames each, timed by hand in milliseconds.
void MonitorRows(benchmark::internal::Benchmark* b) {
    b->Args({1280, 720})
        ->Args({1920, 1080})
        ->ArgNames({"w", "h"})
        ->Iterations(300)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
}

}  // namespace

BENCHMARK(BareGLFrame)->Apply(MonitorRows);
BENCHMARK(BuiltInSceneFrame)->Apply(MonitorRows);

int main(int argc, char** argv) { return bench::RunHeadless(argc, argv); }
