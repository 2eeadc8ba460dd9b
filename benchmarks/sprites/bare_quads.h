// The sprite benchmarks' bare reference: textured, coloured quads in bare GL (position, BGRA
// colour and texture coordinates, 16-bit indices, one blended draw), moved and written on the
// processor every frame, as a sprite system's are, spread over the view or held inside it.
#pragma once

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "benchmarks/player/effect_bench.h"

namespace sprite_bench {

using effect_bench::H;
using effect_bench::W;

inline const char* const QuadVertex = R"(#version 450 core
layout(location = 0) in vec3 pos;
layout(location = 1) in vec4 colour;
layout(location = 2) in vec2 uv;
out vec4 vColour; out vec2 vUv;
void main() {
    gl_Position = vec4(pos.x / 1280.0 * 2.0 - 1.0, 1.0 - pos.y / 720.0 * 2.0, 0.0, 1.0);
    vColour = colour.bgra; vUv = uv;
})";
inline const char* const QuadFragment = R"(#version 450 core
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
    // count quads of width x height pixels, spread over the view; with inside, each held
    // wholly in it (as a system keeps its object in the middle, or beams over its height).
    bool Make(unsigned int quadCount, float width, float height, bool inside = false) {
        count = quadCount;
        quadWidth = width;
        quadHeight = height;
        // The range of the quads' centres: the whole view, or where the quad stays in it.
        left = inside ? std::min(width * 0.5f, float(W) * 0.5f) : 0.0f;
        top = inside ? std::min(height * 0.5f, float(H) * 0.5f) : 0.0f;
        const unsigned int spanX = std::max(1u, unsigned(float(W) - 2.0f * left));
        const unsigned int spanY = std::max(1u, unsigned(float(H) - 2.0f * top));
        bottom = top + float(spanY - 1);
        std::string error;
        program = platform::d3d9::gl::LinkProgram(QuadVertex, QuadFragment, &error);
        if (!program) return false;
        texture = bench::BareTexture(32, 32, bench::RampPixels(32, 32));
        glCreateBuffers(1, &vbo);
        glCreateBuffers(1, &ibo);
        glNamedBufferData(vbo, GLsizeiptr(count * 4 * sizeof(Vertex)), nullptr, GL_STREAM_DRAW);
        std::vector<std::uint16_t> indices;
        for (std::uint16_t j = 0; j < count; ++j) {
            const std::uint16_t b = std::uint16_t(4 * j);
            for (std::uint16_t k :
                 {b, std::uint16_t(b + 1), std::uint16_t(b + 2), std::uint16_t(b + 2),
                  std::uint16_t(b + 1), std::uint16_t(b + 3)})
                indices.push_back(k);
        }
        glNamedBufferData(ibo, GLsizeiptr(indices.size() * 2), indices.data(), GL_STATIC_DRAW);
        vao = bench::BareQuadArray(vbo, ibo, sizeof(Vertex));
        positions.resize(count);
        for (unsigned int i = 0; i < count; ++i)
            positions[i] = {left + float((i * 37) % spanX), top + float((i * 91) % spanY)};
        wrapInside = inside;
        vertices.resize(count * 4);
        return true;
    }
    // Moves every quad down by the frame's step (wrapping at the bottom, or where it would
    // leave the view when held inside), writes its four vertices and draws them all over the
    // framebuffer.
    void Draw(GLuint framebuffer, float step) {
        for (unsigned int i = 0; i < count; ++i) {
            auto& p = positions[i];
            p.second += step * 100.0f;
            if (wrapInside) {
                if (p.second > bottom) p.second = top;
            } else if (p.second - quadHeight * 0.5f > float(H)) {
                p.second = -quadHeight * 0.5f + 1.0f;
            }
            const float l = p.first - quadWidth * 0.5f, r = p.first + quadWidth * 0.5f;
            const float t = p.second - quadHeight * 0.5f, b = p.second + quadHeight * 0.5f;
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
        glDrawElements(GL_TRIANGLES, GLsizei(count * 6), GL_UNSIGNED_SHORT, nullptr);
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
    unsigned int count = 0;
    float quadWidth = 0.0f, quadHeight = 0.0f;
    float left = 0.0f, top = 0.0f, bottom = 0.0f;
    bool wrapInside = false;
    std::vector<std::pair<float, float>> positions;
    std::vector<Vertex> vertices;
};

}  // namespace sprite_bench
