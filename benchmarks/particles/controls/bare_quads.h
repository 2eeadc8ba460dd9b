// Bare GL beside the particle controls' benchmarks: N textured, coloured quads rewritten on the
// processor every frame, uploaded whole and drawn in one alpha-blended pass into a 1280x720
// target of its own context; with `withPicture`, the layer's picture drawn over the target first,
// as the player's frame does.
#pragma once

#include <epoxy/gl.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "benchmarks/player/effect_bench.h"

namespace bare_quads {

using effect_bench::H;
using effect_bench::W;

// Takes positions in pixels with y downwards and maps them to clip space: (0, 0) gives (-1, 1),
// the top left corner, and (640, 360) gives (0, 0), the centre of a 1280x720 target.
inline const char* const QuadVertex = R"(#version 450 core
layout(location = 0) in vec3 pos;
layout(location = 1) in vec4 colour;
layout(location = 2) in vec2 uv;
out vec4 vColour; out vec2 vUv;
void main() {
    gl_Position = vec4(pos.x / 640.0 - 1.0, 1.0 - pos.y / 360.0, 0.0, 1.0);
    vColour = colour; vUv = uv;
})";
inline const char* const QuadFragment = R"(#version 450 core
in vec4 vColour; in vec2 vUv; uniform sampler2D tex; out vec4 outColor;
void main() { outColor = texture(tex, vUv) * vColour; })";

// One corner as it lies in the vertex buffer, in the order of the shader's inputs: 12 bytes of
// position, 4 of colour, 8 of texture coordinates. Its size is handed to the vertex array as the
// stride, so a change here must be matched there and in the shader.
struct Vertex {
    float x, y, z;
    unsigned char rgba[4];
    float u, v;
};

// N quads of the given half size rewritten on the processor each frame, uploaded whole and
// drawn in one blended pass (after the picture, when asked); with none, only the picture.
struct BareQuads {
    // Makes the context current, then builds every GL object in it. Frame uses the context
    // unchecked, so it may run only after this has returned true.
    bool Make(int n, bool withPicture = false, float halfSize = 12) {
        std::string error;
        context = platform::d3d9::gl::CreateOffscreenContext(&error);
        if (!context || !context->MakeCurrent()) return false;
        bench::BareTarget(W, H, &colour, &fbo);
        texture = bench::BareTexture(16, 16, bench::NoisePixels(16, 16, 0xC0));
        program = platform::d3d9::gl::LinkProgram(QuadVertex, QuadFragment, &error);
        if (!program) return false;
        if (withPicture) {
            copy = platform::d3d9::gl::LinkProgram(effect_bench::BareVertex,
                                                   effect_bench::BareFragment, &error);
            if (!copy) return false;
            picture = bench::BareTexture(effect_bench::PictureW, effect_bench::PictureH,
                                         bench::RampPixels(effect_bench::PictureW, effect_bench::PictureH));
            unitQuad = bench::BareUnitQuad(&unitBuffer);
        }
        vertices.resize(std::size_t(4 * n));
        std::vector<GLuint> indices;
        // Two triangles a quad, sharing the edge between corners 1 and 2: quad 1 gets 4, 5, 6 and
        // 6, 5, 7. The indices never change, so they are uploaded once.
        for (int q = 0; q < n; ++q)
            for (int k : {0, 1, 2, 2, 1, 3}) indices.push_back(GLuint(4 * q + k));
        glCreateBuffers(1, &vbo);
        glCreateBuffers(1, &ibo);
        // At least one vertex and one index of storage, so that n = 0 still leaves both buffers
        // allocated.
        glNamedBufferData(vbo, GLsizeiptr(std::max<std::size_t>(1, vertices.size()) * sizeof(Vertex)),
                          nullptr, GL_STATIC_DRAW);
        glNamedBufferData(ibo, GLsizeiptr(std::max<std::size_t>(1, indices.size()) * 4),
                          indices.data(), GL_STATIC_DRAW);
        vao = bench::BareQuadArray(vbo, ibo, sizeof(Vertex));
        count = n;
        half = halfSize;
        return true;
    }
    void Frame(float t) {
        context->MakeCurrent();
        for (int q = 0; q < count; ++q) {
            // Spreads the quads by remainders, then drifts them right and up with t: quad 40
            // starts at (200, 680) and at t = 0.5 stands at (210, 675). The drift comes after the
            // remainder, so it does not wrap at the edges.
            const float x = float((q * 37) % W) + t * 20, y = float((q * 53) % H) - t * 10;
            // Corners run bottom left, top left, bottom right, top right on the screen, the order
            // the indices count on.
            const float dx[4] = {-half, -half, half, half}, dy[4] = {half, -half, half, -half};
            for (int k = 0; k < 4; ++k) {
                Vertex& v = vertices[std::size_t(4 * q + k)];
                v = {x + dx[k], y + dy[k], 0, {255, 255, 255, 178}, dx[k] > 0 ? 1.0f : 0.0f,
                     dy[k] > 0 ? 1.0f : 0.0f};
            }
        }
        const float black[4] = {0, 0, 0, 1};
        // Both branches must leave fbo bound with the full viewport, since the quads below set
        // neither. The clear addresses fbo by name and binds nothing, hence the explicit bind in
        // the second branch.
        if (copy) {
            glBindVertexArray(unitQuad);
            bench::BarePass(fbo, W, H, copy, picture, black);
        } else {
            glBindFramebuffer(GL_FRAMEBUFFER, fbo);
            glViewport(0, 0, W, H);
            glClearNamedFramebufferfv(fbo, GL_COLOR, 0, black);
        }
        if (count > 0) {
            glNamedBufferSubData(vbo, 0, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data());
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glUseProgram(program);
            glBindTextureUnit(0, texture);
            glBindVertexArray(vao);
            glDrawElements(GL_TRIANGLES, 6 * count, GL_UNSIGNED_INT, nullptr);
            // Blending is left off so that the next frame's picture is not blended into the
            // target.
            glDisable(GL_BLEND);
        }
        // Waits for the GPU, so a clock read around the call covers the drawing and not just its
        // submission.
        glFinish();
    }
    // Also serves a Make that stopped half way: names still 0 are ignored by the GL delete calls.
    // The context must be current here, and it outlives this body because members are destroyed
    // after it.
    ~BareQuads() {
        if (!context || !context->MakeCurrent()) return;
        glDeleteProgram(program);
        if (copy) glDeleteProgram(copy);
        glDeleteTextures(1, &picture);
        glDeleteBuffers(1, &unitBuffer);
        glDeleteVertexArrays(1, &unitQuad);
        glDeleteBuffers(1, &vbo);
        glDeleteBuffers(1, &ibo);
        glDeleteVertexArrays(1, &vao);
        glDeleteTextures(1, &texture);
        glDeleteFramebuffers(1, &fbo);
        glDeleteTextures(1, &colour);
    }

    std::unique_ptr<platform::d3d9::gl::Context> context;
    std::vector<Vertex> vertices;
    GLuint colour = 0, fbo = 0, texture = 0, program = 0, vao = 0, vbo = 0, ibo = 0, copy = 0,
           picture = 0, unitQuad = 0, unitBuffer = 0;
    int count = 0;
    float half = 12;
};

}  // namespace bare_quads
