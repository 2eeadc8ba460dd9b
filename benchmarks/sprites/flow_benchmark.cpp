// Flow sprites at 1280x720: the layer's frame with 10,000 sprites of a flow system (motion,
// side rules and vertex fill on the processor, one draw) against bare GL drawing the same
// 10,000 textured, coloured quads over the same picture in the same run, their vertices moved
// and written on the processor every frame as well. Counters: "fx/needed" is the player's
// frame over the bare frame with the quads; "fx/pass" over one bare full-screen pass.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstring>
#include <vector>

#include "benchmarks/player/effect_bench.h"
#include "sprites/SpriteArrayRenderObj.h"
#include "sprites/VX_FlowConstructor.h"

namespace {

using effect_bench::H;
using effect_bench::W;

constexpr unsigned int Count = 10000;
constexpr float Size = 24.0f;

const char* QuadVertex = R"(#version 450 core
layout(location = 0) in vec3 pos;
layout(location = 1) in vec4 colour;
layout(location = 2) in vec2 uv;
out vec4 vColour; out vec2 vUv;
void main() {
    gl_Position = vec4(pos.x / 1280.0 * 2.0 - 1.0, 1.0 - pos.y / 720.0 * 2.0, 0.0, 1.0);
    vColour = colour.bgra; vUv = uv;
})";
const char* QuadFragment = R"(#version 450 core
in vec4 vColour; in vec2 vUv; uniform sampler2D tex; out vec4 outColor;
void main() { outColor = texture(tex, vUv) * vColour; })";

// The same quads in bare GL: position, BGRA colour and texture coordinates (24 bytes), 16-bit
// indices, one blended draw.
struct BareQuads {
    struct Vertex {
        float x, y, z;
        std::uint32_t colour;
        float u, v;
    };
    bool Make() {
        std::string error;
        program = platform::d3d9::gl::LinkProgram(QuadVertex, QuadFragment, &error);
        if (!program) return false;
        texture = bench::BareTexture(32, 32, bench::RampPixels(32, 32));
        glCreateVertexArrays(1, &vao);
        glCreateBuffers(1, &vbo);
        glCreateBuffers(1, &ibo);
        glNamedBufferData(vbo, GLsizeiptr(Count * 4 * sizeof(Vertex)), nullptr, GL_STREAM_DRAW);
        std::vector<std::uint16_t> indices;
        for (std::uint16_t j = 0; j < Count; ++j) {
            const std::uint16_t b = std::uint16_t(4 * j);
            for (std::uint16_t k :
                 {b, std::uint16_t(b + 1), std::uint16_t(b + 2), std::uint16_t(b + 2),
                  std::uint16_t(b + 1), std::uint16_t(b + 3)})
                indices.push_back(k);
        }
        glNamedBufferData(ibo, GLsizeiptr(indices.size() * 2), indices.data(), GL_STATIC_DRAW);
        glVertexArrayVertexBuffer(vao, 0, vbo, 0, sizeof(Vertex));
        glVertexArrayElementBuffer(vao, ibo);
        glVertexArrayAttribFormat(vao, 0, 3, GL_FLOAT, GL_FALSE, 0);
        glVertexArrayAttribFormat(vao, 1, 4, GL_UNSIGNED_BYTE, GL_TRUE, 12);
        glVertexArrayAttribFormat(vao, 2, 2, GL_FLOAT, GL_FALSE, 16);
        for (GLuint a = 0; a < 3; ++a) {
            glVertexArrayAttribBinding(vao, a, 0);
            glEnableVertexArrayAttrib(vao, a);
        }
        positions.resize(Count);
        for (unsigned int i = 0; i < Count; ++i)
            positions[i] = {float((i * 37) % W), float((i * 91) % H)};
        vertices.resize(Count * 4);
        return true;
    }
    // Moves every quad down by the frame's step (wrapping at the bottom), writes its four
    // vertices and draws them all over the framebuffer.
    void Draw(GLuint framebuffer, float step) {
        for (unsigned int i = 0; i < Count; ++i) {
            auto& p = positions[i];
            p.second += step * 100.0f;
            if (p.second - Size * 0.5f > float(H)) p.second = -Size * 0.5f + 1.0f;
            const float l = p.first - Size * 0.5f, r = p.first + Size * 0.5f;
            const float t = p.second - Size * 0.5f, b = p.second + Size * 0.5f;
            Vertex* v = &vertices[4 * i];
            v[0] = {l, b, 0, 0xFFFFFFFFu, 0, 1};
            v[1] = {l, t, 0, 0xFFFFFFFFu, 0, 0};
            v[2] = {r, b, 0, 0xFFFFFFFFu, 1, 1};
            v[3] = {r, t, 0, 0xFFFFFFFFu, 1, 0};
        }
        glNamedBufferSubData(vbo, 0, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data());
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glViewport(0, 0, W, H);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glUseProgram(program);
        glBindTextureUnit(0, texture);
        glBindVertexArray(vao);
        glDrawElements(GL_TRIANGLES, GLsizei(Count * 6), GL_UNSIGNED_SHORT, nullptr);
        glDisable(GL_BLEND);
    }
    ~BareQuads() {
        glDeleteProgram(program);
        glDeleteTextures(1, &texture);
        glDeleteBuffers(1, &vbo);
        glDeleteBuffers(1, &ibo);
        glDeleteVertexArrays(1, &vao);
    }

    GLuint program = 0, texture = 0, vao = 0, vbo = 0, ibo = 0;
    std::vector<std::pair<float, float>> positions;
    std::vector<Vertex> vertices;
};

void BM_FlowSprites(benchmark::State& state) {
    effect_bench::Player player;
    if (!player.Open(std::make_unique<VX_2D_Light>())) {
        state.SkipWithError("no device");
        return;
    }
    VX_FlowConstructor flow;
    flow.spriteCount.value = Count;
    flow.spriteSize.value = unsigned(Size);
    flow.direction.SetValue(270u);
    flow.speed = 100.0f;
    flow.swayAmplitude.SetValue(5u);
    flow.swayFrequency.SetValue(4u);
    flow.image.Assign(u"flake.png", 1);
    IDirect3DTexture9* flake = player.Texture(32, 32);
    player.Show(flow.image, flake, 32, 32);
    flake->Release();
    player.objects.push_back(VX_SafePtr<KVI_RenderObj>(flow.CreateRenderObject()));

    effect_bench::BarePasses bare;
    BareQuads quads;
    if (!bare.Make(false) || !quads.Make()) {
        state.SkipWithError("no bare GL context");
        return;
    }
    effect_bench::RunEffectFrames(state, player, bare, true, [&](effect_bench::BarePasses& b) {
        b.Pass(b.fbo, W, H, b.picture, true);
        quads.Draw(b.fbo, 0.016f);
    });
    state.counters["sprites"] = Count;
}
BENCHMARK(BM_FlowSprites)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
