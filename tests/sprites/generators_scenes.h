// Scenes with one generator each over common_res.dll's picture 6 (256 x 256), shared by the
// application test and the program test under X: each scene, the same scene without the
// generator, and whether the generator animates. Bright objects keep off the top of the
// picture, where the runner looks for the picture before it takes screenshots.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/Picture.h"
#include "tools/SceneWriter.h"
#include "tools/scene_objects/generators.h"

namespace generators_scenes {

namespace so = tools::scene_objects;

struct GeneratorCase {
    std::string name;
    std::vector<std::uint8_t> scene;
    bool animates = true;
};

inline std::vector<std::uint8_t> Scene(std::vector<tools::ObjectWriter> objects) {
    return tools::WriteScene(tools::OneSlide(std::move(objects)));
}

inline std::vector<std::uint8_t> PlainScene() { return Scene({}); }

// Painted particles on a ring about the picture's centre.
inline std::vector<so::PaintedParticle> Ring(int n, float radius) {
    std::vector<so::PaintedParticle> ring;
    for (int i = 0; i < n; ++i) {
        const float a = 6.2831853f * float(i) / float(n);
        so::PaintedParticle p;
        p.position = {128.0f + radius * std::cos(a), 128.0f + radius * std::sin(a), 0.0f};
        p.channels[0] = 0.4f * float(i);
        p.channels[9] = a;
        ring.push_back(p);
    }
    return ring;
}

inline std::vector<GeneratorCase> Cases() {
    std::vector<GeneratorCase> cases;
    const auto add = [&](const char* name, tools::ObjectWriter object, bool animates = true) {
        cases.push_back({name, Scene({std::move(object)}), animates});
    };
    add("radial-rays", [](tools::ArchiveWriter& w) { so::RadialRays(w, so::RadialRaysFields{}); });
    add("bling", [](tools::ArchiveWriter& w) {
        so::BlingFields f;
        f.airBrush.brushSize = 28;
        f.airBrush.particles = Ring(16, 70);
        f.airBrush.generator.textures = {{u"common_res.dll", 262}, {u"common_res.dll", 262}};
        f.airBrush.generator.firstColour = 0x00FFFFFF;
        f.airBrush.generator.secondColour = 0x0060C0FF;
        so::Bling(w, f);
    });
    add("custom-airbrush", [](tools::ArchiveWriter& w) {
        so::CustomAirBrushFields f;
        f.airBrush.brushSize = 24;
        f.airBrush.particles = Ring(16, 60);
        so::CustomAirBrush(w, f);
    }, false);
    add("twinkling-stars", [](tools::ArchiveWriter& w) {
        so::TwinklingStarsFields f;
        f.airBrush.brushSize = 20;
        f.airBrush.particles = Ring(20, 60);
        so::TwinklingStars(w, f);
    }, false);
    add("aurora", [](tools::ArchiveWriter& w) {
        so::AuroraFields f;
        f.airBrush.brushSize = 14;
        for (int i = 0; i < 20; ++i) {
            so::PaintedParticle p;
            p.position = {30.0f + 10.0f * float(i), 90.0f, 0.0f};
            p.channels[0] = 0.5f * float(i);
            f.airBrush.particles.push_back(p);
        }
        f.airBrush.generator.textures = {{u"common_res.dll", 261}};
        f.airBrush.generator.firstColour = 0x0080FF80;
        so::Aurora(w, f);
    });
    add("falling-stars", [](tools::ArchiveWriter& w) {
        so::FallingStarsFields f;
        f.rateRaw = 400;  // 8 a second
        f.fallSpeedRaw = 12;
        f.starSize = 16;
        f.region = {20, 110, 0, 20, 220, 0, 236, 110, 0, 236, 220, 0};
        so::FallingStars(w, f);
    });
    add("fireworks", [](tools::ArchiveWriter& w) {
        so::FireworkFields f;
        f.shellCount = 10;
        f.coreSize = 8;
        f.shellSpeedRaw = 20;
        f.origin.generator.generator.trail = 1;
        f.origin.generator.generator.lifeRaw = 60;
        f.origin.generator.generator.rateRaw = 10;
        f.origin.generator.generator.sizeRaw = 10;
        f.origin.generator.secondColour = 0x0040A0FF;
        so::FireworkSimple(w, f);
    });
    add("lightning", [](tools::ArchiveWriter& w) {
        so::LightningFields f;
        f.start = {40.0f, 90.0f, 0.0f};
        f.end = {230.0f, 240.0f, 0.0f};
        so::Lightning(w, f);
    });
    add("plant", [](tools::ArchiveWriter& w) { so::Plant(w, so::PlantFields{}); });
    add("smoke", [](tools::ArchiveWriter& w) {
        so::SmokeFields f;
        f.origin.position = {60.0f, 240.0f, 0.0f};
        f.origin.rate = 12;
        f.origin.particleSize = 40;
        so::Smoke(w, f);
    });
    add("static-animation", [](tools::ArchiveWriter& w) {
        so::StaticAnimation(w, so::StaticAnimationFields{});
    }, false);
    add("brown-animation", [](tools::ArchiveWriter& w) {
        so::BrownAnimationFields f;
        f.region = {32, 110, 0, 32, 224, 0, 224, 110, 0, 224, 224, 0};
        so::BrownAnimation(w, f);
    });
    add("path-animation", [](tools::ArchiveWriter& w) {
        so::PathAnimation(w, so::PathAnimationFields{});
    });
    return cases;
}

// The generator shows against the plain scene, and where it animates two frames differ by more
// than `moveTolerance` in more than 20 pixels. Two screenshots of a still scene under X are
// identical, so those count any change: the plant's sway moves its thin stems by only 1 to 3
// levels there.
inline void ExpectGenerator(const GeneratorCase& c, const test_support::Picture& plain,
                            const test_support::Picture& first, const test_support::Picture& second,
                            int moveTolerance = 8) {
    using namespace test_support;
    ASSERT_FALSE(first.Empty() || second.Empty() || plain.Empty()) << c.name;
    EXPECT_GT(Moved(first, plain, Whole, 12), first.width * first.height / 400) << c.name << " shows";
    if (c.animates) {
        EXPECT_GT(Moved(second, first, Whole, moveTolerance), 20) << c.name << " moves";
    }
}

}  // namespace generators_scenes
