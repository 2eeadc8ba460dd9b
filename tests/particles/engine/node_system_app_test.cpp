// Scenes with a node-based particle system or a particle tree played by the saver application
// in its test window: the system's quad shows on the scene, and a turning root turns it from
// frame to frame; each row of the engine's scenes shows against the plain scene and, where it
// animates, moves.
#include <gtest/gtest.h>

#include "tests/particles/engine/engine_scenes.h"

namespace {

using namespace test_support;
using namespace engine_scenes;

TEST(NodeSystemApplication, TheSystemsQuadShowsAndATurningRootTurnsIt) {
    PlayOptions two;
    two.times = {0.6, 1.6};
    const EngineCase cases[] = {{"still", Scene({objects::NodeSystem(System(0))}), false},
                                {"turning", Scene({objects::NodeSystem(System(150))}), true}};
    PlayEachRow(Player::Headless, "", Scene({}), cases, two,
                [](const EngineCase& c, const Picture& plain, const Picture& first,
                   const Picture& second) {
                    ASSERT_FALSE(plain.Empty());
                    EXPECT_GT(Compare(first, plain, Whole).mean, 1.0) << "it appears";
                    const double between = Compare(second, first, Whole).mean;
                    if (c.moves) {
                        EXPECT_GT(between, 0.5) << "it turns";
                    } else {
                        EXPECT_LT(between, 0.2) << "it stays";
                    }
                });
}

// Each row of the engine's scenes against the plain scene and a second later.
TEST(EngineScenesApplication, EachAppearsAndWhereItAnimatesMoves) {
    PlayEach(Player::Headless);
}

}  // namespace
