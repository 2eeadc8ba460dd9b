// Bare GL beside the particle-engine benchmarks: n textured quads tinted red, laid out once in a
// static buffer, drawn blended after the picture pass of the bare frame, as the engine's frame
// draws its picture and then its particles' quads.
#pragma once

#include <epoxy/gl.h>

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "benchmarks/player/effect_bench.h"

namespace static_quads {

inline const char* const QuadVertex = R"(#version 450 core
layout(location = 0) in vec2 pos;
layout(location = 1) in vec2 uv;
out vec2 vUv;
void main() { gl_Position = vec4(pos / vec2(640.0, -360.0) + vec2(-1.0, 1.0), 0.0, 1.0); vUv = uv; })";
inline const char* const QuadFragment = R"(#version 450 core
in vec2 vUv; uniform sampler2D tex; out vec4 outColor;
void main() { outColor = texture(tex, vUv) * vec4(1.0, 0.0, 0.0, 1.0); })";

// Made and drawn on the bare frame's context, which must be current.
struct StaticQuads {
    // n quads of side `size` pixels, quad i centred at centre(i).
    bool Make(std::size_t n, float size, const std::function<std::pair<float, float>(std::size_t)>& centre) {
        std::string error;
        program = platform::d3d9::gl::LinkProgram(QuadVertex, QuadFragment, &error);
        sprite = bench::BareTexture(64, 64, bench::RampPixels(64, 64));
        std::vector<float> vertices;
        const float h = size / 2;
        for (std::size_t i = 0; i < n; ++i) {
            const auto [x, y] = centre(i);
            const float quad[6][4] = {{x - h, y + h, 0, 1}, {x - h, y - h, 0, 0},
                                      {x + h, y + h, 1, 1}, {x + h, y + h, 1, 1},
                                      {x - h, y - h, 0, 0}, {x + h, y - h, 1, 0}};
            for (const auto& v : quad) vertices.insert(vertices.end(), v, v + 4);
        }
        count = GLsizei(vertices.size() / 4);
        glCreateBuffers(1, &vbo);
        glNamedBufferData(vbo, GLsizeiptr(vertices.size() * sizeof(float)), vertices.data(),
                          GL_STATIC_DRAW);
        vao = bench::BarePositionUvArray(vbo);
        return program != 0;
    }
    // The picture pass over the bare target, then the quads blended over it.
    void Draw(effect_bench::BarePasses& bare) {
        glBindVertexArray(bare.vao);
        bare.Pass(bare.fbo, effect_bench::W, effect_bench::H, bare.picture, true);
        glBindVertexArray(vao);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glUseProgram(program);
        glBindTextureUnit(0, sprite);
        glDrawArrays(GL_TRIANGLES, 0, count);
        glDisable(GL_BLEND);
    }
    ~StaticQuads() {
        glDeleteBuffers(1, &vbo);
        glDeleteVertexArrays(1, &vao);
        glDeleteTextures(1, &sprite);
        glDeleteProgram(program);
    }
    GLuint program = 0, sprite = 0, vao = 0, vbo = 0;
    GLsizei count = 0;
};

}  // namespace static_quads
