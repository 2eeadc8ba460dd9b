// The one benchmark player of the frame benchmarks (the shader effects, the direction effects,
// the light effects and the fixed-function layers): a 1280x720 device with its view state and
// document made current and a layer showing a picture, with the effects' render objects on
// it; the bare GL passes beside it; and the run that times the layer's frame with and without
// the effects against one bare full-screen pass and the bare passes the frame needs. A
// benchmark's case is a row: the layer and objects it makes, and the bare passes it needs.
#pragma once

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "benchmarks/bench_support.h"
#include "layers/VX_FX_Constructor.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/gl/objects.h"
#include "player/CurrentDevice.h"
#include "player/SceneTransform.h"
#include "player/VX_2D_Light.h"
#include "player/VX_DocResManager.h"
#include "player/ViewState.h"
#include "scene/DocumentContext.h"

// Registers fn, a frame benchmark, with a row per case from first to last (the argument named
// argName), timed by hand in milliseconds.
#define EFFECT_BENCH_CASES(fn, first, last, argName) \
    BENCHMARK(fn)                                    \
        ->DenseRange(first, last)                    \
        ->ArgName(argName)                           \
        ->Unit(benchmark::kMillisecond)              \
        ->UseManualTime()

namespace effect_bench {

// The case of the benchmark's row (its first argument), its name in names the row's label.
template <class Case, std::size_t N>
Case LabelledCase(benchmark::State& state, const char* const (&names)[N]) {
    const Case which = Case(state.range(0));
    state.SetLabel(names[which]);
    return which;
}

constexpr UINT W = 1280, H = 720;
constexpr UINT PictureW = 1024, PictureH = 768;

// A device with its view state and document made current, and a layer showing the picture.
struct Player {
    // The device and the layer (with a depth buffer when asked), started as a slide starts
    // it (`before` runs first, with the device and the document current); false without a
    // device.
    bool Open(std::unique_ptr<VX_2D_Light> made, bool depth = false,
              const std::function<void(Player&)>& before = nullptr) {
        device = bench::MakeDevice(W, H, &d3d, depth);
        if (!device) return false;
        MakeDeviceCurrent(device);
        view.sceneTransform = &sceneTransform;
        SetCurrentViewState(&view);
        SetCurrentDocument(&document);
        picture = Texture(PictureW, PictureH);
        tile = Texture(64, 64);
        layer = std::move(made);
        Show(layer->backgroundLink, picture, PictureW, PictureH);
        if (before) before(*this);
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
    // Open on the plain layer; without a device, false with the benchmark skipped.
    bool OpenPlain(benchmark::State& state) {
        if (Open(std::make_unique<VX_2D_Light>())) return true;
        state.SkipWithError("no device");
        return false;
    }
    IDirect3DTexture9* Texture(UINT w, UINT h) {
        return bench::ManagedTexture(device, w, h, bench::RampPixels(w, h));
    }
    // A texture of the given pixels that the player releases.
    IDirect3DTexture9* OwnedTexture(UINT w, UINT h, const std::vector<D3DCOLOR>& pixels) {
        IDirect3DTexture9* t = bench::ManagedTexture(device, w, h, pixels);
        if (t) owned.push_back(t);
        return t;
    }
    // tex (w x h) as the image the link names in the document.
    void Show(const VX_FileLink3& link, IDirect3DTexture9* tex, UINT w, UINT h) {
        TextureInfo info;
        tex->AddRef();
        info.texture.Attach(tex);
        info.SetSize(w, h);
        document.imageFramesByLink[ResourceKey{link.GetPath(), link.GetValue()}].SetSingle(info);
    }
    // The effect's render object on the layer; whether its effect file loaded.
    template <class Fx>
    bool Add(Fx& made) {
        objects.push_back(VX_SafePtr<KVI_RenderObj>(made.CreateRenderObject()));
        return static_cast<bool>(LastBrush()->Effect()->effect);
    }
    // The same for an effect that reads the frame below it (draw mode 1).
    template <class Fx>
    bool AddReading(Fx& made) {
        made.drawMode.value = 1;
        return Add(made);
    }
    VX_BrushObj* LastBrush() { return static_cast<VX_BrushObj*>(objects.back().Get()); }
    ~Player() {
        objects.clear();
        layer.reset();
        document.imageFramesByLink.clear();
        document.textureFramesByLink.clear();
        document.effectsByLink.clear();
        if (picture) picture->Release();
        if (tile) tile->Release();
        for (IDirect3DTexture9* t : owned) t->Release();
        SetCurrentDocument(nullptr);
        SetCurrentViewState(nullptr);
        MakeDeviceCurrent(nullptr);
        if (device) device->Release();
        if (d3d) d3d->Release();
    }
    // The slide's frame, with or without the effects.
    void Frame(bool withEffect, float t) {
        std::vector<VX_SafePtr<KVI_RenderObj>> none;
        auto& list = withEffect ? objects : none;
        MakeDeviceCurrent(device);
        layer->Update(t);
        for (auto& o : list) o->Update(t);
        device->BeginScene();
        int d = layer->WantsOffscreen() ? 1 : 0;
        for (auto& o : list) d += o->NeedsScreenCopy() ? 1 : 0;
        if (d > 0) {
            device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
            layer->BeginOffscreen();
        }
        layer->DrawBackground(0);
        layer->RenderObjects(list, d);
        layer->DrawViewBorders(0);
        device->EndScene();
        device->Present(nullptr, nullptr, nullptr, nullptr);
        glFinish();
    }

    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    IDirect3DTexture9* picture = nullptr;
    IDirect3DTexture9* tile = nullptr;
    std::vector<IDirect3DTexture9*> owned;
    SceneTransform sceneTransform;
    ViewState view;
    VX_DocResManager document;
    std::unique_ptr<VX_2D_Light> layer;
    std::vector<VX_SafePtr<KVI_RenderObj>> objects;
};

inline const char* const BareVertex = R"(#version 450 core
layout(location = 0) in vec2 pos;
out vec2 vUv;
void main() { gl_Position = vec4(pos * 2.0 - 1.0, 0.0, 1.0); vUv = pos; })";
inline const char* const BareFragment = R"(#version 450 core
in vec2 vUv; uniform sampler2D tex; out vec4 outColor;
void main() { outColor = texture(tex, vUv); })";

// Bare GL on a context of its own: the 1280x720 back buffer, the layer's off-screen target of
// three times it each way (and, when asked, a second one), the picture, one copying program.
class BarePasses {
public:
    bool Make(bool secondTarget) {
        std::string error;
        context = platform::d3d9::gl::CreateOffscreenContext(&error);
        if (!context || !context->MakeCurrent()) return false;
        bench::BareTarget(W, H, &colour, &fbo);
        bench::BareTarget(3 * W, 3 * H, &target, &targetFbo);
        bench::LinearFilter(target);
        if (secondTarget) bench::BareTarget(3 * W, 3 * H, &target2, &targetFbo2);
        picture = bench::BareTexture(PictureW, PictureH, bench::RampPixels(PictureW, PictureH));
        program = platform::d3d9::gl::LinkProgram(BareVertex, BareFragment, &error);
        if (!program) return false;
        vao = bench::BareUnitQuad(&vbo);
        return true;
    }
    // Make; without a context or the program, false with the benchmark skipped (why).
    bool Ready(benchmark::State& state, bool secondTarget, const char* why = "no GL context") {
        if (Make(secondTarget)) return true;
        state.SkipWithError(why);
        return false;
    }
    ~BarePasses() {
        if (!context || !context->MakeCurrent()) return;
        bench::DeleteBare(program, {vbo}, {vao}, {picture, colour, target, target2},
                          {fbo, targetFbo, targetFbo2});
    }
    // One pass: clear the back buffer, draw the picture over it.
    void Frame() {
        context->MakeCurrent();
        Pass(fbo, W, H, picture, true);
        glFinish();
    }
    // The passes an effect's frame needs: the picture into the off-screen target and the
    // effect reading it back over the back buffer (offscreen), or the picture and the effect
    // both over the back buffer (the effect's pass blended over the picture, as the pattern's
    // is: an opaque pass would let the rasteriser drop the first one).
    void EffectPasses(bool offscreen) {
        if (offscreen) {
            Pass(targetFbo, 3 * W, 3 * H, picture, true);
            Pass(fbo, W, H, target, true);
        } else {
            Pass(fbo, W, H, picture, true);
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            Pass(fbo, W, H, picture, false);
            glDisable(GL_BLEND);
        }
    }
    // A full-screen pass of texture into framebuffer (w x h), cleared first with clear. The
    // unit quad is bound again first: a reference drawn between passes (the sprite
    // benchmarks' quads) binds its own vertex array.
    void Pass(GLuint framebuffer, GLsizei w, GLsizei h, GLuint texture, bool clear) {
        const float black[4] = {0, 0, 0, 1};
        glBindVertexArray(vao);
        bench::BarePass(framebuffer, w, h, program, texture, clear ? black : nullptr);
    }

    std::unique_ptr<platform::d3d9::gl::Context> context;
    GLuint colour = 0, fbo = 0, target = 0, targetFbo = 0, target2 = 0, targetFbo2 = 0, picture = 0,
           vao = 0, vbo = 0, program = 0;
};

// Times, in every iteration, the player's frame with the effects (the measured time), the
// same frame without them (unless withoutEffect is false: a layer with no frame of its own, or
// no effects), one bare pass and needed(bare), the bare passes the frame needs (when given), on
// a current context with glFinish after them. Counters: "fx/pass", "fx/needed", "effect/pass",
// "plain/pass", "pass_ms".
inline void RunEffectFrames(benchmark::State& state, Player& player, BarePasses& bare,
                            bool withoutEffect,
                            const std::function<void(BarePasses&)>& needed = nullptr) {
    using Clock = std::chrono::steady_clock;
    using bench::Milliseconds;
    double fx = 0, plain = 0, pass = 0, neededMs = 0;
    float t = 0.0f;
    for (auto _ : state) {
        t += 0.016f;
        auto t0 = Clock::now();
        player.Frame(true, t);
        auto t1 = Clock::now();
        if (withoutEffect) player.Frame(false, t);
        auto t2 = Clock::now();
        bare.Frame();
        auto t3 = Clock::now();
        if (needed) {
            bare.context->MakeCurrent();
            needed(bare);
            glFinish();
            neededMs += Milliseconds(Clock::now() - t3);
        }
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        fx += Milliseconds(t1 - t0);
        plain += Milliseconds(t2 - t1);
        pass += Milliseconds(t3 - t2);
    }
    if (state.iterations() == 0 || pass <= 0) return;
    state.counters["fx/pass"] = fx / pass;
    if (needed && neededMs > 0) state.counters["fx/needed"] = fx / neededMs;
    if (withoutEffect) {
        state.counters["effect/pass"] = (fx - plain) / pass;
        state.counters["plain/pass"] = plain / pass;
    }
    state.counters["pass_ms"] = pass / double(state.iterations());
}

// One case of a frame benchmark: skipped with notReady when the player is not ready (no
// device, or what the case adds did not load), or without a bare GL context; else the player's
// frames of RunEffectFrames beside bare passes (with the second off-screen target when asked).
inline void RunCase(benchmark::State& state, Player& player, bool ready, const char* notReady,
                    bool secondTarget, bool withoutEffect,
                    const std::function<void(BarePasses&)>& needed = nullptr) {
    if (!ready) {
        state.SkipWithError(notReady);
        return;
    }
    BarePasses bare;
    if (bare.Ready(state, secondTarget)) RunEffectFrames(state, player, bare, withoutEffect, needed);
}

// A new layer: a Special one when special, else the plain layer.
template <class Special>
std::unique_ptr<VX_2D_Light> LayerOr(bool special) {
    if (special) return std::make_unique<Special>();
    return std::make_unique<VX_2D_Light>();
}

}  // namespace effect_bench
