// The cost of each light, blur, fire, day-to-night, heat-distortion and bump effect and of
// the flame layer at a 1280x720 back buffer, as a multiple of one bare full-screen pass. Every
// iteration times three frames back to back, so all see the same load: the layer's frame with the
// effect (the measured time), the same frame without it, one bare GL pass (clear, then a textured
// quad over 1280x720) on a context of its own, and the bare GL passes the effect's frame needs (the
// picture into an off-screen target of three times the back buffer and one pass reading it back,
// for the effects that read the frame; two passes over the back buffer for those that do not; the
// blur adds its two passes into targets of three times the back buffer, the flame layer its fire
// over the back buffer). Counters: "fx/pass" (the frame with the effect), "effect/pass" (what the
// effect adds) and "plain/pass" (the frame without it), each over the bare pass, and "fx/needed",
// the frame over its bare passes.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "layers/VX_BlureFX.h"
#include "layers/VX_BumpFX.h"
#include "layers/VX_DayToNight.h"
#include "layers/VX_FireFX.h"
#include "layers/VX_FlameLight.h"
#include "layers/VX_HeatDistortion.h"
#include "layers/VX_LightFX.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/gl/context.h"
#include "platform/d3d9/gl/objects.h"
#include "player/CurrentDevice.h"
#include "player/SceneTransform.h"
#include "player/VX_DocResManager.h"
#include "player/ViewState.h"
#include "scene/DocumentContext.h"

namespace {

constexpr UINT W = 1280, H = 720;
constexpr UINT PictureW = 1024, PictureH = 768;

std::vector<DWORD> PicturePixels(UINT w, UINT h) {
    std::vector<DWORD> p(std::size_t(w) * h);
    for (UINT y = 0; y < h; ++y)
        for (UINT x = 0; x < w; ++x)
            p[std::size_t(y) * w + x] = 0xFF000000u | ((x & 0xFF) << 16) | ((y & 0xFF) << 8);
    return p;
}

enum Case { Light, LightBlend, LightWave, Blur, Fire, DayToNight, Heat, Bump, FlameLayer };
const char* const CaseNames[] = {"light",        "light_screen", "light_wave", "blur",       "fire",
                                 "day_to_night", "heat",         "bump",       "flame_layer"};
// What the bare frame of each case draws: reads the frame off-screen, the blur's two extra
// passes, the flame's fire pass.
bool ReadsFrame(Case c) { return c != LightWave && c != Fire; }

// A device with its view state and document made current, and a layer showing the picture.
struct Player {
    bool Open(Case which) {
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = W;
        pp.BackBufferHeight = H;
        pp.BackBufferFormat = D3DFMT_A8R8G8B8;
        pp.SwapEffect = D3DSWAPEFFECT_COPY;
        pp.Windowed = TRUE;
        if (!d3d || d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr,
                                      D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device) != D3D_OK)
            return false;
        MakeDeviceCurrent(device);
        view.sceneTransform = &sceneTransform;
        SetCurrentViewState(&view);
        SetCurrentDocument(&document);
        picture = Texture(PictureW, PictureH);
        tile = Texture(64, 64);
        if (which == FlameLayer)
            layer = std::make_unique<VX_FlameLight>();
        else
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
        IDirect3DTexture9* tex = nullptr;
        device->CreateTexture(w, h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr);
        D3DLOCKED_RECT lr;
        tex->LockRect(0, &lr, nullptr, 0);
        const auto px = PicturePixels(w, h);
        for (UINT y = 0; y < h; ++y)
            std::memcpy(static_cast<BYTE*>(lr.pBits) + std::size_t(y) * lr.Pitch,
                        &px[std::size_t(y) * w], w * 4);
        tex->UnlockRect(0);
        return tex;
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
    bool MakeEffect(Case which) {
        const char16_t* module = VX_FX_Constructor::Module;
        switch (which) {
            case Light: {
                VX_LightFX fx;
                fx.drawMode.value = 1;
                return Add(fx);
            }
            case LightBlend: {
                VX_LightFX_II fx;
                fx.effectFile = VX_HLSLEffectFile(190, module);
                fx.blendMode.value = 1;
                fx.drawMode.value = 1;
                fx.amount.SetValue(60u);
                fx.colour.value = 0x00FF8040u;
                return Add(fx);
            }
            case LightWave: {
                VX_LightWaveFX fx;
                fx.effectFile = VX_HLSLEffectFile(241, module);
                fx.end.value = D3DXVECTOR3(float(PictureW), 0, 0);
                fx.waveLength.value = 200;
                fx.amount.SetValue(80u);
                fx.colour.value = 0x00FFFFFFu;
                return Add(fx);
            }
            case Blur: {
                VX_BlureFX fx;
                fx.effectFile = VX_HLSLEffectFile(242, module);
                fx.radius.value = 12;
                fx.drawMode.value = 1;
                const bool made = Add(fx);
                return made && static_cast<VX_BlureFX*>(
                                   static_cast<VX_BrushObj*>(objects.back().Get())->Effect())
                                   ->HasTargets();
            }
            case Fire: {
                VX_FireFX fx;
                const float q[4][2] = {{0, 300},
                                       {0, float(PictureH)},
                                       {float(PictureW), 300},
                                       {float(PictureW), float(PictureH)}};
                for (int i = 0; i < 4; ++i) fx.placement.corners[i].value = {q[i][0], q[i][1], 0};
                return Add(fx);
            }
            case DayToNight: {
                VX_DayToNight fx;
                fx.effectFile = VX_HLSLEffectFile(243, module);
                fx.drawMode.value = 1;
                fx.desaturation.SetValue(60u);
                return Add(fx);
            }
            case Heat: {
                VX_HeatDistortion fx;
                fx.effectFile = VX_HLSLEffectFile(244, module);
                fx.drawMode.value = 1;
                fx.strength.SetValue(100u);
                return Add(fx);
            }
            case Bump: {
                VX_BumpFX fx;
                fx.effectFile = VX_HLSLEffectFile(245, module);
                fx.drawMode.value = 1;
                fx.bumpLink = VX_ImageFileLink(62, module);
                return Add(fx);
            }
            case FlameLayer: {
                auto& flame = static_cast<VX_FlameLight&>(*layer);
                return flame.fire.effect && flame.distortion.effect;
            }
        }
        return false;
    }
    ~Player() {
        objects.clear();
        layer.reset();
        document.imageFramesByLink.clear();
        document.textureFramesByLink.clear();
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
        glCreateTextures(GL_TEXTURE_2D, 1, &colour);
        glTextureStorage2D(colour, 1, GL_RGBA8, W, H);
        glCreateFramebuffers(1, &fbo);
        glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, colour, 0);
        // The layer's off-screen target: three times the back buffer each way.
        glCreateTextures(GL_TEXTURE_2D, 1, &target);
        glTextureStorage2D(target, 1, GL_RGBA8, 3 * W, 3 * H);
        glTextureParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTextureParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glCreateFramebuffers(1, &targetFbo);
        glNamedFramebufferTexture(targetFbo, GL_COLOR_ATTACHMENT0, target, 0);
        // The blur's second target.
        glCreateTextures(GL_TEXTURE_2D, 1, &target2);
        glTextureStorage2D(target2, 1, GL_RGBA8, 3 * W, 3 * H);
        glCreateFramebuffers(1, &targetFbo2);
        glNamedFramebufferTexture(targetFbo2, GL_COLOR_ATTACHMENT0, target2, 0);
        glCreateTextures(GL_TEXTURE_2D, 1, &picture);
        glTextureStorage2D(picture, 1, GL_RGBA8, PictureW, PictureH);
        const auto px = PicturePixels(PictureW, PictureH);
        glTextureSubImage2D(picture, 0, 0, 0, PictureW, PictureH, GL_BGRA, GL_UNSIGNED_BYTE,
                            px.data());
        glTextureParameteri(picture, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTextureParameteri(picture, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        program = platform::d3d9::gl::LinkProgram(BareVertex, BareFragment, &error);
        if (!program) return false;
        const float quad[8] = {0, 0, 0, 1, 1, 0, 1, 1};
        glCreateVertexArrays(1, &vao);
        glCreateBuffers(1, &vbo);
        glNamedBufferData(vbo, sizeof(quad), quad, GL_STATIC_DRAW);
        glVertexArrayVertexBuffer(vao, 0, vbo, 0, 8);
        glVertexArrayAttribFormat(vao, 0, 2, GL_FLOAT, GL_FALSE, 0);
        glVertexArrayAttribBinding(vao, 0, 0);
        glEnableVertexArrayAttrib(vao, 0);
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
        glDeleteFramebuffers(1, &targetFbo2);
        glDeleteTextures(1, &target2);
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
    void NeededFrame(Case c) {
        context->MakeCurrent();
        if (ReadsFrame(c)) {
            Pass(targetFbo, 3 * W, 3 * H, picture, true);
            if (c == Blur) {
                Pass(targetFbo2, 3 * W, 3 * H, target, true);
                Pass(targetFbo, 3 * W, 3 * H, target2, true);
            }
            if (c == FlameLayer) Pass(targetFbo, 3 * W, 3 * H, picture, false);
            Pass(fbo, W, H, target, true);
        } else {
            Pass(fbo, W, H, picture, true);
            Pass(fbo, W, H, picture, false);
        }
        glFinish();
    }

private:
    void Pass(GLuint framebuffer, GLsizei w, GLsizei h, GLuint texture, bool clear) {
        const float black[4] = {0, 0, 0, 1};
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glViewport(0, 0, w, h);
        if (clear) glClearNamedFramebufferfv(framebuffer, GL_COLOR, 0, black);
        glUseProgram(program);
        glBindVertexArray(vao);
        glBindTextureUnit(0, texture);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }

    std::unique_ptr<platform::d3d9::gl::Context> context;
    GLuint colour = 0, fbo = 0, target = 0, targetFbo = 0, target2 = 0, targetFbo2 = 0, picture = 0,
           vao = 0, vbo = 0, program = 0;
};

double Milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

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
    double fx = 0, plain = 0, pass = 0, needed = 0;
    float t = 0.0f;
    for (auto _ : state) {
        t += 0.016f;
        auto t0 = Clock::now();
        player.Frame(true, t);
        auto t1 = Clock::now();
        // The flame layer's frame is its own: it has no frame without its fire and shimmer.
        if (which != FlameLayer) player.Frame(false, t);
        auto t2 = Clock::now();
        bare.Frame();
        auto t3 = Clock::now();
        bare.NeededFrame(which);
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
    if (which != FlameLayer) {
        state.counters["effect/pass"] = (fx - plain) / pass;
        state.counters["plain/pass"] = plain / pass;
    }
    state.counters["pass_ms"] = pass / double(state.iterations());
}

}  // namespace

BENCHMARK(EffectFrame)
    ->DenseRange(Light, FlameLayer)
    ->ArgName("effect")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
