// A scene per sprite system played by the saver application in its test window: each object
// shows against the same scene without it and, where it animates, moves between two frames.
#include <gtest/gtest.h>

#include "tests/sprites/sprite_scenes.h"

TEST(SpriteApplication, EachSystemShowsAndMoves) {
    sprite_scenes::PlayEach(test_support::Player::Headless);
}
