// The program on an X server (run under xvfb-run) given a scene per particle tree by
// `vxpack put`: its test window against the plain scene, and two screenshots a second apart.
#include <gtest/gtest.h>

#include "tests/particles/engine/tree_scenes.h"

TEST(TreesOnX, EachTreeAppearsAndMoves) {
    tree_scenes::PlayEach(test_support::Player::OnX);
}
