// The plain sprite systems at 1280x720, each read from a record as a scene stores it (its images
// from common_res.dll) and drawn in the layer's frame, beside bare GL in the same run: one
// full-screen pass ("fx/pass"), and the picture with the same number of blended quads of the
// system's size moved and written on the processor ("fx/needed"). A row per system: the
// sparkles, god rays, fish, ghosts, birds, fog, lighting, grass, a static object, a flower and
// a discharge. Counters as in the effect benchmarks, and "sprites" (the stored count).
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <functional>
#include <memory>
#include <vector>

#include "benchmarks/bare_quads.h"
#include "benchmarks/player/effect_bench.h"
#include "scene/VX_IOF_Archive.h"
#include "sprites/SpriteArrayRenderObj.h"
#include "tools/scene_objects/sprites.h"

namespace {

using effect_bench::H;
using effect_bench::W;
using tools::ArchiveWriter;
namespace sw = tools::sprites;

// count sprites of the flake (1701) or petal (1702) image at size pixels over the whole view.
sw::SpriteFields Look(std::int64_t image, std::uint32_t count, std::uint32_t size) {
    sw::SpriteFields f;
    f.imagePath = u"common_res.dll";
    f.imageValue = image;
    f.count = count;
    f.size = size;
    return f;
}

// The record, and the quads bare GL draws for it: count of width x height (0: width), held
// wholly in the view where the system keeps its sprites there.
struct Row {
    const char* name;
    std::function<void(ArchiveWriter&)> record;
    std::uint32_t count, width, height = 0;
    bool inside = false;
};

std::vector<Row> Rows() {
    sw::SpriteFields sparkle = Look(1701, 400, 32);
    sparkle.minAlpha = 0.5f, sparkle.pulseSpeed = 0.8f;
    sw::SpriteFields rays = Look(1701, 12, 160);
    rays.minAlpha = 0.5f, rays.pulseSpeed = 0.5f;
    sw::FishFields fish;
    fish.sprite = Look(1702, 200, 60);
    sw::SpriteFields fog = Look(1702, 40, 320);
    fog.minAlpha = 0.6f;
    sw::SpriteFields flashes = Look(1701, 80, 120);
    sw::SpriteFields grass = Look(1702, 400, 60);
    sw::StaticFields stat;
    stat.centreX = W / 2, stat.centreY = H / 2, stat.angle = 30;
    stat.sprite = Look(1702, 1, 400);
    return {
        {"sparkle", [=](ArchiveWriter& w) { sw::WriteSparkle(w, sparkle); }, sparkle.count, sparkle.size},
        // The beams span the view's height.
        {"god_ray", [=](ArchiveWriter& w) { sw::WriteGodRay(w, rays, 80); }, rays.count, rays.size, H,
         true},
        {"fish", [=](ArchiveWriter& w) { sw::WriteFish(w, fish); }, fish.sprite.count, fish.sprite.size},
        {"ghost", [=](ArchiveWriter& w) { sw::WriteGhost(w, fish); }, fish.sprite.count, fish.sprite.size},
        {"bird", [=](ArchiveWriter& w) { sw::WriteBird(w, fish); }, fish.sprite.count, fish.sprite.size},
        {"fog", [=](ArchiveWriter& w) { sw::WriteFog(w, fog, 60.0f, 60.0f); }, fog.count, fog.size},
        {"lighting", [=](ArchiveWriter& w) { sw::WriteLighting(w, flashes, 5, 10); }, flashes.count,
         flashes.size},
        {"grass", [=](ArchiveWriter& w) { sw::WriteGrass(w, grass, 12.0f); }, grass.count, grass.size},
        // The single objects stand in the middle of the view.
        {"static", [=](ArchiveWriter& w) { sw::WriteStatic(w, stat); }, 1, stat.sprite.size, 0, true},
        {"flower", [=](ArchiveWriter& w) { sw::WriteFlower(w, stat, 15.0f); }, 1, stat.sprite.size, 0,
         true},
        {"discharge", [=](ArchiveWriter& w) { sw::WriteDischarge(w, stat); }, 1, stat.sprite.size, 0,
         true},
    };
}

void BM_SpriteSystem(benchmark::State& state) {
    const std::vector<Row> rows = Rows();
    const Row& row = rows[std::size_t(state.range(0))];
    state.SetLabel(row.name);
    effect_bench::Player player;
    if (!player.OpenPlain(state)) return;
    ArchiveWriter w;
    row.record(w);
    MemoryArchive archive(w.Data().data(), w.Size());
    std::unique_ptr<VX_IOF_Item> item(archive->ReadObject());
    auto* made = dynamic_cast<VX_ABObj_Constructor*>(item.get());
    if (!made || archive->Failed()) {
        state.SkipWithError("the record did not load");
        return;
    }
    player.objects.push_back(VX_SafePtr<KVI_RenderObj>(made->CreateRenderObject()));
    auto* sprites = dynamic_cast<SpriteArrayRenderObj*>(player.objects.back().Get());
    if (!sprites || sprites->Frames().textures.empty()) {
        state.SkipWithError("the sprites or their image did not load");
        return;
    }
    effect_bench::BarePasses bare;
    bare_quads::BareQuads quads;
    bare_quads::Options look;
    look.width = float(row.width);
    look.height = float(row.height);
    look.inside = row.inside;
    look.picture = true;
    if (!bare.Make(false) || !quads.Make(row.count, look)) {
        state.SkipWithError("no bare GL context");
        return;
    }
    effect_bench::RunEffectFrames(state, player, bare, true,
                                  [&](effect_bench::BarePasses& b) { quads.Draw(b.fbo, 0.016f); });
    state.counters["sprites"] = row.count;
}
BENCHMARK(BM_SpriteSystem)->DenseRange(0, 10)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
