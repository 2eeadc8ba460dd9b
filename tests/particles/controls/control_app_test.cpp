// Scenes with each particle control played by the saver application in its test window,
// headless on the simulated clock: each frame against the plain scene, and two frames a second
// apart against each other.
#include <gtest/gtest.h>

#include "tests/particles/controls/control_scenes.h"

TEST(ControlScenes, EachControlAppearsAndMoves) {
    control_scenes::PlayEach(test_support::Player::Headless, control_scenes::ControlCases());
}
