// Scenes with a particle tree played by the saver application in its test window: each tree
// (quads, spraying quads, their glow, balloons, curves) shows on the scene against the same
// scene without it, and moves where it animates.
#include <gtest/gtest.h>

#include "tests/particles/engine/tree_scenes.h"

TEST(ParticleTreeApplication, EachTreeShowsAgainstThePlainSceneAndMoves) {
    tree_scenes::PlayEach(test_support::Player::Headless);
}
