// Scenes with the rain on glass and each Brownian animation played by the saver application in
// its test window, headless on the simulated clock: each frame against the plain scene, and two
// frames a second apart against each other.
#include <gtest/gtest.h>

#include "tests/particles/controls/rain_scenes.h"

TEST(RainScenes, EachAppearsAndMoves) {
    control_scenes::PlayEach(test_support::Player::Headless, rain_scenes::RainCases());
}
