// The hostile scenes of the particle engine and the particle controls.
#include "tests/player/hostile_scenes.h"

#include "tools/SceneWriter.h"
#include "tools/scene_objects/particle_controls.h"
#include "tools/scene_objects/particle_rain.h"
#include "tools/scene_objects/particle_trees.h"

namespace hostile_scenes {

namespace so = tools::scene_objects;

namespace {

// A stem over a sector emitter of all directions with the stored emitter values, holding the
// next stem, and a quad leaf under the innermost one.
void WriteStems(tools::ArchiveWriter& w, int levels, const so::EmitterFields& emitter,
                       const so::ParticleTreeFields& leaf) {
    w.Header("KVI_PSTree_Stem", 1).Header("KVI_PSTree_Node", 1).WString("stem");
    so::SectorEmitter(w, 0, 360, emitter);
    w.Int(1);
    if (levels > 1)
        WriteStems(w, levels - 1, emitter, leaf);
    else
        so::DrawingLeaf(w, leaf);
}

tools::ObjectWriter NestedTree(int levels, so::EmitterFields emitter = {}) {
    return [levels, emitter](tools::ArchiveWriter& w) {
        so::ParticleTreeFields leaf;
        leaf.size = 8;
        leaf.imagePath = u"common_res.dll";
        leaf.imageValue = 271;
        w.Header("KVI_PSTree_Root", 4);
        w.WString(u"common_res.dll").Int64(185);
        w.Vector3(512.0f, 384.0f, 0.0f).Long(0).Long(1);
        w.UInt(100).UInt(0).UInt(100);
        w.Int(1);
        WriteStems(w, levels, emitter, leaf);
        so::ObjectSection(w, u"tree");
    };
}

std::vector<std::uint8_t> Scene(std::vector<tools::ObjectWriter> objects) {
    return tools::WriteScene(tools::OneSlide(std::move(objects)));
}

so::ParticleBlockFields SoftDots(std::uint32_t size) {
    so::ParticleBlockFields block;
    block.pictures = {{u"common_res.dll", 271}};
    block.size = size;
    return block;
}

}  // namespace

std::vector<std::uint8_t> PlainScene() { return Scene({}); }

HostileScene NestedStems(int levels) {
    return {"stems-" + std::to_string(levels), Scene({NestedTree(levels)})};
}

HostileScene HugeTreeEmission() {
    so::EmitterFields emitter;
    emitter.count = 0x7FFFFFFFu;
    return {"tree-emission-2^31", Scene({NestedTree(1, emitter)})};
}

HostileScene RainAtHighestRate() {
    so::RainOnGlassFields rain;
    rain.rateRaw = 0xFFFFFFFFu;
    rain.area = so::RectQuad(0, 0, 1024, 768);
    rain.slideAccelerationRaw = 120;
    return {"rain-highest-rate", Scene({so::RainOnGlass(rain, SoftDots(12))})};
}

HostileScene ManyParticlePaths(int count) {
    std::vector<tools::ObjectWriter> objects;
    for (int i = 0; i < count; ++i) {
        // 20 a second, slow enough that each pre-warms a minute of its path.
        so::ParticlePathFields path;
        const float y = float(20 + (i * 7) % 720);
        path.points = {{0, y, 0}, {1000, 760 - y, 0}};
        path.rateRaw = 100;
        path.speedRaw = 17;
        objects.push_back(so::ParticlePath(path, SoftDots(6)));
    }
    return {"particle-paths-" + std::to_string(count), Scene(std::move(objects))};
}

std::vector<HostileScene> AllScenes() {
    return {NestedStems(6),      NestedStems(8),    NestedStems(12),    RainAtHighestRate(),
            PaintedAirBrush(),   HugeTreeEmission(), ManyParticlePaths(), RadialRaysOfHighestCount()};
}

}  // namespace hostile_scenes
