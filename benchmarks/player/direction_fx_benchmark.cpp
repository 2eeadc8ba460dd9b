// The cost of each direction, centre and line effect at a 1280x720 back buffer, as a multiple
// of one bare full-screen pass. Every iteration times three frames back to back, so all see the
// same load: the layer's frame with the effect (the measured time), the same frame without it,
// one bare GL pass (clear, then a textured quad over 1280x720) on a context of its own, and the
// bare GL passes the effect's frame needs (the picture into an off-screen target of three times
// the back buffer and one pass reading it back, for the effects that read the frame; two passes
// over the back buffer for the clouds, drawn over their quad without reading it). The waterfall
// draws its frame back, a noise pass and four layers over its grid. Counters: "fx/pass" (the
// frame with the effect), "effect/pass" (what the effect adds) and "plain/pass" (the frame
// without it), each over the bare pass, and "fx/needed", the frame over its bare passes.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "benchmarks/bench_support.h"
#include "layers/VX_CloudFX.h"
#include "layers/VX_ExpandFX.h"
#include "layers/VX_KestrelFX.h"
#include "layers/VX_MoveFX.h"
#include "layers/VX_StretchFX.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/gl/objects.h"
#include "player/CurrentDevice.h"
#include "player/SceneTransform.h"
#include "player/VX_2D_Light.h"
#include "player/VX_DocResManager.h"
#include "player/ViewState.h"
#include "scene/DocumentContext.h"

namespace {

constexpr UINT W = 1280, H = 720;
constexpr UINT PictureW = 1024, PictureH = 768;

enum Case {
    Move,
    Waterfall,
    Cloud,
    Expand,
    RadialWave,
    Rotation,
    Bend,
    KestrelLinear,
    KestrelRadial,
    KestrelVortical,
    Stretch,
    Perspective
};
const char* const CaseNames[] = {"move",           "waterfall",        "cloud",   "expand",
                                 "radial_wave",    "rotation",         "bend",    "kestrel_linear",
                                 "kestrel_radial", "kestrel_vortical", "stretch", "perspective"};

// A device with its view state and document made current, and a layer showing the picture.
struct Player {
    bool Open(Case which) {
        device = bench::MakeDevice(W, H, &d3d);
        if (!device) return false;
        MakeDeviceCurrent(device);
        view.sceneTransform = &sceneTransform;
        SetCurrentViewState(&view);
        SetCurrentDocument(&document);
        picture = Texture(PictureW, PictureH);
        tile = Texture(64, 64);
        layer = std::make_unique<VX_2D_Light>();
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
        return MakeEffect(which);
    }
    IDirect3DTexture9* Texture(UINT w, UINT h) {
        return bench::ManagedTexture(device, w, h, bench::RampPixels(w, h));
    }
    void Show(const VX_FileLink3& link, IDirect3DTexture9* tex, UINT w, UINT h) {
        TextureInfo info;
        tex->AddRef();
        info.texture.Attach(tex);
        info.SetSize(w, h);
        document.imageFramesByLink[ResourceKey{link.GetPath(), link.GetValue()}].SetSingle(info);
    }
    template <class Fx>
    bool Add(Fx& made) {
        objects.push_back(VX_SafePtr<KVI_RenderObj>(made.CreateRenderObject()));
        return static_cast<bool>(static_cast<VX_BrushObj*>(objects.back().Get())->Effect()->effect);
    }
    // Every effect reads the frame (draw mode 1) but the clouds, drawn over a quad of the
    // whole picture; the grid effects' quads cover the picture too.
    template <class Fx>
    bool Read(Fx& fx) {
        fx.drawMode.value = 1;
        return Add(fx);
    }
    bool MakeEffect(Case which) {
        const D3DXVECTOR3 middle(PictureW * 0.5f, PictureH * 0.5f, 0);
        switch (which) {
            case Move: {
                VX_MoveFX fx;
                fx.moveMode.value = 3;
                return Read(fx);
            }
            case Waterfall: {
                VX_WaterfallFX fx;
                fx.layerCount.value = 4;
                fx.amplitude.SetValue(50u);
                fx.angle.value = 270;
                fx.noiseAmplitude.SetValue(20u);
                fx.noiseMap.Assign(u"Q:\\noise.png", 2);
                Show(fx.noiseMap, tile, 64, 64);
                fx.placement.SetRect(float(PictureW), float(PictureH), middle);
                return Read(fx);
            }
            case Cloud: {
                VX_CloudFX fx;
                fx.cloudImage.Assign(u"Q:\\clouds.png", 3);
                Show(fx.cloudImage, tile, 64, 64);
                fx.density.SetValue(50u);
                fx.perspective.depth.SetValue(50u);
                fx.perspective.height.SetValue(4u);
                fx.placement.SetRect(float(PictureW), float(PictureH), middle);
                return Add(fx);
            }
            case Expand: {
                VX_ExpandFX fx;
                fx.centre.value = middle;
                return Read(fx);
            }
            case RadialWave: {
                VX_RadialWaveFX fx;
                fx.centre.value = middle;
                return Read(fx);
            }
            case Rotation: {
                VX_RotationFX fx;
                fx.ellipseRatio.SetValue(1500u);
                fx.tiltAngle.value = 30;
                fx.centre.value = middle;
                return Read(fx);
            }
            case Bend: {
                VX_BendFX fx;
                fx.bendAngle.SetValue(200u);
                fx.bendStrength.SetValue(50u);
                fx.bendMode.value = 3;
                fx.centre.value = middle;
                return Read(fx);
            }
            case KestrelLinear: {
                VX_KestrelLinear fx;
                fx.amplitude.SetValue(50u);
                return Read(fx);
            }
            case KestrelRadial: {
                VX_KestrelRadial fx;
                fx.amplitude.SetValue(50u);
                fx.centre.value = middle;
                return Read(fx);
            }
            case KestrelVortical: {
                VX_KestrelVortical fx;
                fx.amplitude.SetValue(100u);
                fx.deformation.SetValue(300u);
                fx.centre.value = middle;
                return Read(fx);
            }
            case Stretch: {
                VX_StretchFX fx;
                fx.amplitude.SetValue(50u);
                fx.stretchMode.value = 3;
                fx.centre.value = middle;
                return Read(fx);
            }
            case Perspective: {
                VX_PerspectiveFX fx;
                fx.turn.SetValue(300u);
                fx.depth.SetValue(1u);
                fx.turnMode.value = 3;
                fx.centre.value = middle;
                return Read(fx);
            }
        }
        return false;
    }
    ~Player() {
        objects.clear();
        layer.reset();
        document.imageFramesByLink.clear();
        document.effectsByLink.clear();
        if (picture) picture->Release();
        if (tile) tile->Release();
        SetCurrentDocument(nullptr);
        SetCurrentViewState(nullptr);
        MakeDeviceCurrent(nullptr);
        if (device) device->Release();
        if (d3d) d3d->Release();
    }
    // The slide's frame, with or without the effect.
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
    SceneTransform sceneTransform;
    ViewState view;
    VX_DocResManager document;
    std::unique_ptr<VX_2D_Light> layer;
    std::vector<VX_SafePtr<KVI_RenderObj>> objects;
};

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
        // The layer's off-screen target: three times the back buffer each way.
        bench::BareTarget(3 * W, 3 * H, &target, &targetFbo);
        bench::LinearFilter(target);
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
        glDeleteFramebuffers(1, &targetFbo);
        glDeleteTextures(1, &target);
    }
    // One pass: clear the back buffer, draw the picture over it.
    void Frame() {
        context->MakeCurrent();
        Pass(fbo, W, H, picture, true);
        glFinish();
    }
    // The passes an effect's frame needs: the picture into the off-screen target and the
    // effect reading it back over the back buffer (offscreen), or the picture and the effect
    // both over the back buffer.
    void NeededFrame(bool offscreen) {
        context->MakeCurrent();
        if (offscreen) {
            Pass(targetFbo, 3 * W, 3 * H, picture, true);
            Pass(fbo, W, H, target, true);
        } else {
            Pass(fbo, W, H, picture, true);
            // The effect's pass is blended over the picture, as the pattern is.
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            Pass(fbo, W, H, picture, false);
            glDisable(GL_BLEND);
        }
        glFinish();
    }

private:
    void Pass(GLuint framebuffer, GLsizei w, GLsizei h, GLuint texture, bool clear) {
        const float black[4] = {0, 0, 0, 1};
        bench::BarePass(framebuffer, w, h, program, texture, clear ? black : nullptr);
    }

    std::unique_ptr<platform::d3d9::gl::Context> context;
    GLuint colour = 0, fbo = 0, target = 0, targetFbo = 0, picture = 0, vao = 0, vbo = 0,
           program = 0;
};

void EffectFrame(benchmark::State& state) {
    const Case which = Case(state.range(0));
    state.SetLabel(CaseNames[which]);
    Player player;
    if (!player.Open(which)) {
        state.SkipWithError("no device, or the effect file did not load");
        return;
    }
    BarePass bare;
    if (!bare.Make()) {
        state.SkipWithError("no GL context");
        return;
    }
    using Clock = std::chrono::steady_clock;
    using bench::Milliseconds;
    const bool offscreen = which != Cloud;  // the others read the frame
    double fx = 0, plain = 0, pass = 0, needed = 0;
    float t = 0.0f;
    for (auto _ : state) {
        t += 0.016f;
        auto t0 = Clock::now();
        player.Frame(true, t);
        auto t1 = Clock::now();
        player.Frame(false, t);
        auto t2 = Clock::now();
        bare.Frame();
        auto t3 = Clock::now();
        bare.NeededFrame(offscreen);
        auto t4 = Clock::now();
        needed += Milliseconds(t4 - t3);
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        fx += Milliseconds(t1 - t0);
        plain += Milliseconds(t2 - t1);
        pass += Milliseconds(t3 - t2);
    }
    if (state.iterations() == 0 || pass <= 0) return;
    state.counters["fx/pass"] = fx / pass;
    state.counters["fx/needed"] = fx / needed;
    state.counters["effect/pass"] = (fx - plain) / pass;
    state.counters["plain/pass"] = plain / pass;
    state.counters["pass_ms"] = pass / double(state.iterations());
}

}  // namespace

BENCHMARK(EffectFrame)
    ->DenseRange(Move, Perspective)
    ->ArgName("effect")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
