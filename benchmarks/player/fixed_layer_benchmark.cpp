// The fixed-function layers: the processor's work per frame (the ripple field at its default
// size and at its cap; the matrix code over a 1920x1080 picture at glyph size 16 and at size 1)
// and each layer's whole frame at a 1280x720 back buffer. Every iteration also times one bare
// GL pass (clear, then a textured quad over 1280x720) on a context of its own, so that all see
// the same load; the counters are the ratios to it: "cpu/pass" and "frame/pass".
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "benchmarks/bench_support.h"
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

constexpr UINT W = 1280, H = 720;
constexpr UINT PictureW = 1024, PictureH = 768;

using Clock = std::chrono::steady_clock;
using bench::Milliseconds;

const char* BareVertex = R"(#version 450 core
layout(location = 0) in vec2 pos;
out vec2 vUv;
void main() { gl_Position = vec4(pos * 2.0 - 1.0, 0.0, 1.0); vUv = pos; })";
const char* BareFragment = R"(#version 450 core
in vec2 vUv; uniform sampler2D tex; out vec4 outColor;
void main() { outColor = texture(tex, vUv); })";

// One full-screen pass in bare GL: clear the 1280x720 framebuffer, draw the picture over it.
class BarePass {
public:
    bool Make() {
        std::string error;
        context = platform::d3d9::gl::CreateOffscreenContext(&error);
        if (!context || !context->MakeCurrent()) return false;
        bench::BareTarget(W, H, &colour, &fbo);
        picture = bench::BareTexture(PictureW, PictureH, bench::RampPixels(PictureW, PictureH));
        program = platform::d3d9::gl::LinkProgram(BareVertex, BareFragment, &error);
        if (!program) return false;
        vao = bench::BareUnitQuad(&vbo);
        return true;
    }
    ~BarePass() {
        if (!context || !context->MakeCurrent()) return;
        glDeleteProgram(program);
        glDeleteBuffers(1, &vbo);
        glDeleteVertexArrays(1, &vao);
        glDeleteTextures(1, &picture);
        glDeleteFramebuffers(1, &fbo);
        glDeleteTextures(1, &colour);
    }
    double TimedFrame() {
        const auto t0 = Clock::now();
        context->MakeCurrent();
        const float black[4] = {0, 0, 0, 1};
        bench::BarePass(fbo, W, H, program, picture, black);
        glFinish();
        return Milliseconds(Clock::now() - t0);
    }

private:
    std::unique_ptr<platform::d3d9::gl::Context> context;
    GLuint colour = 0, fbo = 0, picture = 0, vao = 0, vbo = 0, program = 0;
};

// Processor work of the ripple field per frame: the four passes and the vertices written to
// memory. Arg: the column factor (1 = the default 128 x 72 of a 16:9 picture, 4 = the cap).
void RippleCpu(benchmark::State& state) {
    BarePass bare;
    if (!bare.Make()) {
        state.SkipWithError("no GL context");
        return;
    }
    RippleField field;
    field.BuildRefractionTable();
    const float factor = float(state.range(0));
    field.Resize(30.0f / 0.5625f, 30.0f, factor, factor);
    state.SetLabel(std::to_string(field.Columns()) + "x" + std::to_string(field.Rows()));
    std::vector<RippleField::Vertex> vertices(field.VertexCount());
    double cpu = 0, pass = 0;
    int frame = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (++frame % 30 == 0) field.Drop();
        field.Simulate();
        field.WriteVertices(vertices.data(), 0.0f, 120.0f, 0.0f);
        benchmark::DoNotOptimize(vertices.data());
        const auto t1 = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        cpu += Milliseconds(t1 - t0);
        pass += bare.TimedFrame();
    }
    if (pass > 0) state.counters["cpu/pass"] = cpu / pass;
    state.counters["points"] = double(field.CellCount());
}

// Processor work of the matrix code per frame over a 1920x1080 picture: feed, step and every
// quad slot written to memory. Arg: the glyph size.
void MatrixCpu(benchmark::State& state) {
    BarePass bare;
    if (!bare.Make()) {
        state.SkipWithError("no GL context");
        return;
    }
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
    double cpu = 0, pass = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        cursor.Reset();
        grid.Feed(cursor.previousCount >= capacity);
        grid.Step();
        VX_MatrixCodeLight::FillQuads(cursor, style, capacity,
                                      [&](unsigned int i) { return &quads[4 * std::size_t(i)]; });
        benchmark::DoNotOptimize(quads.data());
        const auto t1 = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        cpu += Milliseconds(t1 - t0);
        pass += bare.TimedFrame();
    }
    if (pass > 0) state.counters["cpu/pass"] = cpu / pass;
    state.counters["quads"] = double(capacity);
}

enum Case { WaterRing, WaterRingFrame, MatrixCode, FakeLake, GlassBall };
const char* const CaseNames[] = {"water_ring", "water_ring_whole_frame", "matrix_code", "fake_lake",
                                 "glass_ball"};

// A device with its view state and document made current, and the layer showing a picture.
struct Player {
    bool Open(Case which) {
        device = bench::MakeDevice(W, H, &d3d);
        if (!device) return false;
        MakeDeviceCurrent(device);
        view.sceneTransform = &sceneTransform;
        SetCurrentViewState(&view);
        SetCurrentDocument(&document);
        picture = bench::ManagedTexture(device, PictureW, PictureH,
                                        bench::RampPixels(PictureW, PictureH));
        switch (which) {
            case WaterRing:
            case WaterRingFrame: {
                auto l = std::make_unique<VX_WaterRingLight>();
                l->mode.value = which == WaterRingFrame ? 1 : 0;
                layer = std::move(l);
                break;
            }
            case MatrixCode: {
                auto l = std::make_unique<VX_MatrixCodeLight>();
                glyphs = bench::ManagedTexture(device, 16, 256, bench::NoisePixels(16, 256, 0xFF));
                Show(l->glyphLink, glyphs, 16, 256);
                l->colour.value = 0x0000FF00u;
                layer = std::move(l);
                break;
            }
            case FakeLake:
                layer = std::make_unique<FakeLake2D>();
                break;
            case GlassBall: {
                auto l = std::make_unique<VX_GlassBallLight>();
                l->showOverlayA.value = 0;
                l->showOverlayB.value = 0;
                layer = std::move(l);
                break;
            }
        }
        Show(layer->backgroundLink, picture, PictureW, PictureH);
        layer->RestoreDeviceResources();
        QuadGeometry unit;
        unit.SetRect(0, 0, 1, 1);
        layer->ApplyView(unit);
        QuadGeometry full;
        full.SetRect(0, 0, float(W), float(H));
        layer->ApplyView(full);
        layer->SetCameraRunning(true);
        layer->SetDefaultStates();
        return true;
    }
    void Show(const VX_FileLink3& link, IDirect3DTexture9* tex, UINT w, UINT h) {
        TextureInfo info;
        tex->AddRef();
        info.texture.Attach(tex);
        info.SetSize(w, h);
        document.imageFramesByLink[ResourceKey{link.GetPath(), link.GetValue()}].SetSingle(info);
    }
    ~Player() {
        layer.reset();
        document.imageFramesByLink.clear();
        if (picture) picture->Release();
        if (glyphs) glyphs->Release();
        SetCurrentDocument(nullptr);
        SetCurrentViewState(nullptr);
        MakeDeviceCurrent(nullptr);
        if (device) device->Release();
        if (d3d) d3d->Release();
    }
    double TimedFrame(float t) {
        const auto t0 = Clock::now();
        MakeDeviceCurrent(device);
        layer->Update(t);
        std::vector<VX_SafePtr<KVI_RenderObj>> none;
        device->BeginScene();
        const int d = layer->WantsOffscreen() ? 1 : 0;
        if (d > 0) {
            device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
            layer->BeginOffscreen();
        }
        layer->DrawBackground(0);
        layer->RenderObjects(none, d);
        layer->DrawViewBorders(0);
        device->EndScene();
        device->Present(nullptr, nullptr, nullptr, nullptr);
        glFinish();
        return Milliseconds(Clock::now() - t0);
    }

    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    IDirect3DTexture9* picture = nullptr;
    IDirect3DTexture9* glyphs = nullptr;
    SceneTransform sceneTransform;
    ViewState view;
    VX_DocResManager document;
    std::unique_ptr<VX_2D_Light> layer;
};

void LayerFrame(benchmark::State& state) {
    const Case which = Case(state.range(0));
    state.SetLabel(CaseNames[which]);
    Player player;
    if (!player.Open(which)) {
        state.SkipWithError("no device");
        return;
    }
    BarePass bare;
    if (!bare.Make()) {
        state.SkipWithError("no GL context");
        return;
    }
    double frame = 0, pass = 0;
    float t = 0.0f;
    for (auto _ : state) {
        t += 0.016f;
        const double f = player.TimedFrame(t);
        state.SetIterationTime(f / 1000.0);
        frame += f;
        pass += bare.TimedFrame();
    }
    if (state.iterations() == 0 || pass <= 0) return;
    state.counters["frame/pass"] = frame / pass;
    state.counters["pass_ms"] = pass / double(state.iterations());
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
BENCHMARK(LayerFrame)
    ->DenseRange(WaterRing, GlassBall)
    ->ArgName("layer")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

BENCHMARK_MAIN();
