// The program on an X server (run under xvfb-run) given a scene per row of the engine's scenes
// (node systems and particle trees over their physics and geometries) by `vxpack put`: each
// against the plain scene, and two screenshots a second apart.
#include <gtest/gtest.h>

#include "tests/particles/engine/engine_scenes.h"
#include "tests/support/SceneRunner.h"

namespace {

using namespace test_support;
using namespace engine_scenes;

TEST(EngineScenesOnX, EachAppearsAndWhereItAnimatesMoves) {
    PlayOptions options;
    options.times = {1.5, 2.5};
    const Picture plain = PlayOnX("plain", Scene({}), options).at(0);
    for (const EngineCase& c : EngineCases()) {
        const std::vector<Picture> shots = PlayOnX(c.name, c.scene, options);
        ASSERT_EQ(shots.size(), 2u) << c.name;
        ExpectAppearsAndMoves(c, plain, shots[0], shots[1]);
    }
}

}  // namespace
