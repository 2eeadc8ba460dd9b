// The program on an X server (run under xvfb-run) given a scene per row of the engine's scenes
// (node systems and particle trees over their physics and geometries) by `vxpack put`: each
// against the plain scene, and two screenshots a second apart.
#include <gtest/gtest.h>

#include "tests/particles/engine/engine_scenes.h"

TEST(EngineScenesOnX, EachAppearsAndWhereItAnimatesMoves) {
    engine_scenes::PlayEach(test_support::Player::OnX);
}
