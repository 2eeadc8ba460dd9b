// The field of twinkles, the trail emitter and the single-object path at 1280x720: each control
// updated and drawn through the layer over its picture, beside a bare-GL frame doing the same
// work in the same iterations: the picture drawn over the whole target, then as many textured,
// alpha-blended quads as the control drew, rewritten on the processor and uploaded each frame.
// Counters: "frame/bare" (the ratio), "frame_ms", "bare_ms", "quads".
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <functional>
#include <vector>

#include "benchmarks/player/effect_bench.h"
#include "particles/controls/KVI_FieldPtclSys.h"
#include "particles/controls/KVI_ImetterGeom.h"
#include "particles/controls/KVI_ParticlePathCtrl.h"
#include "particles/controls/KVI_ParticleSystemMech.h"
#include "particles/controls/KVI_ParticleTracer.h"
#include "particles/controls/ParticleRoutines.h"
#include "player/KVI_DocResManagerTmp.h"

namespace {

using Clock = std::chrono::steady_clock;
using bench::Milliseconds;
using effect_bench::H;
using effect_bench::W;

// Sources born in the view at 10 a second living 5 s and drifting, each leaving a trail of
// particles of a second's life at 20 a second: 50 sources and about 1000 trail particles.
class Trails final : public KVI_ParticleSystemCtrl {
public:
    Trails() {
        area.area.SetRect(float(W), float(H), D3DXVECTOR3(W / 2.0f, H / 2.0f, 0));
        rate.rate.SetValue(50u);
        params.size.value = 24;
        tracer.params.size.value = 12;
        tracer.life.SetValue(100u);
        tracer.radius.SetValue(1000u);
        tracer.spread.SetValue(75u);
        tracer.counter.rate.SetValue(100u);
    }
    KVI_ParticleSystemCtrl* Clone() const override { return new Trails(*this); }
    void BindRenderObject(KVI_ParticleSystemMech* mech) override {
        KVI_ParticleSystemCtrl::BindRenderObject(mech);
        mech->SetLayerCount(2);
        tracer.params.LoadPictureTextures();
        tracer.params.LoadEffects();
    }
    RoutineParticleList EmitParticles(float dt) override {
        RoutineParticleList born = area.Emit(rate.Count(dt));
        for (ParticleHolder& p : born) {
            p->AddRoutine(RoutineHolder(new IPR_Kinematic()), false);
            params.InitParticle(p, RoutineHolder(new IPR_ConstantAge(5.0f)));
            p->velocity = D3DXVECTOR3(40, -20, 0);
            particles.Append(p);
        }
        return born;
    }
    void Update(float t) override {
        const float step = AdvanceSpeedClock(speed, t);
        params.AdvanceClocks(t);
        tracer.params.AdvanceClocks(t);
        Step(step);
        tracer.Trace(particles, 1.0f, step);
        if (!renderObject) return;
        params.WriteQuads(particles, *renderObject, float(params.size.value), 0);
        tracer.params.WriteQuads(tracer.trail, *renderObject, float(tracer.params.size.value), 1);
    }
    void Render(VX_ABRender* renderer, int&) override {
        if (!renderObject) return;
        tracer.params.Draw(*renderObject, 1, *renderer);
        params.Draw(*renderObject, 0, *renderer);
    }

    KVI_RectImitter area;
    KVI_EvenImitter rate;
    KVI_ParticleTracer tracer;
};

const char* QuadVertex = R"(#version 450 core
layout(location = 0) in vec3 pos;
layout(location = 1) in vec4 colour;
layout(location = 2) in vec2 uv;
out vec4 vColour; out vec2 vUv;
void main() {
    gl_Position = vec4(pos.x / 640.0 - 1.0, 1.0 - pos.y / 360.0, 0.0, 1.0);
    vColour = colour; vUv = uv;
})";
const char* QuadFragment = R"(#version 450 core
in vec4 vColour; in vec2 vUv; uniform sampler2D tex; out vec4 outColor;
void main() { outColor = texture(tex, vUv) * vColour; })";

struct Vertex {
    float x, y, z;
    unsigned char rgba[4];
    float u, v;
};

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
void GivePicture(effect_bench::Player& player, ParticleSysParams& block) {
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
void RunAgainstBare(benchmark::State& state, effect_bench::Player& player, KVI_ParticleSystemCtrl& made,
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

// A field of 2000 spots over the view, half of them lit, twinkles of 2 s drifting up.
void BM_FieldFrame(benchmark::State& state) {
    effect_bench::Player player;
    if (!player.Open(std::make_unique<VX_2D_Light>())) {
        state.SkipWithError("no device");
        return;
    }
    KVI_FieldPtclSys made;
    std::vector<D3DXVECTOR3> spots;
    for (int i = 0; i < 2000; ++i) spots.emplace_back(float((i * 37) % W), float((i * 53) % H), 0.0f);
    made.spots.SetPositions(spots);
    made.fill.SetValue(50u);
    made.life.SetValue(200u);
    made.motion.value = 90;
    made.motion.Update();
    made.motion.halfWidth.value = 30;
    made.drift.SetValue(10u);
    made.params.size.value = 24;
    made.params.colours.transparency.SetValue(30u);
    GivePicture(player, made.params);
    RunAgainstBare(state, player, made, 12);
}
BENCHMARK(BM_FieldFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

// 50 drifting sources, each leaving about 20 trail particles.
void BM_TrailFrame(benchmark::State& state) {
    effect_bench::Player player;
    if (!player.Open(std::make_unique<VX_2D_Light>())) {
        state.SkipWithError("no device");
        return;
    }
    Trails made;
    GivePicture(player, made.params);
    GivePicture(player, made.tracer.params);
    RunAgainstBare(state, player, made, 9);
}
BENCHMARK(BM_TrailFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

// One sprite 256 pixels wide walking across the middle of the view.
void BM_SingleObjectPathFrame(benchmark::State& state) {
    effect_bench::Player player;
    if (!player.Open(std::make_unique<VX_2D_Light>())) {
        state.SkipWithError("no device");
        return;
    }
    KVI_SigleObjectPath made;
    for (float x : {200.0f, 1080.0f}) {
        auto* p = new DX_SmartPnt();
        p->value = D3DXVECTOR3(x, 360, 0);
        made.path.points.push_back(VX_SafePtr<DX_SmartPnt>(p));
    }
    made.pathSpeed.SetValue(100u);  // 10 pixels a frame
    made.orientation.value = KVI_SigleObjectPath::MirrorGoingLeft;
    made.params.size.value = 400;
    GivePicture(player, made.params);
    RunAgainstBare(state, player, made, 128);
}
BENCHMARK(BM_SingleObjectPathFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

}  // namespace
