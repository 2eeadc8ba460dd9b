// The program on an X server (run under xvfb-run) given a scene per fixed-function layer by
// `vxpack put`: two screenshots of its test window seconds apart differ where the layer
// moves.
#include <gtest/gtest.h>

#include "tests/layers/fixed_scenes.h"
#include "tests/support/SceneRunner.h"

namespace {

using namespace test_support;

TEST(FixedLayersOnX, EachLayerMovesWhereItShould) {
    for (const fixed_scenes::LayerCase& c : fixed_scenes::LayerCases()) {
        PlayOptions options;
        // Late enough for the rain to have filled the columns on a loaded machine.
        options.times = {3.0, 6.0};
        // On a heavily loaded machine the program can go seconds without a new frame.
        options.until = [&c](const std::vector<Picture>& f) {
            return Moved(f[0], f[1], c.moves, c.tolerance) > 500;
        };
        std::vector<Picture> shots = PlayOnX(c.name, c.scene, options);
        fixed_scenes::ExpectLayerMoves(c, shots.at(0), shots.at(1));
    }
}

}  // namespace
