// Scenes with a particle tree played by the saver application in its test window: each tree
// (quads, spraying quads, their glow, balloons, curves) shows on the scene against the same
// scene without it, and moves where it animates.
#include <gtest/gtest.h>

#include "tests/particles/engine/tree_scenes.h"
#include "tests/support/SceneRunner.h"

namespace {

using namespace test_support;

TEST(ParticleTreeApplication, EachTreeShowsAgainstThePlainSceneAndMoves) {
    PlayOptions options;
    options.times = {1.5, 2.5};
    const std::vector<Picture> plain = PlayHeadless(tree_scenes::Scene({}), options);
    ASSERT_EQ(plain.size(), 2u);
    for (const tree_scenes::TreeCase& c : tree_scenes::TreeCases()) {
        const std::vector<Picture> shots = PlayHeadless(c.scene, options);
        ASSERT_EQ(shots.size(), 2u) << c.name;
        tree_scenes::ExpectTreeShowsAndMoves(c, plain[0], shots[0], shots[1]);
    }
}

}  // namespace
