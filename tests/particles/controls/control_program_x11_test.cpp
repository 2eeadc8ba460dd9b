// The program on an X server (run under xvfb-run) given a scene per particle control by
// `vxpack put`: its test window against the plain scene, and two screenshots a second apart.
#include <gtest/gtest.h>

#include "tests/particles/controls/control_scenes.h"

TEST(ControlsOnX, EachControlAppearsAndMoves) {
    control_scenes::PlayEach(test_support::Player::OnX, control_scenes::ControlCases());
}
