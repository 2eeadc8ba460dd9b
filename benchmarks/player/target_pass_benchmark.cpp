// One textured, alpha-blended full-screen pass at back buffers of 1280x720 and 1920x1080:
// through the player's render-target set into a target of 3, 2 or 1 times the back buffer
// (scale 0 is the back buffer itself), and the same pass in bare GL into a framebuffer of the
// same size. "Composite" adds what the layer does next: drawing the target over the back
// buffer. Only ratios within one run mean anything on a shared machine.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/gl/context.h"
#include "platform/d3d9/gl/objects.h"
#include "player/CurrentDevice.h"
#include "player/RenderTargetSet.h"
#include "player/ScreenQuad.h"

namespace {

constexpr UINT PictureSize = 1024;

std::vector<DWORD> Pixels(UINT size) {
    std::vector<DWORD> p(std::size_t(size) * size);
    for (std::size_t i = 0; i < p.size(); ++i)
        p[i] = 0xC0000000u | DWORD(i * 2654435761u & 0xFFFFFF);
    return p;
}

struct DeviceSetup {
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* dev = nullptr;
    IDirect3DTexture9* picture = nullptr;

    bool Make(UINT w, UINT h) {
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = w;
        pp.BackBufferHeight = h;
        pp.BackBufferFormat = D3DFMT_A8R8G8B8;
        pp.SwapEffect = D3DSWAPEFFECT_COPY;
        pp.Windowed = TRUE;
        if (!d3d || d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr,
                                      D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev) != D3D_OK)
            return false;
        MakeDeviceCurrent(dev);
        dev->CreateTexture(PictureSize, PictureSize, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                           &picture, nullptr);
        D3DLOCKED_RECT lr;
        picture->LockRect(0, &lr, nullptr, 0);
        const auto px = Pixels(PictureSize);
        std::memcpy(lr.pBits, px.data(), px.size() * 4);
        picture->UnlockRect(0);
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

// Arguments: back-buffer width, height, target scale (0: the back buffer), composite (0, 1).
void DevicePass(benchmark::State& state) {
    const UINT w = UINT(state.range(0)), h = UINT(state.range(1));
    const UINT scale = UINT(state.range(2));
    const bool composite = state.range(3) != 0;
    DeviceSetup setup;
    if (!setup.Make(w, h)) {
        state.SkipWithError("no device");
        return;
    }
    IDirect3DDevice9* dev = setup.dev;
    RenderTargetSet targets;
    if (scale > 0 && !targets.Create(w * scale, h * scale)) {
        state.SkipWithError("no render target of that size");
        return;
    }
    QuadGeometry geometry;
    geometry.SetRect(-0.5f, -0.5f, float(scale ? w * scale : w), float(scale ? h * scale : h));
    TexturedScreenQuad pass;
    pass.SetTextureAndGeometry(setup.picture, geometry);
    geometry.SetFullScreen();
    TexturedScreenQuad back;
    back.SetTextureAndGeometry(targets.current.Get(), geometry);
    for (auto _ : state) {
        dev->BeginScene();
        if (scale > 0) targets.BeginRenderTo(targets.current.Get());
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        DrawQuad(dev, pass);
        if (scale > 0) {
            targets.EndRenderTo();
            if (composite) DrawQuad(dev, back);
        }
        dev->EndScene();
        glFinish();  // the device's context is current after its calls
    }
    state.counters["pixels"] = double(scale ? w * h * scale * scale : w * h);
}

const char* BareVertex = R"(#version 450 core
layout(location = 0) in vec2 pos;
layout(location = 1) in vec2 uv;
uniform vec2 screen;
out vec2 vUv;
void main() {
  gl_Position = vec4(pos / screen * 2.0 - 1.0, 0.0, 1.0);
  vUv = uv;
})";
const char* BareFragment = R"(#version 450 core
in vec2 vUv;
uniform sampler2D tex;
out vec4 outColor;
void main() { outColor = texture(tex, vUv); })";

// The same pass in bare GL: a framebuffer of the target's size (scale 0: the back buffer's),
// one program, a static quad, the same blending; with composite, the framebuffer's texture
// drawn over a back-buffer-sized framebuffer afterwards.
void BareGlPass(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    const int scale = int(state.range(2));
    const bool composite = state.range(3) != 0;
    const int tw = scale ? w * scale : w, th = scale ? h * scale : h;
    std::string error;
    auto context = platform::d3d9::gl::CreateOffscreenContext(&error);
    if (!context || !context->MakeCurrent()) {
        state.SkipWithError("no context");
        return;
    }
    GLuint colour[2], fbo[2], picture, vao, vbo[2];
    glCreateTextures(GL_TEXTURE_2D, 2, colour);
    glTextureStorage2D(colour[0], 1, GL_RGBA8, tw, th);
    glTextureStorage2D(colour[1], 1, GL_RGBA8, w, h);
    glCreateFramebuffers(2, fbo);
    for (int i = 0; i < 2; ++i) {
        glNamedFramebufferTexture(fbo[i], GL_COLOR_ATTACHMENT0, colour[i], 0);
        glTextureParameteri(colour[i], GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTextureParameteri(colour[i], GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    glCreateTextures(GL_TEXTURE_2D, 1, &picture);
    const auto px = Pixels(PictureSize);
    glTextureStorage2D(picture, 1, GL_RGBA8, PictureSize, PictureSize);
    glTextureSubImage2D(picture, 0, 0, 0, PictureSize, PictureSize, GL_BGRA, GL_UNSIGNED_BYTE,
                        px.data());
    glTextureParameteri(picture, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTextureParameteri(picture, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    const GLuint program = platform::d3d9::gl::LinkProgram(BareVertex, BareFragment, &error);
    glUseProgram(program);
    const GLint screen = glGetUniformLocation(program, "screen");
    glCreateVertexArrays(1, &vao);
    glCreateBuffers(2, vbo);
    const float quads[2][16] = {
        {0, 0, 0, 1, float(tw), 0, 1, 1, 0, float(th), 0, 0, float(tw), float(th), 1, 0},
        {0, 0, 0, 0, float(w), 0, 1, 0, 0, float(h), 0, 1, float(w), float(h), 1, 1}};
    for (int i = 0; i < 2; ++i)
        glNamedBufferData(vbo[i], sizeof(quads[i]), quads[i], GL_STATIC_DRAW);
    glVertexArrayAttribFormat(vao, 0, 2, GL_FLOAT, GL_FALSE, 0);
    glVertexArrayAttribFormat(vao, 1, 2, GL_FLOAT, GL_FALSE, 8);
    for (GLuint a = 0; a < 2; ++a) {
        glVertexArrayAttribBinding(vao, a, 0);
        glEnableVertexArrayAttrib(vao, a);
    }
    glBindVertexArray(vao);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    for (auto _ : state) {
        const float black[4] = {0, 0, 0, 1};
        glBindFramebuffer(GL_FRAMEBUFFER, fbo[0]);
        glViewport(0, 0, tw, th);
        glClearNamedFramebufferfv(fbo[0], GL_COLOR, 0, black);
        glUniform2f(screen, float(tw), float(th));
        glVertexArrayVertexBuffer(vao, 0, vbo[0], 0, 16);
        glBindTextureUnit(0, picture);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        if (composite) {
            glBindFramebuffer(GL_FRAMEBUFFER, fbo[1]);
            glViewport(0, 0, w, h);
            glUniform2f(screen, float(w), float(h));
            glVertexArrayVertexBuffer(vao, 0, vbo[1], 0, 16);
            glBindTextureUnit(0, colour[0]);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        }
        glFinish();
    }
    glDeleteProgram(program);
    glDeleteBuffers(2, vbo);
    glDeleteVertexArrays(1, &vao);
    glDeleteTextures(1, &picture);
    glDeleteFramebuffers(2, fbo);
    glDeleteTextures(2, colour);
    state.counters["pixels"] = double(tw) * th;
}

// Each device case runs right beside its bare GL case, so both see the same machine load.
const bool registered = [] {
    for (auto [w, h] : {std::pair{1280, 720}, std::pair{1920, 1080}})
        for (int scale : {0, 1, 2, 3})
            for (int composite : {0, 1}) {
                if (scale == 0 && composite) continue;
                for (auto [name, run] :
                     {std::pair{"DevicePass", &DevicePass}, std::pair{"BareGlPass", &BareGlPass}})
                    benchmark::RegisterBenchmark(name, run)
                        ->Args({w, h, scale, composite})
                        ->ArgNames({"w", "h", "scale", "composite"})
                        ->Unit(benchmark::kMillisecond)
                        ->UseRealTime();
            }
    return true;
}();

}  // namespace
