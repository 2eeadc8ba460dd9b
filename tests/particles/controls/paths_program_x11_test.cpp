// The program on an X server (run under xvfb-run) given a scene with a field of twinkles or a
// sprite walking its path by `vxpack put`: its test window against the plain scene, and two
// screenshots a second apart.
#include <gtest/gtest.h>

#include "tests/particles/controls/paths_scenes.h"
#include "tests/support/SceneRunner.h"

namespace {

using namespace test_support;

TEST(PathsOnX, EachObjectAppearsAndMoves) {
    PlayOptions options;
    options.times = {1.5, 2.5};
    const Picture plain = PlayOnX("plain", control_scenes::Scene({}), options).at(0);
    for (const control_scenes::ControlCase& c : paths_scenes::PathCases()) {
        const std::vector<Picture> shots = PlayOnX(c.name, c.scene, options);
        ASSERT_EQ(shots.size(), 2u) << c.name;
        control_scenes::ExpectControlShowsAndMoves(c, plain, shots[0], shots[1]);
    }
}

}  // namespace
