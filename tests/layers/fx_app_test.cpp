// Scenes with each effect played by the saver application in its test window: the scene is
// the program's own scene resource, the effects' files and images come from common_res.dll
// beside the test, and the scene frame read back from the device is compared with the same
// scene without the effect.
#include <gtest/gtest.h>

#include "tests/layers/fx_scenes.h"
#include "tests/support/SceneRunner.h"

namespace {

using namespace test_support;
using fx_test::Scene;

Picture Frame(const std::vector<std::uint8_t>& scene) { return PlayHeadless(scene).at(0); }

TEST(FxApplication, BackgroundCopyShowsTheSceneShiftedDown) {
    const Picture plain = Frame(Scene(false, {}));
    ASSERT_FALSE(plain.Empty());
    const Picture px = Frame(Scene(false, {fx_test::BackgroundCopyDown(32)}));
    ASSERT_EQ(px.pixels.size(), plain.pixels.size());
    const double unshifted = Compare(px, plain).mean;
    const Shift best = BestShift(px, plain, Middle, 0, plain.height / 4);
    EXPECT_GT(best.by, 20) << "the copy is shifted down";
    EXPECT_LT(best.least, 2.0) << "and otherwise the same picture";
    EXPECT_GT(unshifted, 4 * best.least + 1.0);
}

TEST(FxApplication, WavesWaterPatternAndTheUnderwaterLayerChangeTheScene) {
    const Picture plain = Frame(Scene(false, {}));
    ASSERT_FALSE(plain.Empty());
    for (const fx_test::EffectCase& c : fx_test::EffectCases()) {
        const Picture px = Frame(c.scene);
        ASSERT_EQ(px.pixels.size(), plain.pixels.size()) << c.name;
        const double d = Compare(px, plain).mean;
        EXPECT_GT(d, c.least) << c.name;
        EXPECT_LT(d, c.most) << c.name << ": the scene is still seen through the effect";
    }
}

}  // namespace
