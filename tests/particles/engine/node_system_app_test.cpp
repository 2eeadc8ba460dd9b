// Scenes with a node-based particle system or a particle tree played by the saver application
// in its test window: the system's quad shows on the scene, and a turning root turns it from
// frame to frame; each row of the engine's scenes shows against the plain scene and, where it
// animates, moves.
#include <gtest/gtest.h>

#include "tests/particles/engine/engine_scenes.h"
#include "tests/support/SceneRunner.h"

namespace {

using namespace test_support;
using namespace engine_scenes;

TEST(NodeSystemApplication, TheSystemsQuadShowsAndATurningRootTurnsIt) {
    PlayOptions two;
    two.times = {0.6, 1.6};
    const std::vector<Picture> plain = PlayHeadless(Scene({}), two);
    ASSERT_EQ(plain.size(), 2u);
    ASSERT_FALSE(plain[0].Empty());
    struct Case {
        const char* name;
        std::uint32_t rotationRaw;
        bool moves;
    } cases[] = {{"still", 0, false}, {"turning", 150, true}};
    for (const Case& c : cases) {
        const std::vector<Picture> with =
            PlayHeadless(Scene({objects::NodeSystem(System(c.rotationRaw))}), two);
        ASSERT_EQ(with.size(), 2u) << c.name;
        EXPECT_GT(Compare(with[0], plain[0], Whole).mean, 1.0) << c.name << ": it appears";
        const double between = Compare(with[1], with[0], Whole).mean;
        if (c.moves) {
            EXPECT_GT(between, 0.5) << c.name << ": it turns";
        } else {
            EXPECT_LT(between, 0.2) << c.name << ": it stays";
        }
    }
}

// Each row of the engine's scenes against the plain scene and a second later.
TEST(EngineScenesApplication, EachAppearsAndWhereItAnimatesMoves) {
    PlayOptions two;
    two.times = {1.0, 2.0};
    const std::vector<Picture> plain = PlayHeadless(Scene({}), two);
    ASSERT_EQ(plain.size(), 2u);
    for (const EngineCase& c : EngineCases()) {
        const std::vector<Picture> with = PlayHeadless(c.scene, two);
        ASSERT_EQ(with.size(), 2u) << c.name;
        ExpectAppearsAndMoves(c, plain[0], with[0], with[1]);
    }
}

}  // namespace
