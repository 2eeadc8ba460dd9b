// The bare GL reference of every particle and sprite benchmark: N textured, coloured quads
// (24-byte vertices of position, BGRA colour and texture coordinates, as the player's quads are;
// 16-bit indices while they address every vertex), moved and written on the processor every
// frame, uploaded whole and drawn in one alpha-blended pass into a 1280x720 target. Options:
// the quads' size, the region centred in the view they lie in (the whole view, or where the
// measured object draws its quads: a tree's spray, a system's spot) spread over it or each held
// wholly inside it, the layer's picture drawn over the target first (as the player's frame draws
// it before its objects), and a context and target of its own or the caller's context and
// framebuffer.
#pragma once

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "benchmarks/player/effect_bench.h"

namespace bare_quads {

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

struct Options {
    // The quads' size in pixels (a height of 0: the width).
    float width = 24.0f, height = 0.0f;
    // The size of the region, centred in the view, the quads lie in (0: the view's).
    float regionWidth = 0.0f, regionHeight = 0.0f;
    // Each quad held wholly inside the region (as a system keeps its object in the view),
    // else their centres spread over all of it.
    bool inside = false;
    // The layer's picture (1024x768) drawn over the target first, clearing it.
    bool picture = false;
    // A context and 1280x720 target of its own (Frame), else the caller's current context,
    // drawn into the framebuffer given to Draw.
    bool ownContext = false;
};

class BareQuads {
public:
    struct Vertex {
        float x, y, z;
        std::uint32_t colour;
        float u, v;
    };

    // count quads as the options say; false without a context or a program.
    bool Make(unsigned int quadCount, const Options& options = {}) {
        opts = options;
        if (opts.height <= 0.0f) opts.height = opts.width;
        if (opts.regionWidth <= 0.0f) opts.regionWidth = float(W);
        if (opts.regionHeight <= 0.0f) opts.regionHeight = float(H);
        count = quadCount;
        std::string error;
        if (opts.ownContext) {
            context = platform::d3d9::gl::CreateOffscreenContext(&error);
            if (!context || !context->MakeCurrent()) return false;
            bench::BareTarget(W, H, &colour, &fbo);
        }
        program = platform::d3d9::gl::LinkProgram(QuadVertex, QuadFragment, &error);
        if (!program) return false;
        texture = bench::BareTexture(32, 32, bench::RampPixels(32, 32));
        if (opts.picture) {
            copy = platform::d3d9::gl::LinkProgram(effect_bench::BareVertex,
                                                   effect_bench::BareFragment, &error);
            if (!copy) return false;
            picture = bench::BareTexture(
                effect_bench::PictureW, effect_bench::PictureH,
                bench::RampPixels(effect_bench::PictureW, effect_bench::PictureH));
            unitQuad = bench::BareUnitQuad(&unitBuffer);
        }
        // The range of the quads' centres: the whole region, or where a quad stays in it.
        const float marginX = opts.inside ? std::min(opts.width, opts.regionWidth) * 0.5f : 0.0f;
        const float marginY = opts.inside ? std::min(opts.height, opts.regionHeight) * 0.5f : 0.0f;
        regionTop = (float(H) - opts.regionHeight) * 0.5f;
        regionBottom = regionTop + opts.regionHeight;
        left = (float(W) - opts.regionWidth) * 0.5f + marginX;
        top = regionTop + marginY;
        const unsigned int spanX = std::max(1u, unsigned(opts.regionWidth - 2.0f * marginX));
        const unsigned int spanY = std::max(1u, unsigned(opts.regionHeight - 2.0f * marginY));
        bottom = top + float(spanY - 1);
        positions.resize(count);
        for (unsigned int i = 0; i < count; ++i)
            positions[i] = {left + float((i * 37) % spanX), top + float((i * 91) % spanY)};
        vertices.resize(std::size_t(count) * 4);
        if (count == 0) return true;
        glCreateBuffers(1, &vbo);
        glCreateBuffers(1, &ibo);
        glNamedBufferData(vbo, GLsizeiptr(vertices.size() * sizeof(Vertex)), nullptr,
                          GL_STREAM_DRAW);
        shortIndices = vertices.size() <= 65536;
        if (shortIndices)
            UploadIndices<std::uint16_t>();
        else
            UploadIndices<std::uint32_t>();
        vao = bench::BareQuadArray(vbo, ibo, sizeof(Vertex));
        return true;
    }

    // Into framebuffer on the current context: the picture when asked, then every quad moved
    // down by the frame's step (back to the top once it has left the region, or where it would
    // leave it when held inside), its four vertices written, all uploaded and drawn blended.
    void Draw(GLuint framebuffer, float step) {
        if (opts.picture) {
            const float black[4] = {0, 0, 0, 1};
            glBindVertexArray(unitQuad);
            bench::BarePass(framebuffer, W, H, copy, picture, black);
        }
        if (count == 0) return;
        for (unsigned int i = 0; i < count; ++i) {
            auto& p = positions[i];
            p.second += step * 100.0f;
            if (opts.inside) {
                if (p.second > bottom) p.second = top;
            } else if (p.second - opts.height * 0.5f > regionBottom) {
                p.second = regionTop - opts.height * 0.5f + 1.0f;
            }
            const float l = p.first - opts.width * 0.5f, r = p.first + opts.width * 0.5f;
            const float t = p.second - opts.height * 0.5f, b = p.second + opts.height * 0.5f;
            Vertex* v = &vertices[std::size_t(4 * i)];
            v[0] = {l, b, 0, 0xFFFFFFFFu, 0, 1};
            v[1] = {l, t, 0, 0xFFFFFFFFu, 0, 0};
            v[2] = {r, b, 0, 0xFFFFFFFFu, 1, 1};
            v[3] = {r, t, 0, 0xFFFFFFFFu, 1, 0};
        }
        glNamedBufferSubData(vbo, 0, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data());
        DrawAgain(framebuffer);
    }
    // The quads as last uploaded, drawn blended once more into framebuffer (a second pass
    // over the same vertices, as a glow draws its quads again).
    void DrawAgain(GLuint framebuffer) {
        if (count == 0) return;
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glViewport(0, 0, W, H);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glUseProgram(program);
        glBindTextureUnit(0, texture);
        glBindVertexArray(vao);
        glDrawElements(GL_TRIANGLES, GLsizei(count * 6),
                       shortIndices ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT, nullptr);
        glDisable(GL_BLEND);
    }
    // With a context of its own: made current, its target cleared (unless the picture covers
    // it), Draw into it, and the frame finished.
    void Frame(float step) {
        context->MakeCurrent();
        if (!opts.picture) {
            const float black[4] = {0, 0, 0, 1};
            glClearNamedFramebufferfv(fbo, GL_COLOR, 0, black);
        }
        Draw(fbo, step);
        glFinish();
    }

    // On the caller's context, that context must be current here.
    ~BareQuads() {
        if (opts.ownContext && (!context || !context->MakeCurrent())) return;
        glDeleteProgram(program);
        glDeleteProgram(copy);
        glDeleteTextures(1, &texture);
        glDeleteTextures(1, &picture);
        glDeleteBuffers(1, &unitBuffer);
        glDeleteVertexArrays(1, &unitQuad);
        glDeleteBuffers(1, &vbo);
        glDeleteBuffers(1, &ibo);
        glDeleteVertexArrays(1, &vao);
        glDeleteFramebuffers(1, &fbo);
        glDeleteTextures(1, &colour);
    }

    std::unique_ptr<platform::d3d9::gl::Context> context;
    // The own target (0 on the caller's context).
    GLuint colour = 0, fbo = 0;

private:
    template <class Index>
    void UploadIndices() {
        std::vector<Index> indices;
        indices.reserve(std::size_t(count) * 6);
        for (unsigned int q = 0; q < count; ++q)
            for (unsigned int k : {0u, 1u, 2u, 2u, 1u, 3u}) indices.push_back(Index(4 * q + k));
        glNamedBufferData(ibo, GLsizeiptr(indices.size() * sizeof(Index)), indices.data(),
                          GL_STATIC_DRAW);
    }

    Options opts;
    GLuint program = 0, texture = 0, copy = 0, picture = 0, unitQuad = 0, unitBuffer = 0, vao = 0,
           vbo = 0, ibo = 0;
    unsigned int count = 0;
    bool shortIndices = true;
    float left = 0.0f, top = 0.0f, bottom = 0.0f, regionTop = 0.0f, regionBottom = 0.0f;
    std::vector<std::pair<float, float>> positions;
    std::vector<Vertex> vertices;
};

}  // namespace bare_quads
