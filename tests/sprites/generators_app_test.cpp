// A scene per generator played by the saver application in its test window, headless: each
// shows against the same scene without it, and the animated ones change between two frames.
#include <gtest/gtest.h>

#include "tests/sprites/generators_scenes.h"
#include "tests/support/SceneRunner.h"

namespace {

using namespace test_support;

TEST(GeneratorApplication, EachGeneratorShowsAndAnimates) {
    PlayOptions options;
    options.width = 640;
    options.height = 480;
    options.times = {1.0, 1.6};
    const std::vector<Picture> plain = PlayHeadless(generators_scenes::PlainScene(), options);
    ASSERT_EQ(plain.size(), 2u);
    for (const generators_scenes::GeneratorCase& c : generators_scenes::Cases()) {
        const std::vector<Picture> frames = PlayHeadless(c.scene, options);
        ASSERT_EQ(frames.size(), 2u) << c.name;
        generators_scenes::ExpectGenerator(c, plain[0], frames[0], frames[1]);
    }
}

}  // namespace
