// Scenes holding one particle control each, written by the scene writer over the picture of
// common_res.dll (256 x 256 scene units), and the checks the scene tests make of them: the
// object appears against the same scene without it, and where it animates, it moves.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/Picture.h"
#include "tests/support/SceneRunner.h"
#include "tools/SceneWriter.h"
#include "tools/scene_objects/particle_controls.h"

namespace control_scenes {

namespace so = tools::scene_objects;

struct ControlCase {
    std::string name;
    std::vector<std::uint8_t> scene;
    bool animates = true;
};

// Bright red soft dots (or beams: a picture with stripes along its length, so a turn shows),
// opaque.
inline so::ParticleBlockFields RedBlock(std::uint32_t size, std::int64_t picture = 271) {
    so::ParticleBlockFields block;
    block.pictures = {{u"common_res.dll", picture}};
    block.size = size;
    block.colours = {0x000000FFu};
    return block;
}

inline std::vector<std::uint8_t> Scene(std::vector<tools::ObjectWriter> objects) {
    return tools::WriteScene(tools::OneSlide(std::move(objects)));
}

inline std::vector<ControlCase> ControlCases() {
    std::vector<ControlCase> cases;
    so::RayOfLightFields ray;
    ray.area = so::QuadFields{{{96, 0, 0}, {64, 256, 0}, {160, 0, 0}, {192, 256, 0}}};
    ray.driftRaw = 2000;  // 0.4 of the area per second: the beams visibly drift
    so::ParticleBlockFields beams = RedBlock(0, 272);
    beams.blendMode = 1;
    cases.push_back({"ray-of-light", Scene({so::RayOfLight(ray, beams)})});

    so::ParticlePathFields path;
    path.points = {{0, 128, 0}, {256, 128, 0}};
    path.rateRaw = 100;  // 20 a second
    path.speedRaw = 80;
    path.width = 40;
    cases.push_back({"particle-path", Scene({so::ParticlePath(path, RedBlock(16))})});

    so::ThroughSpaceFields space;
    space.area = so::RectQuad(0, 0, 256, 256);
    space.centre[0] = 128, space.centre[1] = 128;
    space.rateRaw = 200;
    cases.push_back({"through-space", Scene({so::ThroughSpace(space, RedBlock(8))})});

    so::StaticObjectFields still;
    still.quad = so::RectQuad(64, 64, 128, 128);
    cases.push_back({"static-object", Scene({so::StaticObject(still, RedBlock(0, 272))}), false});
    so::StaticObjectFields spinning = still;
    spinning.spinSpeedRaw = 100;  // 40 degrees a second
    cases.push_back({"spinning-object", Scene({so::StaticObject(spinning, RedBlock(0, 272))})});

    so::BurstFields burst;
    burst.burstCount = 200, burst.speedRaw = 10, burst.range = 400, burst.span = 360;
    cases.push_back({"burst", Scene({so::Burst(burst, RedBlock(10))})});
    so::BurstFields jet = burst;
    jet.span = 30, jet.range = 200;
    cases.push_back({"fountain", Scene({so::Fountain(200, jet, RedBlock(10))})});
    return cases;
}

// Red shows where the object is: some pixels redder than the plain scene.
inline int Reddened(const test_support::Picture& with, const test_support::Picture& plain) {
    int n = 0;
    for (int y = 0; y < with.height; y += 2)
        for (int x = 0; x < with.width; x += 2)
            if (with.R(x, y) - with.B(x, y) > plain.R(x, y) - plain.B(x, y) + 40) ++n;
    return n;
}

inline void ExpectControlShowsAndMoves(const ControlCase& c, const test_support::Picture& plain,
                                       const test_support::Picture& first,
                                       const test_support::Picture& second) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(plain.Empty() || first.Empty() || second.Empty());
    EXPECT_GT(Reddened(first, plain), 20) << "the object appears";
    const int moved = test_support::Moved(first, second, test_support::Whole, 24);
    if (c.animates)
        EXPECT_GT(moved, 50) << "and moves";
    else
        EXPECT_LT(moved, 50) << "and stays put";
}

// Each case played against the plain scene: by the saver application headless (640 x 400, at
// one and two seconds) or by the program under X (at 1.5 and 2.5 seconds).
inline void PlayEach(test_support::Player player, const std::vector<ControlCase>& cases) {
    using test_support::PlayOptions;
    test_support::PlayEachRow(player, "", Scene({}), cases,
                              player == test_support::Player::OnX
                                  ? PlayOptions{.times = {1.5, 2.5}}
                                  : PlayOptions{.times = {1.0, 2.0}, .width = 640, .height = 400},
                              ExpectControlShowsAndMoves);
}

}  // namespace control_scenes
