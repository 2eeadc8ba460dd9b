// The program on an X server (run under xvfb-run) given a scene with the rain on glass or a
// Brownian animation by `vxpack put`: its test window against the plain scene, and two
// screenshots a second apart.
#include <gtest/gtest.h>

#include "tests/particles/controls/rain_scenes.h"

TEST(RainOnX, EachAppearsAndMoves) {
    control_scenes::PlayEach(test_support::Player::OnX, rain_scenes::RainCases());
}
