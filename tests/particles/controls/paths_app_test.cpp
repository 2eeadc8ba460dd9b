// Scenes with a field of twinkles or a sprite walking its path played by the saver application
// in its test window, headless on the simulated clock: each frame against the plain scene, and
// two frames a second apart against each other.
#include <gtest/gtest.h>

#include "tests/particles/controls/paths_scenes.h"

TEST(PathScenes, EachObjectAppearsAndMoves) {
    control_scenes::PlayEach(test_support::Player::Headless, paths_scenes::PathCases());
}
