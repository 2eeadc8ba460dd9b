// What the benchmarks share: an offscreen device, managed textures filled with a test
// picture, and the bare GL reference (an offscreen context, colour targets, textures and the
// unit quad of a full-screen pass); and, from resident.h, the process's resident memory.
#pragma once

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "benchmarks/resident.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/gl/context.h"

namespace bench {

// w x h pixels of a hash pattern under the given alpha: every texel differs from its neighbours.
inline std::vector<DWORD> NoisePixels(UINT w, UINT h, DWORD alpha) {
    std::vector<DWORD> p(std::size_t(w) * h);
    for (std::size_t i = 0; i < p.size(); ++i)
        p[i] = (alpha << 24) | DWORD(i * 2654435761u & 0xFFFFFF);
    return p;
}

// w x h opaque pixels of a red-green ramp that repeats every 256 texels.
inline std::vector<DWORD> RampPixels(UINT w, UINT h) {
    std::vector<DWORD> p(std::size_t(w) * h);
    for (UINT y = 0; y < h; ++y)
        for (UINT x = 0; x < w; ++x)
            p[std::size_t(y) * w + x] = 0xFF000000u | ((x & 0xFF) << 16) | ((y & 0xFF) << 8);
    return p;
}

// An offscreen device with a windowed A8R8G8B8 back buffer of w x h, or null (then *d3d is
// released and null too).
inline IDirect3DDevice9* MakeDevice(UINT w, UINT h, IDirect3D9** d3d, bool depth = false) {
    *d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!*d3d) return nullptr;
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = w;
    pp.BackBufferHeight = h;
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    pp.SwapEffect = D3DSWAPEFFECT_COPY;
    pp.Windowed = TRUE;
    // A depth buffer as the program's devices have one.
    pp.EnableAutoDepthStencil = depth ? TRUE : FALSE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    IDirect3DDevice9* dev = nullptr;
    if ((*d3d)->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                             &dev) != D3D_OK) {
        (*d3d)->Release();
        *d3d = nullptr;
        return nullptr;
    }
    return dev;
}

// A managed w x h A8R8G8B8 texture holding pixels (w x h, rows top down).
inline IDirect3DTexture9* ManagedTexture(IDirect3DDevice9* dev, UINT w, UINT h,
                                         const std::vector<DWORD>& pixels) {
    IDirect3DTexture9* tex = nullptr;
    dev->CreateTexture(w, h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr);
    D3DLOCKED_RECT lr;
    tex->LockRect(0, &lr, nullptr, 0);
    for (UINT y = 0; y < h; ++y)
        std::memcpy(static_cast<BYTE*>(lr.pBits) + std::size_t(y) * lr.Pitch,
                    &pixels[std::size_t(y) * w], std::size_t(w) * 4);
    tex->UnlockRect(0);
    return tex;
}

// An offscreen GL context of the reference's own, made current, or null (then the benchmark
// is skipped).
inline std::unique_ptr<platform::d3d9::gl::Context> BareContext(benchmark::State& state) {
    std::string error;
    auto context = platform::d3d9::gl::CreateOffscreenContext(&error);
    if (!context || !context->MakeCurrent()) {
        state.SkipWithError("no context");
        return nullptr;
    }
    return context;
}

// An RGBA8 colour texture of w x h and a framebuffer drawing into it.
inline void BareTarget(GLsizei w, GLsizei h, GLuint* colour, GLuint* fbo) {
    glCreateTextures(GL_TEXTURE_2D, 1, colour);
    glTextureStorage2D(*colour, 1, GL_RGBA8, w, h);
    glCreateFramebuffers(1, fbo);
    glNamedFramebufferTexture(*fbo, GL_COLOR_ATTACHMENT0, *colour, 0);
}

// Linear minification and magnification for texture.
inline void LinearFilter(GLuint texture) {
    glTextureParameteri(texture, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTextureParameteri(texture, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

// An RGBA8 texture of w x h holding pixels (BGRA words, as the device's A8R8G8B8), filtered
// linearly.
inline GLuint BareTexture(GLsizei w, GLsizei h, const std::vector<DWORD>& pixels) {
    GLuint texture = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &texture);
    glTextureStorage2D(texture, 1, GL_RGBA8, w, h);
    glTextureSubImage2D(texture, 0, 0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    LinearFilter(texture);
    return texture;
}

// One attribute of a bare vertex array: its component count (or GL_BGRA), its type, whether it
// is normalised, and its offset in the vertex in bytes.
struct VertexAttribute {
    GLint size;
    GLenum type;
    GLboolean normalised;
    GLuint offset;
};

// A vertex array with attributes 0, 1, ... in the given formats, read from binding 0: from
// buffer, vertices of stride bytes, or (for a buffer of 0) from the buffer bound there later.
inline GLuint VertexArray(GLuint buffer, GLsizei stride,
                          std::initializer_list<VertexAttribute> attributes) {
    GLuint vao = 0;
    glCreateVertexArrays(1, &vao);
    if (buffer) glVertexArrayVertexBuffer(vao, 0, buffer, 0, stride);
    GLuint a = 0;
    for (const VertexAttribute& f : attributes) {
        glVertexArrayAttribFormat(vao, a, f.size, f.type, f.normalised, f.offset);
        glVertexArrayAttribBinding(vao, a, 0);
        glEnableVertexArrayAttrib(vao, a);
        ++a;
    }
    return vao;
}

// A vertex array holding the unit square as a strip of 2D positions at attribute 0, bound;
// its buffer in *vbo. A vertex shader maps it over the whole target.
inline GLuint BareUnitQuad(GLuint* vbo) {
    const float quad[8] = {0, 0, 0, 1, 1, 0, 1, 1};
    glCreateBuffers(1, vbo);
    glNamedBufferData(*vbo, sizeof(quad), quad, GL_STATIC_DRAW);
    const GLuint vao = VertexArray(*vbo, 8, {{2, GL_FLOAT, GL_FALSE, 0}});
    glBindVertexArray(vao);
    return vao;
}

// The vertex array of bare coloured quads, indexed by ibo: vbo's vertices (stride bytes
// each) hold a position of three floats, four normalised colour bytes at 12 and two texture
// coordinates at 16, read at attributes 0, 1 and 2.
inline GLuint BareQuadArray(GLuint vbo, GLuint ibo, GLsizei stride) {
    const GLuint vao = VertexArray(vbo, stride,
                                   {{3, GL_FLOAT, GL_FALSE, 0},
                                    {4, GL_UNSIGNED_BYTE, GL_TRUE, 12},
                                    {2, GL_FLOAT, GL_FALSE, 16}});
    glVertexArrayElementBuffer(vao, ibo);
    return vao;
}

// A vertex array of vertices of two floats of position and two of texture coordinates (16
// bytes) at attributes 0 and 1, read from buffer (or, for 0, the buffer bound later).
inline GLuint BarePositionUvArray(GLuint buffer = 0) {
    return VertexArray(buffer, 16, {{2, GL_FLOAT, GL_FALSE, 0}, {2, GL_FLOAT, GL_FALSE, 8}});
}

// Shaders of a textured pass over pixel positions: the vertex shader maps positions in pixels
// (attribute 0) of a target of the size in `screen` over it and passes texture coordinates
// (attribute 1) on; the fragment shader draws the texture.
inline const char* const PixelQuadVertex = R"(#version 450 core
layout(location = 0) in vec2 pos;
layout(location = 1) in vec2 uv;
uniform vec2 screen;
out vec2 vUv;
void main() {
  gl_Position = vec4(pos / screen * 2.0 - 1.0, 0.0, 1.0);
  vUv = uv;
})";
inline const char* const TextureFragment = R"(#version 450 core
in vec2 vUv;
uniform sampler2D tex;
out vec4 outColor;
void main() { outColor = texture(tex, vUv); })";

// Deletes bare GL objects: a program, then buffers, vertex arrays, textures and framebuffers
// (names of 0 are passed over).
inline void DeleteBare(GLuint program, std::initializer_list<GLuint> buffers,
                       std::initializer_list<GLuint> vertexArrays,
                       std::initializer_list<GLuint> textures,
                       std::initializer_list<GLuint> framebuffers) {
    glDeleteProgram(program);
    glDeleteBuffers(GLsizei(buffers.size()), buffers.begin());
    glDeleteVertexArrays(GLsizei(vertexArrays.size()), vertexArrays.begin());
    glDeleteTextures(GLsizei(textures.size()), textures.begin());
    glDeleteFramebuffers(GLsizei(framebuffers.size()), framebuffers.begin());
}

// One full-screen pass of the bound unit quad: texture through program into framebuffer
// (w x h), cleared to clearColour first when clearColour is not null.
inline void BarePass(GLuint framebuffer, GLsizei w, GLsizei h, GLuint program, GLuint texture,
                     const float* clearColour) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, w, h);
    if (clearColour) glClearNamedFramebufferfv(framebuffer, GL_COLOR, 0, clearColour);
    glUseProgram(program);
    glBindTextureUnit(0, texture);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

// A benchmark program's main for the saver application played headless: simulated windows
// and monitors (frames render offscreen through EGL) and the dummy sound driver, unless the
// caller's environment names others.
inline int RunHeadless(int argc, char** argv) {
    setenv("VX_HEADLESS", "1", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The middle value of v (0 for none).
inline double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

inline double Milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace bench
