// The program on an X server (run under xvfb-run) given a scene per particle tree by
// `vxpack put`: its test window against the plain scene, and two screenshots a second apart.
#include <gtest/gtest.h>

#include "tests/particles/engine/tree_scenes.h"
#include "tests/support/SceneRunner.h"

namespace {

using namespace test_support;

TEST(TreesOnX, EachTreeAppearsAndMoves) {
    PlayOptions options;
    options.times = {1.5, 2.5};
    const Picture plain = PlayOnX("plain", tree_scenes::Scene({}), options).at(0);
    for (const tree_scenes::TreeCase& c : tree_scenes::TreeCases()) {
        const std::vector<Picture> shots = PlayOnX(c.name, c.scene, options);
        ASSERT_EQ(shots.size(), 2u) << c.name;
        tree_scenes::ExpectTreeShowsAndMoves(c, plain, shots[0], shots[1]);
    }
}

}  // namespace
