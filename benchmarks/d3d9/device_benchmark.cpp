// One frame at 1920x1080 offscreen: a batch of textured, alpha-blended sprite quads and
// full-screen textured passes, drawn through the device and through a bare GL loop that
// does the same work with one hand-written program. The ratio of the two is the device's
// overhead over the rasteriser's own cost.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/gl/context.h"
#include "platform/d3d9/gl/objects.h"

namespace {

constexpr int Width = 1920, Height = 1080;
constexpr int Sprites = 200, SpriteSize = 64, FullScreenPasses = 3;

struct SpriteVertex {
    float x, y, z, rhw;
    DWORD color;
    float u, v;
};

std::vector<SpriteVertex> SpriteQuads() {
    std::vector<SpriteVertex> v;
    for (int i = 0; i < Sprites; ++i) {
        float x = float((i * 97) % (Width - SpriteSize)),
              y = float((i * 53) % (Height - SpriteSize));
        float x1 = x + SpriteSize, y1 = y + SpriteSize;
        DWORD c = 0x80FFFFFFu;
        SpriteVertex q[6] = {{x, y1, 0, 1, c, 0, 1},  {x, y, 0, 1, c, 0, 0},
                             {x1, y1, 0, 1, c, 1, 1}, {x1, y1, 0, 1, c, 1, 1},
                             {x, y, 0, 1, c, 0, 0},   {x1, y, 0, 1, c, 1, 0}};
        v.insert(v.end(), q, q + 6);
    }
    return v;
}

std::vector<DWORD> Pixels(int size) {
    std::vector<DWORD> p(std::size_t(size) * size);
    for (int i = 0; i < size * size; ++i) p[i] = 0x80000000u | DWORD(i * 2654435761u & 0xFFFFFF);
    return p;
}

void DeviceFrame(benchmark::State& state) {
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = Width;
    pp.BackBufferHeight = Height;
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    pp.SwapEffect = D3DSWAPEFFECT_COPY;
    pp.Windowed = TRUE;
    IDirect3DDevice9* dev = nullptr;
    if (!d3d || d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                  &pp, &dev) != D3D_OK) {
        state.SkipWithError("no device");
        return;
    }
    IDirect3DTexture9* sprite = nullptr;
    IDirect3DTexture9* picture = nullptr;
    dev->CreateTexture(SpriteSize, SpriteSize, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &sprite,
                       nullptr);
    dev->CreateTexture(512, 512, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &picture, nullptr);
    for (auto [tex, size] : {std::pair{sprite, SpriteSize}, std::pair{picture, 512}}) {
        D3DLOCKED_RECT lr;
        tex->LockRect(0, &lr, nullptr, 0);
        auto px = Pixels(size);
        std::memcpy(lr.pBits, px.data(), px.size() * 4);
        tex->UnlockRect(0);
    }
    // The full-screen quad in a managed buffer, drawn with the layer's transforms.
    struct ScreenVertex {
        float x, y, z, u, v;
    } screen[4] = {
        {0, Height, 0, 0, 1}, {0, 0, 0, 0, 0}, {Width, Height, 0, 1, 1}, {Width, 0, 0, 1, 0}};
    IDirect3DVertexBuffer9* vb = nullptr;
    dev->CreateVertexBuffer(sizeof(screen), D3DUSAGE_WRITEONLY, D3DFVF_XYZ | D3DFVF_TEX1,
                            D3DPOOL_MANAGED, &vb, nullptr);
    void* p;
    vb->Lock(0, 0, &p, 0);
    std::memcpy(p, screen, sizeof(screen));
    vb->Unlock();
    D3DMATRIX proj{};
    proj._11 = 2.0f / Width;
    proj._22 = -2.0f / Height;
    proj._33 = 1.0f / 10000.0f;
    proj._41 = -1.0f;
    proj._42 = 1.0f;
    proj._43 = 0.5f;
    proj._44 = 1.0f;
    auto sprites = SpriteQuads();
    for (auto _ : state) {
        dev->BeginScene();
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        dev->SetRenderState(D3DRS_LIGHTING, FALSE);
        dev->SetRenderState(D3DRS_ZENABLE, FALSE);
        dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        dev->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        dev->SetTransform(D3DTS_PROJECTION, &proj);
        dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        dev->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        dev->SetTexture(0, picture);
        dev->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
        dev->SetStreamSource(0, vb, 0, sizeof(ScreenVertex));
        for (int i = 0; i < FullScreenPasses; ++i) dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
        dev->SetTexture(0, sprite);
        dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        for (int i = 0; i < Sprites; ++i)
            dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, &sprites[std::size_t(i) * 6],
                                 sizeof(SpriteVertex));
        dev->EndScene();
        dev->Present(nullptr, nullptr, nullptr, nullptr);
        glFinish();  // the device's context is current after its calls
    }
    vb->Release();
    sprite->Release();
    picture->Release();
    dev->Release();
    d3d->Release();
}

const char* BareVertex = R"(#version 450 core
layout(location = 0) in vec4 pos;
layout(location = 1) in vec4 color;
layout(location = 2) in vec2 uv;
uniform vec2 screen;
out vec4 vColor;
out vec2 vUv;
void main() {
  gl_Position = vec4((pos.xy + 0.5) / screen * 2.0 - 1.0, 0.0, 1.0);
  vColor = color;
  vUv = uv;
})";
const char* BareFragment = R"(#version 450 core
in vec4 vColor;
in vec2 vUv;
uniform sampler2D tex;
out vec4 outColor;
void main() { outColor = texture(tex, vUv) * vColor; })";

void BareGlFrame(benchmark::State& state) {
    std::string error;
    auto context = platform::d3d9::gl::CreateOffscreenContext(&error);
    if (!context || !context->MakeCurrent()) {
        state.SkipWithError("no context");
        return;
    }
    GLuint target, fbo, textures[2], vao, vbo, program;
    glCreateTextures(GL_TEXTURE_2D, 1, &target);
    glTextureStorage2D(target, 1, GL_RGBA8, Width, Height);
    glCreateFramebuffers(1, &fbo);
    glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, target, 0);
    glCreateTextures(GL_TEXTURE_2D, 2, textures);
    for (int i = 0; i < 2; ++i) {
        int size = i ? 512 : SpriteSize;
        auto px = Pixels(size);
        glTextureStorage2D(textures[i], 1, GL_RGBA8, size, size);
        glTextureSubImage2D(textures[i], 0, 0, 0, size, size, GL_BGRA, GL_UNSIGNED_BYTE, px.data());
        glTextureParameteri(textures[i], GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTextureParameteri(textures[i], GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    program = platform::d3d9::gl::LinkProgram(BareVertex, BareFragment, &error);
    glUseProgram(program);
    glUniform2f(glGetUniformLocation(program, "screen"), float(Width), float(Height));
    glCreateVertexArrays(1, &vao);
    glCreateBuffers(1, &vbo);
    glNamedBufferData(vbo, 8 << 20, nullptr, GL_STREAM_DRAW);
    glVertexArrayVertexBuffer(vao, 0, vbo, 0, sizeof(SpriteVertex));
    glVertexArrayAttribFormat(vao, 0, 4, GL_FLOAT, GL_FALSE, 0);
    glVertexArrayAttribFormat(vao, 1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 16);
    glVertexArrayAttribFormat(vao, 2, 2, GL_FLOAT, GL_FALSE, 20);
    for (GLuint a = 0; a < 3; ++a) {
        glVertexArrayAttribBinding(vao, a, 0);
        glEnableVertexArrayAttrib(vao, a);
    }
    glBindVertexArray(vao);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, Width, Height);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    auto sprites = SpriteQuads();
    SpriteVertex screen[4] = {{-0.5f, Height - 0.5f, 0, 1, 0xFFFFFFFF, 0, 1},
                              {-0.5f, -0.5f, 0, 1, 0xFFFFFFFF, 0, 0},
                              {Width - 0.5f, Height - 0.5f, 0, 1, 0xFFFFFFFF, 1, 1},
                              {Width - 0.5f, -0.5f, 0, 1, 0xFFFFFFFF, 1, 0}};
    glNamedBufferSubData(vbo, 0, sizeof(screen), screen);
    for (auto _ : state) {
        const float black[4] = {0, 0, 0, 1};
        glClearNamedFramebufferfv(fbo, GL_COLOR, 0, black);
        glBindTextureUnit(0, textures[1]);
        for (int i = 0; i < FullScreenPasses; ++i) glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glBindTextureUnit(0, textures[0]);
        std::size_t offset = sizeof(screen);
        for (int i = 0; i < Sprites; ++i) {
            glNamedBufferSubData(vbo, GLintptr(offset), 6 * sizeof(SpriteVertex),
                                 &sprites[std::size_t(i) * 6]);
            glDrawArrays(GL_TRIANGLES, GLint(offset / sizeof(SpriteVertex)), 6);
            offset += 6 * sizeof(SpriteVertex);
        }
        glFinish();
    }
}

}  // namespace

BENCHMARK(DeviceFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BareGlFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
