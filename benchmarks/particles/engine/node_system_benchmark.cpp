// A node system of 10,000 live particles on the layer at 1280x720: the slide's frame with the
// system, the frame without it, and the system's processor part (its update: emission, motion
// and the quad writer), each beside bare GL drawing the layer's picture and the same 10,000
// textured, blended quads of the picture node's size, moved and written on the processor and
// uploaded every frame, in the same run. Counters: "frame/bare" (the frame with the system over
// that bare frame), "system/bare" (what the system adds to the frame over it), "update/bare",
// "bare_ms".
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "benchmarks/bare_quads.h"
#include "benchmarks/heap_blocks.h"
#include "benchmarks/player/effect_bench.h"
#include "particles/engine/KVI_PtclSysNode_Picture.h"
#include "particles/engine/KVI_PtclSysPhys_Groups.h"
#include "particles/engine/KVI_PtclSysPhys_Source.h"
#include "particles/engine/KVI_PtclSys_Constructor.h"
#include "player/KVI_TextureSRC.h"

namespace {

using Clock = std::chrono::steady_clock;
using bench::Milliseconds;

constexpr int Side = 100;  // 100 emitter particles, each with 100 picture particles

KVI_PtclSysNode_Emitter* Group(KVI_PtclSysNode_Emitter* node, unsigned count) {
    auto* group = new KVI_PtclSysPhys_ConstPntGroup();
    group->count.AssignValue(count);
    node->physics = VX_SafePtr<KVI_PtclSysPhys_Points>(group);
    return node;
}

void NodeSystemFrame(benchmark::State& state) {
    effect_bench::Player player;
    if (!player.OpenPlain(state)) return;
    // The system: root at the centre, an emitter of 100 particles, a picture node of 100 each.
    KVI_PtclSys_Constructor system;
    system.root->physics->position.SetValue(D3DXVECTOR3(640, 360, 0));
    auto* emitter = Group(new KVI_PtclSysNode_Emitter(), Side);
    emitter->parentNode = system.root.Get();
    system.root->children.value.push_back(NodeHolder(emitter));
    auto* picture = new KVI_PtclSysNode_Picture();
    Group(picture, Side);
    picture->size.SetValue(8u);
    picture->colour.colours.value = {0x000000FFu};
    auto* source = new KVI_SoftCircleTex();
    const VX_ImageFileLink link(u"sprite.png");
    source->links = {link};
    picture->texture.SetValue(VX_SafePtr<KVI_TextureSRC>(source));
    player.Show(link, player.tile, 64, 64);
    picture->parentNode = emitter;
    emitter->children.value.push_back(NodeHolder(picture));
    player.objects.push_back(VX_SafePtr<KVI_RenderObj>(system.CreateRenderObject()));
    if (picture->physics->particles.size() != std::size_t(Side * Side) || !picture->effect) {
        state.SkipWithError("the system did not build");
        return;
    }

    effect_bench::BarePasses bare;
    if (!bare.Ready(state, false, "no bare context")) return;
    bare_quads::BareQuads quads;
    // Every picture particle sits on its emitter particle, and those on the root: the bare quads
    // are all held on the centre too.
    bare_quads::Options look;
    look.width = look.regionWidth = look.regionHeight = 8.0f;
    look.inside = true;
    look.picture = true;
    if (!quads.Make(unsigned(Side * Side), look)) {
        state.SkipWithError("no bare quad program");
        return;
    }
    // Bare: the picture pass, then the quads moved, written, uploaded and drawn blended.
    auto bareQuads = [&] {
        bare.context->MakeCurrent();
        quads.Draw(bare.fbo, 0.016f);
        glFinish();
    };

    double with = 0, without = 0, bareMs = 0, update = 0;
    float t = 0.0f;
    KVI_RenderObj& object = *player.objects.back();
    for (auto _ : state) {
        t += 0.016f;
        auto t0 = Clock::now();
        player.Frame(true, t);
        auto t1 = Clock::now();
        player.Frame(false, t);
        auto t2 = Clock::now();
        bareQuads();
        auto t3 = Clock::now();
        object.Update(t + 0.008f);
        auto t4 = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        with += Milliseconds(t1 - t0);
        without += Milliseconds(t2 - t1);
        bareMs += Milliseconds(t3 - t2);
        update += Milliseconds(t4 - t3);
    }
    if (state.iterations() == 0 || bareMs <= 0) return;
    state.counters["frame/bare"] = with / bareMs;
    state.counters["system/bare"] = (with - without) / bareMs;
    state.counters["update/bare"] = update / bareMs;
    state.counters["bare_ms"] = bareMs / double(state.iterations());
    bare.context->MakeCurrent();
}

// Births: 100 parents each streaming 10 particles a second that live 1 s under an emitter node
// with two effects (so each birth gets its particle, its transforms and the effects' clones).
// The heap blocks taken per birth over steady steps, once the first second has filled the
// system and every structure has reached its size.
void NodeSystemBirths(benchmark::State& state) {
    KVI_PtclSys_Constructor system;
    auto* parents = Group(new KVI_PtclSysNode_Emitter(), Side);
    parents->parentNode = system.root.Get();
    system.root->children.value.push_back(NodeHolder(parents));
    auto* stream = new KVI_PtclSysNode_Emitter();
    auto* source = new KVI_PtclSysPhys_Source();
    stream->physics = VX_SafePtr<KVI_PtclSysPhys_Points>(source);
    for (int i = 0; i < 2; ++i)
        stream->effects.value.push_back(
            EffectHolder(new KVI_PtclSysEffect<KVI_PtclSysEffect_Rotation>()));
    stream->parentNode = parents;
    parents->children.value.push_back(NodeHolder(stream));
    system.root->Reset();
    system.root->SpawnFor(nullptr);
    if (source->records.size() != std::size_t(Side)) {
        state.SkipWithError("the system did not build");
        return;
    }
    // One step of the streaming node as its Emit makes it, counting the particles made.
    constexpr float Step = 0.016f;
    auto step = [&] {
        system.root->physics->Advance(Step, Step);
        parents->physics->Advance(Step, Step);
        const ParticleList made = source->Advance(Step, Step);
        for (const ParticleHolder& p : made) stream->AttachEffects(*p);
        return made.size();
    };
    for (int i = 0; i < 180; ++i) step();
    std::uint64_t births = 0, taken = 0;
    double ms = 0;
    for (auto _ : state) {
        const std::uint64_t before = heap_blocks::taken.load();
        const auto t0 = Clock::now();
        births += step();
        const auto t1 = Clock::now();
        taken += heap_blocks::taken.load() - before;
        ms += Milliseconds(t1 - t0);
    }
    if (births == 0) return;
    state.counters["births"] = double(births);
    state.counters["live"] = double(source->particles.size());
    state.counters["blocks/birth"] = double(taken) / double(births);
    state.counters["step_ms"] = ms / double(state.iterations());
}

}  // namespace

BENCHMARK(NodeSystemBirths)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(NodeSystemFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);
