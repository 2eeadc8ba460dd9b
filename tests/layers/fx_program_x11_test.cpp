// The program on an X server (run under xvfb-run) playing scenes with each effect: a copy of
// the program is given the scene by `vxpack put`, started in its test window, and the
// window's screenshot is compared with the same scene without the effect.
#include <gtest/gtest.h>

#include "tests/layers/fx_scenes.h"
#include "tests/support/SceneRunner.h"

namespace {

using namespace test_support;
using fx_test::Scene;

// A second after the scene shows.
Picture Played(const std::string& name, const std::vector<std::uint8_t>& scene) {
    PlayOptions options;
    options.times = {1.0};
    return PlayOnX(name, scene, options).at(0);
}

TEST(EffectsOnX, EachEffectChangesThePlayedSceneAsItShould) {
    const Picture plain = Played("fx-plain", Scene(false, {}));
    ASSERT_FALSE(plain.Empty()) << "run under xvfb-run with xwd and convert";

    // The background copy: the scene again, shifted down.
    const Region middle{0.25, 0.75, 0.25, 0.75};
    const Picture copy = Played("fx-background-copy", Scene(false, {fx_test::BackgroundCopyDown(32)}));
    ASSERT_FALSE(copy.Empty());
    const double unshifted = Compare(copy, plain, middle).mean;
    const Shift best = BestShift(copy, plain, middle, 0, WindowHeight / 4);
    EXPECT_GT(best.by, 20);
    EXPECT_LT(best.least, 3.0);
    EXPECT_GT(unshifted, 3 * best.least + 1.0);

    for (const fx_test::EffectCase& c : fx_test::EffectCases()) {
        const Picture shot = Played(c.name, c.scene);
        ASSERT_FALSE(shot.Empty()) << c.name;
        const double d = Compare(shot, plain, middle).mean;
        EXPECT_GT(d, c.least) << c.name;
        EXPECT_LT(d, c.most) << c.name;
    }
}

}  // namespace
