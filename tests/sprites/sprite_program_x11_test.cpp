// The program on an X server (run under xvfb-run) given a scene per sprite system by
// `vxpack put`: each object shows against the plain scene and, where it animates, moves
// between two screenshots a second apart.
#include <gtest/gtest.h>

#include "tests/sprites/sprite_scenes.h"
#include "tests/support/SceneRunner.h"

namespace {

using namespace test_support;

TEST(SpritesOnX, EachSystemShowsAndMoves) {
    PlayOptions options;
    options.times = {1.5, 2.5};
    const std::vector<Picture> plainFrames =
        PlayOnX("sprites-plain", sprite_scenes::PlainScene(), options);
    const Picture plain = plainFrames.at(0);
    // Without an object the picture stands still, so what moves below is the object.
    EXPECT_LT(Moved(plainFrames.at(0), plainFrames.at(1)), plain.width * plain.height / 2000);
    for (const sprite_scenes::SpriteCase& c : sprite_scenes::SpriteCases()) {
        const std::vector<Picture> shots = PlayOnX("sprites-" + c.name, c.scene, options);
        sprite_scenes::ExpectSprites(c, plain, shots.at(0), shots.at(1));
    }
}

}  // namespace
