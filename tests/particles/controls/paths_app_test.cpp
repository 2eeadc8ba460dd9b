// Scenes with a field of twinkles or a sprite walking its path played by the saver application
// in its test window, headless on the simulated clock: each frame against the plain scene, and
// two frames a second apart against each other.
#include <gtest/gtest.h>

#include "tests/particles/controls/paths_scenes.h"
#include "tests/support/SceneRunner.h"

namespace {

using namespace test_support;

TEST(PathScenes, EachObjectAppearsAndMoves) {
    PlayOptions options;
    options.times = {1.0, 2.0};
    options.width = 640;
    options.height = 400;
    const Picture plain = PlayHeadless(control_scenes::Scene({}), options).at(0);
    for (const control_scenes::ControlCase& c : paths_scenes::PathCases()) {
        const std::vector<Picture> frames = PlayHeadless(c.scene, options);
        ASSERT_EQ(frames.size(), 2u) << c.name;
        control_scenes::ExpectControlShowsAndMoves(c, plain, frames[0], frames[1]);
    }
}

}  // namespace
