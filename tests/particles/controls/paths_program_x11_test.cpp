// The program on an X server (run under xvfb-run) given a scene with a field of twinkles or a
// sprite walking its path by `vxpack put`: its test window against the plain scene, and two
// screenshots a second apart.
#include <gtest/gtest.h>

#include "tests/particles/controls/paths_scenes.h"

TEST(PathsOnX, EachObjectAppearsAndMoves) {
    control_scenes::PlayEach(test_support::Player::OnX, paths_scenes::PathCases());
}
