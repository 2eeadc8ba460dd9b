// The particle tree preset and the party balloon on the layer at 1280x720: a tree whose stem
// sprays about 2,000 particles out of the centre, each with a leaf quad (plain, glowing, or a
// balloon lit by two light maps), in the slide's frame with and without the tree, beside one
// bare GL full-screen pass and the bare passes the frame needs (the picture, then the same
// number of textured, blended quads of the leaf's size, moved and written on the processor and
// uploaded every frame; for the glow, those quads drawn again and the three full-screen passes
// of the blur and the glow), measured in the same run: "fx/needed" is the frame over that bare
// frame.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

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
    // A glowing leaf's frame also draws its quads into the glow surface (here at the picture's
    // size, quality 0), blurs it in two passes and lays the glow over the frame: the bare frame
    // draws the quads a second time and three more full-screen passes.
    const bool glow = row == Row::GlowingQuads;
    effect_bench::RunEffectFrames(state, player, bare, true, [&](effect_bench::BarePasses& b) {
        bareQuads.Draw(b.fbo, 0.016f);
        if (!glow) return;
        bareQuads.DrawAgain(b.fbo);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        for (int pass = 0; pass < 3; ++pass)
            b.Pass(b.fbo, effect_bench::W, effect_bench::H, b.picture, false);
        glDisable(GL_BLEND);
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
