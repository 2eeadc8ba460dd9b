// A scene per generator played by the saver application in its test window, headless: each
// shows against the same scene without it, and the animated ones change between two frames.
#include <gtest/gtest.h>

#include "tests/sprites/generators_scenes.h"
#include "tests/support/SceneRunner.h"

namespace {

using namespace test_support;
using namespace generators_scenes;

TEST(GeneratorApplication, EachGeneratorShowsAndAnimates) {
    PlayOptions options;
    options.width = 640;
    options.height = 480;
    options.times = {1.0, 1.6};
    PlayEachRow(Player::Headless, "", PlainScene(), Cases(), options,
                [](const GeneratorCase& c, const Picture& plain, const Picture& first,
                   const Picture& second) { ExpectGenerator(c, plain, first, second); });
}

}  // namespace
