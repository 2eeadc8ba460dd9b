// The program on an X server (run under xvfb-run) given a scene per fixed-function layer by
// `vxpack put`: two screenshots of its test window a second apart differ where the layer
// moves.
#include <gtest/gtest.h>

#include "tests/layers/fixed_scenes.h"
#include "tests/support/SceneRunner.h"

namespace {

using namespace test_support;

TEST(FixedLayersOnX, EachLayerMovesWhereItShould) {
    PlayOptions options;
    options.times = {1.5, 2.5};
    for (const fixed_scenes::LayerCase& c : fixed_scenes::LayerCases()) {
        const std::vector<Picture> shots = PlayOnX(c.name, c.scene, options);
        fixed_scenes::ExpectLayerMoves(c, shots.at(0), shots.at(1));
    }
}

}  // namespace
