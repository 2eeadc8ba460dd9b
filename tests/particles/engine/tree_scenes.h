// Scenes holding one particle tree each, written by the scene writer over the picture of
// common_res.dll and drawn with its pictures (the soft dot, the glass ball's highlight and rim
// as a balloon's light maps), and the checks the scene tests make of them: the tree appears
// against the same scene without it, and where it animates, it moves.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/Picture.h"
#include "tests/support/SceneRunner.h"
#include "tools/SceneWriter.h"
#include "tools/scene_objects/particle_trees.h"

namespace tree_scenes {

namespace so = tools::scene_objects;

inline constexpr char16_t Module[] = u"common_res.dll";
inline constexpr std::int64_t SoftDot = 271, BallHighlight = 59, BallRim = 58;

struct TreeCase {
    std::string name;
    std::vector<std::uint8_t> scene;
    bool animates = true;
};

inline std::vector<std::uint8_t> Scene(std::vector<tools::ObjectWriter> objects) {
    return tools::WriteScene(tools::OneSlide(std::move(objects)));
}

inline so::ParticleTreeFields Tree(std::uint32_t size) {
    so::ParticleTreeFields f;
    f.x = 128.0f;
    f.y = 128.0f;
    f.size = size;
    f.imagePath = Module;
    f.imageValue = SoftDot;
    f.colour = 0x000000FF;  // red
    return f;
}

// A stem spraying particles out of the root in every direction, a leaf under each.
inline so::ParticleTreeFields Spraying(so::ParticleTreeFields f) {
    f.emittingStem = true;
    f.stemEmitter.count = 8;
    f.stemEmitter.lifetime = 3.0f;
    f.stemEmitter.speedRaw = 60;
    return f;
}

inline std::vector<TreeCase> TreeCases() {
    std::vector<TreeCase> cases;
    cases.push_back({"quad", Scene({so::ParticleTree(Tree(120))}), false});
    cases.push_back({"spraying-quads", Scene({so::ParticleTree(Spraying(Tree(24)))})});

    so::ParticleTreeFields glow = Spraying(Tree(24));
    glow.glowMode = 2;
    glow.glowColour = 0x000000FF;  // red
    glow.colour = 0x00FF0000;      // blue quads: only the glow is red
    glow.glowBrightnessRaw = 150;  // 3.0
    cases.push_back({"glowing-quads", Scene({so::ParticleTree(glow)})});

    so::ParticleTreeFields balloon = Spraying(Tree(32));
    balloon.kind = so::TreeLeafKind::Balloon;
    balloon.lightMap1Path = balloon.lightMap2Path = Module;
    balloon.lightMap1Value = BallHighlight;
    balloon.lightMap2Value = BallRim;
    balloon.lightMap1Raw = 30;
    balloon.lightMap2Raw = 20;
    balloon.glowMode = 2;  // stored, but a balloon never reads the frame behind it
    cases.push_back({"balloons", Scene({so::ParticleTree(balloon)})});

    so::ParticleTreeFields curve = Spraying(Tree(8));
    curve.kind = so::TreeLeafKind::Curve;
    curve.curveLength = 120;
    curve.curveWidth = 16;
    cases.push_back({"curves", Scene({so::ParticleTree(curve)})});
    return cases;
}

// Red shows where the tree is: pixels with more red than the plain scene has there.
inline int Reddened(const test_support::Picture& with, const test_support::Picture& plain) {
    int n = 0;
    for (int y = 0; y < with.height; y += 2)
        for (int x = 0; x < with.width; x += 2)
            if (with.R(x, y) > plain.R(x, y) + 40) ++n;
    return n;
}

inline void ExpectTreeShowsAndMoves(const TreeCase& c, const test_support::Picture& plain,
                                    const test_support::Picture& first,
                                    const test_support::Picture& second) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(plain.Empty() || first.Empty() || second.Empty());
    // In either shot: the sprayed particles (and their glow) come and go.
    EXPECT_GT(std::max(Reddened(first, plain), Reddened(second, plain)), 20) << "the tree appears";
    const int moved = test_support::Moved(first, second, test_support::Whole, 24);
    if (c.animates)
        EXPECT_GT(moved, 50) << "and moves";
    else
        EXPECT_LT(moved, 50) << "and stays put";
}

// Each tree against the plain scene at 1.5 and 2.5 seconds: played by the saver application
// headless or by the program under X.
inline void PlayEach(test_support::Player player) {
    test_support::PlayEachRow(player, "", Scene({}), TreeCases(), {.times = {1.5, 2.5}},
                              ExpectTreeShowsAndMoves);
}

}  // namespace tree_scenes
