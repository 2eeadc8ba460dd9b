// The program on an X server (run under xvfb-run) given a scene per sprite system by
// `vxpack put`: each object shows against the plain scene and, where it animates, moves
// between two screenshots a second apart.
#include <gtest/gtest.h>

#include "tests/sprites/sprite_scenes.h"

TEST(SpritesOnX, EachSystemShowsAndMoves) {
    sprite_scenes::PlayEach(test_support::Player::OnX);
}
