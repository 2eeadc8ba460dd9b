// The program on an X server (run under xvfb-run) given a scene per line control: its test
// window against the plain scene, and two screenshots a second apart.
#include <gtest/gtest.h>

#include "tests/particles/controls/line_scenes.h"

TEST(LinesOnX, EachLineAppearsAndWhereItAnimatesMoves) {
    control_scenes::PlayEach(test_support::Player::OnX, line_scenes::LineCases());
}
