// The particle tree preset and the party balloon on the layer at 1280x720: a tree whose stem
// sprays about 2,000 particles out of the centre, each with a leaf quad (plain, glowing, or a
// balloon lit by two light maps), in the slide's frame with and without the tree, beside one
// bare GL full-screen pass and the bare passes the frame needs (the picture, then the same
// number of textured, blended quads of the leaf's size, moved and written on the processor and
// uploaded every frame; for the glow, the passes the leaf's glow surface draws: those quads into
// a target of the glow's size, its two passes of the same 13-tap Gaussian blur and the blurred
// target added over the frame), measured in the same run: "fx/needed" is the frame over that
// bare frame.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <string>
#include <vector>

#include "benchmarks/bare_quads.h"
#include "benchmarks/player/effect_bench.h"
#include "particles/engine/KVI_PSGeometry_Direct.h"
#include "particles/engine/KVI_PSGeometry_Emitter.h"
#include "particles/engine/KVI_PartyBalloon.h"
#include "particles/engine/KVI_PtclSysPreset.h"
#include "player/KVI_TextureSRC.h"

namespace {

enum class Row { Quads, GlowingQuads, Balloons };

constexpr unsigned PerSecond = 1000;  // stem particles a second, living 2 s
constexpr float QuadSize = 16.0f;

// The blur of the glow surface: 13 taps along one axis, Gaussian weights of sigma 2.
const char* const BlurFragment = R"(#version 450 core
in vec2 vUv; uniform sampler2D tex; uniform vec2 texel; out vec4 outColor;
const int Radius = 6;
const float Sigma = 2.0;
void main() {
    vec4 sum = vec4(0.0);
    float total = 0.0;
    for (int i = -Radius; i <= Radius; ++i) {
        float w = exp(-float(i * i) / (2.0 * Sigma * Sigma));
        sum += w * texture(tex, vUv + float(i) * texel);
        total += w;
    }
    outColor = sum / total;
})";

// The glow's passes in bare GL: the quads drawn again into A (cleared), blurred from A into B
// and back, A added over the frame.
struct BareGlow {
    bool Make(GLsizei width, GLsizei height) {
        w = width;
        h = height;
        bench::BareTarget(w, h, &a, &aFbo);
        bench::BareTarget(w, h, &b, &bFbo);
        bench::LinearFilter(a);
        // The blur reads its texels unfiltered, as the glow surface's sampler does; the glow is
        // laid over the frame filtered.
        glCreateSamplers(1, &unfiltered);
        glSamplerParameteri(unfiltered, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glSamplerParameteri(unfiltered, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glSamplerParameteri(unfiltered, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glSamplerParameteri(unfiltered, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        std::string error;
        blur = platform::d3d9::gl::LinkProgram(effect_bench::BareVertex, BlurFragment, &error);
        return blur != 0;
    }
    void Draw(bare_quads::BareQuads& quads, effect_bench::BarePasses& bare) {
        const float clear[4] = {0, 0, 0, 0};
        glClearNamedFramebufferfv(aFbo, GL_COLOR, 0, clear);
        quads.DrawAgain(aFbo);
        glBindVertexArray(bare.vao);
        const GLint texel = glGetUniformLocation(blur, "texel");
        glBindSampler(0, unfiltered);
        glProgramUniform2f(blur, texel, 0.0f, 1.0f / float(h));
        bench::BarePass(bFbo, w, h, blur, a, nullptr);
        glProgramUniform2f(blur, texel, 1.0f / float(w), 0.0f);
        bench::BarePass(aFbo, w, h, blur, b, nullptr);
        glBindSampler(0, 0);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        bare.Pass(bare.fbo, effect_bench::W, effect_bench::H, a, false);
        glDisable(GL_BLEND);
    }
    ~BareGlow() {
        glDeleteSamplers(1, &unfiltered);
        bench::DeleteBare(blur, {}, {}, {a, b}, {aFbo, bFbo});
    }
    GLsizei w = 0, h = 0;
    GLuint a = 0, b = 0, aFbo = 0, bFbo = 0, blur = 0, unfiltered = 0;
};

// The frame sets of a leaf: one 64 x 64 texture each.
void GiveFrames(effect_bench::Player& player, KVI_PSTree_Leaf& leaf, int sets) {
    leaf.texture.frameSets.clear();
    for (int i = 0; i < sets; ++i) {
        IDirect3DTexture9* tex = player.OwnedTexture(64, 64, bench::RampPixels(64, 64));
        TextureFrames frames;
        tex->AddRef();
        frames.textures.emplace_back();
        frames.textures.back().Attach(tex);
        frames.delays.push_back(0.0f);
        frames.imageWidth = frames.imageHeight = frames.textureWidth = frames.textureHeight = 64;
        leaf.texture.frameSets.push_back(std::move(frames));
    }
}

void TreeFrame(benchmark::State& state, Row row) {
    effect_bench::Player player;
    if (!player.OpenPlain(state)) return;
    KVI_PtclSysPreset preset;
    preset.keepGuid = true;
    preset.position.value = D3DXVECTOR3(640, 360, 0);
    auto* stem = new KVI_PSTree_Stem();
    auto* spray = new KVI_PSGeomEmit_Sector();
    spray->count.AssignValue(PerSecond);
    spray->lifetime.value = 2.0f;
    spray->sector.halfWidth.AssignValue(180u);
    spray->speed.SetValue(100u);
    stem->geometry = VX_SafePtr<KVI_PtclSys_Geometry>(spray);
    KVI_PSTree_Leaf* leaf = row == Row::Balloons ? new KVI_PartyBalloon() : new KVI_PSTree_Leaf();
    leaf->geometry = VX_SafePtr<KVI_PtclSys_Geometry>(new KVI_PSGeometry_Point());
    leaf->size.AssignValue(unsigned(QuadSize));
    leaf->colour.colours.value = {0x000000FFu, 0x000000FFu};
    leaf->texture.SetValue(VX_SafePtr<KVI_TextureSRC>(new KVI_SoftCircleTex()));
    if (row == Row::GlowingQuads) {
        leaf->glowMode.AssignValue(1);
        leaf->glowColour.AssignValue(0x0000FF00ul);
        leaf->glowBrightness.SetValue(50u);
    }
    if (row == Row::Balloons) {
        auto* balloon = static_cast<KVI_PartyBalloon*>(leaf);
        balloon->lightMap1.SetValue(40u);
        balloon->lightMap2.SetValue(20u);
    }
    stem->children.value.push_back(VX_SafePtr<KVI_PSTree_Node>(leaf));
    preset.children.value.push_back(VX_SafePtr<KVI_PSTree_Node>(stem));
    player.objects.push_back(VX_SafePtr<KVI_RenderObj>(preset.CreateRenderObject()));
    GiveFrames(player, *leaf, row == Row::Balloons ? 3 : 1);
    auto* tree = static_cast<KVI_PtclSys_Mesh*>(player.objects.back().Get());
    if (!tree->root->effect) {
        state.SkipWithError("the tree has no effect");
        return;
    }
    // Three seconds of the tree's life first: the spray at its steady count.
    float t = 0.0f;
    for (int i = 0; i < 180; ++i) tree->Update(t += 1.0f / 60.0f);
    const std::size_t quads = leaf->geometry->particles.size();
    if (quads < PerSecond) {
        state.SkipWithError("the tree did not grow");
        return;
    }

    effect_bench::BarePasses bare;
    if (!bare.Ready(state, false, "no bare context")) return;
    // The spray's leaves fly at most 200 pixels out of the centre in their 2 s; the bare quads
    // are held in that square.
    bare_quads::BareQuads bareQuads;
    bare_quads::Options look;
    look.width = QuadSize;
    look.regionWidth = look.regionHeight = 400.0f;
    look.inside = true;
    look.picture = true;
    if (!bareQuads.Make(unsigned(quads), look)) {
        state.SkipWithError("no bare quad program");
        return;
    }
    // A glowing leaf's frame also draws its quads into the glow surface (its blur size:
    // quality 0), blurs it in two passes and lays the glow over the frame: the bare frame does
    // the same passes with the same blur.
    const bool glow = row == Row::GlowingQuads;
    BareGlow bareGlow;
    if (glow && !bareGlow.Make(GLsizei(leaf->glowSurface.blurWidth),
                               GLsizei(leaf->glowSurface.blurHeight))) {
        state.SkipWithError("no bare blur program");
        return;
    }
    effect_bench::RunEffectFrames(state, player, bare, true, [&](effect_bench::BarePasses& b) {
        bareQuads.Draw(b.fbo, 0.016f);
        if (glow) bareGlow.Draw(bareQuads, b);
    });
    state.counters["quads"] = double(quads);
    bare.context->MakeCurrent();
}

}  // namespace

BENCHMARK_CAPTURE(TreeFrame, preset_quads, Row::Quads)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(60);
BENCHMARK_CAPTURE(TreeFrame, preset_glowing_quads, Row::GlowingQuads)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(60);
BENCHMARK_CAPTURE(TreeFrame, balloons, Row::Balloons)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(60);
