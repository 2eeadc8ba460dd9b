// The frame of a particle control at 1280x720 beside bare GL doing the same work in the same
// iterations: the picture drawn over the whole target, then as many textured, alpha-blended
// quads as the control drew, rewritten on the processor and uploaded each frame. Counters:
// "frame/bare" (the ratio), "frame_ms", "bare_ms", "quads".
#pragma once

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "benchmarks/particles/controls/bare_quads.h"
#include "benchmarks/player/effect_bench.h"
#include "particles/controls/KVI_ParticleSystemCtrl.h"
#include "particles/controls/KVI_ParticleSystemMech.h"
#include "player/KVI_DocResManagerTmp.h"

namespace control_bench {

using Clock = std::chrono::steady_clock;
using bench::Milliseconds;
using effect_bench::H;
using effect_bench::W;

using bare_quads::QuadFragment;
using bare_quads::QuadVertex;
using bare_quads::Vertex;

// The picture over the whole target, then n quads of the given half size rewritten each frame
// and drawn in one blended pass.
struct BareFrame {
    bool Make(int n, float halfSize) {
        std::string error;
        context = platform::d3d9::gl::CreateOffscreenContext(&error);
        if (!context || !context->MakeCurrent()) return false;
        bench::BareTarget(W, H, &colour, &fbo);
        picture = bench::BareTexture(effect_bench::PictureW, effect_bench::PictureH,
                                     bench::RampPixels(effect_bench::PictureW, effect_bench::PictureH));
        texture = bench::BareTexture(16, 16, bench::NoisePixels(16, 16, 0xC0));
        pictureProgram = platform::d3d9::gl::LinkProgram(effect_bench::BareVertex, effect_bench::BareFragment, &error);
        program = platform::d3d9::gl::LinkProgram(QuadVertex, QuadFragment, &error);
        if (!program || !pictureProgram) return false;
        unitVao = bench::BareUnitQuad(&unitVbo);
        vertices.resize(std::size_t(4 * n));
        std::vector<GLuint> indices;
        for (int q = 0; q < n; ++q)
            for (int k : {0, 1, 2, 2, 1, 3}) indices.push_back(GLuint(4 * q + k));
        glCreateVertexArrays(1, &vao);
        glCreateBuffers(1, &vbo);
        glCreateBuffers(1, &ibo);
        glNamedBufferData(vbo, GLsizeiptr(std::max<std::size_t>(1, vertices.size()) * sizeof(Vertex)), nullptr, GL_STATIC_DRAW);
        glNamedBufferData(ibo, GLsizeiptr(std::max<std::size_t>(1, indices.size()) * 4), indices.data(), GL_STATIC_DRAW);
        glVertexArrayVertexBuffer(vao, 0, vbo, 0, sizeof(Vertex));
        glVertexArrayElementBuffer(vao, ibo);
        glVertexArrayAttribFormat(vao, 0, 3, GL_FLOAT, GL_FALSE, 0);
        glVertexArrayAttribFormat(vao, 1, 4, GL_UNSIGNED_BYTE, GL_TRUE, 12);
        glVertexArrayAttribFormat(vao, 2, 2, GL_FLOAT, GL_FALSE, 16);
        for (GLuint a = 0; a < 3; ++a) {
            glVertexArrayAttribBinding(vao, a, 0);
            glEnableVertexArrayAttrib(vao, a);
        }
        count = n;
        half = halfSize;
        return true;
    }
    void Frame(float t) {
        context->MakeCurrent();
        const float black[4] = {0, 0, 0, 1};
        glBindVertexArray(unitVao);
        bench::BarePass(fbo, W, H, pictureProgram, picture, black);
        for (int q = 0; q < count; ++q) {
            const float x = float((q * 37) % W) + t * 20, y = float((q * 53) % H) - t * 10;
            const float dx[4] = {-half, -half, half, half}, dy[4] = {half, -half, half, -half};
            for (int k = 0; k < 4; ++k) {
                Vertex& v = vertices[std::size_t(4 * q + k)];
                v = {x + dx[k], y + dy[k], 0, {255, 255, 255, 178}, dx[k] > 0 ? 1.0f : 0.0f,
                     dy[k] > 0 ? 1.0f : 0.0f};
            }
        }
        if (count > 0) {
            glNamedBufferSubData(vbo, 0, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data());
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glUseProgram(program);
            glBindTextureUnit(0, texture);
            glBindVertexArray(vao);
            glDrawElements(GL_TRIANGLES, 6 * count, GL_UNSIGNED_INT, nullptr);
            glDisable(GL_BLEND);
        }
        glFinish();
    }
    ~BareFrame() {
        if (!context || !context->MakeCurrent()) return;
        glDeleteProgram(program);
        glDeleteProgram(pictureProgram);
        glDeleteBuffers(1, &vbo);
        glDeleteBuffers(1, &ibo);
        glDeleteBuffers(1, &unitVbo);
        glDeleteVertexArrays(1, &vao);
        glDeleteVertexArrays(1, &unitVao);
        glDeleteTextures(1, &texture);
        glDeleteTextures(1, &picture);
        glDeleteFramebuffers(1, &fbo);
        glDeleteTextures(1, &colour);
    }

    std::unique_ptr<platform::d3d9::gl::Context> context;
    std::vector<Vertex> vertices;
    GLuint colour = 0, fbo = 0, picture = 0, texture = 0, program = 0, pictureProgram = 0, vao = 0,
           vbo = 0, ibo = 0, unitVao = 0, unitVbo = 0;
    int count = 0;
    float half = 0;
};

// The control's picture (64 x 64 noise) under its link in the player's document.
inline void GivePicture(effect_bench::Player& player, ParticleSysParams& block) {
    VX_NamedFileLinkData pictures;
    pictures.links.emplace_back(u"Q:\\dot.png", 1);
    block.pictures.value = pictures;
    TextureFrames& frames = player.document.textureFramesByLink[LinkKey(pictures.links[0])];
    if (frames.textures.empty()) {
        frames.textures.emplace_back();
        frames.textures.back().Attach(
            bench::ManagedTexture(player.device, 64, 64, bench::NoisePixels(64, 64, 0xC0)));
        frames.delays = {0.1f};
        frames.imageWidth = frames.imageHeight = frames.textureWidth = frames.textureHeight = 64;
    }
}

// Times the player's frame with the control against the bare frame of as many quads as the
// control drew in its first frames, and of the given half size.
inline void RunAgainstBare(benchmark::State& state, effect_bench::Player& player, KVI_ParticleSystemCtrl& made,
                    float halfSize) {
    player.objects.push_back(VX_SafePtr<KVI_RenderObj>(made.CreateRenderObject()));
    auto* mech = static_cast<KVI_ParticleSystemMech*>(player.objects.back().Get());
    float t = 0;
    // Two seconds first: the trails and fields reach their steady populations.
    for (int i = 0; i < 120; ++i) player.Frame(true, t += 0.016f);
    std::uint32_t quads = 0;
    for (std::uint8_t l = 0; l < mech->LayerCount(); ++l) quads += mech->QuadCount(l);
    BareFrame bare;
    if (!bare.Make(int(quads), halfSize)) {
        state.SkipWithError("no bare context");
        return;
    }
    double frameMs = 0, bareMs = 0;
    for (auto _ : state) {
        t += 0.016f;
        const auto t0 = Clock::now();
        player.Frame(true, t);
        const auto t1 = Clock::now();
        bare.Frame(t);
        const auto t2 = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        frameMs += Milliseconds(t1 - t0);
        bareMs += Milliseconds(t2 - t1);
    }
    if (state.iterations() == 0 || bareMs <= 0) return;
    state.counters["frame/bare"] = frameMs / bareMs;
    state.counters["frame_ms"] = frameMs / double(state.iterations());
    state.counters["bare_ms"] = bareMs / double(state.iterations());
    state.counters["quads"] = double(quads);
}

}  // namespace control_bench
