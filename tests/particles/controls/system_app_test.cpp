// Scenes with each area-spawning particle system played by the saver application in its test
// window, headless on the simulated clock: each frame against the plain scene, and two frames a
// second apart against each other.
#include <gtest/gtest.h>

#include "tests/particles/controls/system_scenes.h"

TEST(SystemScenes, EachSystemAppearsAndMoves) {
    control_scenes::PlayEach(test_support::Player::Headless, system_scenes::SystemCases());
}
