// Scenes with the direction, centre and line effects, played by the saver application in its
// test window: the scene is the program's own scene resource, the effects' files come from
// common_res.dll beside the test, and the scene frame read back from the device is compared
// with the same scene without the effect.
#include <gtest/gtest.h>

#include "tests/support/SceneRunner.h"
#include "tools/SceneWriter.h"
#include "tools/scene_objects/layers.h"

namespace {

using namespace test_support;
namespace objects = tools::scene_objects;

// A frame a little after the objects' half-second fade-in, of a show of one slide whose plain
// layer shows common_res.dll's picture 6 (256 x 256) with the given object.
Picture Frame(const std::vector<tools::ObjectWriter>& objects) {
    PlayOptions options;
    options.times = {0.8};
    return PlayHeadless(tools::WriteScene(tools::OneSlide(objects)), options).at(0);
}

class DirectionApplication : public ::testing::Test {
protected:
    void SetUp() override {
        plain = Frame({});
        ASSERT_FALSE(plain.Empty());
    }
    Picture Play(const tools::ObjectWriter& object) {
        Picture px = Frame({object});
        EXPECT_EQ(px.pixels.size(), plain.pixels.size());
        return px;
    }
    Picture plain;
};

TEST_F(DirectionApplication, EachEffectChangesTheScene) {
    struct Case {
        const char* what;
        tools::ObjectWriter object;
        double least, most;  // bounds of the mean difference from the plain scene
    };
    const Case cases[] = {
        {"waterfall", objects::WaterfallFX(), 0.3, 60},
        {"cloud", objects::CloudFX(), 2, 200},
        {"radial wave", objects::RadialWaveFX(), 0.3, 60},
        {"rotation", objects::RotationFX(), 2, 200},
        {"bend", objects::BendFX(), 2, 200},
        {"kestrel linear", objects::KestrelLinear(), 0.3, 200},
        {"kestrel radial", objects::KestrelRadial(), 0.3, 200},
        {"kestrel vortical", objects::KestrelVortical(), 0.3, 200},
        {"stretch", objects::StretchFX(), 1, 200},
        {"perspective", objects::PerspectiveFX(), 1, 200},
    };
    for (const Case& c : cases) {
        const Picture px = Play(c.object);
        if (px.pixels.size() != plain.pixels.size()) continue;
        const double d = Compare(px, plain).mean;
        EXPECT_GT(d, c.least) << c.what;
        EXPECT_LT(d, c.most) << c.what << ": the scene is still seen through the effect";
    }
}

TEST_F(DirectionApplication, MoveShiftsTheSceneAlongItsDirection) {
    // Raw 625 moves the picture by an eighth of its height downwards (angle 270), at full
    // fade. The picture is a sky over a horizon: it changes from top to bottom.
    const Picture px = Play(objects::MoveFX(625, 270));
    ASSERT_EQ(px.pixels.size(), plain.pixels.size());
    const Region middle{0.4, 0.6, 0.35, 0.65};
    const Shift best = BestShift(px, plain, middle, -200, 200, true, 2);
    EXPECT_GT(best.by, 20) << "the picture moves down";
    EXPECT_LT(best.least, 0.25 * Compare(px, plain, middle).mean) << best.by;
}

TEST_F(DirectionApplication, ExpandZoomsAboutTheCentre) {
    const Picture px = Play(objects::ExpandFX());  // magnified by 1.5
    ASSERT_EQ(px.pixels.size(), plain.pixels.size());
    const double centre = Compare(px, plain, {0.49, 0.51, 0.49, 0.51}).mean;
    const double outer = Compare(px, plain, {0.3, 0.7, 0.2, 0.3}).mean;
    EXPECT_LT(centre, 3.0) << "the centre stays";
    EXPECT_GT(outer, 3 * centre + 1) << "further out the picture moves";
}

}  // namespace
