// One textured, alpha-blended full-screen pass at back buffers of 1280x720 and 1920x1080,
// through the player's render-target set into a target of 3, 2 or 1 times the back buffer,
// against the same pass into the back buffer, and both in bare GL into framebuffers of the
// same sizes. "composite" adds what the layer does next: the target drawn over the back buffer.
// The four are timed inside each iteration, so their ratios hold on a shared, noisy machine.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "benchmarks/bench_support.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/gl/objects.h"
#include "player/CurrentDevice.h"
#include "player/RenderTargetSet.h"
#include "player/ScreenQuad.h"

namespace {

constexpr UINT PictureSize = 1024;

std::vector<DWORD> Pixels(UINT size) { return bench::NoisePixels(size, size, 0xC0); }

struct DeviceSetup {
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* dev = nullptr;
    IDirect3DTexture9* picture = nullptr;

    bool Make(UINT w, UINT h) {
        dev = bench::MakeDevice(w, h, &d3d);
        if (!dev) return false;
        MakeDeviceCurrent(dev);
        picture = bench::ManagedTexture(dev, PictureSize, PictureSize, Pixels(PictureSize));
        // The layer's states for an object pass.
        dev->SetRenderState(D3DRS_LIGHTING, FALSE);
        dev->SetRenderState(D3DRS_ZENABLE, FALSE);
        dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        dev->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        return true;
    }
    ~DeviceSetup() {
        MakeDeviceCurrent(nullptr);
        if (picture) picture->Release();
        if (dev) dev->Release();
        if (d3d) d3d->Release();
    }
};

void DrawQuad(IDirect3DDevice9* dev, TexturedScreenQuad& quad) {
    dev->SetTexture(0, quad.texture.Get());
    dev->SetFVF(TexturedScreenQuad::Fvf);
    dev->SetStreamSource(0, quad.vertices.buffer.Get(), 0, TexturedScreenQuad::Stride);
    dev->DrawPrimitive(quad.primitiveType, 0, quad.primitiveCount);
}

// The device half of a case: a back buffer of w x h and, for scale > 0, the layer's
// render-target set at scale times that size.
class DevicePasses {
public:
    bool Make(UINT w, UINT h, UINT scale) {
        if (!setup.Make(w, h)) return false;
        if (scale > 0 && !targets.Create(w * scale, h * scale)) return false;
        QuadGeometry geometry;
        geometry.SetRect(-0.5f, -0.5f, float(w * scale), float(h * scale));
        intoTarget.SetTextureAndGeometry(setup.picture, geometry);
        geometry.SetRect(-0.5f, -0.5f, float(w), float(h));
        intoBackBuffer.SetTextureAndGeometry(setup.picture, geometry);
        targetToBackBuffer.SetTextureAndGeometry(targets.current.Get(), geometry);
        return true;
    }
    // One pass into the target (then, with composite, the target over the back buffer).
    void TargetFrame(bool composite) {
        IDirect3DDevice9* dev = setup.dev;
        dev->BeginScene();
        targets.BeginRenderTo(targets.current.Get());
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        DrawQuad(dev, intoTarget);
        targets.EndRenderTo();
        if (composite) DrawQuad(dev, targetToBackBuffer);
        dev->EndScene();
        glFinish();  // the device's context is current after its draws
    }
    // The same pass straight into the back buffer.
    void BackBufferFrame() {
        IDirect3DDevice9* dev = setup.dev;
        dev->BeginScene();
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        DrawQuad(dev, intoBackBuffer);
        dev->EndScene();
        glFinish();
    }

private:
    DeviceSetup setup;
    RenderTargetSet targets;
    TexturedScreenQuad intoTarget, intoBackBuffer, targetToBackBuffer;
};

// The same passes in bare GL on a context of its own: framebuffers of the target's and the
// back buffer's size, one program, static quads, the same blending.
class BareGlPasses {
public:
    bool Make(int w, int h, int scale) {
        this->w = w;
        this->h = h;
        tw = w * scale;
        th = h * scale;
        std::string error;
        context = platform::d3d9::gl::CreateOffscreenContext(&error);
        if (!context || !context->MakeCurrent()) return false;
        bench::BareTarget(tw, th, &colour[0], &fbo[0]);
        bench::BareTarget(w, h, &colour[1], &fbo[1]);
        for (GLuint c : colour) bench::LinearFilter(c);
        picture = bench::BareTexture(PictureSize, PictureSize, Pixels(PictureSize));
        program =
            platform::d3d9::gl::LinkProgram(bench::PixelQuadVertex, bench::TextureFragment, &error);
        if (!program) return false;
        glUseProgram(program);
        screen = glGetUniformLocation(program, "screen");
        vao = bench::BarePositionUvArray();
        glCreateBuffers(3, vbo);
        const float quads[3][16] = {
            {0, 0, 0, 1, float(tw), 0, 1, 1, 0, float(th), 0, 0, float(tw), float(th), 1, 0},
            {0, 0, 0, 1, float(w), 0, 1, 1, 0, float(h), 0, 0, float(w), float(h), 1, 0},
            {0, 0, 0, 0, float(w), 0, 1, 0, 0, float(h), 0, 1, float(w), float(h), 1, 1}};
        for (int i = 0; i < 3; ++i)
            glNamedBufferData(vbo[i], sizeof(quads[i]), quads[i], GL_STATIC_DRAW);
        glBindVertexArray(vao);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        return true;
    }
    ~BareGlPasses() {
        if (!context || !context->MakeCurrent()) return;
        bench::DeleteBare(program, {vbo[0], vbo[1], vbo[2]}, {vao}, {picture, colour[0], colour[1]},
                          {fbo[0], fbo[1]});
    }
    void TargetFrame(bool composite) {
        context->MakeCurrent();
        Pass(0, tw, th, 0, picture);
        if (composite) Pass(1, w, h, 2, colour[0]);
        glFinish();
    }
    void BackBufferFrame() {
        context->MakeCurrent();
        Pass(1, w, h, 1, picture);
        glFinish();
    }

private:
    void Pass(int target, int width, int height, int quad, GLuint texture) {
        const float black[4] = {0, 0, 0, 1};
        glBindFramebuffer(GL_FRAMEBUFFER, fbo[target]);
        glViewport(0, 0, width, height);
        if (quad != 2) glClearNamedFramebufferfv(fbo[target], GL_COLOR, 0, black);
        glUniform2f(screen, float(width), float(height));
        glVertexArrayVertexBuffer(vao, 0, vbo[quad], 0, 16);
        glBindTextureUnit(0, texture);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }

    std::unique_ptr<platform::d3d9::gl::Context> context;
    int w = 0, h = 0, tw = 0, th = 0;
    GLuint colour[2] = {}, fbo[2] = {}, picture = 0, vao = 0, vbo[3] = {}, program = 0;
    GLint screen = -1;
};

// Arguments: back-buffer width, height, target scale, composite (0, 1). Every iteration runs
// four frames back to back, so all four see the same load: the device's pass into the target
// (the measured time), the device's pass into the back buffer, and both in bare GL. The
// counters give their mean times and the ratios that matter.
void TargetPass(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1)), scale = int(state.range(2));
    const bool composite = state.range(3) != 0;
    DevicePasses device;
    if (!device.Make(UINT(w), UINT(h), UINT(scale))) {
        state.SkipWithError("no device or no render target of that size");
        return;
    }
    BareGlPasses bare;
    if (!bare.Make(w, h, scale)) {
        state.SkipWithError("no GL context");
        return;
    }
    using Clock = std::chrono::steady_clock;
    using bench::Milliseconds;
    double deviceTarget = 0, deviceBack = 0, glTarget = 0, glBack = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        device.TargetFrame(composite);
        auto t1 = Clock::now();
        device.BackBufferFrame();
        auto t2 = Clock::now();
        bare.TargetFrame(composite);
        auto t3 = Clock::now();
        bare.BackBufferFrame();
        auto t4 = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        deviceTarget += Milliseconds(t1 - t0);
        deviceBack += Milliseconds(t2 - t1);
        glTarget += Milliseconds(t3 - t2);
        glBack += Milliseconds(t4 - t3);
    }
    const double n = double(state.iterations());
    if (n == 0) return;
    state.counters["dev_bb_ms"] = deviceBack / n;
    state.counters["gl_rt_ms"] = glTarget / n;
    state.counters["gl_bb_ms"] = glBack / n;
    state.counters["dev_rt/dev_bb"] = deviceTarget / deviceBack;
    state.counters["gl_rt/gl_bb"] = glTarget / glBack;
    state.counters["dev_rt/gl_rt"] = deviceTarget / glTarget;
    state.counters["dev_bb/gl_bb"] = deviceBack / glBack;
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (int w : {1280, 1920})
        for (int scale : {3, 2, 1})
            for (int composite : {0, 1}) b->Args({w, w == 1280 ? 720 : 1080, scale, composite});
    b->ArgNames({"w", "h", "scale", "composite"});
}

}  // namespace

BENCHMARK(TargetPass)->Apply(Sizes)->Unit(benchmark::kMillisecond)->UseManualTime();
