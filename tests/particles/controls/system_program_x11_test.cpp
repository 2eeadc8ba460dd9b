// The program on an X server (run under xvfb-run) given a scene per area-spawning particle
// system by `vxpack put`: its test window against the plain scene, and two screenshots a second
// apart.
#include <gtest/gtest.h>

#include "tests/particles/controls/system_scenes.h"

TEST(SystemsOnX, EachSystemAppearsAndMoves) {
    control_scenes::PlayEach(test_support::Player::OnX, system_scenes::SystemCases());
}
