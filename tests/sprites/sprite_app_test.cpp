// A scene per sprite system played by the saver application in its test window: each object
// shows against the same scene without it and, where it animates, moves between two frames.
#include <gtest/gtest.h>

#include "tests/sprites/sprite_scenes.h"
#include "tests/support/SceneRunner.h"

namespace {

using namespace test_support;

TEST(SpriteApplication, EachSystemShowsAndMoves) {
    PlayOptions options;
    options.width = 640;
    options.height = 480;
    options.times = {1.0, 2.0};
    const std::vector<Picture> plainFrames = PlayHeadless(sprite_scenes::PlainScene(), options);
    const Picture plain = plainFrames.at(0);
    // Without an object the picture stands still, so what moves below is the object.
    EXPECT_LT(Moved(plainFrames.at(0), plainFrames.at(1)), plain.width * plain.height / 2000);
    for (const sprite_scenes::SpriteCase& c : sprite_scenes::SpriteCases()) {
        const std::vector<Picture> frames = PlayHeadless(c.scene, options);
        sprite_scenes::ExpectSprites(c, plain, frames.at(0), frames.at(1));
    }
}

}  // namespace
