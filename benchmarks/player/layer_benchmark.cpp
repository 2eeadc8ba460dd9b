// The cost of a slide's frame through the 2D light layer with one object that reads the frame
// drawn below it (the frame is gathered in an off-screen target up to three times the back
// buffer, then handed to the object) beside the same frame without it, at 1280x720 and
// 1920x1080; each beside a bare GL loop doing the same work with hand-written programs.
// And the resident memory of a show of ten slides at 1920x1080 played by the slide show,
// whose slides let go of their off-screen targets when they give way, beside ten layers that
// keep them and a bare GL allocation of one such set.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <memory>
#include <string>
#include <vector>

#include "benchmarks/bench_support.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/gl/objects.h"
#include "player/CurrentDevice.h"
#include "player/SceneTransform.h"
#include "player/VX_2D_Light.h"
#include "player/VX_DocResManager.h"
#include "player/VX_SlideShow_Light.h"
#include "player/ViewState.h"
#include "scene/DocumentContext.h"
#include "scene/KVI_RenderObj.h"

namespace {

constexpr UINT PictureW = 1024, PictureH = 768;

using bench::ResidentBytes;

class BenchData : public VX_ABObj_Constructor {
public:
    KVI_RenderObj* CreateRenderObject() override { return nullptr; }
};

// An object that reads the frame below and draws it inverted over the screen quad; made with
// reads false, it draws the picture inverted the same way without asking for the frame.
class Reader : public VX_ABObj {
public:
    explicit Reader(ComHolder<ID3DXEffect>* fx, bool reads = true)
        : VX_ABObj(new BenchData()), fx(fx), reads(reads) {}
    void Draw(VX_ABRender* r) override {
        (*fx)->SetTexture("Background", r->GetTargetTexture().Get());
        r->DrawFx(r->GetScreenQuad(), fx);
    }
    bool NeedsScreenCopy() override { return reads; }
    bool ReadsFrameBelow() override { return reads; }
    void Update(float) override {}
    ComHolder<ID3DXEffect>* fx;
    bool reads;
};

const char* const InvertEffect = R"(vxfx 1 "invert";
texture Background;
sampler Bg { Texture = Background; AddressU = Clamp; AddressV = Clamp; MinFilter = Linear;
             MagFilter = Linear; MipFilter = None; }
fragment Main """
void main() { vec4 s = texture(Bg, vx_Tex0.xy); vx_FragColor = vec4(1.0 - s.rgb, 1.0); }
""";
technique Main { pass P0 { fragment = Main; CullMode = None; } }
)";

// A device, its view state and document, made current; one or more slides' layers on it.
struct Player {
    bool Open(UINT w, UINT h) {
        device = bench::MakeDevice(w, h, &d3d);
        if (!device) return false;
        MakeDeviceCurrent(device);
        view.sceneTransform = &sceneTransform;
        SetCurrentViewState(&view);
        SetCurrentDocument(&document);
        picture.texture.Attach(bench::ManagedTexture(device, PictureW, PictureH,
                                                     bench::RampPixels(PictureW, PictureH)));
        picture.SetSize(PictureW, PictureH);
        const std::string fxText = InvertEffect;
        D3DXCreateEffect(device, fxText.data(), UINT(fxText.size()), nullptr, nullptr, 0, nullptr,
                         invert.Out(), nullptr);
        return static_cast<bool>(invert);
    }
    ~Player() {
        layers.clear();
        invert.Release();
        picture.texture.Release();
        document.imageFramesByLink.clear();
        SetCurrentDocument(nullptr);
        SetCurrentViewState(nullptr);
        MakeDeviceCurrent(nullptr);
        if (device) device->Release();
        if (d3d) d3d->Release();
    }
    VX_2D_Light& AddSlide(UINT w, UINT h) {
        layers.push_back(std::make_unique<VX_2D_Light>());
        VX_2D_Light& l = *layers.back();
        const VX_ImageFileLink& link = l.backgroundLink;
        document.imageFramesByLink[ResourceKey{link.GetPath(), link.GetValue()}].SetSingle(picture);
        l.RestoreDeviceResources();
        QuadGeometry unit;
        unit.SetRect(0, 0, 1, 1);
        l.ApplyView(unit);
        return l;
    }
    // The slide show's start of a slide.
    static void Start(VX_2D_Light& l, UINT w, UINT h) {
        QuadGeometry full;
        full.SetRect(0, 0, float(w), float(h));
        l.ApplyView(full);
        l.SetCameraRunning(true);
        l.SetDefaultStates();
    }
    // The slide's frame.
    void Frame(VX_2D_Light& l, std::vector<VX_SafePtr<KVI_RenderObj>>& objects) {
        device->BeginScene();
        int d = 0;
        for (auto& o : objects) d += o->NeedsScreenCopy() ? 1 : 0;
        if (d > 0) {
            device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
            l.BeginOffscreen();
        }
        l.DrawBackground(0);
        l.RenderObjects(objects, d);
        l.DrawViewBorders(0);
        device->EndScene();
        device->Present(nullptr, nullptr, nullptr, nullptr);
        glFinish();
    }

    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    SceneTransform sceneTransform;
    ViewState view;
    VX_DocResManager document;
    TextureInfo picture;
    ComHolder<ID3DXEffect> invert;
    std::vector<std::unique_ptr<VX_2D_Light>> layers;
};

void LayerFrame(benchmark::State& state) {
    const UINT w = UINT(state.range(0)), h = UINT(state.range(1));
    const bool reader = state.range(2) != 0;
    Player player;
    if (!player.Open(w, h)) {
        state.SkipWithError("no device");
        return;
    }
    VX_2D_Light& layer = player.AddSlide(w, h);
    Player::Start(layer, w, h);
    std::vector<VX_SafePtr<KVI_RenderObj>> objects;
    if (reader) objects.push_back(VX_SafePtr<KVI_RenderObj>(new Reader(&player.invert)));
    float t = 0.0f;
    for (auto _ : state) {
        layer.Update(t += 0.016f);
        player.Frame(layer, objects);
    }
    state.counters["target_w"] = layer.Targets().width;
}

// The same work in bare GL: without the reader, clear and draw the picture over the back
// buffer; with it, draw the picture into a target of three times the back buffer, then clear
// the back buffer and draw that target inverted over it.
const char* BareVertex = R"(#version 450 core
layout(location = 0) in vec2 pos;
out vec2 vUv;
void main() { gl_Position = vec4(pos * 2.0 - 1.0, 0.0, 1.0); vUv = pos; })";
const char* BareCopy = R"(#version 450 core
in vec2 vUv; uniform sampler2D tex; out vec4 outColor;
void main() { outColor = texture(tex, vUv); })";
const char* BareInvert = R"(#version 450 core
in vec2 vUv; uniform sampler2D tex; out vec4 outColor;
void main() { vec4 s = texture(tex, vUv); outColor = vec4(1.0 - s.rgb, 1.0); })";

void BareGlFrame(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    const bool reader = state.range(2) != 0;
    auto context = bench::BareContext(state);
    if (!context) return;
    std::string error;
    GLuint back, backFbo, target, targetFbo, vbo;
    bench::BareTarget(w, h, &back, &backFbo);
    bench::BareTarget(3 * w, 3 * h, &target, &targetFbo);
    glTextureParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    const GLuint picture =
        bench::BareTexture(PictureW, PictureH, bench::RampPixels(PictureW, PictureH));
    const GLuint copy = platform::d3d9::gl::LinkProgram(BareVertex, BareCopy, &error);
    const GLuint invert = platform::d3d9::gl::LinkProgram(BareVertex, BareInvert, &error);
    bench::BareUnitQuad(&vbo);
    const float clear[4] = {0, 0, 0, 0};
    for (auto _ : state) {
        if (reader) {
            bench::BarePass(targetFbo, 3 * w, 3 * h, copy, picture, clear);
            bench::BarePass(backFbo, w, h, invert, target, clear);
        } else {
            bench::BarePass(backFbo, w, h, copy, picture, clear);
        }
        glFinish();
    }
}

void FrameArgs(benchmark::internal::Benchmark* b) {
    for (auto [w, h] : {std::pair{1280, 720}, std::pair{1920, 1080}})
        for (int reader : {0, 1}) b->Args({w, h, reader});
    b->ArgNames({"w", "h", "reader"});
}

// The growth of the resident set, at its peak, while run(player, w, h, peak) plays on a fresh
// 1920x1080 player and raises peak to the resident bytes it sees; the player is let go of
// before the counter is written.
template <class Run>
void PeakResident(benchmark::State& state, Run run) {
    constexpr UINT W = 1920, H = 1080;
    for (auto _ : state) {
        const double before = ResidentBytes();
        double peak = before;
        {
            Player player;
            if (!player.Open(W, H)) {
                state.SkipWithError("no device");
                return;
            }
            run(player, W, H, peak);
        }
        state.counters["resident_MB"] = (peak - before) / (1 << 20);
    }
}

// Ten slides at 1920x1080 played by the slide show, each drawn with an effect; the first
// `readers` of them (the argument) read the frame below, the others do not and keep no
// off-screen targets. Every slide gives way after 0.4 s. Counter: the growth of the resident
// set over the show, at its peak, once every slide has been current (the slides let go of
// their targets as they give way).
void ShowOfTenSlides(benchmark::State& state) {
    const int readers = int(state.range(0));
    PeakResident(state, [readers](Player& player, UINT, UINT, double& peak) {
        VX_SlideShow_Light show;
        for (int i = 0; i < 10; ++i) {
            auto* slide = new VX_SlideContainer();
            slide->fadeIn.value = 0.1f;
            slide->display.value = 0.2f;
            slide->fadeOut.value = 0.1f;
            slide->layer = VX_SafePtr<VX_2D_Light>(new VX_2D_Light());
            const VX_ImageFileLink& link = slide->layer->backgroundLink;
            player.document.imageFramesByLink[ResourceKey{link.GetPath(), link.GetValue()}]
                .SetSingle(player.picture);
            slide->BuildRenderObjects();
            slide->firstObjects.push_back(
                VX_SafePtr<KVI_RenderObj>(new Reader(&player.invert, i < readers)));
            show.slides.push_back(VX_SafePtr<VX_SlideContainer>(slide));
        }
        // 0.1 s frames over the ten slides of 0.4 s each, and once more round to the first.
        for (int frame = 0; frame <= 44; ++frame) {
            show.Update(0.1f * frame);
            player.device->BeginScene();
            show.Draw(0);
            player.device->EndScene();
            player.device->Present(nullptr, nullptr, nullptr, nullptr);
            glFinish();
            peak = std::max(peak, ResidentBytes());
        }
    });
}

// The same ten layers made current in turn without letting go of their targets when they
// give way, as the show would be without the release.
void TenSlidesKeepingTheirTargets(benchmark::State& state) {
    PeakResident(state, [](Player& player, UINT w, UINT h, double& peak) {
        std::vector<VX_SafePtr<KVI_RenderObj>> objects;
        objects.push_back(VX_SafePtr<KVI_RenderObj>(new Reader(&player.invert)));
        for (int i = 0; i < 10; ++i) player.AddSlide(w, h);
        for (auto& layer : player.layers) {
            Player::Start(*layer, w, h);
            for (int frame = 0; frame < 4; ++frame) player.Frame(*layer, objects);
            peak = std::max(peak, ResidentBytes());
            layer->PopView();  // gives way, keeping its targets
        }
        objects.clear();
    });
}

// One set of three targets at three times 1920x1080, allocated and cleared in bare GL.
void BareGlTargetSet(benchmark::State& state) {
    auto context = bench::BareContext(state);
    if (!context) return;
    for (auto _ : state) {
        const double before = ResidentBytes();
        GLuint textures[3], fbo;
        glCreateTextures(GL_TEXTURE_2D, 3, textures);
        glCreateFramebuffers(1, &fbo);
        const float clear[4] = {0, 0, 0, 0};
        for (GLuint t : textures) {
            glTextureStorage2D(t, 1, GL_RGBA8, 3 * 1920, 3 * 1080);
            glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, t, 0);
            glClearNamedFramebufferfv(fbo, GL_COLOR, 0, clear);
        }
        glFinish();
        state.counters["resident_MB"] = (ResidentBytes() - before) / (1 << 20);
        glDeleteFramebuffers(1, &fbo);
        glDeleteTextures(3, textures);
    }
}

}  // namespace

BENCHMARK(LayerFrame)->Apply(FrameArgs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BareGlFrame)->Apply(FrameArgs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ShowOfTenSlides)
    ->Arg(10)
    ->Arg(1)
    ->Arg(0)
    ->ArgName("readers")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(TenSlidesKeepingTheirTargets)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BareGlTargetSet)->Iterations(1)->Unit(benchmark::kMillisecond);
