// The particle controls' frame at 1280x720, beside a bare-GL frame of the same number of quads
// (the picture drawn over the target, then the quads rewritten into a buffer and drawn with one
// blended textured pass) in the same iterations.
// - Drift: a control of N particles (a steady population of textured, alpha-blended quads born
//   in the view and drifting, each with the standard set-up); for its start also "prewarm_ms"
//   (making the render object with the effect already in the document: binding and the 5 s
//   pre-warm, 51 steps) and "first_frame_ms" (that and the first frame), timed once per case.
// - System: each particle system and each preset read from a record as a scene stores it, with
//   the population its stored values give (rate x life, or the burst's count), run until that
//   population is steady before the timed frames.
// Counters: "frame/bare" (the ratio), "frame_ms", "bare_ms", "quads" (the population drawn), and
// the heap allocations in the player's frames (counted by this program's operator new):
// "allocs/frame", "births/frame" (allocations of one particle) and "allocs/birth". Allocations
// that grew with the population would show as allocs/frame near "quads"; steady, a frame
// allocates only for the particles born in it.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

#include "benchmarks/bare_quads.h"
#include "benchmarks/heap_blocks.h"
#include "benchmarks/player/effect_bench.h"
#include "particles/controls/KVI_ImetterGeom.h"
#include "particles/controls/KVI_ParticleSystemCtrl.h"
#include "particles/controls/KVI_ParticleSystemMech.h"
#include "particles/controls/ParticlePresets.h"
#include "particles/controls/ParticleRoutines.h"
#include "player/KVI_DocResManagerTmp.h"
#include "scene/VX_IOF_Archive.h"
#include "tools/scene_objects/control_systems.h"

namespace {

using Clock = std::chrono::steady_clock;
using bench::Milliseconds;
using effect_bench::H;
using effect_bench::W;
using bare_quads::BareQuads;

// Blocks the size of one particle are counted apart: a birth each.
const bool watchingParticles = (heap_blocks::watchedSize = sizeof(RoutineParticle), true);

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

// The bare frame's look: 24-pixel quads spread over the view after the picture, on a context
// of its own.
bare_quads::Options PictureFirst() {
    bare_quads::Options look;
    look.picture = true;
    look.ownContext = true;
    return look;
}

// Times the player's frames against the bare quads' frames of the same count in the same
// iterations, from the clock at *t; counts the allocations in the player's frames.
void TimeFrames(benchmark::State& state, effect_bench::Player& player, BareQuads& bare,
                KVI_ParticleSystemMech& mech, float* t) {
    double frameMs = 0, bareMs = 0;
    std::uint64_t allocated = 0, births = 0;
    for (auto _ : state) {
        *t += 0.016f;
        const std::uint64_t a0 = heap_blocks::taken.load(), p0 = heap_blocks::watched.load();
        const auto t0 = Clock::now();
        player.Frame(true, *t);
        const auto t1 = Clock::now();
        allocated += heap_blocks::taken.load() - a0;
        births += heap_blocks::watched.load() - p0;
        bare.Frame(0.016f);
        const auto t2 = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        frameMs += Milliseconds(t1 - t0);
        bareMs += Milliseconds(t2 - t1);
    }
    if (state.iterations() == 0 || bareMs <= 0) return;
    const double frames = double(state.iterations());
    state.counters["frame/bare"] = frameMs / bareMs;
    state.counters["frame_ms"] = frameMs / frames;
    state.counters["bare_ms"] = bareMs / frames;
    state.counters["quads"] = double(mech.QuadCount(0));
    state.counters["allocs/frame"] = double(allocated) / frames;
    state.counters["births/frame"] = double(births) / frames;
    if (births > 0) state.counters["allocs/birth"] = double(allocated) / double(births);
}

void BM_ParticleControlFrame(benchmark::State& state) {
    const int population = int(state.range(0));
    effect_bench::Player player;
    if (!player.OpenPlain(state)) return;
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

    BareQuads bare;
    if (!bare.Make(unsigned(population), PictureFirst())) {
        state.SkipWithError("no bare context");
        return;
    }
    float t = 0.016f;
    TimeFrames(state, player, bare, *mech, &t);
    state.counters["first_frame_ms"] = firstFrame;
    state.counters["prewarm_ms"] = preWarm;
}
BENCHMARK(BM_ParticleControlFrame)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

namespace so = tools::scene_objects;
using tools::ArchiveWriter;

// The particle block every system row stores: 16-pixel particles of the resource module's
// picture, in the default colours, a fifth transparent.
so::ParticleBlockFields Block() {
    so::ParticleBlockFields block;
    block.pictures = {{u"common_res.dll", 271}};
    block.size = 16;
    block.transparencyRaw = 20;
    return block;
}

// From the middle of the view at 40 a second over the range (range / 40 s of life): a burst of
// count particles, or the sector of a fountain.
so::BurstFields Jet(std::uint32_t count, std::uint32_t span, std::uint32_t range) {
    so::BurstFields f;
    f.position[0] = W / 2.0f, f.position[1] = H / 2.0f;
    f.burstCount = count, f.speedRaw = 10, f.range = range, f.span = span;
    return f;
}

// A splash over the whole view at 40 a second in every direction (life in hundredths); a spray
// of 4 s from a sector round the middle, upwards.
so::SplashFields Splash(std::uint32_t count, std::uint32_t lifeRaw) {
    so::SplashFields f;
    const float quad[12] = {0, 0, 0, 0, float(H), 0, float(W), 0, 0, float(W), float(H), 0};
    std::copy(std::begin(quad), std::end(quad), f.quad);
    f.count = count, f.lifeRaw = lifeRaw, f.motionHalfWidth = 180, f.speedRaw = 40;
    return f;
}
so::SplashFields Spray() {
    so::SplashFields f = Splash(0, 400);
    f.sectorPosition[0] = W / 2.0f, f.sectorPosition[1] = H / 2.0f;
    f.emitterMode = 1, f.sectorRadius = 100, f.sectorSpan = 360;
    f.motionAngle = 90, f.motionHalfWidth = 30;
    return f;
}

// Four arms from the middle spiralling out to a radius of 300 at 60 a second (5 s of life).
so::VortexFields Vortex(std::uint32_t rateRaw) {
    so::VortexFields f;
    f.rateRaw = rateRaw;
    f.position[0] = W / 2.0f, f.position[1] = H / 2.0f;
    f.radialRaw = 30, f.angularRaw = 80, f.armCount = 4, f.armSpan = 20, f.spinRaw = 20;
    f.radius = 300;
    return f;
}

// From the left edge of the view to the right at 300 a second, 4 s of life.
so::StreamFields Stream(std::uint32_t rateRaw) {
    so::StreamFields f;
    f.rateRaw = rateRaw;
    const float quad[12] = {0, 0, 0, float(W), 0, 0, 0, float(H), 0, float(W), float(H), 0};
    std::copy(std::begin(quad), std::end(quad), f.quad);
    f.lifeRaw = 400, f.speedRaw = 150, f.jitterRaw = 20, f.spreadRaw = 30;
    return f;
}

// A rate of 500 particles a second (raw units of 0.2).
constexpr std::uint32_t Rate = 2500;

struct SystemRow {
    const char* name;
    tools::ObjectWriter record;
};

std::vector<SystemRow> SystemRows() {
    const so::ParticleBlockFields block = Block();
    const auto fountain = [=](ArchiveWriter& w) { so::FountainSection(w, Rate, Jet(0, 40, 200), block); };
    const auto spray = [=](ArchiveWriter& w) { so::SpraySection(w, Rate, Spray(), block); };
    const auto stream = [=](ArchiveWriter& w) { so::StreamSection(w, Stream(Rate), block); };
    const auto words = [](std::vector<std::uint32_t> u) {
        return [u](ArchiveWriter& w) { for (std::uint32_t v : u) w.UInt(v); };
    };
    // The fog's rate and speed are stored in hundredths: 500 a second at 40 a second, as the
    // spray's.
    so::SplashFields fog = Spray();
    fog.speedRaw = 4000;
    const auto fogSpray = [=](ArchiveWriter& w) { so::SpraySection(w, 20 * Rate, fog, block); };
    return {
        // The burst and the splash release theirs once per showing and live 10 s: all of them
        // still fly in the timed frames.
        {"burst", so::Burst(Jet(2500, 360, 400), block)},
        {"fountain", so::Fountain(Rate, Jet(0, 40, 200), block)},
        {"splash", so::Splash(Splash(2500, 1000), block)},
        {"spray", so::Spray(Rate, Spray(), block)},
        {"vortex", so::Vortex(Vortex(Rate), block)},
        {"stream", so::Stream(Stream(Rate), block)},
        {"fog", so::Preset("VX_PtclFog", 1, words({0}), fogSpray)},
        {"fire", so::Preset("VX_PtclFire", 1, [](ArchiveWriter& w) { w.Int(0).UInt(0).UInt(0).UInt(0); },
                            fountain)},
        {"water_jet", so::Preset("VX_WaterJet", 0, nullptr, fountain)},
        {"bokeh_lights", so::Preset("VX_BokehLights", 1, [](ArchiveWriter& w) { w.Int(0); }, spray)},
        {"light_beams", so::Preset("VX_LightBeams", 1, nullptr, fountain)},
        {"smoke", so::Preset("VX_PtclSmoke", 1, words({0, 53}), fountain)},
        {"fire_stream", so::Preset("VX_PtclFireStream", 1, words({0}), fountain)},
        {"smoke_2", so::Preset("VX_PtclSmoke2", 1, [](ArchiveWriter& w) { w.UInt(0).UInt(0).Int(0); },
                               stream)},
        {"smoke_3", so::Preset("VX_PtclSmoke3", 1, words({0}), spray)},
        {"shimmer", so::Preset("VX_Shimmer", 1, nullptr, spray)},
    };
}

// The control a scene stores in the row's record, read through the generic registry; null when
// the record does not load.
std::unique_ptr<KVI_ParticleSystemCtrl> ReadControl(const SystemRow& row) {
    ArchiveWriter w;
    row.record(w);
    MemoryArchive archive(w.Data().data(), w.Size());
    std::unique_ptr<VX_IOF_Item> item(archive->ReadObject());
    auto* control = dynamic_cast<KVI_ParticleSystemCtrl*>(item.get());
    if (!control || archive->Failed()) return nullptr;
    item.release();
    return std::unique_ptr<KVI_ParticleSystemCtrl>(control);
}

void BM_SystemFrame(benchmark::State& state) {
    const std::vector<SystemRow> rows = SystemRows();
    const SystemRow& row = rows[std::size_t(state.range(0))];
    state.SetLabel(row.name);
    effect_bench::Player player;
    if (!player.OpenPlain(state)) return;
    std::unique_ptr<KVI_ParticleSystemCtrl> made = ReadControl(row);
    if (!made) {
        state.SkipWithError("the record did not load");
        return;
    }
    player.objects.push_back(VX_SafePtr<KVI_RenderObj>(made->CreateRenderObject()));
    auto& mech = *static_cast<KVI_ParticleSystemMech*>(player.objects.back().Get());
    if (!mech.Control()->params.FirstFrames()) {
        state.SkipWithError("the particle picture did not load");
        return;
    }
    // Six seconds of frames: longer than every row's life, so births and deaths balance (the
    // burst's particles all still fly).
    float t = 0.0f;
    for (int i = 0; i < 375; ++i) player.Frame(true, t += 0.016f);
    const std::uint32_t population = mech.QuadCount(0);
    BareQuads bare;
    if (population == 0 || !bare.Make(population, PictureFirst())) {
        state.SkipWithError(population == 0 ? "nothing drawn" : "no bare context");
        return;
    }
    TimeFrames(state, player, bare, mech, &t);
}
BENCHMARK(BM_SystemFrame)->DenseRange(0, 15)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

}  // namespace
