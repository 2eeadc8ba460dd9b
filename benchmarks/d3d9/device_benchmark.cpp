// One frame at 1920x1080 offscreen: a batch of textured, alpha-blended sprite quads and
// full-screen textured passes, drawn through the device and through a bare GL loop that
// does the same work with one hand-written program. The ratio of the two is the device's
// overhead over the rasteriser's own cost.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "benchmarks/bench_support.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/gl/objects.h"

namespace {

// Measures what drawing through the Direct3D 9 device costs next to the same drawing in plain GL,
// as pairs of benchmarks that share their vertex and texture generators. Each benchmark builds its
// resources before its timed loop, and the loop body is one frame that clears, draws and ends in
// glFinish, so the rasteriser's work falls inside the iteration. The first pair draws large passes
// and sprites. The second pair draws many small quads in shapes chosen by two arguments and also
// clocks the draw calls alone. Its frame functions return those seconds, which are summed over the
// run and turned into per-draw counters.
constexpr int Width = 1920, Height = 1080;
constexpr int Sprites = 200, SpriteSize = 64, FullScreenPasses = 3;

// 28 bytes: position at 0, colour at 16, texture coordinates at 20. The order is that of
// D3DFVF_XYZRHW | DIFFUSE | TEX1, and BareGlFrame hands the same offsets to BareVertexArray, so a
// changed field must be followed in both places.
struct SpriteVertex {
    float x, y, z, rhw;
    DWORD color;
    float u, v;
};

// Six vertices per sprite as a plain triangle list, without indices. Positions come from the
// sprite's number, so both sides draw the same picture on every run, and the modulo keeps each
// sprite wholly on the target. Sprite 20 lies at x = 1940 % 1856 = 84 and y = 1060 % 1016 = 44.
std::vector<SpriteVertex> SpriteQuads() {
    std::vector<SpriteVertex> v;
    for (int i = 0; i < Sprites; ++i) {
        float x = float((i * 97) % (Width - SpriteSize)),
              y = float((i * 53) % (Height - SpriteSize));
        float x1 = x + SpriteSize, y1 = y + SpriteSize;
        // White at alpha 0x80. The texture's alpha is 0x80 too, so their product is about 0.25 and
        // each covered pixel has to be blended with what lies under it.
        DWORD c = 0x80FFFFFFu;
        SpriteVertex q[6] = {{x, y1, 0, 1, c, 0, 1},  {x, y, 0, 1, c, 0, 0},
                             {x1, y1, 0, 1, c, 1, 1}, {x1, y1, 0, 1, c, 1, 1},
                             {x, y, 0, 1, c, 0, 0},   {x1, y, 0, 1, c, 1, 0}};
        v.insert(v.end(), q, q + 6);
    }
    return v;
}

// Noise at alpha 0x80, so the textured passes are blended and not simply opaque.
std::vector<DWORD> Pixels(int size) { return bench::NoisePixels(UINT(size), UINT(size), 0x80); }

// A square noise texture; the caller releases it.
IDirect3DTexture9* ManagedTexture(IDirect3DDevice9* dev, int size) {
    return bench::ManagedTexture(dev, UINT(size), UINT(size), Pixels(size));
}

// The states both device shapes draw with: no lighting, depth or culling, alpha blending,
// linear filtering, the texture modulated by the vertex colour.
void BlendedTextureStates(IDirect3DDevice9* dev) {
    // Lighting is on by default in Direct3D 9 and would replace the diffuse colour of
    // untransformed vertices with a lit one.
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev->SetRenderState(D3DRS_ZENABLE, FALSE);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    dev->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    // Stage 0 already modulates colour by default with the texture as its first argument, so only
    // the second argument is set. Alpha defaults to the first argument alone, so its operation has
    // to be set as well, or the vertex alpha would be lost.
    dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
}

// A bare GL vertex array reading attributes 0 (position, posSize floats), 1 (BGRA colour at
// colourOffset) and 2 (two texture coordinates after the colour) from buffer, bound.
GLuint BareVertexArray(GLuint buffer, GLsizei stride, GLint posSize, GLuint colourOffset) {
    // GL_BGRA makes GL read the bytes of a D3DCOLOR, stored as B, G, R, A, in the right order; GL
    // accepts it only with a normalised type. With posSize 3 the shader's pos.w is filled with 1.
    // The texture coordinates follow the four colour bytes: at 20 for a colour at 16, at 16 for a
    // colour at 12.
    const GLuint vao = bench::VertexArray(buffer, stride,
                                          {{posSize, GL_FLOAT, GL_FALSE, 0},
                                           {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, colourOffset},
                                           {2, GL_FLOAT, GL_FALSE, colourOffset + 4}});
    glBindVertexArray(vao);
    return vao;
}

// Bare GL drawing into fbo (width x height) with the device's alpha blending.
void BareBlendedTarget(GLuint fbo, GLsizei width, GLsizei height) {
    // All of this is context state that lasts until changed, so the bare benchmarks call it once
    // before their loops.
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, width, height);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void DeviceFrame(benchmark::State& state) {
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* dev = bench::MakeDevice(Width, Height, &d3d);
    if (!dev) {
        state.SkipWithError("no device");
        return;
    }
    IDirect3DTexture9* sprite = ManagedTexture(dev, SpriteSize);
    IDirect3DTexture9* picture = ManagedTexture(dev, 512);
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
    // Maps pixels to clip space for row vectors, so the translation sits in the fourth row: x 0
    // gives -1 and 1920 gives 1, while y 0 gives 1 and 1080 gives -1. A z of 0 lands at depth 0.5,
    // and z from -5000 to 5000 spans the depth range.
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
        // Set again in every frame, so the cost of the state calls is part of the measured frame.
        BlendedTextureStates(dev);
        dev->SetTransform(D3DTS_PROJECTION, &proj);
        dev->SetTexture(0, picture);
        dev->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
        // Needed in each frame: in Direct3D 9 a DrawPrimitiveUP call, as the sprites make below,
        // leaves stream 0 unset.
        dev->SetStreamSource(0, vb, 0, sizeof(ScreenVertex));
        for (int i = 0; i < FullScreenPasses; ++i) dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
        dev->SetTexture(0, sprite);
        dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        // One call per sprite, each handing over its six vertices from user memory, so the cost of
        // 200 separate small draws is measured and not that of one batch.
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

// Direct3D puts pixel centres at whole coordinates and GL at halves, hence the 0.5 added to the
// position. The rhw value arrives as pos.w and is not used.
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
// The product of texture and vertex colour, as the device's stage 0 computes it. Both bare
// benchmarks link this shader, so their vertex shaders must write vColor and vUv. The sampler
// keeps its initial value of 0, which is why textures are bound to unit 0.
const char* BareFragment = R"(#version 450 core
in vec4 vColor;
in vec2 vUv;
uniform sampler2D tex;
out vec4 outColor;
void main() { outColor = texture(tex, vUv) * vColor; })";

void BareGlFrame(benchmark::State& state) {
    auto context = bench::BareContext(state);
    if (!context) return;
    std::string error;
    GLuint target, fbo, textures[2], vbo, program;
    bench::BareTarget(Width, Height, &target, &fbo);
    for (int i = 0; i < 2; ++i) {
        // Index 0 is the sprite's texture and index 1 the full-screen picture's; the loop below
        // binds them by these numbers.
        int size = i ? 512 : SpriteSize;
        textures[i] = bench::BareTexture(size, size, Pixels(size));
    }
    program = platform::d3d9::gl::LinkProgram(BareVertex, BareFragment, &error);
    glUseProgram(program);
    glUniform2f(glGetUniformLocation(program, "screen"), float(Width), float(Height));
    glCreateBuffers(1, &vbo);
    // Only reserves storage. A frame uses 112 bytes for the screen quad and 200 * 168 for the
    // sprites, 33,712 in all, far below the 8 MiB.
    glNamedBufferData(vbo, 8 << 20, nullptr, GL_STREAM_DRAW);
    BareVertexArray(vbo, sizeof(SpriteVertex), 4, 16);
    BareBlendedTarget(fbo, Width, Height);
    auto sprites = SpriteQuads();
    // The shader's added 0.5 cancels the -0.5 here, so the edges fall exactly on -1 and 1: 1919.5
    // + 0.5 = 1920. Opaque white leaves the picture's own colour and alpha, matching the device's
    // pass, whose vertices have no diffuse colour and so count as white.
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
        // Sprites start behind the screen quad, which is uploaded once and must survive every
        // frame. The offset starts over each frame, so the same storage is rewritten.
        std::size_t offset = sizeof(screen);
        for (int i = 0; i < Sprites; ++i) {
            // Uploading just before each draw mirrors what DrawPrimitiveUP has to do with user
            // memory. The byte offset must stay a multiple of the 28-byte vertex, as it is divided
            // into a first vertex: 112 gives 4 for sprite 0, and 280 gives 10 for sprite 1.
            glNamedBufferSubData(vbo, GLintptr(offset), 6 * sizeof(SpriteVertex),
                                 &sprites[std::size_t(i) * 6]);
            glDrawArrays(GL_TRIANGLES, GLint(offset / sizeof(SpriteVertex)), 6);
            offset += 6 * sizeof(SpriteVertex);
        }
        glFinish();
    }
}

// 2,000 small textured, blended quads, one draw each, at 1280x720: the per-draw cost of
// particles and sprites. Four shapes of the same work, each beside a bare GL loop doing
// exactly the same draws: pre-transformed vertices (XYZRHW|DIFFUSE|TEX1) or vertices
// through the transforms (XYZ|DIFFUSE|TEX1), drawn from user memory (DrawPrimitiveUP, one
// strip of 4 vertices each) or from managed vertex and index buffers (DrawIndexedPrimitive,
// 6 indices each). Arguments: xyz (0 pre-transformed, 1 transformed), indexed (0, 1).
constexpr int QuadWidth = 1280, QuadHeight = 720;
// The 2000 quads make 8000 vertices, which 16-bit indices can address; more than 16,384 quads
// would wrap them in QuadIndices.
constexpr int Quads = 2000, QuadSize = 16;

// The pre-transformed shape, 28 bytes, described to the device by RhwFvf.
struct RhwVertex {
    float x, y, z, rhw;
    DWORD color;
    float u, v;
};
// The transformed shape, 24 bytes, described by XyzFvf. Its size must differ from RhwVertex's,
// since QuadVertices tells the two apart by size.
struct XyzVertex {
    float x, y, z;
    DWORD color;
    float u, v;
};
constexpr DWORD RhwFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr DWORD XyzFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Quad i's corners as a clockwise strip (left-bottom, left-top, right-bottom, right-top),
// in pixels; the transformed shape subtracts the world offset that its world matrix adds.
template <class V>
std::vector<V> QuadVertices() {
    std::vector<V> out;
    out.reserve(std::size_t(Quads) * 4);
    for (int i = 0; i < Quads; ++i) {
        // The half pixel puts the edges between Direct3D's pixel centres, so a quad covers exactly
        // 16 by 16 pixels. Quad 14 has x = 1358 % 1264 - 0.5 = 93.5 and ends at 109.5, covering
        // pixels 94 to 109.
        float x = float((i * 97) % (QuadWidth - QuadSize)) - 0.5f,
              y = float((i * 53) % (QuadHeight - QuadSize)) - 0.5f;
        float x1 = x + QuadSize, y1 = y + QuadSize;
        // Takes 0 to 127 off the lowest byte, blue, which stays at 0x80 or above, so nothing is
        // borrowed from green and alpha stays 0x80. Neighbouring quads thus differ in colour.
        DWORD c = 0x80FFFFFFu - DWORD(i & 0x7F);
        // Must be decided at compile time, because the initialisers below have a different number
        // of fields for each vertex type.
        if constexpr (sizeof(V) == sizeof(RhwVertex)) {
            V q[4] = {{x, y1, 0, 1, c, 0, 1},
                      {x, y, 0, 1, c, 0, 0},
                      {x1, y1, 0, 1, c, 1, 1},
                      {x1, y, 0, 1, c, 1, 0}};
            out.insert(out.end(), q, q + 4);
        } else {
            x -= 100.0f;
            x1 -= 100.0f;
            V q[4] = {{x, y1, 0.5f, c, 0, 1},
                      {x, y, 0.5f, c, 0, 0},
                      {x1, y1, 0.5f, c, 1, 1},
                      {x1, y, 0.5f, c, 1, 0}};
            out.insert(out.end(), q, q + 4);
        }
    }
    return out;
}

// Indices count from the start of the whole vertex buffer, so draws use a base vertex of 0. Quad 1
// gets 4, 5, 6, 6, 5, 7: the strip's two triangles written out.
std::vector<WORD> QuadIndices() {
    std::vector<WORD> out;
    out.reserve(std::size_t(Quads) * 6);
    for (int i = 0; i < Quads; ++i) {
        WORD b = WORD(i * 4);
        for (WORD k : {0, 1, 2, 2, 1, 3}) out.push_back(WORD(b + k));
    }
    return out;
}

// Pixels to Direct3D clip space (y down), and the world matrix that moves quads back by
// the 100 pixels QuadVertices took off.
D3DMATRIX QuadProjection() {
    D3DMATRIX m{};
    m._11 = 2.0f / QuadWidth;
    m._22 = -2.0f / QuadHeight;
    // Depth passes unchanged, so the quads' z of 0.5 stays in the middle of the range.
    m._33 = 1.0f;
    m._41 = -1.0f;
    m._42 = 1.0f;
    m._44 = 1.0f;
    return m;
}
D3DMATRIX QuadWorld() {
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    m._41 = 100.0f;
    return m;
}

// Copies all of v into a new managed buffer that the caller releases; null when it can't be
// created. The fvf must describe V's layout.
template <class V>
IDirect3DVertexBuffer9* ManagedVertices(IDirect3DDevice9* dev, const std::vector<V>& v, DWORD fvf) {
    IDirect3DVertexBuffer9* vb = nullptr;
    UINT bytes = UINT(v.size() * sizeof(V));
    if (dev->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, fvf, D3DPOOL_MANAGED, &vb, nullptr) !=
        D3D_OK)
        return nullptr;
    void* p = nullptr;
    vb->Lock(0, 0, &p, 0);
    std::memcpy(p, v.data(), bytes);
    vb->Unlock();
    return vb;
}

using Clock = std::chrono::steady_clock;

// The counters of a quads run: the frame's time per draw, and the time from the first draw
// call to the return of the last one per draw (the processor's share: submitting, without
// waiting for the rasteriser at the end of the frame).
void QuadCounters(benchmark::State& state, double submitSeconds) {
    // The library multiplies the value by the iterations, divides by the time and inverts the
    // result, giving seconds per draw. A frame of 4 ms over 2000 draws reads as 2 microseconds.
    state.counters["per_draw"] = benchmark::Counter(
        Quads, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    // The sum covers all iterations, so it is divided by the quads here and by the iterations in
    // the library: 0.3 s over 100 frames gives 1.5 microseconds per draw.
    state.counters["submit_per_draw"] =
        benchmark::Counter(submitSeconds / Quads, benchmark::Counter::kAvgIterations);
}

// One frame of the device shape; returns the seconds its draw calls took. Out of line so
// that a profiler can cut a run into frames (valgrind --tool=callgrind
// --dump-before='*QuadFrame*').
[[gnu::noinline]] double DeviceQuadFrame(IDirect3DDevice9* dev, IDirect3DTexture9* sprite,
                                         IDirect3DVertexBuffer9* vb, IDirect3DIndexBuffer9* ib,
                                         const BYTE* user, bool xyz, bool indexed) {
    // The stride follows xyz, so user and vb must hold vertices of that same shape.
    const UINT stride = xyz ? sizeof(XyzVertex) : sizeof(RhwVertex);
    const D3DMATRIX proj = QuadProjection(), worldMatrix = QuadWorld();
    dev->BeginScene();
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    BlendedTextureStates(dev);
    dev->SetTransform(D3DTS_PROJECTION, &proj);
    dev->SetTransform(D3DTS_WORLD, &worldMatrix);
    dev->SetTexture(0, sprite);
    dev->SetFVF(xyz ? XyzFvf : RhwFvf);
    // Clearing and setting states come before the clock starts, so they count in the frame's time
    // but not in the returned seconds. Binding the buffers of the indexed shape does count.
    auto start = Clock::now();
    if (indexed) {
        dev->SetStreamSource(0, vb, 0, stride);
        dev->SetIndices(ib);
        // Each call names its own four vertices and six indices: quad 3 uses vertices 12 to 15 and
        // indices 18 to 23.
        for (int i = 0; i < Quads; ++i)
            dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, UINT(i * 4), 4, UINT(i * 6), 2);
    } else {
        for (int i = 0; i < Quads; ++i)
            dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, user + std::size_t(i) * 4 * stride,
                                 stride);
    }
    // Read before Present and glFinish, so waiting for the rasteriser stays out of the submit
    // time.
    std::chrono::duration<double> submit = Clock::now() - start;
    dev->EndScene();
    dev->Present(nullptr, nullptr, nullptr, nullptr);
    glFinish();
    return submit.count();
}

void DeviceQuads(benchmark::State& state) {
    const bool xyz = state.range(0) != 0, indexed = state.range(1) != 0;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* dev = bench::MakeDevice(QuadWidth, QuadHeight, &d3d);
    if (!dev) {
        state.SkipWithError("no device");
        return;
    }
    IDirect3DTexture9* sprite = ManagedTexture(dev, QuadSize);
    // Both shapes are built, whichever is drawn. The vectors must outlive the loop, because user
    // points into one of them.
    auto rhw = QuadVertices<RhwVertex>();
    auto world = QuadVertices<XyzVertex>();
    auto indices = QuadIndices();
    IDirect3DVertexBuffer9* vb =
        xyz ? ManagedVertices(dev, world, XyzFvf) : ManagedVertices(dev, rhw, RhwFvf);
    IDirect3DIndexBuffer9* ib = nullptr;
    dev->CreateIndexBuffer(UINT(indices.size() * 2), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                           D3DPOOL_MANAGED, &ib, nullptr);
    void* p = nullptr;
    ib->Lock(0, 0, &p, 0);
    std::memcpy(p, indices.data(), indices.size() * 2);
    ib->Unlock();
    const BYTE* user = xyz ? reinterpret_cast<const BYTE*>(world.data())
                           : reinterpret_cast<const BYTE*>(rhw.data());
    double submit = 0;
    for (auto _ : state) submit += DeviceQuadFrame(dev, sprite, vb, ib, user, xyz, indexed);
    QuadCounters(state, submit);
    ib->Release();
    vb->Release();
    sprite->Release();
    dev->Release();
    d3d->Release();
}

// The transformed branch shifts x by c.w / screen.x, which is half a pixel after the division by
// w, where the other branch adds 0.5 before scaling. Both agree for quad 14's left edge: 94 / 1280
// * 2 - 1 = -0.853125, and from -6.5 the matrix gives -0.85390625, to which 1 / 1280 is added.
const char* BareQuadVertex = R"(#version 450 core
layout(location = 0) in vec4 pos;
layout(location = 1) in vec4 color;
layout(location = 2) in vec2 uv;
uniform vec2 screen;
uniform mat4 transform;
uniform bool transformed;
out vec4 vColor;
out vec2 vUv;
void main() {
  if (transformed) {
    vec4 c = transform * vec4(pos.xyz, 1.0);
    gl_Position = vec4(c.x + c.w / screen.x, -c.y - c.w / screen.y, c.z, c.w);
  } else {
    gl_Position = vec4((pos.xy + 0.5) / screen * vec2(2.0, -2.0) + vec2(-1.0, 1.0), 0.0, 1.0);
  }
  vColor = color;
  vUv = uv;
})";

// Draws with whatever is bound: BareGlQuads must first have set the program, vertex array,
// texture, framebuffer and blending.
[[gnu::noinline]] double BareQuadFrame(GLuint fbo, GLuint stream, const BYTE* user, bool xyz,
                                       bool indexed) {
    const std::size_t quadBytes = std::size_t(4) * (xyz ? sizeof(XyzVertex) : sizeof(RhwVertex));
    const float black[4] = {0, 0, 0, 1};
    glClearNamedFramebufferfv(fbo, GL_COLOR, 0, black);
    auto start = Clock::now();
    if (indexed) {
        // The last argument is a byte offset into the bound element buffer: six indices of two
        // bytes make 12 per quad.
        for (int i = 0; i < Quads; ++i)
            glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT,
                           reinterpret_cast<const void*>(std::uintptr_t(i) * 12));
    } else {
        for (int i = 0; i < Quads; ++i) {
            // A quad has the same offset in user memory and in the stream buffer, so its first
            // vertex is i * 4 in either shape. At most 2000 * 112 = 224,000 bytes are used.
            std::size_t offset = std::size_t(i) * quadBytes;
            glNamedBufferSubData(stream, GLintptr(offset), GLsizeiptr(quadBytes), user + offset);
            glDrawArrays(GL_TRIANGLE_STRIP, GLint(i * 4), 4);
        }
    }
    std::chrono::duration<double> submit = Clock::now() - start;
    glFinish();
    return submit.count();
}

void BareGlQuads(benchmark::State& state) {
    const bool xyz = state.range(0) != 0, indexed = state.range(1) != 0;
    auto context = bench::BareContext(state);
    if (!context) return;
    std::string error;
    GLuint target, fbo, stream, vertices, elements, program;
    bench::BareTarget(QuadWidth, QuadHeight, &target, &fbo);
    const GLuint texture = bench::BareTexture(QuadSize, QuadSize, Pixels(QuadSize));
    program = platform::d3d9::gl::LinkProgram(BareQuadVertex, BareFragment, &error);
    // The glUniform calls below act on the program in use, so this has to come first.
    glUseProgram(program);
    glUniform2f(glGetUniformLocation(program, "screen"), float(QuadWidth), float(QuadHeight));
    glUniform1i(glGetUniformLocation(program, "transformed"), xyz ? 1 : 0);
    const D3DMATRIX proj = QuadProjection(), worldMatrix = QuadWorld();
    D3DMATRIX wp{};  // world * projection, row vectors: GL reads it as its column-major transpose
    // Adds up into wp, which therefore has to start at zero. The world offset ends up in the
    // translation: wp.m[3][0] = 100 * 2 / 1280 - 1 = -0.84375.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 4; ++k) wp.m[r][c] += worldMatrix.m[r][k] * proj.m[k][c];
    glUniformMatrix4fv(glGetUniformLocation(program, "transform"), 1, GL_FALSE, &wp.m[0][0]);
    auto rhw = QuadVertices<RhwVertex>();
    auto world = QuadVertices<XyzVertex>();
    auto indices = QuadIndices();
    const GLsizei stride = xyz ? sizeof(XyzVertex) : sizeof(RhwVertex);
    const BYTE* user = xyz ? reinterpret_cast<const BYTE*>(world.data())
                           : reinterpret_cast<const BYTE*>(rhw.data());
    glCreateBuffers(1, &stream);
    glNamedBufferData(stream, 8 << 20, nullptr, GL_STREAM_DRAW);
    glCreateBuffers(1, &vertices);
    glNamedBufferData(vertices, GLsizeiptr(Quads) * 4 * stride, user, GL_STATIC_DRAW);
    glCreateBuffers(1, &elements);
    glNamedBufferData(elements, GLsizeiptr(indices.size() * 2), indices.data(), GL_STATIC_DRAW);
    // The array reads the filled static buffer for indexed draws, else the stream buffer that
    // BareQuadFrame fills quad by quad. Position size and colour offset follow the vertex shape.
    const GLuint vao =
        BareVertexArray(indexed ? vertices : stream, stride, xyz ? 3 : 4, xyz ? 12 : 16);
    glVertexArrayElementBuffer(vao, elements);
    BareBlendedTarget(fbo, QuadWidth, QuadHeight);
    glBindTextureUnit(0, texture);
    double submit = 0;
    for (auto _ : state) submit += BareQuadFrame(fbo, stream, user, xyz, indexed);
    QuadCounters(state, submit);
}

}  // namespace

// Wall-clock time is used because processor time of this thread would leave out the wait in
// glFinish.
BENCHMARK(DeviceFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BareGlFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
// Each device shape beside its bare GL twin.
static void QuadShapes(benchmark::internal::Benchmark* b) {
    // The names label the two arguments in the order in which the benchmarks read them, range(0)
    // and then range(1).
    b->ArgNames({"xyz", "indexed"})->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK(DeviceQuads)->Args({0, 0})->Apply(QuadShapes);
BENCHMARK(BareGlQuads)->Args({0, 0})->Apply(QuadShapes);
BENCHMARK(DeviceQuads)->Args({1, 0})->Apply(QuadShapes);
BENCHMARK(BareGlQuads)->Args({1, 0})->Apply(QuadShapes);
BENCHMARK(DeviceQuads)->Args({0, 1})->Apply(QuadShapes);
BENCHMARK(BareGlQuads)->Args({0, 1})->Apply(QuadShapes);
BENCHMARK(DeviceQuads)->Args({1, 1})->Apply(QuadShapes);
BENCHMARK(BareGlQuads)->Args({1, 1})->Apply(QuadShapes);
