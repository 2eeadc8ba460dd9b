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

#include "benchmarks/particles/controls/control_bench.h"
#include "benchmarks/player/effect_bench.h"
#include "particles/controls/KVI_FieldPtclSys.h"
#include "particles/controls/KVI_ImetterGeom.h"
#include "particles/controls/KVI_ParticlePathCtrl.h"
#include "particles/controls/KVI_ParticleSystemMech.h"
#include "particles/controls/KVI_ParticleTracer.h"
#include "particles/controls/ParticleRoutines.h"
#include "player/KVI_DocResManagerTmp.h"

namespace {

using control_bench::GivePicture;
using control_bench::RunAgainstBare;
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

// A field of 2000 spots over the view, half of them lit, twinkles of 2 s drifting up.
void BM_FieldFrame(benchmark::State& state) {
    effect_bench::Player player;
    if (!player.OpenPlain(state)) return;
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
    if (!player.OpenPlain(state)) return;
    Trails made;
    GivePicture(player, made.params);
    GivePicture(player, made.tracer.params);
    RunAgainstBare(state, player, made, 9);
}
BENCHMARK(BM_TrailFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

// One sprite 256 pixels wide walking across the middle of the view.
void BM_SingleObjectPathFrame(benchmark::State& state) {
    effect_bench::Player player;
    if (!player.OpenPlain(state)) return;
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
