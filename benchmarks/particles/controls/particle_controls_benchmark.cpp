// The particle controls' frame at 1280x720: a control of N particles (a steady population of
// textured, alpha-blended quads born in the view and drifting, each with the standard set-up)
// updated and drawn through the layer, beside a bare-GL frame of the same N quads rewritten
// into a buffer and drawn with one blended textured pass in the same iterations. Counters:
// "frame/bare" (the ratio), "frame_ms", "bare_ms", and for the start "prewarm_ms" (making the
// render object with the effect already in the document: binding and the 5 s pre-warm, 51 steps)
// and "first_frame_ms" (that and the first frame), timed once per case.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <vector>

#include "benchmarks/particles/controls/bare_quads.h"
#include "benchmarks/player/effect_bench.h"
#include "particles/controls/KVI_ImetterGeom.h"
#include "particles/controls/KVI_ParticleSystemCtrl.h"
#include "particles/controls/KVI_ParticleSystemMech.h"
#include "particles/controls/ParticleRoutines.h"
#include "player/KVI_DocResManagerTmp.h"

namespace {

using Clock = std::chrono::steady_clock;
using bench::Milliseconds;
using effect_bench::H;
using effect_bench::W;

// Particles of 5 s life born in the whole view at N / 5 per second, drifting.
class Drift final : public KVI_ParticleSystemCtrl {
public:
    explicit Drift(int population) {
        area.area.SetRect(float(W), float(H), D3DXVECTOR3(W / 2.0f, H / 2.0f, 0));
        rate.rate.SetValue(unsigned(population));  // raw * 0.2 per second, 5 s of life
        params.size.value = 24;
        params.colours.transparency.SetValue(30u);
    }
    KVI_ParticleSystemCtrl* Clone() const override { return new Drift(*this); }
    void BindRenderObject(KVI_ParticleSystemMech* mech) override {
        KVI_ParticleSystemCtrl::BindRenderObject(mech);
        mech->SetLayerCount(1);
    }
    RoutineParticleList EmitParticles(float dt) override {
        RoutineParticleList born = area.Emit(rate.Count(dt));
        for (ParticleHolder& p : born) {
            p->AddRoutine(RoutineHolder(new IPR_Kinematic()), false);
            params.InitParticle(p, RoutineHolder(new IPR_ConstantAge(5.0f)));
            p->velocity = D3DXVECTOR3(20, -10, 0);
            particles.Append(p);
        }
        return born;
    }

    KVI_RectImitter area;
    KVI_EvenImitter rate;
};

void BM_ParticleControlFrame(benchmark::State& state) {
    const int population = int(state.range(0));
    effect_bench::Player player;
    if (!player.Open(std::make_unique<VX_2D_Light>())) {
        state.SkipWithError("no device");
        return;
    }
    Drift made(population);
    VX_NamedFileLinkData pictures;
    pictures.links.emplace_back(u"Q:\\dot.png", 1);
    made.params.pictures.value = pictures;
    TextureFrames& frames = player.document.textureFramesByLink[LinkKey(pictures.links[0])];
    frames.textures.emplace_back();
    frames.textures.back().Attach(
        bench::ManagedTexture(player.device, 16, 16, bench::NoisePixels(16, 16, 0xC0)));
    frames.delays = {0.1f};

    // A first render object compiles the effect into the document's cache, as the first control
    // of a scene does; the one timed binds and pre-warms as every further control.
    delete made.CreateRenderObject();
    const auto s0 = Clock::now();
    player.objects.push_back(VX_SafePtr<KVI_RenderObj>(made.CreateRenderObject()));
    const auto s1 = Clock::now();
    player.Frame(true, 0.016f);
    const double firstFrame = Milliseconds(Clock::now() - s0);
    const double preWarm = Milliseconds(s1 - s0);
    auto* mech = static_cast<KVI_ParticleSystemMech*>(player.objects.back().Get());

    bare_quads::BareQuads bare;
    if (!bare.Make(population)) {
        state.SkipWithError("no bare context");
        return;
    }
    double frameMs = 0, bareMs = 0;
    float t = 0.016f;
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
    state.counters["first_frame_ms"] = firstFrame;
    state.counters["prewarm_ms"] = preWarm;
    state.counters["quads"] = double(mech->QuadCount(0));
}
BENCHMARK(BM_ParticleControlFrame)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

}  // namespace
