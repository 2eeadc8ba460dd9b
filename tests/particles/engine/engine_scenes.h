// The scenes of the particle engine's application and program tests: node systems and trees of
// one slide over the plain layer, their image a 16 x 16 picture of four coloured quadrants in
// the scene's resources, a row per root motion, picture-node physics and leaf geometry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/player/resources_support.h"
#include "tools/SceneWriter.h"
#include "tools/scene_objects/particle_systems.h"
#include "tools/scene_objects/particle_trees.h"

namespace engine_scenes {

namespace objects = tools::scene_objects;
using tools::ArchiveWriter;

inline constexpr char16_t SpritePath[] = u"C:\\Scenes\\sprite.png";

// A 16 x 16 picture of four coloured quadrants.
inline std::vector<std::uint8_t> Sprite() {
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool right = x >= 8, low = y >= 8;
            rgba.insert(rgba.end(), {std::uint8_t(right ? 255 : 0), std::uint8_t(low ? 255 : 0),
                                     std::uint8_t(right && low ? 0 : 255), 255});
        }
    return resources_test::EncodePng(16, 16, rgba);
}

inline std::vector<std::uint8_t> Scene(const std::vector<tools::ObjectWriter>& objects) {
    tools::SceneDescription scene = tools::OneSlide(objects);
    scene.resources.images.push_back({{SpritePath, 1}, {{0, u"", Sprite(), u"sprite.png"}}});
    return tools::WriteScene(scene);
}

// A node system at (320, 240) of quads of size pixels, its root turning by rotationRaw.
inline objects::NodeSystemFields System(std::uint32_t rotationRaw, std::uint32_t size = 200) {
    objects::NodeSystemFields f;
    f.x = 320.0f;
    f.y = 240.0f;
    f.size = size;
    f.imagePath = SpritePath;
    f.imageValue = 1;
    f.rotationSpeedRaw = rotationRaw;
    return f;
}

// A tree at (320, 240) whose leaf draws quads of size pixels, under a stem of the geometry when
// one is given.
inline objects::ParticleTreeFields Tree(std::uint32_t size,
                                        std::function<void(ArchiveWriter&)> stem = nullptr) {
    objects::ParticleTreeFields f;
    f.x = 320.0f;
    f.y = 240.0f;
    f.size = size;
    f.imagePath = SpritePath;
    f.imageValue = 1;
    f.stem = std::move(stem);
    return f;
}

struct EngineCase {
    std::string name;  // also the file name of its screenshots
    std::vector<std::uint8_t> scene;
    bool moves;  // two frames a second apart differ
};

inline std::vector<EngineCase> EngineCases() {
    std::vector<EngineCase> cases;
    cases.push_back({"node-system-still", Scene({objects::NodeSystem(System(0))}), false});
    cases.push_back({"node-system-turning", Scene({objects::NodeSystem(System(150))}), true});
    // Emitters send 40 quads a second for 4 s each at raw speed 5 from their figure (a 300 x 150
    // area about the root's point, relative to it), at full size and opacity whatever the
    // root's life.
    objects::EmitterFields area;
    area.count = 40;
    area.lifetime = 4.0f;
    area.speedRaw = 5;
    area.relative = 1;
    area.figureWidth = 300, area.figureHeight = 150;
    area.geometry.sizeEnvelope = {0, 100, 100, 100, 1};
    area.geometry.opacityEnvelope = {0, 100, 100, 100, 1};
    const struct {
        const char* name;
        std::function<void(ArchiveWriter&)> stem;
    } emitters[] = {
        {"tree-point-emitter", [area](ArchiveWriter& w) { objects::PointEmitter(w, area); }},
        {"tree-sector-emitter", [area](ArchiveWriter& w) { objects::SectorEmitter(w, 90, 60, area); }},
        {"tree-rectangle-emitter", [area](ArchiveWriter& w) { objects::RectEmitter(w, 90, 30, area); }},
    };
    cases.push_back({"tree-point-geometry", Scene({objects::ParticleTree(Tree(200))}), false});
    for (const auto& e : emitters)
        cases.push_back({e.name, Scene({objects::ParticleTree(Tree(40, e.stem))}), true});
    return cases;
}

}  // namespace engine_scenes
