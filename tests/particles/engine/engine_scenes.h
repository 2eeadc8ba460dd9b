// The scenes of the particle engine's application and program tests: node systems and trees of
// one slide over the plain layer (a scene of 256 x 256 units), their image a 16 x 16 picture of
// four coloured quadrants in the scene's image data, a row per root motion, picture-node physics
// and leaf geometry; and the check every row makes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/player/resources_support.h"
#include "tests/support/Picture.h"
#include "tests/support/SceneRunner.h"
#include "tools/SceneWriter.h"
#include "tools/scene_objects/particle_systems.h"
#include "tools/scene_objects/particle_trees.h"

namespace engine_scenes {

namespace objects = tools::scene_objects;
using tools::ArchiveWriter;

inline constexpr char16_t SpritePath[] = u"C:\\Scenes\\sprite.png";

// A 16 x 16 picture of four coloured quadrants.
inline std::vector<std::uint8_t> Sprite() { return resources_test::QuadrantsPng(); }

inline std::vector<std::uint8_t> Scene(const std::vector<tools::ObjectWriter>& objects) {
    tools::SceneDescription scene = tools::OneSlide(objects);
    // The image data the leaves and picture nodes make their textures from.
    scene.resources.pendingImages.push_back({{SpritePath, 1}, {{0, Sprite(), 0.0f}}});
    return tools::WriteScene(scene);
}

// The middle of the plain layer's picture, which sets the scene's size.
inline constexpr float CentreX = 128.0f, CentreY = 128.0f;

// A node system in the middle of quads of size units, its root turning by rotationRaw.
inline objects::NodeSystemFields System(std::uint32_t rotationRaw, std::uint32_t size = 80) {
    objects::NodeSystemFields f;
    f.x = CentreX;
    f.y = CentreY;
    f.size = size;
    f.imagePath = SpritePath;
    f.imageValue = 1;
    f.rotationSpeedRaw = rotationRaw;
    return f;
}

// A tree in the middle whose leaf draws quads of size units, under a stem of the geometry when
// one is given.
inline objects::ParticleTreeFields Tree(std::uint32_t size,
                                        std::function<void(ArchiveWriter&)> stem = nullptr) {
    objects::ParticleTreeFields f;
    f.x = CentreX;
    f.y = CentreY;
    f.size = size;
    f.imagePath = SpritePath;
    f.imageValue = 1;
    f.stem = std::move(stem);
    return f;
}

// A geometry whose particles keep full size and opacity.
inline objects::GeometryFields Full() {
    objects::GeometryFields g;
    g.sizeEnvelope = {0, 100, 100, 100, 1};
    g.opacityEnvelope = {0, 100, 100, 100, 1};
    return g;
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
    // Emitters send 40 quads a second for 4 s each at raw speed 5 from their figure (a 120 x 60
    // area about the root's point, relative to it), at full size and opacity whatever the
    // root's life.
    objects::EmitterFields area;
    area.count = 40;
    area.lifetime = 4.0f;
    area.speedRaw = 5;
    area.relative = 1;
    area.figureWidth = 120, area.figureHeight = 60;
    area.geometry = Full();
    const struct {
        const char* name;
        std::function<void(ArchiveWriter&)> stem;
    } emitters[] = {
        {"tree-point-emitter", [area](ArchiveWriter& w) { objects::PointEmitter(w, area); }},
        {"tree-sector-emitter", [area](ArchiveWriter& w) { objects::SectorEmitter(w, 90, 60, area); }},
        {"tree-rectangle-emitter", [area](ArchiveWriter& w) { objects::RectEmitter(w, 90, 30, area); }},
    };
    cases.push_back({"tree-point-geometry", Scene({objects::ParticleTree(Tree(80))}), false});
    for (const auto& e : emitters)
        cases.push_back({e.name, Scene({objects::ParticleTree(Tree(16, e.stem))}), true});

    // The other emitters under the stem, with the same clock and envelopes.
    const std::vector<objects::SplinePointFields> path{{-60, -20, 0}, {0, 20, 0}, {60, -20, 0}};
    const struct {
        const char* name;
        std::function<void(ArchiveWriter&)> stem;
    } more[] = {
        {"tree-circular-emitter",
         [area](ArchiveWriter& w) { objects::CircularEmitter(w, 0, 20, 0, area); }},
        {"tree-field-emitter",
         [area](ArchiveWriter& w) { objects::FieldEmitter(w, 120, 60, 50, area); }},
        {"tree-stream-emitter",
         [area](ArchiveWriter& w) {
             objects::StreamEmitter(w, {-60, 0, 0}, {60, 0, 0}, 60, 120, 0, area);
         }},
        {"tree-line-emitter",
         [area, path](ArchiveWriter& w) {
             objects::EmitterFields along = area;
             along.speedRaw = 40;  // units per second along the path
             objects::LineEmitter(w, path, along);
         }},
        {"tree-path-emitter",
         [area, path](ArchiveWriter& w) { objects::PathEmitter(w, path, 1, 90, 60, area); }},
    };
    for (const auto& e : more)
        cases.push_back({e.name, Scene({objects::ParticleTree(Tree(16, e.stem))}), true});

    // A trail behind each particle of a spraying stem: a stem over the trace between the
    // sprayer and the leaf.
    objects::ParticleTreeFields trace = Tree(8, [area](ArchiveWriter& w) {
        objects::SectorEmitter(w, 0, 360, area);
    });
    trace.innerStem = [](ArchiveWriter& w) { objects::TraceGeometry(w, Full()); };
    cases.push_back({"tree-trace", Scene({objects::ParticleTree(trace)}), true});

    // Leaves right under the root over a swarm and over a group whose quads pulse in a wave.
    objects::ParticleTreeFields swarm = Tree(16);
    swarm.leafGeometry = [](ArchiveWriter& w) {
        objects::SwarmFields s;
        s.count = 12;
        s.width = 120;
        s.height = 80;
        objects::SwarmGeometry(w, s, Full());
    };
    cases.push_back({"tree-swarm", Scene({objects::ParticleTree(swarm)}), true});
    objects::ParticleTreeFields group = Tree(16);
    group.leafGeometry = [](ArchiveWriter& w) {
        objects::GeometryFields g = Full();
        g.sizeOscillation = {100, 37, 1};
        objects::SourceGroup(w, 3, 4, 120, 60, 90, 180, g);
    };
    cases.push_back({"tree-source-group", Scene({objects::ParticleTree(group)}), true});

    // Curve leaves over each curve physics, one band per particle of a spraying stem.
    const struct {
        const char* name;
        std::function<void(ArchiveWriter&)> physics;
    } curves[] = {
        {"tree-line-curves", [](ArchiveWriter& w) { objects::LineCurve(w, 8); }},
        {"tree-fractal-curves", [](ArchiveWriter& w) { objects::FractalCurve(w, 3, 100); }},
        {"tree-noise-curves", [](ArchiveWriter& w) { objects::NoiseCurve(w, 4, 100, 2, 4, 20, 10); }},
    };
    for (const auto& c : curves) {
        objects::ParticleTreeFields f = Tree(8, [area](ArchiveWriter& w) {
            objects::SectorEmitter(w, 0, 360, area);
        });
        f.kind = objects::TreeLeafKind::Curve;
        f.curveLength = 60;
        f.curveWidth = 12;
        f.curvePhysics = c.physics;
        cases.push_back({c.name, Scene({objects::ParticleTree(f)}), true});
    }
    return cases;
}

// Pixels of the picture's magenta and yellow quadrants, colours neither the sky nor the hills of
// the plain layer have: the quads show their picture (an untextured quad draws black).
inline int PictureColoured(const test_support::Picture& shot) {
    int n = 0;
    for (int y = 0; y < shot.height; y += 2)
        for (int x = 0; x < shot.width; x += 2)
            if (shot.R(x, y) > 200 && (shot.G(x, y) < 60 || shot.B(x, y) < 60)) ++n;
    return n;
}

// The row appears against the plain scene with its picture's colours and, where it animates,
// moves between the two shots.
inline void ExpectAppearsAndMoves(const EngineCase& c, const test_support::Picture& plain,
                                  const test_support::Picture& first,
                                  const test_support::Picture& second) {
    using test_support::Compare, test_support::Whole;
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(plain.Empty() || first.Empty() || second.Empty());
    // In either shot: a row whose quads pulse may be caught with them small in one of them.
    EXPECT_GT(std::max(Compare(first, plain, Whole).mean, Compare(second, plain, Whole).mean), 1.0)
        << "it appears";
    EXPECT_EQ(PictureColoured(plain), 0);
    EXPECT_GT(std::max(PictureColoured(first), PictureColoured(second)), 20)
        << "in its picture's colours";
    const double between = Compare(second, first, Whole).mean;
    if (c.moves)
        EXPECT_GT(between, 0.5) << "it moves";
    else
        EXPECT_LT(between, 0.2) << "it stays";
}

// Each row against the plain scene: played by the saver application headless (at one and two
// seconds) or by the program under X (at 1.5 and 2.5 seconds).
inline void PlayEach(test_support::Player player) {
    const bool onX = player == test_support::Player::OnX;
    test_support::PlayEachRow(player, "", Scene({}), EngineCases(),
                              {.times = {onX ? 1.5 : 1.0, onX ? 2.5 : 2.0}}, ExpectAppearsAndMoves);
}

}  // namespace engine_scenes
